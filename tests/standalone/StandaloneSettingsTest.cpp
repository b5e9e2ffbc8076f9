// The settings file: its place and options, the careful reading of every
// key, damaged files kept aside (or left unread where they cannot be), the
// atomic replacement of the file, writing only what reads back, and where a
// saved window position puts the window.

#include "StandaloneTestSupport.h"

#include "standalone/StandaloneSettings.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

using standalone_test::ScopedHome;
using standalone_test::TestSettingsFile;

namespace
{

juce::String encode(const juce::MemoryBlock& block)
{
    return block.toBase64Encoding();
}

juce::MemoryBlock blockOf(const char* text, size_t size)
{
    return juce::MemoryBlock(text, size);
}

// The block's bytes (an empty block has no data to compare).
std::string bytesOf(const juce::MemoryBlock& block)
{
    return block.isEmpty() ? std::string() : std::string(static_cast<const char*>(block.getData()), block.getSize());
}

} // namespace

TEST(StandaloneSettingsFile, LivesInTheUsersConfigurationFolderWithTheProgramsOptions)
{
    const ScopedHome home;
    const juce::PropertiesFile::Options options = StandaloneSettings::getOptions();
    EXPECT_EQ(options.getDefaultFile(), home.get().getChildFile(".config/Quarnet/Quarnet.settings"));
    EXPECT_EQ(options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ(options.millisecondsBeforeSaving, 3000);
    EXPECT_FALSE(options.ignoreCaseOfKeyNames);
    EXPECT_FALSE(options.commonToAllUsers);
    EXPECT_FALSE(options.doNotSave);
    EXPECT_EQ(StandaloneSettings::getApplicationName(), "Quarnet");
    EXPECT_EQ(StandaloneSettings::getApplicationVersion(), "1.0.0");
}

TEST(StandaloneSettingsFile, FolderFollowsXdgConfigHomeWhenItIsAnAbsolutePath)
{
    const ScopedHome home;
    const struct
    {
        const char* configHome; // null: unset
        const char* expected;   // below the home; null: the absolute path given
    } cases[] = {
        {nullptr, ".config/Quarnet"},
        {"", ".config/Quarnet"},
        {"relative/config", ".config/Quarnet"},
        {"/somewhere/config", nullptr},
    };
    for (const auto& c : cases)
    {
        if (c.configHome != nullptr)
            ::setenv("XDG_CONFIG_HOME", c.configHome, 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        const juce::File expected = c.expected != nullptr ? home.get().getChildFile(c.expected)
                                                          : juce::File(juce::String(c.configHome) + "/Quarnet");
        EXPECT_EQ(StandaloneSettings::getFolder(), expected) << (c.configHome ? c.configHome : "unset");
        EXPECT_EQ(StandaloneSettings::getOptions().getDefaultFile(), expected.getChildFile("Quarnet.settings"));
    }
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(StandaloneSettings::getEarlierFolder(), home.get().getChildFile(".Quarnet"));
}

TEST(StandaloneSettingsFile, AnEarlierVersionsFolderIsMovedWholeOnceAndNeverOverAnother)
{
    const ScopedHome home;
    const juce::File earlier = home.get().getChildFile(".Quarnet");
    const juce::File folder = home.settingsFolder();
    juce::String message;

    EXPECT_EQ(StandaloneSettings::moveEarlierFolder(message), StandaloneSettings::EarlierFolder::absent);
    EXPECT_FALSE(folder.exists());

    ASSERT_TRUE(earlier.createDirectory());
    ASSERT_TRUE(earlier.getChildFile("Quarnet.settings").replaceWithText("<PROPERTIES/>"));
    ASSERT_TRUE(earlier.getChildFile("notes").replaceWithText("the user's own"));
    EXPECT_EQ(StandaloneSettings::moveEarlierFolder(message), StandaloneSettings::EarlierFolder::moved);
    EXPECT_FALSE(earlier.exists());
    EXPECT_EQ(folder.getChildFile("Quarnet.settings").loadFileAsString(), "<PROPERTIES/>");
    EXPECT_EQ(folder.getChildFile("notes").loadFileAsString(), "the user's own");
    EXPECT_TRUE(message.isEmpty());
    // Once: nothing is left to move.
    EXPECT_EQ(StandaloneSettings::moveEarlierFolder(message), StandaloneSettings::EarlierFolder::absent);

    // Another earlier folder beside the new one: both stay as they are.
    ASSERT_TRUE(earlier.createDirectory());
    ASSERT_TRUE(earlier.getChildFile("Quarnet.settings").replaceWithText("older"));
    EXPECT_EQ(StandaloneSettings::moveEarlierFolder(message), StandaloneSettings::EarlierFolder::leftInPlace);
    EXPECT_EQ(earlier.getChildFile("Quarnet.settings").loadFileAsString(), "older");
    EXPECT_EQ(folder.getChildFile("Quarnet.settings").loadFileAsString(), "<PROPERTIES/>");
    EXPECT_TRUE(message.contains(earlier.getFullPathName()) && message.contains(folder.getFullPathName())) << message;
}

TEST(StandaloneSettingsFile, IsXmlWithOneValuePerKeyAndKeysComparedWithCase)
{
    const TestSettingsFile settings;
    {
        const auto file = settings.open();
        file->setValue("windowX", 12);
        file->setValue("audioSetup", "<DEVICESETUP deviceType=\"ALSA\"/>");
        ASSERT_TRUE(file->save());
    }
    const std::unique_ptr<juce::XmlElement> xml = juce::parseXML(settings.file);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PROPERTIES");
    ASSERT_EQ(xml->getNumChildElements(), 2);
    for (const juce::XmlElement* value : xml->getChildIterator())
        EXPECT_EQ(value->getTagName(), "VALUE");
    // A value that is XML itself becomes a child element.
    const juce::XmlElement* setup = xml->getChildByAttribute("name", "audioSetup");
    ASSERT_NE(setup, nullptr);
    ASSERT_NE(setup->getFirstChildElement(), nullptr);
    EXPECT_EQ(setup->getFirstChildElement()->getTagName(), "DEVICESETUP");

    const auto reread = settings.reread();
    EXPECT_EQ(reread->getValue("windowX"), "12");
    EXPECT_EQ(reread->getValue("windowx"), "");
}

// A kill in the middle of a save must leave the previous file whole: the new
// content goes to a temporary file that then replaces the old one. A second
// name for the old file (a hard link) still shows the old content afterwards,
// which an in-place rewrite would have changed.
TEST(StandaloneSettingsFile, SavesThroughATemporaryFileAndARename)
{
    const TestSettingsFile settings;
    const auto file = settings.open();
    file->setValue("filterState", "4.AAAAAB");
    ASSERT_TRUE(file->save());
    const juce::String before = settings.file.loadFileAsString();

    const juce::File link = settings.file.getSiblingFile("old-name");
    ASSERT_EQ(::link(settings.file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    file->setValue("filterState", "4.BBBBBB");
    ASSERT_TRUE(file->save());

    EXPECT_EQ(link.loadFileAsString(), before);
    EXPECT_TRUE(settings.file.loadFileAsString().contains("4.BBBBBB"));
    // No temporary file is left behind.
    EXPECT_EQ(settings.file.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 2);
}

TEST(StandaloneSettingsState, TakesExactlyWhatTheEncoderWrites)
{
    const juce::MemoryBlock block = blockOf("{ \"a\": 1 }\0", 11);
    const std::optional<juce::MemoryBlock> decoded = StandaloneSettings::decodeState(encode(block));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, block);

    const juce::MemoryBlock zero = blockOf("\0", 1);
    EXPECT_EQ(encode(zero), "1...");
    ASSERT_TRUE(StandaloneSettings::decodeState("1...").has_value());
}

TEST(StandaloneSettingsState, RefusesEverythingElse)
{
    const juce::String valid = encode(blockOf("{ \"a\": 1 }\0", 11));
    const juce::String data = valid.fromFirstOccurrenceOf(".", false, false);
    const char* const cases[] = {
        "",                       // absent
        "no dot at all",          //
        ".AAAA",                  // no count
        "-5.AAAA",                // a negative count
        "+4.AAAAAB",              // a sign
        "04.AAAAAB",              // a leading zero
        "0.",                     // an empty block
        "2000000000.AAAA",        // a count far beyond the text
        "99999999999999999999.A", // a count beyond any integer
        "1..+",                   // stray bits past the last byte
        "1..",                    // a character short
        "1....",                  // a character too many
        "1.*.",                   // a character outside the table
        "1.= ",                   //
    };
    for (const char* text : cases)
        EXPECT_FALSE(StandaloneSettings::decodeState(text).has_value()) << text;

    EXPECT_FALSE(StandaloneSettings::decodeState("11." + data.dropLastCharacters(1)).has_value()) << "too short";
    EXPECT_FALSE(StandaloneSettings::decodeState("11." + data + "A").has_value()) << "too long";
    EXPECT_FALSE(StandaloneSettings::decodeState("11." + data.replaceSection(3, 1, "-")).has_value()) << "foreign";
    EXPECT_FALSE(StandaloneSettings::decodeState(valid + "\n").has_value()) << "trailing line feed";
    EXPECT_FALSE(StandaloneSettings::decodeState(" " + valid).has_value()) << "leading blank";
}

TEST(StandaloneSettingsValues, MuteSettingDefaultsToMuted)
{
    const struct
    {
        const char* stored; // null: absent
        bool muted;
    } cases[] = {
        {nullptr, true}, {"1", true}, {"0", false},  {"true", true}, {"FALSE", false},
        {"", true},      {"2", true}, {"yes", true}, {"-0", true},   {"00", true},
    };
    for (const auto& c : cases)
    {
        juce::PropertySet settings;
        if (c.stored != nullptr)
            settings.setValue("shouldMuteInput", c.stored);
        EXPECT_EQ(StandaloneSettings::readMuteInput(settings), c.muted) << (c.stored ? c.stored : "(absent)");
    }
}

TEST(StandaloneSettingsValues, DeviceSetupOnlyAsADeviceSetupElement)
{
    juce::PropertySet settings;
    EXPECT_EQ(StandaloneSettings::readAudioSetup(settings), nullptr);

    settings.setValue("audioSetup", "<DEVICESETUP deviceType=\"JACK\" audioDeviceRate=\"48000.0\"/>");
    const std::unique_ptr<juce::XmlElement> setup = StandaloneSettings::readAudioSetup(settings);
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->getStringAttribute("deviceType"), "JACK");

    // A document type declaration's entities never reach JUCE's reader,
    // which would expand them without end.
    const juce::String entities = "<!DOCTYPE DEVICESETUP [ <!ENTITY a \"&#38;&#38;&#38;&a;&a;\"> ]>"
                                  "<DEVICESETUP deviceType=\"&a;\"/>";
    for (const juce::String& bad : {juce::String("<OTHER/>"), juce::String("not xml"), entities,
                                    "<DEVICESETUP deviceType=\"" + juce::String::repeatedString("x", 70000) + "\"/>"})
    {
        settings.setValue("audioSetup", bad);
        EXPECT_EQ(StandaloneSettings::readAudioSetup(settings), nullptr) << bad.substring(0, 40);
    }
}

// ---------------------------------------------------------------------------
// What JUCE's XML reader may see

namespace
{

juce::MemoryBlock seed(const char* name)
{
    juce::MemoryBlock bytes;
    juce::File(QUARNET_SETTINGS_SEEDS).getChildFile(name).loadFileAsData(bytes);
    return bytes;
}

bool wellFormed(const std::string& document)
{
    return StandaloneSettings::isWellFormedDocument(document.data(), document.size());
}

// A settings document around the given values.
std::string propertiesWith(const std::string& values)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n" + values + "</PROPERTIES>\n";
}

// Elements nested this deep, the root counted.
std::string nestedElements(int depth)
{
    std::string opening, closing;
    for (int level = 3; level <= depth; ++level)
    {
        opening += "<E" + std::to_string(level) + ">";
        closing = "</E" + std::to_string(level) + ">" + closing;
    }
    return propertiesWith("<VALUE name=\"deep\">" + opening + closing + "</VALUE>\n");
}

std::string manyValues(int count)
{
    std::string values;
    for (int i = 0; i < count; ++i)
        values += "  <VALUE name=\"k" + std::to_string(i) + "\" val=\"1\"/>\n";
    return propertiesWith(values);
}

} // namespace

TEST(StandaloneSettingsDocument, TakesWhatJuceWritesForTheProgram)
{
    const TestSettingsFile settings;
    {
        const auto file = settings.open();
        file->setValue("audioSetup",
                       juce::String::fromUTF8("<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Ger\xc3\xa4t 2 "
                                              "\xf0\x9f\x8e\xa4\" audioDeviceRate=\"48000.0\"><MIDIINPUT "
                                              "name=\"a &amp; b\"/></DEVICESETUP>"));
        file->setValue("filterState", encode(blockOf("{ \"a\": 1 }\0", 11)));
        file->setValue("shouldMuteInput", false);
        file->setValue("windowX", -12);
        file->setValue("windowY", 340);
        // Text that JUCE writes with character references.
        file->setValue("other",
                       juce::String::fromUTF8("quote \" apostrophe ' less < more > and & tab\tline\nend \xc3\xa9"));
        ASSERT_TRUE(file->save());
    }
    juce::MemoryBlock written;
    ASSERT_TRUE(settings.file.loadFileAsData(written));
    EXPECT_TRUE(StandaloneSettings::isWellFormedDocument(written.getData(), written.getSize())) << written.toString();

    for (const char* name : {"ordinary", "values-out-of-range"})
    {
        const juce::MemoryBlock bytes = seed(name);
        ASSERT_FALSE(bytes.isEmpty()) << name;
        EXPECT_TRUE(StandaloneSettings::isWellFormedDocument(bytes.getData(), bytes.getSize())) << name;
    }

    // The limits themselves still pass; a byte-order mark too.
    EXPECT_TRUE(wellFormed(nestedElements(StandaloneSettings::maximumNesting)));
    EXPECT_TRUE(wellFormed(manyValues(StandaloneSettings::maximumValues)));
    EXPECT_TRUE(wellFormed("\xef\xbb\xbf" + propertiesWith("")));
    EXPECT_TRUE(wellFormed("<PROPERTIES/>"));
}

TEST(StandaloneSettingsDocument, RefusesAnythingBeyondIt)
{
    const std::string value = "  <VALUE name=\"windowX\" val=\"12\"/>\n";
    const struct
    {
        const char* what;
        std::string document;
    } cases[] = {
        {"a document type", "<?xml version=\"1.0\"?>\n<!DOCTYPE PROPERTIES>\n<PROPERTIES/>"},
        {"entities of its own", "<?xml version=\"1.0\"?>\n<!DOCTYPE P [ <!ENTITY a \"x\"> ]>\n<PROPERTIES><VALUE "
                                "name=\"x\" val=\"&a;\"/></PROPERTIES>"},
        {"an unknown entity", propertiesWith("  <VALUE name=\"x\" val=\"&nbsp;\"/>\n")},
        {"a named entity in capitals", propertiesWith("  <VALUE name=\"x\" val=\"&AMP;\"/>\n")},
        {"an ampersand alone", propertiesWith("  <VALUE name=\"x\" val=\"a & b\"/>\n")},
        {"a reference to character 0", propertiesWith("  <VALUE name=\"x\" val=\"&#0;\"/>\n")},
        {"a reference to a surrogate", propertiesWith("  <VALUE name=\"x\" val=\"&#xD800;\"/>\n")},
        {"a reference beyond Unicode", propertiesWith("  <VALUE name=\"x\" val=\"&#x110000;\"/>\n")},
        {"a reference without digits", propertiesWith("  <VALUE name=\"x\" val=\"&#;\"/>\n")},
        {"a reference without its end", propertiesWith("  <VALUE name=\"x\" val=\"&#65\"/>\n")},
        {"a comment", propertiesWith("  <!-- a note -->\n" + value)},
        {"a processing instruction", propertiesWith("  <?target data?>\n" + value)},
        {"a CDATA section", propertiesWith("  <VALUE name=\"x\"><![CDATA[<a/>]]></VALUE>\n")},
        {"a control character", propertiesWith("  <VALUE name=\"x\" val=\"a\x01b\"/>\n")},
        {"a zero byte", propertiesWith("  <VALUE name=\"x\" val=\"a") + std::string(1, '\0') + "b\"/>"},
        {"a stray continuation byte", propertiesWith("  <VALUE name=\"x\" val=\"\x80\"/>\n")},
        {"an overlong form", propertiesWith("  <VALUE name=\"x\" val=\"\xc0\xaf\"/>\n")},
        {"an encoded surrogate", propertiesWith("  <VALUE name=\"x\" val=\"\xed\xa0\x80\"/>\n")},
        {"a lead byte beyond Unicode", propertiesWith("  <VALUE name=\"x\" val=\"\xf5\x80\x80\x80\"/>\n")},
        {"a character cut at the end", propertiesWith(value) + "\xf0\x9f\x8e"},
        {"attributes on the root", "<PROPERTIES version=\"2\">" + value + "</PROPERTIES>"},
        {"another root", "<SOMETHING>" + value + "</SOMETHING>"},
        {"two roots", propertiesWith(value) + "<PROPERTIES/>"},
        {"text after the root", propertiesWith(value) + "x"},
        {"a closing tag of another name", propertiesWith("  <VALUE name=\"x\"><A></B></VALUE>\n")},
        {"an element left open", "<PROPERTIES>" + value},
        {"an attribute twice", propertiesWith("  <VALUE name=\"x\" name=\"y\"/>\n")},
        {"an attribute without quotes", propertiesWith("  <VALUE name=x/>\n")},
        {"attributes run together", propertiesWith("  <VALUE name=\"x\"val=\"1\"/>\n")},
        {"a raw less-than sign", propertiesWith("  <VALUE name=\"x\" val=\"a<b\"/>\n")},
        {"a value of XML with entities of its own",
         propertiesWith(
             "  <VALUE name=\"x\" val=\"&lt;!DOCTYPE A [&lt;!ENTITY a &quot;b&quot;&gt;]&gt;&lt;A/&gt;\"/>\n")},
        {"a value of XML left open", propertiesWith("  <VALUE name=\"x\" val=\"&lt;A&gt;\"/>\n")},
        {"a text of XML with a comment", propertiesWith("  <VALUE name=\"x\">&lt;!-- &lt;A/&gt; --&gt;</VALUE>\n")},
        {"nesting too deep", nestedElements(StandaloneSettings::maximumNesting + 1)},
        {"too many values", manyValues(StandaloneSettings::maximumValues + 1)},
        {"a declaration beyond ASCII", "<?xml version=\"1.0\" comment=\"\xc3\xa9\"?><PROPERTIES/>"},
        {"the root far down", std::string(5000, ' ') + "<PROPERTIES/>"},
        {"too large",
         propertiesWith(value) + std::string(static_cast<size_t>(StandaloneSettings::maximumFileSize), ' ')},
        {"nothing", ""},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(wellFormed(c.document)) << c.what;

    EXPECT_FALSE(StandaloneSettings::isWellFormedElement("<A/><B/>"));
    EXPECT_FALSE(StandaloneSettings::isWellFormedElement(""));
    EXPECT_TRUE(StandaloneSettings::isWellFormedElement("  <A b=\"1\"><C/>text</A>\n"));
}

TEST(StandaloneSettingsValues, WindowPositionOnlyAsTwoPlainIntegers)
{
    const struct
    {
        const char* x; // null: absent
        const char* y;
        std::optional<juce::Point<int>> position;
    } cases[] = {
        {"100", "200", juce::Point<int>(100, 200)},
        {"-1920", "0", juce::Point<int>(-1920, 0)},
        {"999999", "-999999", juce::Point<int>(999999, -999999)},
        {nullptr, nullptr, std::nullopt},
        {"100", nullptr, std::nullopt},
        {"-100", "50", std::nullopt}, // the mark of no position
        {"50", "-100", std::nullopt},
        {"1000000", "0", std::nullopt},
        {"4294967396", "0", std::nullopt}, // would wrap to 100
        {"1e30", "0", std::nullopt},
        {"12abc", "0", std::nullopt},
        {" 12", "0", std::nullopt},
        {"", "0", std::nullopt},
        {"-", "0", std::nullopt},
    };
    for (const auto& c : cases)
    {
        juce::PropertySet settings;
        if (c.x != nullptr)
            settings.setValue("windowX", c.x);
        if (c.y != nullptr)
            settings.setValue("windowY", c.y);
        EXPECT_EQ(StandaloneSettings::readWindowPosition(settings), c.position)
            << (c.x ? c.x : "(absent)") << ", " << (c.y ? c.y : "(absent)");
    }
}

TEST(StandaloneSettingsPlacement, KeepsAWindowThatLiesOnTheDisplaysElseMovesItTheLeastOntoOne)
{
    const juce::Rectangle<int> main(0, 0, 1920, 1080);
    const juce::Rectangle<int> right(1920, 0, 1280, 1024);
    const juce::Rectangle<int> laptop(0, 0, 1366, 768);
    const juce::Array<juce::Rectangle<int>> both{main, right};
    const juce::Array<juce::Rectangle<int>> mainOnly{main};
    const juce::Array<juce::Rectangle<int>> laptopOnly{laptop};
    const juce::Rectangle<int> centred(560, 240, 800, 600);

    const struct
    {
        juce::Point<int> saved;
        const juce::Array<juce::Rectangle<int>>& displays;
        juce::Rectangle<int> expected;
    } cases[] = {
        {{100, 100}, mainOnly, {100, 100, 800, 600}},
        {{0, 0}, mainOnly, {0, 0, 800, 600}},
        {{1120, 480}, mainOnly, {1120, 480, 800, 600}}, // touching the bottom right corner
        {{1121, 480}, mainOnly, {1120, 480, 800, 600}}, // one pixel off: one pixel back
        {{1870, 100}, mainOnly, {1120, 100, 800, 600}},
        {{1910, 100}, mainOnly, {1120, 100, 800, 600}},
        {{-750, 100}, mainOnly, {0, 100, 800, 600}},
        {{100, -13}, mainOnly, {100, 0, 800, 600}},
        {{100, 1067}, mainOnly, {100, 480, 800, 600}},
        {{-30, -500}, mainOnly, {0, 0, 800, 600}},
        {{600, 400}, laptopOnly, {566, 168, 800, 600}}, // saved on a larger screen
        {{5000, 3000}, mainOnly, centred},              // on no display
        {{2300, 100}, both, {2300, 100, 800, 600}},     // on the second display
        {{2300, 100}, mainOnly, centred},               // which is gone
        {{2500, 100}, both, {2400, 100, 800, 600}},     // partly off it
        {{1900, 100}, both, {1900, 100, 800, 600}},     // across both, wholly on them
        {{1900, 500}, both, {1920, 424, 800, 600}},     // below the second one's end: onto it
        {{1500, 500}, both, {1120, 480, 800, 600}},     // mostly on the main one: onto it
    };
    for (const auto& c : cases)
    {
        const juce::Rectangle<int> placed = StandaloneSettings::placeOnScreen(c.saved, 800, 600, 26, c.displays);
        EXPECT_EQ(placed, c.expected) << c.saved.toString() << " on " << c.displays.size() << " display(s) gave "
                                      << placed.toString();
    }

    // Larger than the display: kept while its title bar can be grabbed, else
    // its title bar is put on the screen.
    EXPECT_EQ(StandaloneSettings::placeOnScreen({100, 100}, 2400, 1300, 26, mainOnly),
              juce::Rectangle<int>(100, 100, 2400, 1300));
    EXPECT_EQ(StandaloneSettings::placeOnScreen({5000, 5000}, 2400, 1300, 26, mainOnly),
              juce::Rectangle<int>(0, 0, 2400, 1300));
    // As large as the display: only one place fits.
    EXPECT_EQ(StandaloneSettings::placeOnScreen({3, 4}, 1366, 768, 26, laptopOnly),
              juce::Rectangle<int>(0, 0, 1366, 768));
    // No display known: nothing to go by.
    EXPECT_EQ(StandaloneSettings::placeOnScreen({5000, 5000}, 800, 600, 26, {}),
              juce::Rectangle<int>(5000, 5000, 800, 600));
}

using FileCheck = StandaloneSettings::FileCheck;

class StandaloneSettingsSetAside : public ::testing::Test
{
protected:
    juce::File aside() const { return settings.file.getSiblingFile("Quarnet.settings.damaged"); }

    TestSettingsFile settings;
};

TEST_F(StandaloneSettingsSetAside, LeavesAMissingOrReadableFileAlone)
{
    EXPECT_EQ(StandaloneSettings::setAsideIfUnreadable(settings.file), FileCheck::usable);
    EXPECT_FALSE(settings.file.exists());

    settings.open()->setValue("windowX", 5);
    ASSERT_TRUE(settings.file.existsAsFile());
    const juce::String content = settings.file.loadFileAsString();
    EXPECT_EQ(StandaloneSettings::setAsideIfUnreadable(settings.file), FileCheck::usable);
    EXPECT_EQ(settings.file.loadFileAsString(), content);
    EXPECT_FALSE(aside().exists());
}

TEST_F(StandaloneSettingsSetAside, KeepsAnUnreadableFileUnderAnotherNameAndStartsEmpty)
{
    const std::string oversized = "<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"windowX\" val=\"5\"/>" +
                                  std::string(1 << 20, ' ') + "</PROPERTIES>\n";
    const struct
    {
        const char* what;
        std::string content;
    } cases[] = {
        {"truncated XML", "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"windowX\" val=\"5\"/>\n  <VAL"},
        {"another document", "<?xml version=\"1.0\"?>\n<SOMETHING/>\n"},
        {"not text", std::string("\x01\xff\xfe\x00\x13", 5)},
        {"empty", ""},
        {"oversized", oversized},
    };
    for (const auto& c : cases)
    {
        if (c.content.empty())
            ASSERT_TRUE(settings.file.create());
        else
            ASSERT_TRUE(settings.file.replaceWithData(c.content.data(), c.content.size()));
        EXPECT_EQ(StandaloneSettings::setAsideIfUnreadable(settings.file), FileCheck::setAside) << c.what;
        EXPECT_FALSE(settings.file.exists()) << c.what;
        juce::MemoryBlock kept;
        aside().loadFileAsData(kept);
        EXPECT_EQ(bytesOf(kept), c.content) << c.what;
        EXPECT_EQ(settings.open()->getAllProperties().size(), 0) << c.what;
    }
}

// Files that crash JUCE's XML reader (a read past its buffer on a character
// cut short) or keep it busy with ever more memory (entities that refer to
// themselves): each set aside at once, before JUCE reads it.
TEST_F(StandaloneSettingsSetAside, FilesThatBreakJucesReaderAreSetAsideBeforeItReadsThem)
{
    for (const char* name : {"hostile-entity-stall", "hostile-broken-utf8"})
    {
        const juce::MemoryBlock content = seed(name);
        ASSERT_FALSE(content.isEmpty()) << name;
        ASSERT_TRUE(settings.file.replaceWithData(content.getData(), content.getSize()));
        EXPECT_EQ(StandaloneSettings::setAsideIfUnreadable(settings.file), FileCheck::setAside) << name;
        EXPECT_FALSE(settings.file.exists()) << name;
        juce::MemoryBlock kept;
        aside().loadFileAsData(kept);
        EXPECT_EQ(bytesOf(kept), bytesOf(content)) << name;
        EXPECT_EQ(settings.open()->getAllProperties().size(), 0) << name;
    }
}

TEST_F(StandaloneSettingsSetAside, NeverReadsAFifoOrAFolder)
{
    ASSERT_EQ(::mkfifo(settings.file.getFullPathName().toRawUTF8(), 0600), 0);
    // Reading it would wait for a writer forever.
    EXPECT_EQ(StandaloneSettings::setAsideIfUnreadable(settings.file), FileCheck::setAside);
    EXPECT_FALSE(settings.file.exists());
    aside().deleteFile();

    ASSERT_TRUE(settings.file.createDirectory());
    EXPECT_EQ(StandaloneSettings::setAsideIfUnreadable(settings.file), FileCheck::setAside);
    EXPECT_FALSE(settings.file.exists());
    EXPECT_TRUE(aside().isDirectory());
}

// A folder of the aside name that holds files cannot be replaced: the file
// stays where it is, and is found unusable, so that the program neither reads
// it nor saves over it.
TEST_F(StandaloneSettingsSetAside, AFileThatCannotBeSetAsideIsFoundUnusable)
{
    ASSERT_TRUE(aside().getChildFile("notes").create());
    const std::string truncated =
        "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"windowX\" val=\"5\"/>\n  <VAL";
    ASSERT_TRUE(settings.file.replaceWithData(truncated.data(), truncated.size()));
    EXPECT_EQ(StandaloneSettings::setAsideIfUnreadable(settings.file), FileCheck::unusable);
    EXPECT_EQ(settings.file.loadFileAsString(), juce::String(truncated));
    EXPECT_TRUE(aside().getChildFile("notes").existsAsFile());

    ASSERT_TRUE(settings.file.deleteFile());
    ASSERT_EQ(::mkfifo(settings.file.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ(StandaloneSettings::setAsideIfUnreadable(settings.file), FileCheck::unusable);
    EXPECT_TRUE(settings.file.exists());
}

// In a settings folder the user may not write to, nothing can be renamed.
// Setting a file aside is a rename and nothing else: JUCE's move falls back
// to copying, and a copy opens a FIFO and waits for good for a writer, so the
// program would never start. Run by a child process (as "nobody" when the
// tests run as root, who may write anywhere) that must end, whatever it does.
TEST_F(StandaloneSettingsSetAside, AFifoInAFolderThatCannotBeWrittenIsLeftUnopened)
{
    // Under /tmp, where any user may reach it.
    char folderName[] = "/tmp/quarnet-read-only-XXXXXX";
    ASSERT_NE(::mkdtemp(folderName), nullptr);
    const juce::File folder(folderName);
    const juce::File fifo = folder.getChildFile("Quarnet.settings");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    // The user's own FIFO, in the user's own folder that is read-only.
    const bool root = ::geteuid() == 0;
    const uid_t nobody = 65534;
    if (root)
    {
        ASSERT_EQ(::chown(fifo.getFullPathName().toRawUTF8(), nobody, nobody), 0);
        ASSERT_EQ(::chown(folderName, nobody, nobody), 0);
    }
    ASSERT_EQ(::chmod(folderName, 0555), 0);

    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0)
    {
        if (root && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            ::_exit(100);
        ::_exit(static_cast<int>(StandaloneSettings::setAsideIfUnreadable(fifo)));
    }
    int status = 0;
    const bool ended = quarnet_test::waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    if (!ended)
    {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    EXPECT_TRUE(ended) << "the check of a FIFO it could not set aside never came back";
    if (ended)
    {
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 100) << "could not become the user nobody";
        EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(FileCheck::unusable));
    }
    ::chmod(folderName, 0755);
    struct stat info;
    EXPECT_TRUE(::lstat(fifo.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO(info.st_mode));
    EXPECT_TRUE(folder.deleteRecursively());
}

// ---------------------------------------------------------------------------
// What the program writes, it reads back

// The program's values as the holder and the window store them, saved by
// JUCE's properties file and read again as the program reads them at its
// next start: the same values, and the bytes the store checked are those
// saved.
TEST(StandaloneSettingsWriting, WhatTheProgramStoresReadsBackAsStored)
{
    const std::unique_ptr<juce::XmlElement> setup = juce::parseXML(juce::String::fromUTF8(
        "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Ger\xc3\xa4t 2 \xf0\x9f\x8e\xa4\" "
        "audioInputDeviceName=\"&quot;Mic&quot; &lt;1&gt;\" audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"128\">"
        "<MIDIINPUT name=\"a &amp; b\" identifier=\"hw:1,0,0\"/></DEVICESETUP>"));
    ASSERT_NE(setup, nullptr);
    juce::MemoryBlock state;
    for (int i = 0; i < 3000; ++i)
        state.append(&i, 1);
    const juce::String other = juce::String::fromUTF8("quote \" apostrophe ' less < and & tab\tline\nend \xc3\xa9 <");

    const TestSettingsFile settings;
    {
        const auto file = settings.open();
        // As the holder writes the device set-up.
        EXPECT_TRUE(
            StandaloneSettings::store(*file, StandaloneSettings::audioSetupKey,
                                      setup->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())));
        EXPECT_TRUE(StandaloneSettings::store(*file, StandaloneSettings::shouldMuteInputKey, false));
        EXPECT_TRUE(StandaloneSettings::store(*file, StandaloneSettings::filterStateKey, encode(state)));
        EXPECT_TRUE(StandaloneSettings::store(*file, StandaloneSettings::windowXKey, -12));
        EXPECT_TRUE(StandaloneSettings::store(*file, StandaloneSettings::windowYKey, 340));
        // A value of the user's own, which JUCE writes with character
        // references.
        EXPECT_TRUE(StandaloneSettings::store(*file, "other", other));
        ASSERT_TRUE(file->saveIfNeeded());

        juce::MemoryBlock saved;
        ASSERT_TRUE(settings.file.loadFileAsData(saved));
        const std::optional<juce::MemoryBlock> checked =
            StandaloneSettings::writeDocument(file->getAllProperties(), settings.file);
        ASSERT_TRUE(checked.has_value());
        EXPECT_EQ(bytesOf(*checked), bytesOf(saved));
    }

    ASSERT_EQ(StandaloneSettings::setAsideIfUnreadable(settings.file), FileCheck::usable);
    const auto file = settings.reread();
    const std::unique_ptr<juce::XmlElement> readSetup = StandaloneSettings::readAudioSetup(*file);
    ASSERT_NE(readSetup, nullptr);
    EXPECT_TRUE(readSetup->isEquivalentTo(setup.get(), false)) << readSetup->toString();
    EXPECT_FALSE(StandaloneSettings::readMuteInput(*file));
    const std::optional<juce::MemoryBlock> readState =
        StandaloneSettings::decodeState(file->getValue(StandaloneSettings::filterStateKey));
    ASSERT_TRUE(readState.has_value());
    EXPECT_EQ(bytesOf(*readState), bytesOf(state));
    EXPECT_EQ(StandaloneSettings::readWindowPosition(*file), std::optional<juce::Point<int>>({-12, 340}));
    EXPECT_EQ(file->getValue("other"), other);
}

// The check's own file beside the settings file goes again, whether the
// value was taken or not.
TEST(StandaloneSettingsWriting, TheCheckLeavesNoFileBehind)
{
    const TestSettingsFile settings;
    const juce::File folder = settings.file.getParentDirectory();
    {
        const auto file = settings.open();
        EXPECT_TRUE(StandaloneSettings::store(*file, StandaloneSettings::windowXKey, 5));
        for (int i = 1; i < StandaloneSettings::maximumValues; ++i)
            file->getAllProperties().set("k" + juce::String(i), "1");
        EXPECT_FALSE(StandaloneSettings::store(*file, StandaloneSettings::windowYKey, 6));
        // Hidden files counted too.
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    }
    // Saved as it goes.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
    EXPECT_TRUE(settings.file.existsAsFile());
}

namespace
{

// A settings file holding one value the program does not know, of the
// length that makes the document written after storing "windowX" as 600
// exactly `size` bytes long.
void writeFileThatGrowsTo(const TestSettingsFile& settings, size_t size)
{
    juce::StringPairArray values;
    values.set("unknown", "");
    values.set(StandaloneSettings::windowXKey, "600");
    const std::optional<juce::MemoryBlock> bare = StandaloneSettings::writeDocument(values, settings.file);
    ASSERT_TRUE(bare.has_value());
    ASSERT_GT(size, bare->getSize());
    const auto file = settings.open();
    file->setValue("unknown", juce::String::repeatedString("x", static_cast<int>(size - bare->getSize())));
    ASSERT_TRUE(file->save());
}

} // namespace

// Up to the size limit a value is stored, and the file read again; one byte
// beyond it the value is not stored, and the file stays as it was, readable.
TEST(StandaloneSettingsWriting, WhatIsStoredAtTheSizeLimitReadsBack)
{
    const auto cap = static_cast<size_t>(StandaloneSettings::maximumFileSize);
    {
        const TestSettingsFile settings;
        writeFileThatGrowsTo(settings, cap);
        ASSERT_EQ(StandaloneSettings::setAsideIfUnreadable(settings.file), FileCheck::usable);
        const auto file = settings.open();
        EXPECT_TRUE(StandaloneSettings::store(*file, StandaloneSettings::windowXKey, 600));
        ASSERT_TRUE(file->saveIfNeeded());
        EXPECT_EQ(settings.file.getSize(), static_cast<juce::int64>(cap));
        EXPECT_EQ(StandaloneSettings::setAsideIfUnreadable(settings.file), FileCheck::usable);
        EXPECT_EQ(settings.reread()->getValue(StandaloneSettings::windowXKey), "600");
    }
    {
        const TestSettingsFile settings;
        writeFileThatGrowsTo(settings, cap + 1);
        const juce::String before = settings.file.loadFileAsString();
        ASSERT_EQ(StandaloneSettings::setAsideIfUnreadable(settings.file), FileCheck::usable);
        const auto file = settings.open();
        EXPECT_FALSE(StandaloneSettings::store(*file, StandaloneSettings::windowXKey, 600));
        EXPECT_FALSE(file->containsKey(StandaloneSettings::windowXKey));
        EXPECT_FALSE(file->needsToBeSaved());
        ASSERT_TRUE(file->saveIfNeeded());
        EXPECT_TRUE(settings.file.loadFileAsString() == before) << "the file was written";
        EXPECT_EQ(StandaloneSettings::setAsideIfUnreadable(settings.file), FileCheck::usable);
    }
}

// The other limits the reader keeps: the number of values, and how deep a
// value read as XML is nested once JUCE writes it as an element.
TEST(StandaloneSettingsWriting, NothingIsStoredThatTakesTheFileBeyondTheReadersLimits)
{
    juce::PropertySet full;
    for (int i = 0; i < StandaloneSettings::maximumValues; ++i)
        full.setValue("k" + juce::String(i), 1);
    EXPECT_FALSE(StandaloneSettings::store(full, StandaloneSettings::windowXKey, 5));
    EXPECT_FALSE(full.containsKey(StandaloneSettings::windowXKey));
    // Changing a value that is there adds none.
    EXPECT_TRUE(StandaloneSettings::store(full, "k0", 2));
    EXPECT_EQ(full.getValue("k0"), "2");

    // Below the root and its "VALUE", a value's element may go this deep;
    // the reader takes it deeper in an attribute, which JUCE writes as an
    // element.
    const int levelsLeft = StandaloneSettings::maximumNesting - 2;
    juce::String deep;
    for (int level = 0; level <= levelsLeft; ++level)
        deep = "<E>" + deep + "</E>";
    ASSERT_TRUE(StandaloneSettings::isWellFormedElement(deep));
    juce::PropertySet nested;
    EXPECT_FALSE(StandaloneSettings::store(nested, StandaloneSettings::audioSetupKey, deep));
    EXPECT_FALSE(nested.containsKey(StandaloneSettings::audioSetupKey));
    EXPECT_TRUE(
        StandaloneSettings::store(nested, StandaloneSettings::audioSetupKey, deep.substring(3, deep.length() - 4)));
}
