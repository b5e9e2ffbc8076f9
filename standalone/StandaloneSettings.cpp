#include "standalone/StandaloneSettings.h"

#include "core/File.h"
#include "core/Unicode.h"
#include "core/platform/SpecialFolders.h"
#include "framework/PluginProperties.h"

#include <cstdlib>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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

// The subset of XML that JUCE's properties file and its device set-up are
// written in, checked byte by byte without building anything: what passes
// holds nothing that makes JUCE's reader read past its buffer (broken UTF-8),
// recurse without end (deep nesting) or expand text without limit (entities
// of a document type declaration).
class SettingsXmlCheck
{
public:
    // `fragmentsAllowed`: how many levels of values read as XML again may
    // still follow (each level is checked on its decoded text).
    SettingsXmlCheck(const char* begin, const char* end, int fragmentsAllowed)
        : p(begin), end(end), fragmentsLeft(fragmentsAllowed)
    {
    }

    // Optional byte-order mark, optional declaration, white space, the root
    // "PROPERTIES" without attributes, white space to the end. The root
    // starts within JUCE's first look at the file (it reads 8192 bytes to
    // find the root's name).
    bool document()
    {
        const char* const start = p;
        if (end - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
            p += 3;
        if (!prolog() || p - start > 4096 || !startsWith("<PROPERTIES"))
            return false;
        p += 11;
        skipSpace();
        if (startsWith("/>"))
            p += 2;
        else if (startsWith(">"))
        {
            ++p;
            if (!content("PROPERTIES", 1, true))
                return false;
        }
        else
            return false;
        skipSpace();
        return p == end;
    }

    // White space, an optional declaration, one element, white space.
    bool fragment()
    {
        if (!prolog() || !element(1))
            return false;
        skipSpace();
        return p == end;
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; }
    static bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

    bool startsWith(const char* text) const
    {
        const size_t n = std::strlen(text);
        return static_cast<size_t>(end - p) >= n && std::memcmp(p, text, n) == 0;
    }

    void skipSpace()
    {
        while (p < end && isSpace(*p))
            ++p;
    }

    // White space and at most one "<?xml ...?>" of printable ASCII.
    bool prolog()
    {
        skipSpace();
        if (startsWith("<?xml"))
        {
            const char* const close = p + 5;
            const char* q = close;
            while (q < end && q - close < 256 && !(q[0] == '?' && q + 1 < end && q[1] == '>'))
            {
                if (static_cast<unsigned char>(*q) < 0x20 && !isSpace(*q))
                    return false;
                if (static_cast<unsigned char>(*q) > 0x7E)
                    return false;
                ++q;
            }
            if (q >= end || q[0] != '?' || q - close >= 256)
                return false;
            p = q + 2;
        }
        skipSpace();
        return true;
    }

    bool name(const char*& start, size_t& length)
    {
        start = p;
        if (p == end || !isNameStart(*p))
            return false;
        while (p < end && isNameChar(*p))
            ++p;
        length = static_cast<size_t>(p - start);
        return true;
    }

    // One character reference or named entity after its "&", appended to
    // the decoded text.
    bool reference(std::string& decoded)
    {
        static const struct
        {
            const char* name;
            char character;
        } named[] = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
        for (const auto& entity : named)
            if (startsWith(entity.name))
            {
                p += std::strlen(entity.name);
                decoded += entity.character;
                return true;
            }
        if (!startsWith("#"))
            return false;
        ++p;
        const bool hex = p < end && *p == 'x';
        if (hex)
            ++p;
        std::uint32_t value = 0;
        int digits = 0;
        for (; p < end && *p != ';'; ++p, ++digits)
        {
            int digit;
            if (*p >= '0' && *p <= '9')
                digit = *p - '0';
            else if (hex && *p >= 'a' && *p <= 'f')
                digit = *p - 'a' + 10;
            else if (hex && *p >= 'A' && *p <= 'F')
                digit = *p - 'A' + 10;
            else
                return false;
            if (digits >= 7)
                return false;
            value = value * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
        }
        if (p == end || digits == 0 || value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        ++p;
        char bytes[4];
        decoded.append(bytes, static_cast<size_t>(Vantor::Unicode::writeCodePoint(value, bytes)));
        return true;
    }

    // A text JUCE may read as XML again (its first character past white
    // space is "<") must be one well-formed element itself.
    bool acceptableText(const std::string& decoded)
    {
        const size_t first = decoded.find_first_not_of(" \t\n\r");
        if (first == std::string::npos || decoded[first] != '<')
            return true;
        if (fragmentsLeft == 0)
            return false;
        SettingsXmlCheck inner(decoded.data(), decoded.data() + decoded.size(), fragmentsLeft - 1);
        return inner.fragment();
    }

    // Characters up to the terminator (a quote, or "<" for text), with
    // references decoded; raw "<" never, control characters other than white
    // space never.
    bool characters(char terminator, std::string& decoded)
    {
        while (p < end && *p != terminator)
        {
            const char c = *p;
            if (c == '<')
                return false;
            if (c == '&')
            {
                ++p;
                if (!reference(decoded))
                    return false;
                continue;
            }
            if (static_cast<unsigned char>(c) < 0x20 && !isSpace(c))
                return false;
            decoded += c;
            ++p;
        }
        return true;
    }

    // "<" name attributes ("/>" or ">" content "</" name ">").
    bool element(int depth)
    {
        if (depth > StandaloneSettings::maximumNesting || p == end || *p != '<')
            return false;
        ++p;
        const char* tag;
        size_t tagLength;
        if (!name(tag, tagLength))
            return false;

        std::vector<std::string> attributeNames;
        for (;;)
        {
            const char* const beforeSpace = p;
            skipSpace();
            if (startsWith("/>"))
            {
                p += 2;
                return true;
            }
            if (startsWith(">"))
            {
                ++p;
                return content(std::string(tag, tagLength), depth, false);
            }
            // Attributes stand apart from the name and from each other.
            if (p == beforeSpace)
                return false;
            const char* attribute;
            size_t attributeLength;
            if (!name(attribute, attributeLength))
                return false;
            const std::string attributeName(attribute, attributeLength);
            if (attributeNames.size() >= 64 ||
                std::find(attributeNames.begin(), attributeNames.end(), attributeName) != attributeNames.end())
                return false;
            attributeNames.push_back(attributeName);
            skipSpace();
            if (p == end || *p != '=')
                return false;
            ++p;
            skipSpace();
            if (p == end || (*p != '"' && *p != '\''))
                return false;
            const char quote = *p++;
            std::string value;
            if (!characters(quote, value) || p == end)
                return false;
            ++p;
            if (!acceptableText(value))
                return false;
        }
    }

    // Text and elements up to the closing tag of `tag`. Below the root, only
    // "VALUE" elements count as values.
    bool content(const std::string& tag, int depth, bool isRoot)
    {
        std::string text;
        for (;;)
        {
            if (!characters('<', text))
                return false;
            if (p == end)
                return false;
            if (startsWith("</"))
            {
                if (!acceptableText(text))
                    return false;
                p += 2;
                const char* closing;
                size_t closingLength;
                if (!name(closing, closingLength) || std::string(closing, closingLength) != tag)
                    return false;
                skipSpace();
                if (p == end || *p != '>')
                    return false;
                ++p;
                return true;
            }
            // Text next to an element is a text of its own for JUCE.
            if (!acceptableText(text))
                return false;
            text.clear();
            if (isRoot && ++values > StandaloneSettings::maximumValues)
                return false;
            if (!element(depth + 1))
                return false;
        }
    }

    const char* p;
    const char* const end;
    const int fragmentsLeft;
    int values = 0;
};

// Strict UTF-8: no overlong form, no surrogate, nothing above U+10FFFF, no
// zero byte.
bool isStrictUTF8(const unsigned char* bytes, size_t size)
{
    size_t i = 0;
    while (i < size)
    {
        const unsigned char lead = bytes[i];
        if (lead == 0)
            return false;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        int trailing;
        std::uint32_t value;
        std::uint32_t smallest;
        if (lead >= 0xC2 && lead <= 0xDF)
            trailing = 1, value = lead & 0x1Fu, smallest = 0x80;
        else if (lead >= 0xE0 && lead <= 0xEF)
            trailing = 2, value = lead & 0x0Fu, smallest = 0x800;
        else if (lead >= 0xF0 && lead <= 0xF4)
            trailing = 3, value = lead & 0x07u, smallest = 0x10000;
        else
            return false;
        if (size - i - 1 < static_cast<size_t>(trailing))
            return false;
        for (int k = 1; k <= trailing; ++k)
        {
            const unsigned char next = bytes[i + static_cast<size_t>(k)];
            if ((next & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3Fu);
        }
        if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += 1 + static_cast<size_t>(trailing);
    }
    return true;
}

// A value read as XML again may hold one more such value in its attributes;
// no writer nests deeper.
constexpr int fragmentLevels = 2;

// The bytes of a regular file read to its end, or its first
// maximumFileSize + 1 bytes when it is larger (whatever it grew to
// meanwhile), which is enough to tell; none when it is no regular file (a
// FIFO or a device could keep the open waiting for good), cannot be opened,
// or fails to read.
std::optional<juce::MemoryBlock> readUpToTheLimit(const juce::File& file)
{
    if (!Vantor::File(file.getFullPathName().toRawUTF8()).isRegularFile())
        return std::nullopt;
    juce::FileInputStream in(file);
    if (!in.openedOk())
        return std::nullopt;
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock(bytes, StandaloneSettings::maximumFileSize + 1);
    if (in.isExhausted() || bytes.getSize() > static_cast<size_t>(StandaloneSettings::maximumFileSize))
        return bytes;
    return std::nullopt;
}

} // namespace

bool StandaloneSettings::isWellFormedDocument(const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > static_cast<size_t>(maximumFileSize))
        return false;
    const auto* bytes = static_cast<const char*>(data);
    if (!isStrictUTF8(reinterpret_cast<const unsigned char*>(bytes), size))
        return false;
    SettingsXmlCheck check(bytes, bytes + size, fragmentLevels);
    return check.document();
}

bool StandaloneSettings::isWellFormedElement(const juce::String& text)
{
    const char* bytes = text.toRawUTF8();
    const size_t size = text.getNumBytesAsUTF8();
    if (size == 0 || size > static_cast<size_t>(maximumFileSize) ||
        !isStrictUTF8(reinterpret_cast<const unsigned char*>(bytes), size))
        return false;
    SettingsXmlCheck check(bytes, bytes + size, fragmentLevels);
    return check.fragment();
}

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
    // JUCE's own place on Linux would be ~/.Quarnet; an absolute folder name
    // replaces it.
    options.folderName = getFolder().getFullPathName();
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 3000;
    options.ignoreCaseOfKeyNames = false;
    options.commonToAllUsers = false;
    options.doNotSave = false;
    return options;
}

namespace
{

std::string fromEnvironment(Vantor::Platform::SpecialFolder folder)
{
    // Not the cached folders: tests give each case a home of its own.
    return Vantor::Platform::findSpecialFolder(folder, [](const char* name) -> const char* { return std::getenv(name); });
}

} // namespace

juce::File StandaloneSettings::getFolder()
{
    const std::string configuration = fromEnvironment(Vantor::Platform::SpecialFolder::userConfiguration);
    return juce::File(juce::String::fromUTF8(configuration.c_str())).getChildFile(getApplicationName());
}

juce::File StandaloneSettings::getEarlierFolder()
{
    const std::string home = fromEnvironment(Vantor::Platform::SpecialFolder::home);
    return juce::File(juce::String::fromUTF8(home.c_str())).getChildFile("." + getApplicationName());
}

StandaloneSettings::EarlierFolder StandaloneSettings::moveEarlierFolder(juce::String& message)
{
    const juce::File earlier = getEarlierFolder();
    const juce::File folder = getFolder();
    if (!earlier.isDirectory() || earlier == folder)
        return EarlierFolder::absent;
    const juce::String tail = " Settings are kept in " + folder.getFullPathName() + " now.";
    if (folder.exists())
    {
        message = "The settings folder of an earlier version, " + earlier.getFullPathName() +
                  ", is left as it is: " + folder.getFullPathName() + " exists already." + tail;
        return EarlierFolder::leftInPlace;
    }
    folder.getParentDirectory().createDirectory();
    // One rename: a copy could end halfway and leave two partial folders.
    const Vantor::File from(earlier.getFullPathName().toRawUTF8());
    const Vantor::File to(folder.getFullPathName().toRawUTF8());
    const Vantor::OperationResult moved = from.moveToNewPath(to);
    if (moved.success)
        return EarlierFolder::moved;
    message = "The settings folder of an earlier version, " + earlier.getFullPathName() +
              ", is left as it is: it could not be moved to " + folder.getFullPathName() + " (" +
              toJuceString(moved.message) + ")." + tail;
    return EarlierFolder::leftInPlace;
}

StandaloneSettings::FileCheck StandaloneSettings::setAsideIfUnreadable(const juce::File& file)
{
    if (!file.exists())
        return FileCheck::usable;

    // Only a regular file of a sane size is read at all: a FIFO would block
    // the start, a huge file would be read whole into memory.
    const Vantor::File path(file.getFullPathName().toRawUTF8());
    bool readable = path.isRegularFile() && path.getSize() <= maximumFileSize;
    if (readable)
    {
        const std::optional<juce::MemoryBlock> bytes = readUpToTheLimit(file);
        readable = bytes && isWellFormedDocument(bytes->getData(), bytes->getSize());
    }
    if (readable)
    {
        // Only now may JUCE read it, as the program's settings will.
        juce::PropertiesFile::Options options = getOptions();
        options.doNotSave = true;
        const juce::PropertiesFile probe(file, options);
        readable = probe.isValidFile();
    }
    if (readable)
        return FileCheck::usable;

    const juce::File aside = file.getSiblingFile(file.getFileName() + ".damaged");
    if (aside.exists() && !aside.isDirectory())
        aside.deleteFile();
    // A rename and nothing else: where it fails (a folder the user may not
    // write to), JUCE's move would copy the file instead, and a copy opens a
    // FIFO and waits for a writer for good.
    const Vantor::File asidePath(aside.getFullPathName().toRawUTF8());
    return path.moveFileTo(asidePath).success ? FileCheck::setAside : FileCheck::unusable;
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
    if (text.isEmpty() || text.length() > maximumAudioSetupLength || !isWellFormedElement(text))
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

std::optional<juce::MemoryBlock> StandaloneSettings::writeDocument(const juce::StringPairArray& values,
                                                                   const juce::File& beside)
{
    const juce::File target = beside.getFullPathName().isNotEmpty()
                                  ? beside
                                  : juce::File::getSpecialLocation(juce::File::tempDirectory)
                                        .getChildFile(getOptions().getDefaultFile().getFileName());
    const juce::TemporaryFile written(target, juce::TemporaryFile::useHiddenFile);
    {
        juce::PropertiesFile::Options options = getOptions();
        // Saved here once, never by a timer.
        options.millisecondsBeforeSaving = -1;
        juce::PropertiesFile writer(written.getFile(), options);
        writer.getAllProperties().addArray(values);
        if (!writer.save())
            return std::nullopt;
    }
    return readUpToTheLimit(written.getFile());
}

bool StandaloneSettings::store(juce::PropertySet& settings, juce::StringRef key, const juce::var& value)
{
    const juce::String text = value.toString();
    if (settings.containsKey(key) && settings.getValue(key) == text)
        return true;

    juce::StringPairArray values = settings.getAllProperties();
    values.set(key, text);
    const auto* file = dynamic_cast<const juce::PropertiesFile*>(&settings);
    const std::optional<juce::MemoryBlock> document =
        writeDocument(values, file != nullptr ? file->getFile() : juce::File());
    // Saved, the file would be set aside at the next start with all the user
    // had in it; as it is, it still reads.
    if (document && !isWellFormedDocument(document->getData(), document->getSize()))
        return false;
    settings.setValue(key, text);
    return true;
}

juce::Rectangle<int> StandaloneSettings::placeOnScreen(juce::Point<int> savedPosition, int width, int height,
                                                       int titleBarHeight,
                                                       const juce::Array<juce::Rectangle<int>>& displayAreas)
{
    const juce::Rectangle<int> saved(savedPosition.x, savedPosition.y, width, height);
    if (displayAreas.isEmpty())
        return saved;

    juce::RectangleList<int> allDisplays;
    for (const juce::Rectangle<int>& area : displayAreas)
        allDisplays.add(area);
    if (allDisplays.containsRectangle(saved))
        return saved;

    // The display it overlaps most, the main display first among equals.
    const juce::Rectangle<int>* opensOn = nullptr;
    juce::int64 largestOverlap = 0;
    for (const juce::Rectangle<int>& area : displayAreas)
    {
        const juce::Rectangle<int> overlap = area.getIntersection(saved);
        const juce::int64 size = static_cast<juce::int64>(overlap.getWidth()) * overlap.getHeight();
        if (size > largestOverlap)
        {
            largestOverlap = size;
            opensOn = &area;
        }
    }
    if (opensOn != nullptr && width <= opensOn->getWidth() && height <= opensOn->getHeight())
        return saved.withPosition(juce::jlimit(opensOn->getX(), opensOn->getRight() - width, saved.getX()),
                                  juce::jlimit(opensOn->getY(), opensOn->getBottom() - height, saved.getY()));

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
