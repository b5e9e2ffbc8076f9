#pragma once

// The factory programs in an LV2 host's preset list. Hosts (jalv, Ardour,
// anything built on lilv) list a plug-in's presets from its bundle's Turtle,
// so the bundle carries one preset per program of the banks the plug-in
// starts with: the installation's factory banks, which the build puts where
// an installation puts them before the Turtle is written.
//
// Each preset holds the program's parameter values on the control ports and
// the program's document in the plug-in's state block (the routing and every
// other setting of the program, under the key JUCE's wrapper stores and
// restores). Loading one restores the document as a host session's state
// restores it, which makes the bank's program current with its values: what
// choosing it in the editor's menu gives. The state holds no session
// metadata, so a preset leaves the editor's size, view and a routing lock
// alone.

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace quarnet_lv2
{
struct ParameterPort;
}

class LV2PresetsWriter
{
public:
    // Chooses each program of the processor's bank files in turn, as the
    // editor's menu chooses it, and reads its port values and document.
    // The processor is left on the last one. Nothing for a processor that
    // holds no bank read from a file.
    LV2PresetsWriter(juce::AudioProcessor& processor, const std::vector<quarnet_lv2::ParameterPort>& ports);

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
