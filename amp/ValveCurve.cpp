#include "amp/ValveCurve.h"

namespace Vantor
{

double ValveCurve::lo() const
{
    return static_cast<double>(loTenths) / 10.0;
}

double ValveCurve::hi() const
{
    return static_cast<double>(loTenths + segments) / 10.0;
}

double ValveCurve::knot(int i) const
{
    // An integer count of tenths divided by 10 rounds once: the nearest double.
    return static_cast<double>(loTenths + i) / 10.0;
}

int ValveCurve::segmentIndex(double v) const
{
    const double position = (v - lo()) * scale;
    // Written so that a NaN takes the first branch: no float-to-int conversion
    // of a value outside the table ever happens.
    if (!(position >= 1.0))
        return 0;
    if (position >= static_cast<double>(segments - 1))
        return segments - 1;
    return static_cast<int>(position);
}

double ValveCurve::evaluate(double v) const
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

} // namespace Vantor
