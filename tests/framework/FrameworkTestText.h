#pragma once

#include "core/String.h"
#include "framework/ParametricComponent.h"

#include <string>

namespace framework_test
{

// The bytes of a String for comparisons; "<null>" for the null String.
inline std::string text(const Vantor::String& s)
{
    return s.isNull() ? std::string("<null>") : std::string(s.getBytes());
}

// A range with both ends included.
inline Vantor::ParameterRange range(float min, float max, int curve)
{
    Vantor::ParameterRange r;
    r.min = min;
    r.max = max;
    r.curve = curve;
    return r;
}

} // namespace framework_test
