/*
 * Converts names between JUCE and Vantor strings through their UTF-8 bytes, always passing an
 * explicit byte length.
 */
#include "editor/presets/PresetNames.h"

Vantor::String PresetNames::fromJuce(const juce::String& text)
{
    return Vantor::String(text.toRawUTF8(), static_cast<std::int64_t>(text.getNumBytesAsUTF8()));
}

juce::String PresetNames::toJuce(const Vantor::String& text)
{
    // Null and empty names both become an empty JUCE string.
    if (text.isNull() || text.isEmpty())
        return {};
    return juce::String::fromUTF8(text.getBytes(), static_cast<int>(text.byteLength()));
}

Vantor::String PresetNames::trimmed(const juce::String& typed)
{
    return fromJuce(typed).trim(' ');
}
