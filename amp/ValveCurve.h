#pragma once

#include "dsp/DoublePair.h"
#include "dsp/KernelDispatch.h"

#include <cassert>
#include <cstddef>
#include <limits>

namespace Vantor
{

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
        // Written so that a NaN takes the first branch: no float-to-int
        // conversion of a value outside the table ever happens.
        if (!(position >= 1.0))
            return 0;
        if (position >= lastSegment)
            return segments - 1;
        return static_cast<int>(position);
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

// Two curves evaluated side by side, lane k on curve k (the two may be one
// curve): evaluate and evaluateNear of each lane's curve, to the bit. The
// per-lane fields are gathered into pairs once, when the record is made.
struct ValveCurvePair
{
    // The segments a caller of evaluateNear keeps, one per lane, with the
    // range of scaled positions (v - lo) * scale each covers: [low, high),
    // open at the table's ends, where segmentIndex clamps.
    struct Guesses
    {
        int segment[2] = {0, 0};
        DoublePair low;
        DoublePair high;
    };

    const ValveCurve* curve[2];
    const double* rows[2];
    const double* knots[2];
    DoublePair loVolts;
    DoublePair scale;
    DoublePair lastSegment;
    DoublePair lowerLimit;
    DoublePair upperLimit;
    DoublePair lowerIntercept;
    DoublePair lowerSlope;
    DoublePair upperIntercept;
    DoublePair upperSlope;

    ValveCurvePair(const ValveCurve& first, const ValveCurve& second) noexcept
        : curve{&first, &second},
          rows{first.rows, second.rows},
          knots{first.knots, second.knots},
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
    }

    // The spline of segments i0 and i1 at v, and the tails where v reaches them.
    VANTOR_KERNEL_INLINE DoublePair splineOrTail(DoublePair v, int i0, int i1) const noexcept
    {
        const double* r0 = rows[0] + 4 * static_cast<std::size_t>(i0);
        const double* r1 = rows[1] + 4 * static_cast<std::size_t>(i1);
        const DoublePair t = (v - laneValues(knots[0][i0], knots[1][i1])) * scale;
        const DoublePair spline =
            ((laneValues(r0[3], r1[3]) * t + laneValues(r0[2], r1[2])) * t + laneValues(r0[1], r1[1])) * t +
            laneValues(r0[0], r1[0]);
        // Inside the table in both lanes (the common case), no blend waits on the spline.
        const LaneMask lowerTail = v <= lowerLimit;
        const LaneMask upperTail = v >= upperLimit;
        if (__builtin_expect(!anyLane(lowerTail | upperTail), 1))
            return spline;
        const DoublePair upper = upperIntercept + upperSlope * v;
        const DoublePair lower = lowerIntercept + lowerSlope * v;
        return choose(lowerTail, lower, choose(upperTail, upper, spline));
    }

    // ValveCurve::evaluate in each lane, without a branch.
    VANTOR_KERNEL_INLINE DoublePair evaluate(DoublePair v) const noexcept
    {
        // segmentIndex: a NaN and positions below 1 give 0, positions from
        // the last segment on give the last; the rest truncate.
        const DoublePair position = (v - loVolts) * scale;
        DoublePair clamped = choose(position >= 1.0, position, bothLanes(0.0));
        clamped = choose(clamped >= lastSegment, lastSegment, clamped);
        const __m128i index = _mm_cvttpd_epi32(reinterpret_cast<__m128d>(clamped));
        const int i0 = _mm_cvtsi128_si32(index);
        const int i1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(index, 1));
        return splineOrTail(v, i0, i1);
    }

    void guess(Guesses& g, int lane, int segment) const noexcept
    {
        g.segment[lane] = segment;
        const double infinity = std::numeric_limits<double>::infinity();
        g.low[lane] = segment == 0 ? -infinity : static_cast<double>(segment);
        g.high[lane] = segment == curve[lane]->segments - 1 ? infinity : static_cast<double>(segment + 1);
    }

    // ValveCurve::evaluateNear in each lane. While every lane lies in a tail
    // or in its guessed segment, both run as one vector; otherwise each lane
    // runs the scalar rule (which also moves its guess).
    VANTOR_KERNEL_INLINE DoublePair evaluateNear(DoublePair v, Guesses& g) const noexcept
    {
        const DoublePair position = (v - loVolts) * scale;
        const LaneMask settled = (v <= lowerLimit) | (v >= upperLimit) | ((position >= g.low) & (position < g.high));
        if (__builtin_expect(laneBits(settled) == 3, 1))
            return splineOrTail(v, g.segment[0], g.segment[1]);
        DoublePair result;
        for (int lane = 0; lane < 2; ++lane)
        {
            int segment = g.segment[lane];
            result[lane] = curve[lane]->evaluateNear(v[lane], segment);
            if (segment != g.segment[lane])
                guess(g, lane, segment);
        }
        return result;
    }

    Guesses guesses(int first, int second) const noexcept
    {
        Guesses g;
        guess(g, 0, first);
        guess(g, 1, second);
        return g;
    }
};

} // namespace Vantor
