#include "standalone/StandaloneSettings.h"

#include "core/File.h"
#include "framework/PluginProperties.h"

namespace
{

juce::String toJuceString(const Vantor::String& text)
{
    return juce::String::fromUTF8(text.getBytes());
}

// A device set-up is a few hundred bytes; the enabled MIDI inputs add a line
// each.
constexpr int maximumAudioSetupLength = 64 * 1024;

// Screens are a few thousand pixels across; a coordinate beyond this was not
// written by the program.
constexpr juce::int64 maximumCoordinate = 1000000;

// A plain decimal integer (an optional minus sign, at most 9 digits), or
// nothing.
std::optional<juce::int64> parsePlainInteger(const juce::String& text)
{
    const juce::String digits = text.startsWithChar('-') ? text.substring(1) : text;
    if (digits.isEmpty() || digits.length() > 9 || !digits.containsOnly("0123456789"))
        return std::nullopt;
    const juce::int64 magnitude = digits.getLargeIntValue();
    return text.startsWithChar('-') ? -magnitude : magnitude;
}

} // namespace

juce::String StandaloneSettings::getApplicationName()
{
    return toJuceString(PluginProperties::getInstance().getName());
}

juce::String StandaloneSettings::getApplicationVersion()
{
    return toJuceString(PluginProperties::getInstance().getVersionString(0));
}

juce::PropertiesFile::Options StandaloneSettings::getOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = getApplicationName();
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = "";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 3000;
    options.ignoreCaseOfKeyNames = false;
    options.commonToAllUsers = false;
    options.doNotSave = false;
    return options;
}

bool StandaloneSettings::setAsideIfUnreadable(const juce::File& file)
{
    if (!file.exists())
        return false;

    // Only a regular file of a sane size is read at all: a FIFO would block
    // the start, a huge file would be read whole into memory.
    const Vantor::File path(file.getFullPathName().toRawUTF8());
    bool readable = path.isRegularFile() && path.getSize() <= maximumFileSize;
    if (readable)
    {
        juce::PropertiesFile::Options options = getOptions();
        options.doNotSave = true;
        const juce::PropertiesFile probe(file, options);
        readable = probe.isValidFile();
    }
    if (readable)
        return false;

    const juce::File aside = file.getSiblingFile(file.getFileName() + ".damaged");
    if (aside.exists() && !aside.isDirectory())
        aside.deleteFile();
    return file.moveFileTo(aside);
}

std::optional<juce::MemoryBlock> StandaloneSettings::decodeState(const juce::String& text)
{
    const int dot = text.indexOfChar('.');
    if (dot <= 0 || dot > 9)
        return std::nullopt;
    const juce::String prefix = text.substring(0, dot);
    if (!prefix.containsOnly("0123456789") || prefix.startsWithChar('0'))
        return std::nullopt;

    // Every byte takes more than one character, so a prefix larger than the
    // text is a lie; checked before JUCE's decoder sizes the block by it.
    const juce::int64 numBytes = prefix.getLargeIntValue();
    if (numBytes > text.length())
        return std::nullopt;

    juce::MemoryBlock block;
    if (!block.fromBase64Encoding(text) || block.isEmpty())
        return std::nullopt;
    // Only the exact text the encoder gives for this block: no skipped
    // characters, no missing or extra ones, no stray padding bits.
    if (block.toBase64Encoding() != text)
        return std::nullopt;
    return block;
}

bool StandaloneSettings::readMuteInput(const juce::PropertySet& settings)
{
    const juce::String text = settings.getValue(shouldMuteInputKey, "1");
    if (text == "0" || text.equalsIgnoreCase("false"))
        return false;
    return true;
}

std::unique_ptr<juce::XmlElement> StandaloneSettings::readAudioSetup(const juce::PropertySet& settings)
{
    const juce::String text = settings.getValue(audioSetupKey);
    if (text.isEmpty() || text.length() > maximumAudioSetupLength)
        return nullptr;
    std::unique_ptr<juce::XmlElement> xml = juce::parseXML(text);
    if (xml == nullptr || !xml->hasTagName("DEVICESETUP"))
        return nullptr;
    return xml;
}

std::optional<juce::Point<int>> StandaloneSettings::readWindowPosition(const juce::PropertySet& settings)
{
    const std::optional<juce::int64> x = parsePlainInteger(settings.getValue(windowXKey));
    const std::optional<juce::int64> y = parsePlainInteger(settings.getValue(windowYKey));
    if (!x || !y || *x == -100 || *y == -100)
        return std::nullopt;
    if (std::abs(*x) >= maximumCoordinate || std::abs(*y) >= maximumCoordinate)
        return std::nullopt;
    return juce::Point<int>(static_cast<int>(*x), static_cast<int>(*y));
}

juce::Rectangle<int> StandaloneSettings::placeOnScreen(juce::Point<int> savedPosition, int width, int height,
                                                       int titleBarHeight,
                                                       const juce::Array<juce::Rectangle<int>>& displayAreas)
{
    const juce::Rectangle<int> saved(savedPosition.x, savedPosition.y, width, height);
    if (displayAreas.isEmpty())
        return saved;

    const juce::Rectangle<int> titleBar = saved.withHeight(titleBarHeight);
    const int neededWidth = juce::jmin(50, width);
    const int neededHeight = (titleBarHeight + 1) / 2;
    for (const juce::Rectangle<int>& area : displayAreas)
    {
        const juce::Rectangle<int> visible = area.getIntersection(titleBar);
        if (visible.getWidth() >= neededWidth && visible.getHeight() >= neededHeight)
            return saved;
    }

    // Centred on the main display; a window larger than it keeps its title
    // bar on the screen.
    const juce::Rectangle<int> mainArea = displayAreas.getFirst();
    juce::Rectangle<int> centred = saved.withCentre(mainArea.getCentre());
    centred.setPosition(juce::jmax(centred.getX(), mainArea.getX()), juce::jmax(centred.getY(), mainArea.getY()));
    return centred;
}
