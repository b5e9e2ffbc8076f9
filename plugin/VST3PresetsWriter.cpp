#include "VST3PresetsWriter.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/smartpointer.h>
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/vstpresetfile.h>

juce::MemoryBlock VST3PresetsWriter::presetFile(const juce::MemoryBlock& componentState) const
{
    // The SDK's own writer (compiled into JUCE's VST3 hosting), so that the
    // header's class ID is encoded as hosts compare it.
    juce::MemoryBlock state(componentState);
    const auto component = Steinberg::owned(
        new Steinberg::MemoryStream(state.getData(), static_cast<Steinberg::TSize>(state.getSize())));
    const auto file = Steinberg::owned(new Steinberg::MemoryStream());
    const Steinberg::FUID id(classId.words[0], classId.words[1], classId.words[2], classId.words[3]);
    if (!Steinberg::Vst::PresetFile::savePreset(file, id, component))
        return {};
    return juce::MemoryBlock(file->getData(), static_cast<size_t>(file->getSize()));
}

bool VST3PresetsWriter::writeInto(const juce::File& folder) const
{
    if (!folder.createDirectory())
        return false;
    for (const FactoryPresets::Preset& preset : factory.getPresets())
    {
        const juce::MemoryBlock bytes = presetFile(preset.state);
        if (bytes.isEmpty() ||
            !folder.getChildFile(juce::File::createLegalFileName(preset.name) + fileSuffix).replaceWithData(
                bytes.getData(), bytes.getSize()))
            return false;
    }
    return true;
}
