#include "VST3PresetsWriter.h"

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/smartpointer.h>
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/vstpresetfile.h>

#include <set>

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
    // Hosts list the files by name alone: two programs of one name (in two
    // banks) would leave one file.
    std::set<juce::String> written;
    for (const FactoryPresets::Preset& preset : factory.getPresets())
    {
        const juce::String name = juce::File::createLegalFileName(preset.name) + fileSuffix;
        const juce::MemoryBlock bytes = presetFile(preset.state);
        if (!written.insert(name).second || bytes.isEmpty() ||
            !folder.getChildFile(name).replaceWithData(bytes.getData(), bytes.getSize()))
            return false;
    }
    return true;
}
