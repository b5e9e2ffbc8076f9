#pragma once

// Numbers and texts as the LV2 bundle's Turtle files write them.

#include <juce_core/juce_core.h>

#include <charconv>
#include <string>

namespace quarnet_lv2
{

// The shortest decimal that reads back as the same float, with a decimal
// point (Turtle reads "1" as an integer).
inline juce::String turtleNumber(float v)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    std::string s(text, end);
    if (s.find_first_of(".e") == std::string::npos)
        s += ".0";
    return juce::String(s);
}

// A quoted string.
inline juce::String turtleText(const juce::String& s)
{
    return "\"" + s.replace("\\", "\\\\").replace("\"", "\\\"").replace("\n", "\\n") + "\"";
}

} // namespace quarnet_lv2
