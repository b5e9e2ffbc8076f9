// The application object: its identity, a whole start and shutdown in the
// default settings place, damaged settings files it cannot set aside, writing
// only a settings file it reads again, quits requested by the system (dialogs
// closed first), and termination signals turned into that quit.

#include "StandaloneTestProcessors.h"
#include "StandaloneTestSupport.h"

#include "standalone/StandalonePluginWrapper.h"
#include "standalone/TerminationSignalWatcher.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>

using standalone_test::pumpUntil;
using standalone_test::ScopedHome;

namespace
{

class StandaloneApplication : public ::testing::Test
{
protected:
    juce::File settingsFile() const { return home.settingsFolder().getChildFile("Quarnet.settings"); }

    const ScopedHome home;
};

bool messageLoopStopped()
{
    return juce::MessageManager::getInstance()->hasStopMessageBeenSent();
}

// What the process writes on its standard error while this lives, kept in
// a file of its own.
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        std::fflush(stderr);
        saved = ::dup(STDERR_FILENO);
        const int captured = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(captured, STDERR_FILENO);
        ::close(captured);
    }
    ~StandardErrorCapture() { stop(); }

    // Ends the capture and gives what was written.
    std::string stop()
    {
        if (saved >= 0)
        {
            std::fflush(stderr);
            ::dup2(saved, STDERR_FILENO);
            ::close(saved);
            saved = -1;
        }
        return file.loadFileAsString().toStdString();
    }

private:
    const standalone_test::TestFolder folder;
    const juce::File file = folder.get().getChildFile("stderr");
    int saved = -1;
};

// How often the text occurs in what was written.
int occurrences(const std::string& written, const std::string& text)
{
    int count = 0;
    for (size_t at = written.find(text); at != std::string::npos; at = written.find(text, at + text.size()))
        ++count;
    return count;
}

// What the program says when its settings would not read back with this
// session's values.
std::string settingsFileKept(const juce::File& file)
{
    return "Quarnet keeps its settings file " + file.getFullPathName().toStdString() +
           " as it is: with this session's settings it could not be read at the next start.\n";
}

} // namespace

TEST_F(StandaloneApplication, IsQuarnetVersion100)
{
    StandalonePluginWrapper application;
    EXPECT_EQ(application.getApplicationName(), "Quarnet");
    EXPECT_EQ(application.getApplicationVersion(), "1.0.0");
    EXPECT_FALSE(application.backButtonPressed());
    EXPECT_EQ(application.getMainWindow(), nullptr);
}

TEST_F(StandaloneApplication, RunsOncePerUser)
{
    StandalonePluginWrapper first;
    first.initialise({});
    ASSERT_NE(first.getMainWindow(), nullptr);
    // The lock lies in the user's own settings folder.
    EXPECT_EQ(StandalonePluginWrapper::getInstanceLockFile(), home.settingsFolder().getChildFile("Quarnet.lock"));
    EXPECT_TRUE(StandalonePluginWrapper::getInstanceLockFile().existsAsFile());

    {
        // Another user's program starts beside it.
        const ScopedHome otherUser;
        StandalonePluginWrapper other;
        other.initialise({});
        EXPECT_NE(other.getMainWindow(), nullptr);
        EXPECT_FALSE(messageLoopStopped());
        other.shutdown();
    }

    // A second start of the same user's program ends without a window.
    StandalonePluginWrapper second;
    second.initialise({});
    EXPECT_EQ(second.getMainWindow(), nullptr);
    EXPECT_TRUE(messageLoopStopped());
    second.shutdown();
    first.shutdown();
}

TEST_F(StandaloneApplication, StartsWithItsWindowAndWritesItsSettingsAtShutdown)
{
    StandalonePluginWrapper application;
    // Constructing the application does not touch the file: a second
    // instance ends before initialise.
    EXPECT_FALSE(settingsFile().getParentDirectory().exists());

    application.initialise({});
    StandalonePluginEditor* window = application.getMainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isOnDesktop());
    EXPECT_EQ(window->getName(), "Quarnet");
    EXPECT_EQ(window->getPluginHolder()->channelConfiguration.size(), 3);
    const juce::Point<int> position = window->getPosition();

    StandardErrorCapture standardError;
    application.shutdown();
    EXPECT_EQ(occurrences(standardError.stop(), "keeps its settings file"), 0);
    EXPECT_EQ(application.getMainWindow(), nullptr);
    ASSERT_TRUE(settingsFile().existsAsFile());
    const std::unique_ptr<juce::XmlElement> xml = juce::parseXML(settingsFile());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), "PROPERTIES");
    juce::PropertiesFile saved(settingsFile(), StandaloneSettings::getOptions());
    EXPECT_EQ(saved.getValue("shouldMuteInput"), "1");
    EXPECT_TRUE(saved.containsKey("audioSetup"));
    EXPECT_EQ(saved.getIntValue("windowX"), position.x);
    EXPECT_EQ(saved.getIntValue("windowY"), position.y);
    EXPECT_FALSE(saved.containsKey("filterState"));
}

TEST_F(StandaloneApplication, StartsWithDefaultsBesideADamagedSettingsFile)
{
    ASSERT_TRUE(settingsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE(settingsFile().replaceWithText("<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"shouldMu"));
    StandalonePluginWrapper application;
    application.initialise({});
    ASSERT_NE(application.getMainWindow(), nullptr);
    EXPECT_TRUE(static_cast<bool>(application.getMainWindow()->getPluginHolder()->getMuteInputValue().getValue()));
    application.shutdown();
    EXPECT_TRUE(settingsFile().getSiblingFile("Quarnet.settings.damaged").existsAsFile());
    EXPECT_NE(juce::parseXML(settingsFile()), nullptr);
}

namespace
{

// The bytes of a file, or nothing when it is none.
std::string contentOf(const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes) || bytes.isEmpty())
        return {};
    return std::string(static_cast<const char*>(bytes.getData()), bytes.getSize());
}

} // namespace

// A folder of the aside name that holds the user's files keeps the damaged
// file in its place: the program must then start with defaults without
// reading it (JUCE would read the first one as it is, and crash, stall or
// block on others), and save nothing over it.
TEST_F(StandaloneApplication, NeitherReadsNorSavesOverADamagedFileItCannotSetAside)
{
    const struct
    {
        const char* what;
        std::string content;
    } cases[] = {
        {"a comment, which JUCE reads past",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <!-- edited by hand -->\n"
         "  <VALUE name=\"shouldMuteInput\" val=\"0\"/>\n  <VALUE name=\"windowX\" val=\"17\"/>\n"
         "  <VALUE name=\"windowY\" val=\"19\"/>\n</PROPERTIES>\n"},
        {"truncated XML",
         "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"shouldMuteInput\" val=\"0\"/>\n  <VAL"},
    };
    const juce::File inTheWay = settingsFile().getSiblingFile("Quarnet.settings.damaged");
    ASSERT_TRUE(inTheWay.getChildFile("notes").create());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(settingsFile().replaceWithData(c.content.data(), c.content.size()));
        StandalonePluginWrapper application;
        application.initialise({});
        StandalonePluginEditor* window = application.getMainWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getPluginHolder()->settings.get(), nullptr);
        EXPECT_TRUE(static_cast<bool>(window->getPluginHolder()->getMuteInputValue().getValue()));
        EXPECT_NE(window->getPosition(), juce::Point<int>(17, 19));
        window->getPluginHolder()->savePluginState();
        application.shutdown();
        EXPECT_EQ(contentOf(settingsFile()), c.content);
        EXPECT_TRUE(inTheWay.getChildFile("notes").existsAsFile());
    }
}

// Settings files the program reads, whose values JUCE would write back
// beyond what the program reads: at the size limit with a value it does not
// know, as many values as it reads, a value nested as deep as it reads. After
// a start and a close, the file still reads, with the user's values in it,
// and the program has said once, on its standard error, that it kept it.
TEST_F(StandaloneApplication, LeavesASettingsFileThatItReadsAgain)
{
    // As JUCE's properties file writes them.
    const auto documentOf = [this](const juce::StringPairArray& values)
    {
        const std::optional<juce::MemoryBlock> document = StandaloneSettings::writeDocument(values, settingsFile());
        return document ? std::string(static_cast<const char*>(document->getData()), document->getSize())
                        : std::string();
    };
    std::string nearTheSizeLimit;
    {
        juce::StringPairArray values;
        values.set("unknown", "");
        const size_t bare = documentOf(values).size();
        values.set("unknown", juce::String::repeatedString("x", static_cast<int>(1048556 - bare)));
        nearTheSizeLimit = documentOf(values);
        ASSERT_EQ(nearTheSizeLimit.size(), 1048556u);
    }
    std::string manyValues;
    {
        juce::StringPairArray values;
        for (int i = 0; i < StandaloneSettings::maximumValues - 1; ++i)
            values.set("unknown" + juce::String(i), "1");
        manyValues = documentOf(values);
    }
    // Elements as the text of an attribute: the reader takes them to its
    // nesting limit counted from the value's own element.
    std::string nestedValue = "&lt;E/&gt;";
    for (int level = 1; level < StandaloneSettings::maximumNesting; ++level)
        nestedValue = "&lt;E&gt;" + nestedValue + "&lt;/E&gt;";
    const std::string deeplyNested = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                     "  <VALUE name=\"unknown\" val=\"" +
                                     nestedValue + "\"/>\n</PROPERTIES>\n";

    const struct
    {
        const char* what;
        const std::string& content;
    } cases[] = {
        {"a value it does not know, near the size limit", nearTheSizeLimit},
        {"values up to their limit in number", manyValues},
        {"a value nested to the limit in an attribute", deeplyNested},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE(settingsFile().replaceWithData(c.content.data(), c.content.size()));
        ASSERT_EQ(StandaloneSettings::setAsideIfUnreadable(settingsFile()), StandaloneSettings::FileCheck::usable);
        {
            StandardErrorCapture standardError;
            StandalonePluginWrapper application;
            application.initialise({});
            ASSERT_NE(application.getMainWindow(), nullptr);
            // As the close button does.
            application.getMainWindow()->getPluginHolder()->savePluginState();
            application.shutdown();
            // Said once, however many values it did not take.
            EXPECT_EQ(occurrences(standardError.stop(), settingsFileKept(settingsFile())), 1);
        }
        EXPECT_EQ(StandaloneSettings::setAsideIfUnreadable(settingsFile()), StandaloneSettings::FileCheck::usable);
        juce::PropertiesFile saved(settingsFile(), StandaloneSettings::getOptions());
        EXPECT_TRUE(saved.containsKey("unknown") || saved.containsKey("unknown0"));
        settingsFile().deleteFile();
    }
}

TEST_F(StandaloneApplication, SystemQuitWithoutDialogsQuitsAtOnce)
{
    StandalonePluginWrapper application;
    application.initialise({});
    application.systemRequestedQuit();
    EXPECT_TRUE(messageLoopStopped());
    application.shutdown();
}

// A quit requested by the system while "Audio Settings" is open closes the
// dialog, then quits about 100 ms later.
TEST_F(StandaloneApplication, SystemQuitClosesOpenDialogsFirst)
{
    StandalonePluginWrapper application;
    application.initialise({});
    application.getMainWindow()->getPluginHolder()->showAudioSettingsDialog();
    ASSERT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);

    application.systemRequestedQuit();
    EXPECT_FALSE(messageLoopStopped());
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    const auto start = juce::Time::getMillisecondCounter();
    ASSERT_TRUE(pumpUntil(messageLoopStopped)) << "no quit";
    EXPECT_GE(juce::Time::getMillisecondCounter() - start, 90u);
    EXPECT_EQ(standalone_test::findWindow<juce::DialogWindow>("Audio Settings"), nullptr);
    application.shutdown();
}

TEST(StandaloneTerminationSignals, ArriveOnTheMessageThreadOnceEach)
{
    int requests = 0;
    struct sigaction before = {};
    ::sigaction(SIGHUP, nullptr, &before);
    {
        const TerminationSignalWatcher watcher(
            [&]
            {
                EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
                ++requests;
            });
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_TRUE(pumpUntil([&] { return requests == 1; }));
        ASSERT_EQ(::raise(SIGINT), 0);
        ASSERT_TRUE(pumpUntil([&] { return requests == 2; }));

        // Handled once: the next SIGTERM would take its default action, so
        // a program that no longer responds can still be stopped.
        struct sigaction now = {};
        ::sigaction(SIGTERM, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL);
        ::sigaction(SIGHUP, nullptr, &now);
        EXPECT_NE(now.sa_handler, before.sa_handler);
    }
    struct sigaction after = {};
    ::sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    ASSERT_TRUE(standalone_test::deliverPostedMessages());
    EXPECT_EQ(requests, 2);
}
