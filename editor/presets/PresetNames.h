#pragma once

#include "core/String.h"

#include <juce_core/juce_core.h>

// How names typed into the preset dialogs become bank and preset names, and
// how those names are shown in the editor.
class PresetNames
{
public:
    static Vantor::String fromJuce(const juce::String& text);
    static juce::String toJuce(const Vantor::String& text);

    // A typed name without the spaces (U+0020 only; tabs stay) at either end.
    static Vantor::String trimmed(const juce::String& typed);
};
