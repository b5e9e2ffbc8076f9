#pragma once

#include "core/JSON.h"
#include "core/String.h"
#include "framework/ParametricComponent.h"

#include <gtest/gtest.h>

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

// The document of a JSON text that must read.
inline Vantor::Variant parseJSON(const std::string& json)
{
    Vantor::Variant v;
    const Vantor::OperationResult r = Vantor::JSON::parse(Vantor::String(json.c_str()), v);
    EXPECT_TRUE(r.success) << text(r.message) << "\n" << json;
    return v;
}

} // namespace framework_test
