#include "amp/ValveCurve.h"

namespace Vantor
{

namespace
{

constexpr ValveCurveTenths makeTenths()
{
    ValveCurveTenths t{};
    // An integer count of tenths divided by 10 rounds once: the nearest double.
    for (int m = ValveCurveTenths::lowest; m <= ValveCurveTenths::highest; ++m)
        t.values[m - ValveCurveTenths::lowest] = static_cast<double>(m) / 10.0;
    return t;
}

} // namespace

// A constant expression: initialised before any code runs.
const ValveCurveTenths valveCurveTenths = makeTenths();

} // namespace Vantor
