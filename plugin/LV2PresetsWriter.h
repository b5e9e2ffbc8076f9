#pragma once

// The factory programs in an LV2 host's preset list. Hosts (jalv, Ardour,
// anything built on lilv) list a plug-in's presets from its bundle's Turtle,
// so the bundle carries one preset per factory program (FactoryPresets):
// the program's parameter values on the control ports and its state block in
// the plug-in's state, under the key JUCE's wrapper stores and restores.
// Loading one restores the block as a host session's state restores it,
// then sets the ports.

#include "FactoryPresets.h"

#include <vector>

namespace quarnet_lv2
{
struct ParameterPort;
}

class LV2PresetsWriter
{
public:
    // The presets on the plug-in's ports (whose parameters give the indices
    // into each preset's values).
    LV2PresetsWriter(const FactoryPresets& presets, const std::vector<quarnet_lv2::ParameterPort>& ports);

    bool isEmpty() const { return presets.empty(); }
    // The manifest's statements naming each preset and the file that
    // describes it (presetsFileName), with its prefixes lv2, pset and rdfs.
    juce::String manifestEntries() const;
    // The presets and their banks.
    juce::String presetsTurtle() const;

    static constexpr const char* presetsFileName = "presets.ttl";

private:
    struct Preset
    {
        juce::String uri, bankUri, name;
        std::vector<std::pair<juce::String, float>> portValues; // symbol, value
        juce::String state;                                     // JUCE's base-64 of the state block
    };

    std::vector<Preset> presets;
    std::vector<std::pair<juce::String, juce::String>> banks; // URI, name
};
