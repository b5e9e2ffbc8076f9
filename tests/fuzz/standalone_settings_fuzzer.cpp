// The program's settings file from arbitrary bytes, read as the program reads
// it at every start: set aside unless it is a settings document, opened as
// JUCE's properties file when it stays, every key read by the program's own
// readers, and saved again as the program saves it after a change (which
// reads every value as XML once more) when the file then still reads. Nothing
// crashes, hangs, reads out of bounds or grows without limit, and what is
// saved is read again.

#include "standalone/StandaloneSettings.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace
{

juce::File settingsFolder()
{
    static const juce::File folder = []
    {
        const juce::File made = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                    .getNonexistentChildFile("settings-fuzzer", "", false);
        made.createDirectory();
        return made;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const juce::File file = settingsFolder().getChildFile("Quarnet.settings");
    const juce::File aside = file.getSiblingFile("Quarnet.settings.damaged");
    // No bytes: no file (JUCE deletes it), as at a first start.
    if (!file.replaceWithData(data, size))
        return 0;
    const bool present = file.exists();

    // A file set aside is gone; one kept stays. Nothing stands in the way of
    // setting one aside here.
    const StandaloneSettings::FileCheck check = StandaloneSettings::setAsideIfUnreadable(file);
    if (check == StandaloneSettings::FileCheck::unusable ||
        file.exists() != (present && check == StandaloneSettings::FileCheck::usable))
        __builtin_trap();
    if (check == StandaloneSettings::FileCheck::usable)
    {
        // The program's options; saving only when asked to here, where no
        // message loop runs the save timer.
        juce::PropertiesFile::Options options = StandaloneSettings::getOptions();
        options.millisecondsBeforeSaving = -1;
        juce::PropertiesFile settings(file, options);
        if (!settings.isValidFile())
            __builtin_trap();

        StandaloneSettings::readAudioSetup(settings);
        StandaloneSettings::readMuteInput(settings);
        StandaloneSettings::decodeState(settings.getValue(StandaloneSettings::filterStateKey));
        if (const std::optional<juce::Point<int>> position = StandaloneSettings::readWindowPosition(settings))
            StandaloneSettings::placeOnScreen(*position, 810, 417, 26, {juce::Rectangle<int>(0, 0, 1920, 1080)});

        // Stored as the program stores its values, and saved: what JUCE
        // wrote is the document the store checked, and the program reads it
        // again at its next start.
        StandaloneSettings::store(settings, StandaloneSettings::shouldMuteInputKey, false);
        const bool changed = settings.needsToBeSaved();
        if (!settings.saveIfNeeded())
            __builtin_trap();
        if (changed)
        {
            juce::MemoryBlock written;
            file.loadFileAsData(written);
            const std::optional<juce::MemoryBlock> checked =
                StandaloneSettings::writeDocument(settings.getAllProperties(), file);
            if (!checked || written != *checked)
                __builtin_trap();
        }
        if (StandaloneSettings::setAsideIfUnreadable(file) != StandaloneSettings::FileCheck::usable)
            __builtin_trap();
    }
    file.deleteFile();
    aside.deleteFile();
    return 0;
}
