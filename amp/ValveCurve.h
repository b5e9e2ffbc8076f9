#pragma once

#include <cstddef>

namespace Vantor
{

// A valve characteristic: a cubic spline over [lo, hi] with knots every 0.1 V
// and a straight line beyond each threshold. The stages evaluate it per sample
// at the oversampled rate, so it is a plain record over constant tables.
//
// For lowerLimit < v < upperLimit the segment is i = trunc((v - lo) * scale),
// limited to 0 .. segments - 1, t = (v - knot(i)) * scale, and the value is
// ((c3 * t + c2) * t + c1) * t + c0 with row i = (c0, c1, c2, c3). The knots
// are not stored: knot i is the double nearest to lo + i / 10.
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

    double lo() const;
    double hi() const;
    double knot(int i) const;

    // Segment used for an input strictly between the thresholds; a NaN selects
    // segment 0 (and so still yields NaN, without an out-of-range index).
    int segmentIndex(double v) const;

    double evaluate(double v) const;
    double operator()(double v) const { return evaluate(v); }
};

} // namespace Vantor
