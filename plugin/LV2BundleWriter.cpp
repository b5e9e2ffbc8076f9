/*
 * Writes the LV2 bundle's Turtle files beside the plug-in library. A processor made as an LV2
 * instance is described by LV2TurtleWriter, and its parameter ports, with the factory presets,
 * feed LV2PresetsWriter. dsp.ttl, ui.ttl and the presets file are written first; manifest.ttl
 * comes last because the presets' entries are appended to it. Any failed write returns 1 at once.
 */
#include "LV2BundleWriter.h"

#include "FactoryPresets.h"
#include "LV2JuceWrapper.h"
#include "LV2PresetsWriter.h"
#include "LV2TurtleWriter.h"

#include <memory>

int LV2BundleWriter::writeBundle(const char* libraryPath)
{
    const juce::ScopedJuceInitialiser_GUI juceStarted;
    const juce::String path = juce::CharPointer_UTF8(libraryPath);
    const juce::File library = juce::File::isAbsolutePath(path)
                                   ? juce::File(path)
                                   : juce::File::getCurrentWorkingDirectory().getChildFile(path);
    const auto write = [&](const juce::String& name, const juce::String& text)
    { return library.getSiblingFile(name).replaceWithText(text, false, false, "\n"); };

    // The plug-in as a new instance describes it.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_LV2);
    const std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    // Reset before FactoryPresets makes its own processor, so that one is not made as an LV2
    // instance.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    // Every bus is enabled, so the described ports cover all of them.
    processor->enableAllBuses();
    const LV2TurtleWriter plugin(*processor);

    const LV2PresetsWriter presets(FactoryPresets(), quarnet_lv2::parameterPortsOf(*processor));

    juce::String manifest = plugin.manifestTurtle(library);
    if (!write("dsp.ttl", plugin.dspTurtle()))
        return 1;
    if (processor->hasEditor() && !write("ui.ttl", LV2TurtleWriter::uiTurtle()))
        return 1;
    if (!presets.isEmpty())
    {
        if (!write(LV2PresetsWriter::presetsFileName, presets.presetsTurtle()))
            return 1;
        manifest << "\n" << presets.manifestEntries();
    }
    return write("manifest.ttl", manifest) ? 0 : 1;
}
