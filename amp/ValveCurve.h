#pragma once

#include "dsp/DoublePair.h"
#include "dsp/KernelDispatch.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cassert>
#include <climits>
#include <cstddef>
#include <limits>

namespace Vantor
{

// x truncated towards zero where that fits an int; INT_MIN for a NaN and for
// anything beyond the int range, as x86's conversion instruction gives it
// (C++ leaves such a conversion undefined, and arm64's saturates instead).
// The bounds are exact doubles: anything strictly between them truncates
// into the int range.
constexpr int truncatedOrIntMinPortably(double x) noexcept
{
    return x > -2147483649.0 && x < 2147483648.0 ? static_cast<int>(x) : INT_MIN;
}

// The same, in one instruction on x86.
VANTOR_KERNEL_INLINE int truncatedOrIntMin(double x) noexcept
{
#if defined(__SSE2__)
    return _mm_cvttsd_si32(_mm_set_sd(x));
#else
    return truncatedOrIntMinPortably(x);
#endif
}

// The double nearest to m / 10 for every count m of tenths of a volt that a
// table's knots use, worked out when the program is compiled: a look-up here
// replaces the division per evaluation, the slowest step of it.
struct ValveCurveTenths
{
    static constexpr int lowest = -4000;
    static constexpr int highest = 4000;
    double values[highest - lowest + 1];

    double of(int tenths) const noexcept
    {
        assert(tenths >= lowest && tenths <= highest);
        return values[tenths - lowest];
    }
};

extern const ValveCurveTenths valveCurveTenths;

// A valve characteristic: a cubic spline over [lo, hi] with knots every 0.1 V
// and a straight line beyond each threshold. The stages evaluate it per sample
// at the oversampled rate, so it is a plain record over constant tables.
//
// For lowerLimit < v < upperLimit the segment is i = trunc((v - lo) * scale),
// limited to 0 .. segments - 1, t = (v - knot(i)) * scale, and the value is
// ((c3 * t + c2) * t + c1) * t + c0 with row i = (c0, c1, c2, c3). Knot i is
// the double nearest to lo + i / 10 (from ValveCurveTenths).
struct ValveCurve
{
    int loTenths;          // lo in tenths of a volt (lo is a multiple of 0.1 V)
    int segments;          // n = (hi - lo) * 10, the number of coefficient rows
    double scale;          // index scale, 10 or within a few ulp of it
    double lowerLimit;     // at or below: the lower tail
    double upperLimit;     // at or above: the upper tail
    double lowerIntercept; // lower tail: lowerIntercept + lowerSlope * v
    double lowerSlope;
    double upperIntercept; // upper tail: upperIntercept + upperSlope * v
    double upperSlope;
    const double* rows;     // segments rows of (c0, c1, c2, c3)
    std::size_t storedRows; // rows held by the embedded table (equals segments)

    // Worked out from the fields above when the record is made: this table's
    // knots among the tenths (a table's knots lie within their range), lo, and
    // the last segment's index as a double, so that an evaluation neither
    // divides nor converts them again.
    const double* knots = valveCurveTenths.values + (loTenths - ValveCurveTenths::lowest);
    double loVolts = knots[0];
    double lastSegment = static_cast<double>(segments - 1);

    // Inline: the stages evaluate curves per sample inside their own loops.
    double lo() const noexcept { return loVolts; }
    double hi() const noexcept { return valveCurveTenths.of(loTenths + segments); }
    double knot(int i) const noexcept { return knots[i]; }

    // Segment used for an input strictly between the thresholds; a NaN selects
    // segment 0 (and so still yields NaN, without an out-of-range index).
    VANTOR_KERNEL_INLINE int segmentIndex(double v) const noexcept
    {
        const double position = (v - loVolts) * scale;
        // Truncated with INT_MIN for a NaN and for anything out of the int
        // range (one instruction on x86): the index holds whenever it
        // lies within the table (from -1 < position < 1, which truncates to 0,
        // up to the last segment), checked by an integer comparison, not by
        // the two floating-point ones of the clamps (the loops are bound by
        // the floating-point units).
        const int truncated = truncatedOrIntMin(position);
        if (__builtin_expect(static_cast<unsigned>(truncated) < static_cast<unsigned>(segments), 1))
            return truncated;
        // Written so that a NaN takes the first branch.
        if (!(position >= 1.0))
            return 0;
        return segments - 1;
    }

    VANTOR_KERNEL_INLINE double evaluate(double v) const noexcept
    {
        if (v <= lowerLimit)
            return lowerIntercept + lowerSlope * v;
        if (v >= upperLimit)
            return upperIntercept + upperSlope * v;
        const int i = segmentIndex(v);
        const double t = (v - knot(i)) * scale;
        const double* r = rows + 4 * static_cast<std::size_t>(i);
        return ((r[3] * t + r[2]) * t + r[1]) * t + r[0];
    }

    // The value of evaluate, for a caller whose input moves little from one
    // sample to the next and who keeps the segment it used last. The guessed
    // segment's coefficients load while the input is still being computed, so
    // the value waits only for the input itself: the check of the guess runs
    // beside the polynomial, and only a wrong guess (a new segment) waits for
    // the index. Same arithmetic on the same coefficients, so the same value.
    VANTOR_KERNEL_INLINE double evaluateNear(double v, int& segment) const noexcept
    {
        if (v <= lowerLimit)
            return lowerIntercept + lowerSlope * v;
        if (v >= upperLimit)
            return upperIntercept + upperSlope * v;
        const int guess = segment;
        const double* r = rows + 4 * static_cast<std::size_t>(guess);
        const double k = knot(guess);
        const int i = segmentIndex(v);
        if (__builtin_expect(i != guess, 0))
        {
            segment = i;
            const double* ri = rows + 4 * static_cast<std::size_t>(i);
            const double ti = (v - knot(i)) * scale;
            return ((ri[3] * ti + ri[2]) * ti + ri[1]) * ti + ri[0];
        }
        const double t = (v - k) * scale;
        return ((r[3] * t + r[2]) * t + r[1]) * t + r[0];
    }

    double operator()(double v) const noexcept { return evaluate(v); }
};

// A curve with the segment its caller keeps, for code written for
// ValveCurvePair: evaluateNear on that segment.
struct ValveCurveNear
{
    const ValveCurve& curve;
    int& segment;

    VANTOR_KERNEL_INLINE double evaluateNear(double v) const noexcept { return curve.evaluateNear(v, segment); }
};

// Two curves evaluated side by side, lane k on curve k (the two may be one
// curve): ValveCurve::evaluate of each lane's curve, to the bit, in two ways.
// evaluate finds the segments from the input, without a branch, for curves
// whose input jumps from segment to segment. evaluateNear, like the scalar
// one, keeps the segments used last, with their knots and coefficients
// gathered into pairs: while both lanes stay in their segments (or in a
// tail), a value is one vector's arithmetic with nothing to look up (and so
// the shortest path through a recurrence). When a lane moves on, both
// lanes' segments are found as evaluate finds them and kept: one branch
// taken the other way, where each lane's own scalar rule would risk two.
struct ValveCurvePair
{
    const ValveCurve* curve[2];
    DoublePair loVolts;
    DoublePair scale;
    DoublePair lastSegment;
    DoublePair lowerLimit;
    DoublePair upperLimit;
    DoublePair lowerIntercept;
    DoublePair lowerSlope;
    DoublePair upperIntercept;
    DoublePair upperSlope;
    // evaluateNear's segments; the scaled positions (v - lo) * scale they
    // cover, [low, high), open at the table's ends where segmentIndex clamps;
    // their knots and coefficient rows (c0, c1, c2, c3).
    int segment[2] = {0, 0};
    DoublePair low;
    DoublePair high;
    DoublePair knot;
    DoublePair c0;
    DoublePair c1;
    DoublePair c2;
    DoublePair c3;

    ValveCurvePair(const ValveCurve& first, const ValveCurve& second, int firstSegment = 0,
                   int secondSegment = 0) noexcept
        : curve{&first, &second},
          loVolts(laneValues(first.loVolts, second.loVolts)),
          scale(laneValues(first.scale, second.scale)),
          lastSegment(laneValues(first.lastSegment, second.lastSegment)),
          lowerLimit(laneValues(first.lowerLimit, second.lowerLimit)),
          upperLimit(laneValues(first.upperLimit, second.upperLimit)),
          lowerIntercept(laneValues(first.lowerIntercept, second.lowerIntercept)),
          lowerSlope(laneValues(first.lowerSlope, second.lowerSlope)),
          upperIntercept(laneValues(first.upperIntercept, second.upperIntercept)),
          upperSlope(laneValues(first.upperSlope, second.upperSlope))
    {
        use(firstSegment, secondSegment);
    }

    // Makes these evaluateNear's segments (each within its curve's table).
    void use(int first, int second) noexcept
    {
        segment[0] = first;
        segment[1] = second;
        const ValveCurve& a = *curve[0];
        const ValveCurve& b = *curve[1];
        low = laneValues(lowOf(first), lowOf(second));
        high = laneValues(highOf(a, first), highOf(b, second));
        knot = laneValues(a.knot(first), b.knot(second));
        const double* ra = a.rows + 4 * static_cast<std::size_t>(first);
        const double* rb = b.rows + 4 * static_cast<std::size_t>(second);
        c0 = laneValues(ra[0], rb[0]);
        c1 = laneValues(ra[1], rb[1]);
        c2 = laneValues(ra[2], rb[2]);
        c3 = laneValues(ra[3], rb[3]);
    }

    VANTOR_KERNEL_INLINE DoublePair evaluate(DoublePair v) const noexcept
    {
        const SegmentPair index = segmentsAt((v - loVolts) * scale);
        const int i0 = index[0];
        const int i1 = index[1];
        const ValveCurve& a = *curve[0];
        const ValveCurve& b = *curve[1];
        const double* ra = a.rows + 4 * static_cast<std::size_t>(i0);
        const double* rb = b.rows + 4 * static_cast<std::size_t>(i1);
        const DoublePair t = (v - laneValues(a.knot(i0), b.knot(i1))) * scale;
        const DoublePair spline =
            ((laneValues(ra[3], rb[3]) * t + laneValues(ra[2], rb[2])) * t + laneValues(ra[1], rb[1])) * t +
            laneValues(ra[0], rb[0]);
        return withTails(v, spline);
    }

    VANTOR_KERNEL_INLINE DoublePair evaluateNear(DoublePair v) noexcept
    {
        const DoublePair position = (v - loVolts) * scale;
        const LaneMask tail = (v <= lowerLimit) | (v >= upperLimit);
        if (__builtin_expect(!allLanes(tail | ((position >= low) & (position < high))), 0))
        {
            const SegmentPair index = segmentsAt(position);
            use(index[0], index[1]);
        }
        const DoublePair t = (v - knot) * scale;
        return withTails(v, ((c3 * t + c2) * t + c1) * t + c0);
    }

private:
    using SegmentPair = int __attribute__((vector_size(8)));

    // Each lane's segmentIndex, from its scaled position (v - lo) * scale: a
    // NaN and positions below 1 give 0, positions from the last segment on
    // give the last; the rest truncate (the clamped lanes always fit an int,
    // so the conversion is defined on every processor).
    VANTOR_KERNEL_INLINE SegmentPair segmentsAt(DoublePair position) const noexcept
    {
        DoublePair clamped = choose(position >= 1.0, position, bothLanes(0.0));
        clamped = choose(clamped >= lastSegment, lastSegment, clamped);
        return __builtin_convertvector(clamped, SegmentPair);
    }

    static double lowOf(int segment) noexcept
    {
        return segment == 0 ? -std::numeric_limits<double>::infinity() : static_cast<double>(segment);
    }

    static double highOf(const ValveCurve& c, int segment) noexcept
    {
        return segment == c.segments - 1 ? std::numeric_limits<double>::infinity() : static_cast<double>(segment + 1);
    }

    // The tails where v reaches them. Inside the table in both lanes (the
    // common case), no blend waits on the spline.
    VANTOR_KERNEL_INLINE DoublePair withTails(DoublePair v, DoublePair spline) const noexcept
    {
        const LaneMask lowerTail = v <= lowerLimit;
        const LaneMask upperTail = v >= upperLimit;
        if (__builtin_expect(!anyLane(lowerTail | upperTail), 1))
            return spline;
        return choose(lowerTail, lowerIntercept + lowerSlope * v,
                      choose(upperTail, upperIntercept + upperSlope * v, spline));
    }
};

} // namespace Vantor
