// Run by the build: writes the factory programs as VST3 preset files into the
// folder it is given (VST3PresetsWriter), from a processor of its own that
// starts as a new user's does (the build gives it a home folder of its own
// and the factory banks where an installation keeps them).
//
//   <tool> <folder>

#include "FactoryPresets.h"
#include "VST3PresetsWriter.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juceStarted;
    const FactoryPresets presets;
    if (presets.getPresets().empty())
    {
        std::fprintf(stderr, "%s: no factory program to write\n", argv[0]);
        return 1;
    }
    // The class JUCE's VST3 wrapper registers for the component (its
    // JuceVST3Component, when it replaces no VST2 plug-in).
    const VST3PresetsWriter writer(presets, {{0xABCDEF01u, 0x9182FAEBu, static_cast<std::uint32_t>(JucePlugin_ManufacturerCode),
                                              static_cast<std::uint32_t>(JucePlugin_PluginCode)}});
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(juce::CharPointer_UTF8(argv[1]));
    if (!writer.writeInto(folder))
    {
        std::fprintf(stderr, "%s: could not write the presets into %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
