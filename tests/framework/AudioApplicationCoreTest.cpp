/*
 * Tests the application core through FakeHostApplication: reading bank files from a folder,
 * choosing banks and programs, host parameter values, undo and redo, storing programs received
 * from outside, saving and restoring the host state block, and MIDI bindings. The helpers
 * serialise a ProgramBank to JSON, write it into a temporary folder and call construct on that
 * folder. The Application fixture always starts from Factory {Clean 0.3, Lead 0.9} and Rock
 * {Crunch 0.6}. Checks read back what the fake recorded: its log of hook calls, hostValues,
 * hostNotifications and the bank aggregator. currentValue folds pending host values into the
 * program before reading, so received values show up only after that step.
 */
#include "framework/AudioApplicationCore.h"

#include "core/JSON.h"
#include "core/TemporaryFolder.h"
#include "framework/FakeHostApplication.h"
#include "framework/FrameworkTestText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using framework_test::FakeHostApplication;
using framework_test::makeDefaultProgram;
using framework_test::testDescriptor;
using framework_test::text;
using Vantor::File;
using Vantor::Program;
using Vantor::ProgramBank;
using Vantor::String;
using Vantor::Variant;

namespace
{

// One program of a bank document: its name and the value written to parameter 0, which is named
// Gain in the raw bank documents below.
struct ProgramEntry
{
    const char* name;
    float gain;
};

// A bank document of the test product with the given programs (Drive and
// Tone at their defaults) and "Default Program".
std::string bankDocument(const char* bankName, const std::vector<ProgramEntry>& programs, int defaultProgram = 0)
{
    // The bank is built around the default program, so its list is emptied first; only the given
    // entries remain, and an empty vector yields a bank with no programs.
    ProgramBank bank(bankName, makeDefaultProgram(), testDescriptor());
    bank.programs.clear();
    for (const ProgramEntry& entry : programs)
    {
        Program program(entry.name, makeDefaultProgram());
        program.setParameterValue(0, entry.gain);
        bank.addProgram(program, false);
    }
    // Written unchecked, so an empty list still carries index 0 as its "Default Program".
    bank.currentIndex = defaultProgram;
    Variant json = Variant::createObject();
    bank.toJSON(json);
    // The serialised document comes back as std::string so tests can write it to disk and compare
    // it with literals.
    return text(Vantor::JSON::toString(json));
}

std::string stateOf(FakeHostApplication& app)
{
    return text(app.createStateText());
}

// The state block as a host hands it back: the text and one NUL.
std::string blockOf(const std::string& text)
{
    // The NUL counts in the size passed to restoreState; MalformedBlocksChangeNothing shows that
    // blocks without it, with two, or with text after it are refused.
    return text + std::string(1, '\0');
}

void restore(FakeHostApplication& app, const std::string& block)
{
    // The size is the byte count including the closing NUL, passed as a signed 64-bit value.
    app.restoreState(block.data(), static_cast<std::int64_t>(block.size()));
}

std::vector<std::string> bankNames(FakeHostApplication& app)
{
    std::vector<std::string> names;
    // Reading through getProgramBankAggregator rather than programBanks folds pending host values
    // in first, as HostValuesReachTheProgramThatWasCurrentWhenTheyCame relies on.
    Vantor::ProgramBankAggregator& banks = app.getProgramBankAggregator();
    for (int i = 0; i < banks.banks.getSize(); ++i)
        names.push_back(text(banks.banks[i].name));
    return names;
}

std::string currentBankName(FakeHostApplication& app)
{
    return text(app.findCurrentBank()->name);
}

std::string currentProgramName(FakeHostApplication& app)
{
    return text(app.findCurrentProgram()->name);
}

float currentValue(FakeHostApplication& app, int index)
{
    // Values from the host are held apart from the program until folded, so fold first or the read
    // may miss the latest received value.
    app.foldParameterChanges();
    return app.findCurrentProgram()->parameters[index]->value.load();
}

// Fixture with a temporary folder and an application that is not yet constructed; each test writes
// its bank files first and then calls construct, which reads the folder.
class BanksFolder : public ::testing::Test
{
protected:
    void write(const std::string& fileName, const std::string& content)
    {
        // ASSERT in a void helper returns from write only; the failure is still recorded against
        // the test.
        ASSERT_TRUE(QuarnetTest::TemporaryFolder::writeFile(folder / fileName, content));
    }

    File banksFolder() const { return File(folder.path().c_str()); }

    QuarnetTest::TemporaryFolder folder;
    FakeHostApplication app;
};

// An application built on a folder holding the banks Factory {Clean 0.3,
// Lead 0.9} and Rock {Crunch 0.6}.
class Application : public BanksFolder
{
protected:
    // Both files must exist before construct reads the folder; Factory becomes current with its
    // default program, index 0, which is Clean.
    void SetUp() override
    {
        write("Factory.bank", bankDocument("Factory", {{"Clean", 0.3f}, {"Lead", 0.9f}}));
        write("Rock.bank", bankDocument("Rock", {{"Crunch", 0.6f}}));
        app.construct(banksFolder());
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Bank loading

// Named pipes and symbolic links: tests/support/windows-skips.cmake.
#ifndef _WIN32
TEST_F(BanksFolder, LoadsBankFilesInNameOrderSkippingOtherFilesAndFolders)
{
    write("b.bank", bankDocument("Beta", {{"One", 0.1f}}));
    write("A.bank", bankDocument("Alpha", {{"One", 0.1f}}));
    write("c.txt", bankDocument("Gamma", {{"One", 0.1f}}));
    // A folder and a FIFO named with the .bank extension, which the loader has to skip rather than
    // open.
    ASSERT_EQ(::mkdir((folder / "x.bank").c_str(), 0777), 0);
    ASSERT_EQ(::mkfifo((folder / "pipe.bank").c_str(), 0666), 0);
    // Links are followed: one to the FIFO is no regular file either, one to
    // nothing reads nothing.
    ASSERT_EQ(::symlink((folder / "pipe.bank").c_str(), (folder / "link.bank").c_str()), 0);
    ASSERT_EQ(::symlink((folder / "missing").c_str(), (folder / "dangling.bank").c_str()), 0);

    app.construct(banksFolder());

    // A FIFO or a folder named like a bank is never opened (opening the FIFO
    // would block), the .txt file never read.
    EXPECT_EQ(bankNames(app), (std::vector<std::string>{"Alpha", "Beta", "Default"}));
    EXPECT_EQ(currentBankName(app), "Default");
    EXPECT_EQ(currentProgramName(app), "Default");
    EXPECT_EQ(text(app.programBanks.banks[0].file.getFileName()), "A.bank");
    EXPECT_EQ(text(app.programBanks.banks[1].file.getFileName()), "b.bank");
    // The generated Default bank has no file, so its path is null.
    EXPECT_TRUE(app.programBanks.banks[2].file.getPath().isNull());
}
#endif

TEST_F(BanksFolder, FactoryBankBecomesCurrentWithItsDefaultProgram)
{
    write("a.bank", bankDocument("Alpha", {{"One", 0.1f}}));
    // Default program index 1 selects Lead, the second entry.
    write("f.bank", bankDocument("Factory", {{"Clean", 0.3f}, {"Lead", 0.9f}}, 1));
    app.construct(banksFolder());

    // No Default bank is appended when a Factory bank is present.
    EXPECT_EQ(bankNames(app), (std::vector<std::string>{"Alpha", "Factory"}));
    EXPECT_EQ(currentBankName(app), "Factory");
    EXPECT_EQ(currentProgramName(app), "Lead");
    // hostValues[0] holds Lead's gain, so construct pushed the chosen program to the host.
    EXPECT_FLOAT_EQ(app.hostValues[0], 0.9f);
}

TEST_F(BanksFolder, SameNamedBanksReplaceInPlaceAndKeepTheirOwnFile)
{
    write("a.bank", bankDocument("Rock", {{"First", 0.1f}}));
    write("b.bank", bankDocument("Other", {{"One", 0.1f}}));
    // "ROCK" matches "Rock" despite the case difference, so the later file replaces the earlier
    // bank in its slot.
    write("c.bank", bankDocument("ROCK", {{"Second", 0.2f}}));
    app.construct(banksFolder());

    // The replacement keeps position 0 from a.bank but takes its name, programs and file from
    // c.bank.
    EXPECT_EQ(bankNames(app), (std::vector<std::string>{"ROCK", "Other", "Default"}));
    // A later save or delete of the bank goes to c.bank, never to a.bank.
    EXPECT_EQ(text(app.programBanks.banks[0].file.getFileName()), "c.bank");
    EXPECT_EQ(text(app.programBanks.banks[0].programs[0]->name), "Second");
}

TEST_F(BanksFolder, ADefaultBankReadFromItsFileIsKeptAndMadeCurrent)
{
    // What the user saved into "Default" stays, with its file; no second
    // "Default" is made beside it.
    write("d.bank", bankDocument("default", {{"Mine", 0.1f}, {"Yours", 0.2f}}, 1));
    write("r.bank", bankDocument("Rock", {{"Crunch", 0.6f}}));
    app.construct(banksFolder());

    // Only the two files' banks, in file order; no second Default bank is added.
    EXPECT_EQ(bankNames(app), (std::vector<std::string>{"default", "Rock"}));
    EXPECT_EQ(currentBankName(app), "default");
    EXPECT_EQ(currentProgramName(app), "Yours");
    EXPECT_FLOAT_EQ(app.hostValues[0], 0.2f);
    EXPECT_EQ(text(app.programBanks.banks[0].file.getFileName()), "d.bank");
}

TEST_F(BanksFolder, ADefaultBankFileWithoutProgramsGivesWayToTheDefaultProgram)
{
    // A Default bank with no programs gets the default program, so the current program is never
    // missing.
    write("d.bank", bankDocument("Default", {}));
    app.construct(banksFolder());

    EXPECT_EQ(bankNames(app), (std::vector<std::string>{"Default"}));
    ASSERT_EQ(app.programBanks.banks[0].programs.getSize(), 1);
    EXPECT_EQ(currentProgramName(app), "Default");
}

TEST_F(BanksFolder, TheFactoryBankWinsOverALoadedDefaultBank)
{
    // Even with a Default bank read from disk, Factory becomes current.
    write("d.bank", bankDocument("Default", {{"Mine", 0.1f}}));
    write("f.bank", bankDocument("Factory", {{"Clean", 0.3f}}));
    app.construct(banksFolder());

    EXPECT_EQ(bankNames(app), (std::vector<std::string>{"Default", "Factory"}));
    EXPECT_EQ(currentBankName(app), "Factory");
}

TEST_F(BanksFolder, MissingOrEmptyFolderGivesOneDefaultBank)
{
    // The four forms are a null File, an empty path, a path that does not exist and an existing
    // empty folder; each gets a fresh application so no earlier bank list carries over.
    for (const File& where : {File(), File(""), File((folder / "missing").c_str()), banksFolder()})
    {
        FakeHostApplication fresh;
        fresh.construct(where);
        EXPECT_EQ(bankNames(fresh), (std::vector<std::string>{"Default"}));
        EXPECT_EQ(fresh.programBanks.currentIndex, 0);
        EXPECT_EQ(currentProgramName(fresh), "Default");
    }
}

TEST_F(BanksFolder, ProgramsAreSortedAndTheDefaultProgramStaysCurrent)
{
    // Default index 0 points at "zeta", the first program as written.
    write("f.bank", bankDocument("Factory", {{"zeta", 0.1f}, {"Alpha", 0.2f}, {"beta", 0.3f}}, 0));
    app.construct(banksFolder());

    const ProgramBank& bank = *app.findCurrentBank();
    ASSERT_EQ(bank.programs.getSize(), 3);
    // Programs are sorted by name, and the current index follows the program that was the default:
    // zeta moves from 0 to 2 and stays current.
    EXPECT_EQ(text(bank.programs[0]->name), "Alpha");
    EXPECT_EQ(text(bank.programs[1]->name), "beta");
    EXPECT_EQ(text(bank.programs[2]->name), "zeta");
    EXPECT_EQ(currentProgramName(app), "zeta");
}

TEST_F(BanksFolder, BanksFromOutsideNeverLeaveAnUnusableCurrentProgram)
{
    // An empty factory bank is loaded but never current; a "Default Program"
    // outside the list selects the first program; out-of-range and
    // non-finite values are clamped or dropped.
    write("f.bank", bankDocument("Factory", {}));
    // Raw JSON with Gain 7.5 above 1, Drive -3 below 0 and "Default Program" 99 beyond the bank's
    // single program.
    write("r.bank",
          "{ \"Name\": \"Rock\", \"Application\": { \"Name\": \"Test\" }, \"Programs\": [ { \"Name\": \"Hot\", "
          "\"Parameters\": [ { \"Gain\": 7.5 }, { \"Drive\": -3 } ] } ], \"Default Program\": 99 }");
    app.construct(banksFolder());

    // The empty Factory bank is loaded but cannot be current, so a Default bank is appended and
    // chosen.
    EXPECT_EQ(bankNames(app), (std::vector<std::string>{"Factory", "Rock", "Default"}));
    EXPECT_EQ(currentBankName(app), "Default");
    // Index 99 is out of range for one program and is replaced by 0.
    EXPECT_EQ(app.programBanks.banks[1].currentIndex, 0);

    // selectBank refuses a bank without programs and leaves the current bank unchanged.
    app.selectBank(0); // empty: refused
    EXPECT_EQ(currentBankName(app), "Default");
    app.selectBank(1);
    EXPECT_EQ(currentProgramName(app), "Hot");
    // 7.5 is clamped to 1 and -3 to 0.
    EXPECT_FLOAT_EQ(app.hostValues[0], 1.0f);
    EXPECT_FLOAT_EQ(app.hostValues[1], 0.0f);
}

TEST_F(BanksFolder, UnreadableOversizedAndEscapingBanksAreSkipped)
{
    // In order: truncated JSON, a name holding a parent-folder path, a valid bank, an empty file,
    // an array rather than an object, one byte over the size limit, 100000 levels of nesting, and
    // an upper-case extension.
    write("a.bank", "{ \"Name\": \"Broken\", ");
    write("b.bank", bankDocument("../Escape", {{"One", 0.1f}}));
    write("c.bank", bankDocument("Good", {{"One", 0.1f}}));
    write("d.bank", "");
    write("e.bank", "[ 1, 2 ]");
    write("f.bank", std::string(static_cast<size_t>(FakeHostApplication::maximumBankFileSize) + 1, ' '));
    write("g.bank", std::string(100000, '[') + std::string(100000, ']'));
    write("h.BANK", bankDocument("Upper", {{"One", 0.1f}}));
    app.construct(banksFolder());

    // Only Good survives; Default is appended because no Factory bank loaded.
    EXPECT_EQ(bankNames(app), (std::vector<std::string>{"Good", "Default"}));
}

// ---------------------------------------------------------------------------
// Program selection

TEST_F(Application, SelectingTheCurrentProgramDoesNothingUnlessForced)
{
    ASSERT_EQ(currentProgramName(app), "Clean");
    // This records one undo action, so the test can see whether a selection clears the history.
    app.setProgramMetadata("Routing", Variant("Stereo"));
    app.clearLog();
    // An unforced selection of the current program pushes nothing and keeps the history.
    app.selectProgram(0, false);
    EXPECT_TRUE(app.log.empty());
    EXPECT_TRUE(app.undoRedoHandler.canUndo());

    // A forced selection reapplies the program, pushing parameter 0 first, and clears both undo
    // and redo.
    app.selectProgram(0, true);
    EXPECT_EQ(app.log.front(), "parameter 0 " + std::to_string(0.3f));
    EXPECT_FALSE(app.undoRedoHandler.canUndo());
    EXPECT_FALSE(app.undoRedoHandler.canRedo());
}

TEST_F(Application, ApplyingAProgramPushesValuesThenMetadataThenClearsUndo)
{
    app.selectProgram(1, false);
    EXPECT_EQ(currentProgramName(app), "Lead");
    // Lead's gain 0.9, then Drive 0.2 and Tone 0.8, which come from makeDefaultProgram.
    EXPECT_EQ(app.hostValues, (std::vector<float>{0.9f, 0.2f, 0.8f}));
    // Parameters go out in index order, then each metadata entry is validated and then applied;
    // Routing "Mono" comes from the default program.
    EXPECT_EQ(app.log,
              (std::vector<std::string>{"parameter 0 " + std::to_string(0.9f), "parameter 1 " + std::to_string(0.2f),
                                        "parameter 2 " + std::to_string(0.8f), "validate metadata Routing",
                                        "metadata Routing \"Mono\""}));
}

TEST_F(Application, OutOfRangeSelectionsChangeNothing)
{
    // For programs, -1, 2 (one past Clean and Lead) and 1000; for banks, 2 is one past Rock.
    for (int index : {-1, 2, 1000})
        app.selectProgram(index, true);
    for (int index : {-1, 2, 1000})
        app.selectBank(index);
    EXPECT_TRUE(app.log.empty());
    EXPECT_EQ(currentBankName(app), "Factory");
    EXPECT_EQ(currentProgramName(app), "Clean");
}

TEST_F(Application, SelectingABankKeepsItsOwnCurrentProgram)
{
    // Lead is chosen in Factory before leaving, and each bank keeps its own current index on
    // return.
    app.selectProgram(1, false);
    app.selectBank(1);
    EXPECT_EQ(currentProgramName(app), "Crunch");
    app.selectBank(0);
    EXPECT_EQ(currentProgramName(app), "Lead");
}

// ---------------------------------------------------------------------------
// Host parameter values

TEST_F(Application, HostValuesAreClampedAndNonFiniteOrUnknownOnesIgnored)
{
    // A value sent to one index, whether the host hook should log it, and the value stored if it
    // is accepted.
    struct Case
    {
        int index;
        float value;
        bool accepted;
        float stored;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {{1, 0.25f, true, 0.25f}, {1, 1.5f, true, 1.0f},  {1, -0.5f, true, 0.0f},
                          {1, inf, false, 0.0f},   {1, -inf, false, 0.0f}, {1, std::nanf(""), false, 0.0f},
                          {3, 0.5f, false, 0.0f},  {-1, 0.5f, false, 0.0f}};
    for (const Case& c : cases)
    {
        app.clearLog();
        // Parameter 1 is reset to 0.6 before each case so a refused value shows as 0.6 left in
        // place; for example 1.5 is stored as 1.0, while index 3 (past the three parameters) logs
        // nothing and leaves 0.6.
        app.receiveParameterValue(1, 0.6f);
        app.clearLog();
        app.receiveParameterValue(c.index, c.value);
        EXPECT_EQ(app.log.size(), c.accepted ? 1u : 0u) << c.index << " " << c.value;
        EXPECT_FLOAT_EQ(currentValue(app, 1), c.accepted ? c.stored : 0.6f) << c.index << " " << c.value;
    }
}

TEST_F(Application, HostValuesReachTheProgramThatWasCurrentWhenTheyCame)
{
    // One automated value gives one logged parameter push.
    app.automate(0, 0.45f);
    EXPECT_EQ(app.log, (std::vector<std::string>{"parameter 0 " + std::to_string(0.45f)}));
    // Reading the bank list folds the value in and marks the program.
    Program& clean = *app.getProgramBankAggregator().banks[0].programs[0];
    EXPECT_FLOAT_EQ(clean.parameters[0]->value.load(), 0.45f);
    EXPECT_TRUE(clean.isModified());

    // An edit made just before a program change stays with the program left.
    app.automate(1, 0.7f);
    // The pending 0.7 is folded into Clean before the switch, and Lead keeps its own 0.2.
    app.selectProgram(1, false);
    EXPECT_FLOAT_EQ(clean.parameters[1]->value.load(), 0.7f);
    EXPECT_FLOAT_EQ(currentValue(app, 1), 0.2f);

    // Re-applying the current program pushes its edited values.
    app.automate(2, 0.1f);
    // The forced reapply pushes the folded 0.1 to the host.
    app.selectProgram(1, true);
    EXPECT_FLOAT_EQ(app.hostValues[2], 0.1f);
}

TEST_F(Application, AutomationOnAnotherThreadWhileBanksAndProgramsChange)
{
    app.quiet = true;
    std::atomic<bool> stop{false};
    // One thread streams values for parameters 0 and 2 while the main thread switches programs and
    // banks, adds and removes a bank, stores a program, and saves and restores state; the final
    // check only requires the value to stay within 0 to 1.
    std::thread automation(
        [&]
        {
            float v = 0.0f;
            while (!stop.load())
            {
                app.receiveParameterValue(0, v);
                app.receiveParameterValue(2, 1.0f - v);
                // v climbs in steps of 0.01 and wraps to 0 once it reaches 1, so every sent value
                // lies in range.
                v = v >= 1.0f ? 0.0f : v + 0.01f;
            }
        });
    for (int round = 0; round < 300; ++round)
    {
        app.selectProgram(round % 2, false);
        Vantor::ProgramBankAggregator& banks = app.getProgramBankAggregator();
        ProgramBank extra("Extra", makeDefaultProgram(), testDescriptor());
        // A bank appended here and removed at the end of the round, so the bank list grows and
        // shrinks while values arrive.
        banks.banks.add(extra);
        Program incoming("Clean", makeDefaultProgram());
        // Factory is a loaded bank, so storeProgram updates Clean in place rather than adding a
        // program.
        incoming.setBank("Factory", 0);
        app.storeProgram(incoming);
        app.applyCurrentProgram();
        const std::string state = stateOf(app);
        restore(app, blockOf(state));
        // The last bank is the Extra added this round, which brings the list back to two banks.
        banks.banks.remove(banks.banks.getSize() - 1);
        app.selectBank(round % 2);
    }
    stop = true;
    automation.join();
    const float value = currentValue(app, 0);
    EXPECT_GE(value, 0.0f);
    EXPECT_LE(value, 1.0f);
}

// ---------------------------------------------------------------------------
// Undo and redo

TEST_F(Application, AGestureRecordsOneParameterActionEvenWithoutMovement)
{
    // A gesture records the value at its begin and at its end; one with no movement between still
    // records an action with equal values.
    app.undoRedoHandler.beginParameterGesture(0);
    app.automate(0, 0.5f);
    app.undoRedoHandler.endParameterGesture(0);
    app.undoRedoHandler.beginParameterGesture(1);
    app.undoRedoHandler.endParameterGesture(1);

    ASSERT_EQ(app.undoRedoHandler.getNumActions(), 2);
    const auto& moved = app.undoRedoHandler.getAction(0);
    EXPECT_EQ(text(moved.kind.getString()), "Parameter");
    EXPECT_EQ(moved.key.getInt(), 0);
    // The old value is the float 0.3 widened to double, so the test compares against
    // static_cast<double>(0.3f) rather than 0.3.
    EXPECT_EQ(moved.oldValue.getDouble(), static_cast<double>(0.3f));
    EXPECT_EQ(moved.newValue.getDouble(), 0.5);
    const auto& still = app.undoRedoHandler.getAction(1);
    EXPECT_EQ(still.oldValue.getDouble(), still.newValue.getDouble());
}

TEST_F(Application, GestureEndsWithoutBeginRecordNothingAndOverlappingGesturesKeepTheirOwn)
{
    // Ends with no begin, index -1, and index 7 beyond the three parameters all record nothing.
    app.undoRedoHandler.endParameterGesture(0);
    app.undoRedoHandler.endParameterGesture(-1);
    app.undoRedoHandler.beginParameterGesture(7);
    app.undoRedoHandler.endParameterGesture(7);
    EXPECT_EQ(app.undoRedoHandler.getNumActions(), 0);

    // Overlapping gestures keep separate start values and are recorded in the order they end; the
    // second end of parameter 1 finds no open gesture.
    app.undoRedoHandler.beginParameterGesture(0);
    app.undoRedoHandler.beginParameterGesture(1);
    app.automate(0, 0.6f);
    app.automate(1, 0.4f);
    app.undoRedoHandler.endParameterGesture(0);
    app.undoRedoHandler.endParameterGesture(1);
    app.undoRedoHandler.endParameterGesture(1);
    ASSERT_EQ(app.undoRedoHandler.getNumActions(), 2);
    EXPECT_EQ(app.undoRedoHandler.getAction(0).key.getInt(), 0);
    EXPECT_EQ(app.undoRedoHandler.getAction(0).oldValue.getDouble(), static_cast<double>(0.3f));
    EXPECT_EQ(app.undoRedoHandler.getAction(1).key.getInt(), 1);
    EXPECT_EQ(app.undoRedoHandler.getAction(1).oldValue.getDouble(), static_cast<double>(0.2f));
}

TEST_F(Application, UndoAndRedoOfAParameterGoThroughTheHost)
{
    app.undoRedoHandler.beginParameterGesture(0);
    app.automate(0, 0.5f);
    app.undoRedoHandler.endParameterGesture(0);
    app.clearLog();

    // Undo sets the value through the host and counts one notification; a second undo fails at the
    // start of the history.
    EXPECT_TRUE(app.undoRedoHandler.undo());
    EXPECT_FLOAT_EQ(app.hostValues[0], 0.3f);
    EXPECT_FLOAT_EQ(currentValue(app, 0), 0.3f);
    EXPECT_EQ(app.hostNotifications, 1);
    EXPECT_FALSE(app.undoRedoHandler.undo());

    // Redo replaces the action without adding one, so the count stays 1.
    EXPECT_TRUE(app.undoRedoHandler.redo());
    EXPECT_FLOAT_EQ(app.hostValues[0], 0.5f);
    EXPECT_FLOAT_EQ(currentValue(app, 0), 0.5f);
    EXPECT_EQ(app.hostNotifications, 2);
    EXPECT_EQ(app.undoRedoHandler.getNumActions(), 1);
}

TEST_F(Application, UndoIgnoresActionsThatNameNoParameter)
{
    using Action = Vantor::AbstractUndoRedoHandler::Action;
    // Keys -1 and 3 are out of range, "Gain" is not an index, then non-finite values, a string and
    // a null value, and a kind other than Parameter.
    const Action actions[] = {
        Action("Parameter", Variant(-1), Variant(0.1), Variant(0.2)),
        Action("Parameter", Variant(3), Variant(0.1), Variant(0.2)),
        Action("Parameter", Variant("Gain"), Variant(0.1), Variant(0.2)),
        Action("Parameter", Variant(0), Variant(std::numeric_limits<double>::quiet_NaN()),
               Variant(std::numeric_limits<double>::infinity())),
        Action("Parameter", Variant(0), Variant("loud"), Variant()),
        Action("Other", Variant(0), Variant(0.1), Variant(0.2)),
    };
    for (const Action& action : actions)
    {
        app.undoRedoHandler.clear();
        app.undoRedoHandler.addAction(action);
        app.clearLog();
        // Undo and redo still report success, but nothing reaches the host and Clean's values
        // stay.
        EXPECT_TRUE(app.undoRedoHandler.undo());
        EXPECT_TRUE(app.undoRedoHandler.redo());
        EXPECT_EQ(app.hostNotifications, 0);
        EXPECT_EQ(app.hostValues, (std::vector<float>{0.3f, 0.2f, 0.8f}));
    }
}

TEST_F(Application, MetadataUndoThroughTheVetoStillMovesBack)
{
    // An accepted change records exactly one undo action.
    EXPECT_TRUE(app.setProgramMetadata("Routing", Variant("Stereo")).success);
    ASSERT_EQ(app.undoRedoHandler.getNumActions(), 1);
    EXPECT_EQ(text(app.getProgramMetadata("Routing").getString()), "Stereo");

    EXPECT_TRUE(app.undoRedoHandler.undo());
    EXPECT_EQ(text(app.getProgramMetadata("Routing").getString()), "Mono");
    EXPECT_TRUE(app.undoRedoHandler.redo());
    EXPECT_EQ(text(app.getProgramMetadata("Routing").getString()), "Stereo");

    // The old value is refused by the veto now: nothing changes, the
    // position still moves.
    app.vetoedText = "Mono";
    EXPECT_TRUE(app.undoRedoHandler.undo());
    EXPECT_EQ(text(app.getProgramMetadata("Routing").getString()), "Stereo");
    // The position moved back to the start even though the value stayed "Stereo".
    EXPECT_FALSE(app.undoRedoHandler.canUndo());
}

// ---------------------------------------------------------------------------
// Metadata

TEST_F(Application, VetoedProgramMetadataChangesNothingAndRecordsNothing)
{
    // The fake's veto refuses "refused" with the message "Vetoed".
    const Vantor::OperationResult refused = app.setProgramMetadata("Routing", Variant("refused"));
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(text(refused.message), "Vetoed");
    EXPECT_EQ(app.undoRedoHandler.getNumActions(), 0);
    EXPECT_EQ(text(app.getProgramMetadata("Routing").getString()), "Mono");
    EXPECT_FALSE(app.findCurrentProgram()->isModified());
    // An unknown name returns a reference to the shared Variant::null, not a fresh null.
    EXPECT_TRUE(app.getProgramMetadata("Missing").isNull());
    EXPECT_EQ(&app.getProgramMetadata("Missing"), &Variant::null);
}

TEST_F(Application, SessionMetadataHooksAndTheSharedNull)
{
    // A missing name returns the shared null without adding an entry; the count stays at the
    // single entry present after construction.
    EXPECT_EQ(&app.getSessionMetadata("Absent"), &Variant::null);
    EXPECT_EQ(app.sessionMetadata.count, 1);

    // Adding logs nothing; a set passes the veto before the session hook is logged, and session
    // changes record no undo action.
    app.addSessionMetadata("ActiveView", Variant("AmplifierFront"));
    EXPECT_TRUE(app.log.empty());
    EXPECT_FALSE(app.setSessionMetadata("ActiveView", Variant("refused")).success);
    EXPECT_EQ(text(app.getSessionMetadata("ActiveView").getString()), "AmplifierFront");
    EXPECT_TRUE(app.setSessionMetadata("ActiveView", Variant("AmplifierBack")).success);
    EXPECT_EQ(app.log, (std::vector<std::string>{"session ActiveView \"AmplifierBack\""}));
    EXPECT_EQ(app.undoRedoHandler.getNumActions(), 0);
}

TEST_F(Application, EventsAreRefusedByDefault)
{
    const Vantor::OperationResult result = app.handleEvent(Vantor::Event("Ping"));
    EXPECT_FALSE(result.success);
    // The default handler joins "Unsupported event" and the event name with no space between.
    EXPECT_EQ(text(result.message), "Unsupported eventPing");
}

// ---------------------------------------------------------------------------
// Storing programs from outside

TEST_F(Application, ProgramOfAnUnknownBankGetsAFreeNameInTheCurrentBank)
{
    // Clean 2 is added so the free-name search must pass it: Clean is taken, so Clean 2 is tried,
    // which is taken too, giving Clean 2 2.
    Program clean2("Clean 2", makeDefaultProgram());
    app.findCurrentBank()->addProgram(clean2, false);

    Program incoming("Clean", makeDefaultProgram());
    incoming.setBank("Elsewhere", 3);
    incoming.readOnly = true;
    incoming.setParameterValue(0, 0.77f);
    // The bank Elsewhere is not loaded, so the program goes into the current bank, Factory, as a
    // fourth program; read-only is cleared, unsaved is set and it becomes current.
    app.storeProgram(incoming);

    const Program& stored = *app.findCurrentProgram();
    EXPECT_EQ(text(stored.name), "Clean 2 2");
    EXPECT_EQ(text(stored.bank), "Factory");
    EXPECT_TRUE(stored.unsaved);
    EXPECT_FALSE(stored.readOnly);
    EXPECT_FLOAT_EQ(stored.parameters[0]->value.load(), 0.77f);
    EXPECT_EQ(app.findCurrentBank()->programs.getSize(), 4);
}

TEST_F(Application, ProgramOfAKnownBankUpdatesItsNamesakeInPlace)
{
    // The pointer is kept to check that Crunch is updated in place rather than replaced.
    Program* const crunch = app.programBanks.banks[1].programs[0];
    Program incoming("CRUNCH", makeDefaultProgram());
    // "rock" and "CRUNCH" match regardless of case, and the stored program keeps its own spelling.
    incoming.setBank("rock", 0);
    incoming.setParameterValue(0, 0.11f);
    app.storeProgram(incoming);

    EXPECT_EQ(currentBankName(app), "Rock");
    EXPECT_EQ(app.findCurrentProgram(), crunch);
    EXPECT_EQ(text(crunch->name), "Crunch");
    EXPECT_FLOAT_EQ(crunch->parameters[0]->value.load(), 0.11f);
    EXPECT_FALSE(crunch->unsaved);

    // Rock has no program named Fresh, so it is appended, marked unsaved and made current.
    Program fresh("Fresh", makeDefaultProgram());
    fresh.setBank("Rock", 0);
    app.storeProgram(fresh);
    EXPECT_EQ(currentProgramName(app), "Fresh");
    EXPECT_TRUE(app.findCurrentProgram()->unsaved);
}

// ---------------------------------------------------------------------------
// Host state block

TEST_F(Application, StateIsTheProgramDocumentThenTheSessionMetadata)
{
    // Expected state: the current program serialised the same way as its own JSON document.
    Variant document = Variant::createObject();
    app.findCurrentProgram()->toJSON(document);
    const std::string program = text(Vantor::JSON::toString(document));

    // With no session metadata the state is the program document alone, and the "about to save"
    // hook is logged first.
    app.sessionMetadata.clear();
    EXPECT_EQ(stateOf(app), program);
    EXPECT_EQ(app.log.front(), "about to save");

    app.addSessionMetadata("GUIScalingFactor", Variant(0.75));
    app.addSessionMetadata("RoutingLocked", Variant());
    app.addSessionMetadata("ActiveView", Variant("AmplifierFront"));
    Variant session = Variant::createObject();
    // The entries go into an object under "Session Metadata" in the order forEachEntry yields
    // them.
    app.sessionMetadata.forEachEntry([&](const String& name, const Variant& value) { session.setMember(name, value); });
    document.setMember("Session Metadata", session);
    EXPECT_EQ(stateOf(app), text(Vantor::JSON::toString(document)));
    // The state also uses the serialiser's spacing, with a space on each side of the colon.
    EXPECT_NE(stateOf(app).find("\"Session Metadata\" : { "), std::string::npos);
}

TEST_F(Application, NonFiniteNumbersNeverReachTheState)
{
    // An infinite metadata value and a NaN automation value; the state must hold neither.
    app.addSessionMetadata("GUIScalingFactor", Variant(std::numeric_limits<double>::infinity()));
    app.automate(0, std::nanf(""));
    const std::string state = stateOf(app);
    EXPECT_EQ(state.find("inf"), std::string::npos);
    EXPECT_EQ(state.find("nan"), std::string::npos);
    // The infinite metadata value is written as null.
    EXPECT_NE(state.find("\"GUIScalingFactor\" : null"), std::string::npos);
}

TEST_F(Application, StateRoundTripsIntoTheProgramsBank)
{
    // State saved in Rock with Crunch edited and ActiveView changed, then everything moved away
    // before the restore.
    app.selectBank(1);
    app.automate(0, 0.42f);
    app.setSessionMetadata("ActiveView", Variant("AmplifierBack"));
    const std::string saved = stateOf(app);

    app.selectBank(0);
    app.automate(0, 0.1f);
    app.setSessionMetadata("ActiveView", Variant("AmplifierFront"));
    app.setProgramMetadata("Routing", Variant("Stereo"));
    // The restore returns to Rock and Crunch, brings back the session value, clears undo and
    // reproduces the saved text exactly.
    restore(app, blockOf(saved));

    EXPECT_EQ(currentBankName(app), "Rock");
    EXPECT_EQ(currentProgramName(app), "Crunch");
    EXPECT_FLOAT_EQ(app.hostValues[0], 0.42f);
    EXPECT_EQ(text(app.getSessionMetadata("ActiveView").getString()), "AmplifierBack");
    EXPECT_FALSE(app.undoRedoHandler.canUndo());
    EXPECT_EQ(stateOf(app), saved);
}

TEST_F(Application, MalformedBlocksChangeNothing)
{
    // good is bare state text without the NUL, other a full block holding a different gain, and
    // before the state every refused restore must leave in place.
    const std::string good = stateOf(app);
    app.automate(0, 0.9f);
    const std::string other = blockOf(stateOf(app));
    app.automate(0, 0.3f);
    const std::string before = stateOf(app);

    // Each block is refused as a whole: nothing logged and the state unchanged, even the last one,
    // whose session metadata precedes the parse error.
    const std::string bad[] = {
        other.substr(0, other.size() - 1),                                              // no closing NUL
        "\xEF\xBB\xBF" + other,                                                         // byte order mark
        other.substr(0, 10) + "\xC3\x28" + other.substr(10),                            // invalid UTF-8
        other.substr(0, 10) + std::string(1, '\0') + other.substr(10),                  // NUL inside
        other + std::string(1, '\0'),                                                   // two NULs
        other.substr(0, other.size() - 3) + " }" + std::string(1, '\0') + "x",          // text after the NUL
        std::string("{}", 2),                                                           // too short
        blockOf(" " + good),                                                            // blank before the brace
        blockOf(good.substr(0, good.size() - 30) + "}"),                                // does not parse to its end
        blockOf("{ \"Session Metadata\": { \"ActiveView\": \"X\" }, \"Name\": 1, [ }"), // fails midway
    };
    for (const std::string& block : bad)
    {
        app.clearLog();
        restore(app, block);
        EXPECT_TRUE(app.log.empty()) << block;
        EXPECT_EQ(stateOf(app), before) << block;
    }
    // A null pointer with a nonzero size changes nothing.
    app.restoreState(nullptr, 10);
    EXPECT_EQ(stateOf(app), before);
}

TEST_F(Application, RefusedProgramStillAppliesTheSessionMetadata)
{
    // The number 5 as Name is refused as a program, yet the session metadata is applied and
    // Clean's 0.3 stays.
    restore(app, blockOf("{ \"Name\": 5, \"Session Metadata\": { \"ActiveView\": \"AmplifierBack\" } }"));
    EXPECT_EQ(text(app.getSessionMetadata("ActiveView").getString()), "AmplifierBack");
    EXPECT_FLOAT_EQ(app.hostValues[0], 0.3f);

    // Refused by the product's program validation.
    restore(app, blockOf("{ \"Name\": \"refused\", \"Parameters\": [ { \"Gain\": 0.9 } ] }"));
    EXPECT_FLOAT_EQ(app.hostValues[0], 0.3f);
    EXPECT_EQ(app.findCurrentBank()->programs.getSize(), 2);
}

TEST_F(Application, SessionMetadataThatIsNoObjectIsIgnored)
{
    // The session metadata is an array, so it is ignored and the count stays 1, while the program
    // still applies: Clean in Factory gets 0.25.
    restore(app, blockOf("{ \"Name\": \"Clean\", \"Attributes\": { \"Bank\": \"Factory\" }, "
                         "\"Parameters\": [ { \"Gain\": 0.25 } ], \"Session Metadata\": [ 1, 2 ] }"));
    EXPECT_EQ(app.sessionMetadata.count, 1);
    EXPECT_FLOAT_EQ(app.hostValues[0], 0.25f);
}

TEST_F(Application, RestoredProgramOfAnUnloadedBankIsRenamedAndMarkedUnsaved)
{
    // Gone is not loaded, so the program lands in the current bank, Factory, under the free name
    // Clean 2 because Clean is taken.
    restore(app, blockOf("{ \"Name\": \"Clean\", \"Attributes\": { \"Bank\": \"Gone\" }, "
                         "\"Parameters\": [ { \"Gain\": 0.65 } ] }"));
    EXPECT_EQ(currentBankName(app), "Factory");
    EXPECT_EQ(currentProgramName(app), "Clean 2");
    EXPECT_TRUE(app.findCurrentProgram()->unsaved);
    EXPECT_FLOAT_EQ(app.hostValues[0], 0.65f);
}

// ---------------------------------------------------------------------------
// MIDI bindings

namespace
{
Variant parseJSON(const char* json)
{
    return Vantor::JSON::parse(String(json));
}
} // namespace

TEST_F(Application, ProgramsBringTheirOwnMidiBindingsWhenApplied)
{
    // Installing null afterwards keeps the holder already installed.
    auto* bindings = new Vantor::MidiBindings(makeDefaultProgram(), "MIDI");
    app.setMidiBindings(bindings);
    EXPECT_EQ(app.getMidiBindings(), bindings);
    app.setMidiBindings(nullptr);
    EXPECT_EQ(app.getMidiBindings(), bindings);

    Vantor::ProgramBank& factory = app.programBanks.banks[0];
    // Clean gets a CC 7 binding for Gain with range 0.2 to 0.8; Lead gets a null entry.
    factory.programs[0]->addMetadata("MIDI",
                                     parseJSON("{ \"CC\": [ { \"7\": \"Gain\", \"Min\": 0.2, \"Max\": 0.8 } ] }"));
    factory.programs[1]->addMetadata("MIDI", Variant());

    // The forced apply loads Clean's bindings into the holder.
    app.selectProgram(0, true);
    EXPECT_TRUE(bindings->hasControllerBinding(7));
    // A program without the entry leaves the bindings as they are.
    app.selectBank(1);
    EXPECT_TRUE(bindings->hasControllerBinding(7));
    // A null entry clears them.
    app.selectBank(0);
    app.selectProgram(1, false);
    EXPECT_FALSE(bindings->hasControllerBinding(7));
}

TEST_F(Application, LearnRequestsAndLearntBindingsGoIntoTheCurrentProgram)
{
    app.midiLearnRequested({0, 1, 0.0f, 1.0f}); // no holder yet: nothing
    auto* bindings = new Vantor::MidiBindings(makeDefaultProgram(), "MIDI");
    app.setMidiBindings(bindings);

    // Requests with 2 or -1 as the first field leave learning off, while one with 0 starts it.
    app.midiLearnRequested({2, 1, 0.0f, 1.0f});
    app.midiLearnRequested({-1, 1, 0.0f, 1.0f});
    EXPECT_FALSE(bindings->learning);
    app.midiLearnRequested({0, 1, 0.25f, 0.75f});
    EXPECT_TRUE(bindings->learning);
    // The pending binding takes target 1 from the request and has number -1 until a controller is
    // learnt.
    EXPECT_EQ(bindings->pendingBinding.target, 1u);
    EXPECT_EQ(bindings->pendingBinding.messageType, 3u);
    EXPECT_EQ(bindings->pendingBinding.number, -1);

    // The current program has no entry under the key: it stays as it is.
    ASSERT_TRUE(bindings->completeLearning(Vantor::MidiBinding::controller, 11));
    EXPECT_EQ(app.findCurrentProgram()->findMetadata("MIDI"), nullptr);

    // With a null entry present, learning writes the holder's bindings as an object listing both
    // learnt controllers, 11 and 12.
    app.findCurrentProgram()->addMetadata("MIDI", Variant());
    app.midiLearnRequested({0, 2, 0.0f, 1.0f});
    ASSERT_TRUE(bindings->completeLearning(Vantor::MidiBinding::controller, 12));
    const Variant& stored = app.getProgramMetadata("MIDI");
    ASSERT_TRUE(stored.isObject());
    EXPECT_EQ(stored.getMember("CC").getSize(), 2);

    // Changes of a holder that is not installed are not stored.
    Vantor::MidiBindings other(makeDefaultProgram(), "MIDI");
    // A change reported by a holder that is not installed does not reach the program.
    app.midiBindingsChanged(other);
    EXPECT_EQ(app.getProgramMetadata("MIDI").getMember("CC").getSize(), 2);
}

TEST_F(Application, PresetStepsWrapAroundAndDropTheLeftProgramsEdits)
{
    // The 0.55 edit on Clean is dropped when stepping away, so Clean reads 0.3 again; steps wrap
    // at both ends of the two programs.
    app.automate(0, 0.55f);
    app.stepPreset(Vantor::MidiBinding::nextPresetTarget);
    EXPECT_EQ(currentProgramName(app), "Lead");
    EXPECT_FLOAT_EQ(app.programBanks.banks[0].programs[0]->parameters[0]->value.load(), 0.3f);
    app.stepPreset(Vantor::MidiBinding::nextPresetTarget);
    EXPECT_EQ(currentProgramName(app), "Clean");
    app.stepPreset(Vantor::MidiBinding::previousPresetTarget);
    EXPECT_EQ(currentProgramName(app), "Lead");
    app.stepPreset(Vantor::MidiBinding::previousPresetTarget);
    EXPECT_EQ(currentProgramName(app), "Clean");
}

TEST_F(Application, PresetStepInABankOfOneProgramAppliesItsDefaultsAgain)
{
    // With one program, a step reloads Crunch's stored 0.6 and pushes it to both the host and the
    // processing side.
    app.selectBank(1); // Rock: Crunch alone
    ASSERT_EQ(currentProgramName(app), "Crunch");
    for (std::uint32_t target : {Vantor::MidiBinding::nextPresetTarget, Vantor::MidiBinding::previousPresetTarget})
    {
        app.automate(0, 0.1f);
        app.stepPreset(target);
        EXPECT_EQ(currentProgramName(app), "Crunch");
        EXPECT_FLOAT_EQ(app.findCurrentProgram()->parameters[0]->value.load(), 0.6f);
        // The host and the sound follow the restored value.
        EXPECT_FLOAT_EQ(app.hostValues[0], 0.6f);
        EXPECT_FLOAT_EQ(app.getCurrentParameterValue(0), 0.6f);
    }
    // A target that is no preset step changes nothing.
    app.automate(0, 0.1f);
    // Any other target is not a preset step, so the edited 0.1 stays.
    app.stepPreset(3);
    EXPECT_FLOAT_EQ(app.getCurrentParameterValue(0), 0.1f);
}
