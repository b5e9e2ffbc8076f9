#pragma once

// The factory programs as a host's presets, for every format's preset
// writer: the programs of the banks the plug-in starts with (the
// installation's factory banks, which the build puts where an installation
// puts them before the writers run), each chosen in turn on a processor of
// this object's own, as the editor's menu chooses it.
//
// Each preset holds the program's parameter values and its state block: the
// program's document, which the processor's state restore makes the bank's
// current program with its values (what choosing it in the editor's menu
// gives, the routing included). The block holds no session metadata, so a
// preset leaves the editor's size, view and a routing lock alone.

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class FactoryPresets
{
public:
    struct Preset
    {
        juce::String bank, name;
        // Each parameter's normalised value, by the processor's parameter
        // index.
        std::vector<float> parameterValues;
        // The state block a host passes to the processor's state restore.
        juce::MemoryBlock state;
    };

    // Makes its own processor (createPluginFilter) and reads every program.
    // Nothing for a processor that holds no bank read from a file.
    FactoryPresets();

    // In the banks' order, each bank's in the order of its programs.
    const std::vector<Preset>& getPresets() const { return presets; }

private:
    std::vector<Preset> presets;
};
