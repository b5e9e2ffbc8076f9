// Several instances on one banks folder: two editors in one process, two
// processes saving into one bank at once, a user who may not write to the
// folder, and the product's own alert windows on a display.

#include "editor/presets/PresetTestSupport.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>

using namespace PresetTest;

namespace
{

const char* const helperProgram = QUARNET_PRESET_HELPER;

std::vector<std::string> linesOf(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream stream(QuarnetTest::TemporaryFolder::readFile(path));
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Runs the helper with the arguments; its exit code (-1 when it did not
// finish in time).
int runHelper(const juce::StringArray& arguments, int timeoutMilliseconds = 60000)
{
    juce::ChildProcess child;
    juce::StringArray command(helperProgram);
    command.addArray(arguments);
    if (!child.start(command, 0))
        return -2;
    if (!child.waitForProcessToFinish(timeoutMilliseconds))
    {
        child.kill();
        return -1;
    }
    return static_cast<int>(child.getExitCode());
}

class SharedFolderTest : public ::testing::Test
{
protected:
    SharedFolderTest()
    {
        folder.write("Factory.bank", bankDocument("Factory", {{"A Clean", 0.1f}, {"B Crunch", 0.2f}}));
        folder.write("Second.bank", bankDocument("Second", {{"D Soft", 0.4f}}));
    }

    BanksFolder folder;
};

} // namespace

TEST_F(SharedFolderTest, TwoEditorsOnOneFolderKeepEachOthersPresetsAndNames)
{
    Processor firstProcessor(folder.path());
    Processor secondProcessor(folder.path());
    ScriptedDialogs firstDialogs;
    ScriptedDialogs secondDialogs;
    Editor first(firstProcessor, firstDialogs);
    Editor second(secondProcessor, secondDialogs);

    firstDialogs.ok("Ours");
    first.choose(PresetMenu::newPreset);
    secondDialogs.ok("Theirs");
    second.choose(PresetMenu::newPreset);
    EXPECT_EQ(folder.bank("Factory.bank").programList(), "A Clean|B Crunch|Ours|Theirs");

    // Each knows only its own; a name the other stored is refused.
    const std::string before = folder.read("Factory.bank");
    secondDialogs.ok("ours").acknowledge();
    second.choose(PresetMenu::newPreset);
    expectFileError(secondDialogs.last(), "A preset with the same name has already been stored by another instance, "
                                          "please choose another name.");
    EXPECT_EQ(folder.read("Factory.bank"), before);
    // The other bank's file holds no "Ours": saving into it works.
    secondDialogs.ok("Ours");
    second.choose(PresetMenu::saveIntoBank + 1);
    EXPECT_EQ(folder.bank("Second.bank").programList(), "D Soft|Ours");
    EXPECT_EQ(secondDialogs.seen.size(), 4u);

    // Saving edits in one keeps what the other added.
    turnKnob(firstProcessor, 0, 0.77f);
    first.choose(PresetMenu::savePreset);
    const BankOnDisk onDisk = folder.bank("Factory.bank");
    EXPECT_EQ(onDisk.programList(), "A Clean|B Crunch|Ours|Theirs");
    EXPECT_NEAR(onDisk.gains[2], 0.77, 1e-6);

    // A bank the other made meanwhile is not made again.
    firstDialogs.ok("Live");
    first.choose(PresetMenu::newBank);
    const std::string live = folder.read("Live.bank");
    secondDialogs.ok("LIVE").acknowledge();
    second.choose(PresetMenu::newBank);
    expectInputError(secondDialogs.last(), bankFileInTheWay("Live.bank", folder));
    EXPECT_EQ(folder.read("Live.bank"), live);
    secondDialogs.ok("Live").acknowledge();
    second.choose(PresetMenu::renameBank);
    EXPECT_EQ(folder.read("Live.bank"), live);
    EXPECT_TRUE(folder.exists("Second.bank"));
}

TEST_F(SharedFolderTest, TwoProcessesSavingIntoOneBankAtOnceLoseNoSave)
{
    // A few seconds in every test run; QUARNET_PRESET_STRESS_SECONDS for
    // longer runs by hand.
    const char* setting = std::getenv("QUARNET_PRESET_STRESS_SECONDS");
    const double seconds = setting != nullptr && std::atof(setting) > 0.0 ? std::atof(setting) : 3.0;
    const std::string reports[] = {folder.root / "first.txt", folder.root / "second.txt"};

    juce::ChildProcess first;
    juce::ChildProcess second;
    const juce::String duration(seconds);
    ASSERT_TRUE(first.start(
        juce::StringArray(helperProgram, "save", folder.path().c_str(), "one", duration, "1", reports[0].c_str()), 0));
    ASSERT_TRUE(second.start(
        juce::StringArray(helperProgram, "save", folder.path().c_str(), "two", duration, "2", reports[1].c_str()), 0));
    const int timeout = static_cast<int>(seconds * 1000.0) + 60000;
    ASSERT_TRUE(first.waitForProcessToFinish(timeout));
    ASSERT_TRUE(second.waitForProcessToFinish(timeout));
    EXPECT_EQ(first.getExitCode(), 0u);
    EXPECT_EQ(second.getExitCode(), 0u);

    const std::string bytes = folder.read("Factory.bank");
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
    const BankOnDisk onDisk = folder.bank("Factory.bank");
    ASSERT_TRUE(onDisk.parsed);
    std::map<std::string, int> inFile;
    for (const std::string& name : onDisk.programs)
        ++inFile[name];

    size_t saves[2] = {0, 0};
    for (int process = 0; process < 2; ++process)
    {
        const std::vector<std::string> lines = linesOf(reports[process]);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "done") << process;
        for (const std::string& line : lines)
        {
            if (line.rfind("saved ", 0) == 0)
            {
                ++saves[process];
                const std::string name = line.substr(6);
                EXPECT_EQ(inFile[name], 1) << name << " saved by process " << process;
            }
            EXPECT_EQ(line.rfind("error", 0), std::string::npos) << line;
        }
    }
    EXPECT_GT(saves[0], 10u);
    EXPECT_GT(saves[1], 10u);
    // Nothing but the bank files (no temporary file left behind).
    EXPECT_EQ(folder.files(), "Factory.bank|Second.bank");
    std::cout << "[          ] " << saves[0] << " and " << saves[1] << " saves in " << seconds << " s, "
              << onDisk.programs.size() << " presets in the bank\n";
}

TEST_F(SharedFolderTest, AUserWhoMayNotWriteToTheFolderGetsTheErrorAndKeepsEverything)
{
    // The helper gives up root first, so the folder's permissions hold for it
    // whoever runs the tests.
    const std::string report = folder.root / "report.txt";
    const std::string before = folder.read("Factory.bank");
    ASSERT_EQ(::chmod(folder.root.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);
    // The file itself is writable: it is the folder that refuses.
    ASSERT_EQ(::chmod((folder / "Factory.bank").c_str(), 0666), 0);
    const int exitCode = runHelper({"readonly", folder.path().c_str(), report.c_str()});
    ::chmod(folder.path().c_str(), 0755);
    ASSERT_EQ(exitCode, 0) << QuarnetTest::TemporaryFolder::readFile(report);

    const std::vector<std::string> lines = linesOf(report);
    const std::string error = "window Error|Error while saving the preset.\\nPlease check your user permissions for "
                              "the bank folder:\\n\\n" +
                              folder.path();
    ASSERT_EQ(lines.size(), 6u) << QuarnetTest::TemporaryFolder::readFile(report);
    EXPECT_NE(lines[0], "uid 0");
    EXPECT_EQ(lines[1], "window Create preset|Enter the new preset name:");
    EXPECT_EQ(lines[2], error);
    EXPECT_EQ(lines[3], error);
    EXPECT_EQ(lines[4], "programs A Clean|B Crunch");
    EXPECT_EQ(lines[5], "modified yes");
    EXPECT_EQ(folder.read("Factory.bank"), before);
    EXPECT_EQ(folder.files(), "Factory.bank|Second.bank");
}

TEST(AlertWindowPresetDialogs, RunsARealModalWindowThatAnswersClosesAndFollowsItsOwner)
{
    // On the test process's own display, which the helper inherits: a
    // server started for each run would race with other runs for a number.
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    QuarnetTest::TemporaryFolder folder;
    struct Case
    {
        const char* mode;
        std::vector<std::string> expected;
    } cases[] = {
        {"type", {"buttons 2", "result 1", "text Typed Name", "centred yes", "owner alive"}},
        {"escape", {"buttons 2", "result 0", "text Start", "centred yes", "owner alive"}},
        {"close-owner", {"buttons 2", "result 0", "text Start", "centred yes", "owner gone"}},
    };
    for (const Case& c : cases)
    {
        const std::string report = folder / (std::string(c.mode) + ".txt");
        juce::ChildProcess child;
        ASSERT_TRUE(child.start(juce::StringArray(helperProgram, "alert", c.mode, report.c_str()), 0));
        ASSERT_TRUE(child.waitForProcessToFinish(60000)) << c.mode;
        EXPECT_EQ(child.getExitCode(), 0u) << c.mode;
        EXPECT_EQ(linesOf(report), c.expected) << c.mode;
    }
}
