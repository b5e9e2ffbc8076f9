#pragma once

// The factory programs in a VST3 host's preset list. VST3 hosts on Linux
// list a plug-in's presets from preset files (.vstpreset, the VST3 SDK's
// preset-file format) in <vendor>/<plug-in>/ below ~/.vst3/presets,
// /usr/share/vst3/presets and /usr/local/share/vst3/presets; the plug-in's
// own program list stays the one program JUCE gives it. Each file is named
// after its program and holds the program's state block (FactoryPresets) as
// the component's state: loading one restores the block as a host session's
// state restores it.

#include "FactoryPresets.h"

#include <cstdint>

class VST3PresetsWriter
{
public:
    // The component's class ID as the VST3 SDK keeps it (four 32-bit words):
    // the file is for that class alone.
    struct ClassId
    {
        std::uint32_t words[4];
    };

    VST3PresetsWriter(const FactoryPresets& presets, ClassId componentClass)
        : factory(presets), classId(componentClass)
    {
    }

    // A preset file holding that component state.
    juce::MemoryBlock presetFile(const juce::MemoryBlock& componentState) const;

    // "<program>.vstpreset" for every preset, into the folder (made when
    // missing); false when one could not be written, or two programs share
    // a name.
    bool writeInto(const juce::File& folder) const;

    static constexpr const char* fileSuffix = ".vstpreset";

private:
    const FactoryPresets& factory;
    const ClassId classId;
};
