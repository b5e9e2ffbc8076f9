/*
 * Tests the New Bank, Delete Bank and Rename Bank commands end to end. Each test queues answers in
 * the scripted dialogs before choosing a menu command on the editor. It then checks three things:
 * the dialogs recorded in `dialogs.seen`, in the order they appeared; the files in the temporary
 * banks folder; and the processor's banks in memory. Several tests also load a second `Processor`
 * from the same folder, or write files behind the first one's back, to show what reaches disk and
 * how other instances' files are respected.
 */
#include "editor/presets/PresetTestSupport.h"

#include <memory>

using namespace PresetTest;

namespace
{

// Banks "Factory" {A Clean, B Crunch, C Lead}, "Second" {D Soft, E Warm,
// F Hot} and "Third" {G Fuzz}, gains 0.1 .. 0.7; Factory is current at A
// Clean.
class BankCommandsTest : public EditorFixture
{
protected:
    // Builds the three banks in the listed order. Each program's gain is the value its parameters
    // are checked against later, so 0.5 identifies E Warm and 0.95 marks a knob edit that was
    // never stored.
    BankCommandsTest()
        : EditorFixture({{"Factory", {{"A Clean", 0.1f}, {"B Crunch", 0.2f}, {"C Lead", 0.3f}}},
                         {"Second", {{"D Soft", 0.4f}, {"E Warm", 0.5f}, {"F Hot", 0.6f}}},
                         {"Third", {{"G Fuzz", 0.7f}}}})
    {
    }
};

} // namespace

// ---------------------------------------------------------------------------
// New Bank

TEST_F(BankCommandsTest, NewBankWritesOneLineOfJSONUnderTheTrimmedNameAndMakesTheBankCurrent)
{
    // Selects a program, turns knob 1 to 0.65 and records an undo step. This makes the current
    // program modified with an undo history, so the test can show what New Bank copies and clears.
    editor->choose(1002);
    turnKnob(*processor, 1, 0.65f);
    recordUndoAction();

    // The name is typed with padding. Both the file name and the bank name must come out trimmed
    // as "My Bank".
    dialogs.ok("  My Bank  ");
    editor->choose(PresetMenu::newBank);

    ASSERT_EQ(dialogs.seen.size(), 1u);
    expectQuestion(dialogs.seen[0], "Create new Bank", "Enter the new Bank name:", "BankName", "My Bank");
    // `files()` lists the folder sorted by name, so the new file lands between Factory and Second.
    EXPECT_EQ(folder.files(), "Factory.bank|My Bank.bank|Second.bank|Third.bank");
    const std::string bytes = folder.read("My Bank.bank");
    ASSERT_FALSE(bytes.empty());
    // The document must be one JSON object on a single line: it starts with '{' and has neither LF
    // nor CR anywhere.
    EXPECT_EQ(bytes[0], '{');
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
    EXPECT_EQ(bytes.find('\r'), std::string::npos);
    const BankOnDisk onDisk = folder.bank("My Bank.bank");
    ASSERT_TRUE(onDisk.parsed);
    EXPECT_EQ(onDisk.name, "My Bank");
    // The new bank holds only a copy of the current program, as its default at index 0, and that
    // program records the new bank as its owner.
    EXPECT_EQ(onDisk.defaultProgram, 0);
    EXPECT_EQ(onDisk.programList(), "B Crunch");
    EXPECT_EQ(onDisk.programBanks[0], "My Bank");

    // In memory the new bank is appended last and becomes current at index 3. The fresh reader
    // below lists the same bank sorted, at index 1.
    EXPECT_EQ(processor->bankNames(), "Factory|Second|Third|My Bank");
    EXPECT_EQ(processor->currentBankIndex(), 3);
    EXPECT_EQ(current(), "B Crunch");
    // The copy holds the edited values as its stored ones.
    EXPECT_NEAR(processor->currentProgram().parameters[1]->value.load(), 0.65f, 1e-6);
    // The edited 0.65 became the copy's stored default, so value equals default and the copy
    // reports no modification.
    EXPECT_NEAR(processor->currentProgram().parameters[1]->defaultValue, 0.65f, 1e-6);
    EXPECT_FALSE(processor->currentProgram().isModified());
    // The saved program stays in its bank, edits and all.
    EXPECT_EQ(processor->programNames(0), "A Clean|B Crunch|C Lead");
    // The original B Crunch in Factory keeps its unsaved edit. Unlike Rename, New Bank clears the
    // undo history.
    EXPECT_TRUE(processor->bank(0).programs[1]->isModified());
    EXPECT_FALSE(processor->undoRedoHandler.canUndo());
    EXPECT_EQ(editor->presetSelector.getText(), "B Crunch");
    // The selector id is derived from the bank and program index of the copy, bank 3 and program
    // 0.
    EXPECT_EQ(editor->presetSelector.getSelectedId(), PresetMenu::programId(3, 0));

    // A second instance loads it as it was written.
    Processor reader(folder.path());
    // A processor reading the folder afresh sees the file exactly as written: sorted into place
    // and holding just B Crunch.
    EXPECT_EQ(reader.bankNames(), "Factory|My Bank|Second|Third");
    EXPECT_EQ(reader.programNames(1), "B Crunch");
}

TEST_F(BankCommandsTest, NewBankRefusesNamesThatAreEmptyTakenOrNoFileNameAndWritesNothing)
{
    const BankOnDisk factoryBefore = folder.bank("Factory.bank");
    // One message covers every name that cannot safely become a file name in the banks folder.
    const std::string unusable = "Bank name cannot start with a dot or contain \"..\", slashes, backslashes or "
                                 "control characters, please choose another name.";
    struct Case
    {
        juce::String typed;
        juce::String message;
    } cases[] = {
        {"", "Bank name cannot be empty."},
        {"    ", "Bank name cannot be empty."},
        {"  factory ", "A Bank named 'factory' already exists, please remove it and try again or choose another name."},
        {"SECOND", "A Bank named 'SECOND' already exists, please remove it and try again or choose another name."},
        {"../Outside", unusable},
        {"a/b", unusable},
        {".hidden", unusable},
        {"back\\slash", unusable},
        {"\tTab", unusable},
        {juce::String::repeatedString("x", 251), "Bank name is too long, please choose a shorter name."},
    };
    // Each case queues the name and then an acknowledgement for the error box. A refusal therefore
    // shows exactly two dialogs, the question and the error, and writes nothing.
    for (const Case& c : cases)
    {
        dialogs.seen.clear();
        dialogs.ok(c.typed).acknowledge();
        editor->choose(PresetMenu::newBank);
        // The typed text is streamed into the failure message so it is clear which case broke.
        ASSERT_EQ(dialogs.seen.size(), 2u) << c.typed;
        expectInputError(dialogs.seen[1], c.message);
        EXPECT_EQ(folder.files(), "Factory.bank|Second.bank|Third.bank") << c.typed;
        EXPECT_EQ(processor->bankNames(), "Factory|Second|Third") << c.typed;
    }
    // "../Outside" must not have escaped the banks folder into the folder above it.
    EXPECT_FALSE(QuarnetTest::TemporaryFolder::exists(folder.root / "Outside.bank"));
    EXPECT_EQ(folder.bank("Factory.bank").programList(), factoryBefore.programList());

    // The longest name that fits is taken.
    dialogs.ok(juce::String::repeatedString("x", 250));
    editor->choose(PresetMenu::newBank);
    EXPECT_TRUE(folder.exists(std::string(250, 'x') + ".bank"));

    // Cancel ends it.
    dialogs.cancel();
    editor->choose(PresetMenu::newBank);
    // Cancelling creates nothing. The count of 4 is the three fixture banks plus the 250-character
    // one made above.
    EXPECT_EQ(processor->getProgramBankAggregator().banks.getSize(), 4);
}

// The file is written after this instance loaded its banks and in lower case. "Other" still
// clashes, which means the check looks at the disk case-insensitively, not only at the banks in
// memory.
TEST_F(BankCommandsTest, NewBankNeverWritesOverAFileAnotherInstanceMade)
{
    // Made after this instance loaded its banks, in another letter case.
    const std::string other = bankDocument("other", {{"Theirs", 0.9f}});
    folder.write("other.bank", other);

    dialogs.ok("Other").acknowledge();
    editor->choose(PresetMenu::newBank);
    // The message names the file that is in the way, and the file's bytes are left exactly as the
    // other instance wrote them.
    expectInputError(dialogs.last(), bankFileInTheWay("other.bank", folder));
    EXPECT_EQ(folder.read("other.bank"), other);
    EXPECT_EQ(folder.files(), "Factory.bank|Second.bank|Third.bank|other.bank");
    EXPECT_EQ(processor->bankNames(), "Factory|Second|Third");
}

TEST_F(BankCommandsTest, NewBankOverAFileThatDidNotLoadNamesTheFileAndKeepsIt)
{
    // Files that were in the folder when the banks were read, but hold no
    // bank: the menu lists no "Foo" or "Bar", and the message must not
    // claim such a bank exists.
    const std::string damaged = "{ \"Name\": \"Foo\", \"Programs\": [";
    // A truncated JSON document and an empty file both fail to load as banks. `open()` re-reads
    // the folder, and the assertion confirms neither shows up as a bank.
    folder.write("Foo.bank", damaged);
    folder.write("Bar.bank", "");
    open();
    ASSERT_EQ(processor->bankNames(), "Factory|Second|Third");

    // For each of the two names, the error must point at the file in the folder rather than use
    // the "already exists" wording, since no such bank is listed.
    for (const char* name : {"Foo", "Bar"})
    {
        dialogs.ok(name).acknowledge();
        editor->choose(PresetMenu::newBank);
        expectInputError(dialogs.last(), bankFileInTheWay((std::string(name) + ".bank").c_str(), folder));
    }
    // Renaming a bank onto it is refused alike.
    dialogs.ok("Foo").acknowledge();
    editor->choose(PresetMenu::renameBank);
    expectInputError(dialogs.last(), bankFileInTheWay("Foo.bank", folder));

    // Nothing read is written over, and nothing else is made.
    EXPECT_EQ(folder.read("Foo.bank"), damaged);
    EXPECT_EQ(folder.read("Bar.bank"), "");
    EXPECT_EQ(folder.files(), "Bar.bank|Factory.bank|Foo.bank|Second.bank|Third.bank");
    EXPECT_EQ(processor->bankNames(), "Factory|Second|Third");
}

TEST_F(BankCommandsTest, NewBankMovesAnUnsavedProgramOutOfItsBank)
{
    // `storeFromHost` adds an unsaved "B Host". Sorting positions 0..3 puts it at index 2, between
    // B Crunch and C Lead, and it is then selected.
    storeFromHost(*processor, "B Host", 0.8f);
    processor->currentBank().programs.sort(Vantor::ProgramBank::ProgramComparator::getInstance(), 0, 3);
    processor->selectProgram(2, true);
    ASSERT_EQ(processor->programNames(0), "A Clean|B Crunch|B Host|C Lead");

    dialogs.ok("Session");
    editor->choose(PresetMenu::newBank);
    // New Bank takes the unsaved program out of Factory. Factory's current index moves from 2 to
    // the entry before it, 1, which is B Crunch.
    EXPECT_EQ(processor->programNames(0), "A Clean|B Crunch|C Lead");
    EXPECT_EQ(processor->bank(0).currentIndex, 1);
    EXPECT_EQ(processor->bankNames(), "Factory|Second|Third|Session");
    EXPECT_EQ(processor->programNames(3), "B Host");
    EXPECT_FALSE(processor->currentProgram().unsaved);
    EXPECT_EQ(folder.bank("Session.bank").programList(), "B Host");
    // The moved program is written with its own 0.8 gain and is no longer flagged unsaved.
    EXPECT_NEAR(folder.bank("Session.bank").gains[0], 0.8, 1e-6);
    // Its old bank's file never held it and is not touched.
    EXPECT_EQ(folder.bank("Factory.bank").programList(), "A Clean|B Crunch|C Lead");

    // At index 0 the old bank's current index stays 0.
    processor->selectBank(0);
    // Repeats with the unsaved program sorted to index 0. Stepping back from 0 would go below the
    // start, so Factory's index stays 0.
    storeFromHost(*processor, "0 Host", 0.8f);
    processor->currentBank().programs.sort(Vantor::ProgramBank::ProgramComparator::getInstance(), 0, 3);
    processor->selectProgram(0, true);
    ASSERT_EQ(current(), "0 Host");
    dialogs.ok("Session 2");
    editor->choose(PresetMenu::newBank);
    EXPECT_EQ(processor->programNames(0), "A Clean|B Crunch|C Lead");
    EXPECT_EQ(processor->bank(0).currentIndex, 0);
}

TEST_F(BankCommandsTest, NewBankThatCannotBeWrittenSaysSoAndChangesNothing)
{
    storeFromHost(*processor, "Z Host", 0.8f);
    recordUndoAction();
    // Queues the name and an acknowledgement for the error that the failed write will raise.
    dialogs.ok("Full").acknowledge();
    {
        // A full disk: the bank's document does not fit.
        const ScopedFileSizeLimit full(16);
        editor->choose(PresetMenu::newBank);
    }
    ASSERT_EQ(dialogs.seen.size(), 2u);
    // The error is the system's file-too-large error, framed by the bank save message, and no
    // partial file is left behind.
    expectFileError(dialogs.seen[1], systemError("Error while saving the bank.", fileTooLarge, folder));
    EXPECT_EQ(folder.files(), "Factory.bank|Second.bank|Third.bank");
    EXPECT_EQ(processor->bankNames(), "Factory|Second|Third");
    // The unsaved program is still where it was, not lost.
    EXPECT_EQ(processor->programNames(0), "A Clean|B Crunch|C Lead|Z Host");
    EXPECT_EQ(current(), "Z Host");
    EXPECT_TRUE(processor->undoRedoHandler.canUndo());
}

TEST_F(BankCommandsTest, NewBankMakesAMissingBanksFolder)
{
    // Removes the freshly made, empty banks folder, so the new processor starts without one.
    BanksFolder fresh;
    ::rmdir(fresh.path().c_str());
    // With no folder this processor has a single "Default" bank. New Bank creates the folder and
    // copies that bank's current program.
    Processor firstRun(fresh.path());
    ScriptedDialogs answers;
    Editor firstEditor(firstRun, answers);
    answers.ok("Mine");
    firstEditor.choose(PresetMenu::newBank);
    EXPECT_EQ(fresh.files(), "Mine.bank");
    EXPECT_EQ(fresh.bank("Mine.bank").programList(), "Default");
    EXPECT_EQ(firstRun.bankNames(), "Default|Mine");
}

// ---------------------------------------------------------------------------
// Delete bank

TEST_F(BankCommandsTest, DeletingTheFirstOfThreeBanksDeletesItsFileAndMakesTheNextOneCurrent)
{
    // Cancelling the confirmation leaves both the bank and its file. The question names the
    // current bank.
    dialogs.cancel();
    editor->choose(PresetMenu::deleteBank);
    expectQuestion(dialogs.last(), "Remove bank", "Are you sure to delete 'Factory'?");
    EXPECT_EQ(processor->bankNames(), "Factory|Second|Third");
    EXPECT_TRUE(folder.exists("Factory.bank"));

    // Gives Second a remembered current program at index 1 (E Warm) before returning to Factory,
    // so the test can show which program becomes current after the delete.
    processor->selectBank(1);
    processor->selectProgram(1, false);
    processor->selectBank(0);
    dialogs.ok();
    editor->choose(PresetMenu::deleteBank);
    // One confirmation and nothing more, since Factory has no unsaved program.
    EXPECT_EQ(dialogs.seen.size(), 2u);
    EXPECT_EQ(folder.files(), "Second.bank|Third.bank");
    EXPECT_EQ(processor->bankNames(), "Second|Third");
    // Second moves to index 0 and becomes current with its remembered E Warm, whose 0.5 gain
    // reaches the host.
    EXPECT_EQ(processor->currentBankIndex(), 0);
    EXPECT_EQ(current(), "E Warm");
    EXPECT_NEAR(processor->hostValue(0), 0.5f, 1e-6);
    EXPECT_EQ(editor->presetSelector.getText(), "E Warm");
}

TEST_F(BankCommandsTest, DeletingALaterBankMakesTheOneBeforeCurrentAndAMissingFileCountsAsDeleted)
{
    editor->choose(3001);
    ::unlink((folder / "Third.bank").c_str());
    dialogs.ok();
    editor->choose(PresetMenu::deleteBank);
    EXPECT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(processor->bankNames(), "Factory|Second");
    // Deleting the last bank makes the one before it current, at index 1, with its own current
    // program.
    EXPECT_EQ(processor->currentBankIndex(), 1);
    EXPECT_EQ(current(), "D Soft");
}

TEST_F(BankCommandsTest, DeletingABankWithAnUnsavedProgramAsksAgain)
{
    storeFromHost(*processor, "Z Host", 0.8f);
    // Confirms the delete, then cancels the second warning about the unsaved program. Nothing is
    // deleted.
    dialogs.ok().cancel();
    editor->choose(PresetMenu::deleteBank);
    ASSERT_EQ(dialogs.seen.size(), 2u);
    EXPECT_EQ(dialogs.seen[1].title, "Warning");
    EXPECT_EQ(dialogs.seen[1].message, "Current preset is not saved and will be discarded, do you wish to continue?");
    EXPECT_EQ(dialogs.seen[1].buttons.size(), 2u);
    EXPECT_FALSE(dialogs.seen[1].centredOnOwner);
    EXPECT_EQ(processor->bankNames(), "Factory|Second|Third");

    // Answering yes to both questions deletes the bank and its file, discarding the unsaved
    // program.
    dialogs.ok().ok();
    editor->choose(PresetMenu::deleteBank);
    EXPECT_EQ(processor->bankNames(), "Second|Third");
    EXPECT_FALSE(folder.exists("Factory.bank"));
}

TEST_F(BankCommandsTest, ABankFileThatCannotBeDeletedKeepsTheBank)
{
    // Replaced by a folder that is not empty: no one can delete it as a file.
    ::unlink((folder / "Second.bank").c_str());
    ASSERT_EQ(::mkdir((folder / "Second.bank").c_str(), 0777), 0);
    folder.write("Second.bank/keep", "x");
    editor->choose(2001);
    dialogs.ok().acknowledge();
    editor->choose(PresetMenu::deleteBank);
    ASSERT_EQ(dialogs.seen.size(), 2u);
    // After the error the bank stays in the list and stays current.
    expectFileError(dialogs.seen[1], folderError("Error while deleting the bank.", folder));
    EXPECT_EQ(processor->bankNames(), "Factory|Second|Third");
    EXPECT_EQ(processor->currentBankIndex(), 1);
}

TEST_F(BankCommandsTest, RenamingOrDeletingABankWhoseFileDidNotLoadInFullKeepsThatFileAside)
{
    // Each bank loaded without its program whose parameters do not read.
    const std::string second = withUnreadableParameters(
        bankDocument("Second", {{"D Soft", 0.4f}, {"E Warm", 0.5f}, {"F Hot", 0.6f}}), "E Warm");
    const std::string third =
        withUnreadableParameters(bankDocument("Third", {{"G Fuzz", 0.7f}, {"H Lost", 0.8f}}), "H Lost");
    folder.write("Second.bank", second);
    folder.write("Third.bank", third);
    open();
    ASSERT_EQ(processor->programNames(1), "D Soft|F Hot");
    ASSERT_EQ(processor->programNames(2), "G Fuzz");

    editor->choose(2001);
    // Confirms the rename and then acknowledges a warning. The old file is kept as
    // "Second.bank.damaged", byte for byte, because rewriting it would lose the unreadable
    // program.
    dialogs.ok("Renamed").ok();
    editor->choose(PresetMenu::renameBank);
    ASSERT_EQ(dialogs.seen.size(), 2u);
    EXPECT_EQ(dialogs.last().title, "Warning");
    EXPECT_EQ(dialogs.last().message, keptAsideWarning("Second.bank", folder / "Second.bank.damaged"));
    // The renamed file holds only the programs that loaded.
    EXPECT_EQ(folder.bank("Renamed.bank").programList(), "D Soft|F Hot");
    EXPECT_EQ(folder.read("Second.bank.damaged"), second);

    editor->choose(3001);
    dialogs.ok().ok();
    editor->choose(PresetMenu::deleteBank);
    // Two more dialogs, the confirmation and the same kind of warning, this time for Third's
    // kept-aside file.
    ASSERT_EQ(dialogs.seen.size(), 4u);
    EXPECT_EQ(dialogs.last().title, "Warning");
    EXPECT_EQ(dialogs.last().message, keptAsideWarning("Third.bank", folder / "Third.bank.damaged"));
    EXPECT_EQ(folder.read("Third.bank.damaged"), third);
    EXPECT_EQ(processor->bankNames(), "Factory|Renamed");
    // No .bank file remains for either bank, but both damaged originals do.
    EXPECT_EQ(folder.files(), "Factory.bank|Renamed.bank|Second.bank.damaged|Third.bank.damaged");
}

TEST_F(BankCommandsTest, AReadOnlyBankIsNeitherDeletedNorRenamed)
{
    // A read-only bank makes both commands do nothing at all, without even asking a question.
    processor->bank(0).readOnly = true;
    editor->commands.choose(PresetMenu::deleteBank);
    editor->commands.choose(PresetMenu::renameBank);
    EXPECT_TRUE(dialogs.seen.empty());
    EXPECT_EQ(processor->bankNames(), "Factory|Second|Third");
    EXPECT_TRUE(folder.exists("Factory.bank"));
}

// ---------------------------------------------------------------------------
// Rename bank

TEST_F(BankCommandsTest, RenamingABankWritesTheNewFileWithEveryProgramInItAndDeletesTheOldOne)
{
    // Selects a program in Second and records an undo step. Rename must keep that history, unlike
    // New Bank.
    editor->choose(2002);
    recordUndoAction();
    dialogs.ok(" Renamed ");
    editor->choose(PresetMenu::renameBank);
    expectQuestion(dialogs.last(), "Edit bank name", "Enter the new bank name:", "BankName", "Second");

    EXPECT_EQ(folder.files(), "Factory.bank|Renamed.bank|Third.bank");
    const BankOnDisk onDisk = folder.bank("Renamed.bank");
    EXPECT_EQ(onDisk.name, "Renamed");
    EXPECT_EQ(onDisk.programList(), "D Soft|E Warm|F Hot");
    // Every program in the rewritten file names the new bank, as does each program in memory.
    EXPECT_EQ(onDisk.programBanks, (std::vector<std::string>{"Renamed", "Renamed", "Renamed"}));
    EXPECT_EQ(processor->bankNames(), "Factory|Renamed|Third");
    for (const Vantor::Program* program : processor->bank(1).programs)
        EXPECT_EQ(text(program->getBank()), "Renamed");
    EXPECT_EQ(current(), "E Warm");
    EXPECT_TRUE(processor->undoRedoHandler.canUndo());
    // The editor's menu shows the renamed bank as the ticked one.
    EXPECT_NE(describeMenu(*editor->presetSelector.getRootMenu()).find("Renamed (ticked)\n"), std::string::npos);
}

TEST_F(BankCommandsTest, RenamingToTheSameNameInOtherCaseOrToNothingDoesNothing)
{
    const std::string before = folder.read("Factory.bank");
    // A case-only change or a blank name is a no-op. Each attempt shows only the question, with no
    // error, and the file's bytes stay the same.
    for (const char* typed : {"FACTORY", "  factory  ", "", "   "})
    {
        dialogs.ok(typed);
        editor->choose(PresetMenu::renameBank);
    }
    EXPECT_EQ(dialogs.seen.size(), 4u);
    EXPECT_EQ(folder.read("Factory.bank"), before);
    EXPECT_EQ(processor->bankNames(), "Factory|Second|Third");
}

TEST_F(BankCommandsTest, RenamingOntoATakenNameIsRefusedAlsoWhenOnlyTheFileExists)
{
    folder.write("Fourth.bank", bankDocument("Fourth", {{"Theirs", 0.9f}}));
    const std::string theirs = folder.read("Fourth.bank");
    const std::string ours = folder.read("Factory.bank");
    // The three names show three refusal paths. "third" is taken by a loaded bank; "Fourth" only
    // by a file written after loading; "../Up" is not a usable file name. Each refusal shows two
    // dialogs.
    for (const char* typed : {"third", "Fourth", "../Up"})
    {
        dialogs.ok(typed).acknowledge();
        editor->choose(PresetMenu::renameBank);
    }
    ASSERT_EQ(dialogs.seen.size(), 6u);
    expectInputError(dialogs.seen[1],
                     "A Bank named 'third' already exists, please remove it and try again or choose another name.");
    expectInputError(dialogs.seen[3], bankFileInTheWay("Fourth.bank", folder));
    EXPECT_EQ(dialogs.seen[5].title, "Error");
    EXPECT_EQ(folder.read("Fourth.bank"), theirs);
    EXPECT_EQ(folder.read("Factory.bank"), ours);
    EXPECT_EQ(processor->bankNames(), "Factory|Second|Third");
}

TEST_F(BankCommandsTest, RenamingKeepsTheEditsOfTheCurrentProgramAndWhatAnotherInstanceStored)
{
    editor->choose(1002);
    // Edits the current program in memory only. The other instance's file below adds D Theirs.
    turnKnob(*processor, 0, 0.95f);
    // Another instance stored a preset into the bank's file meanwhile.
    folder.write(
        "Factory.bank",
        bankDocument("Factory", {{"A Clean", 0.1f}, {"B Crunch", 0.2f}, {"C Lead", 0.3f}, {"D Theirs", 0.9f}}, 2));
    dialogs.ok("Studio");
    editor->choose(PresetMenu::renameBank);

    // Rename rebuilds the bank from the file on disk, so D Theirs is kept. The stored gain of B
    // Crunch stays 0.2, not the unsaved 0.95.
    EXPECT_EQ(folder.bank("Studio.bank").programList(), "A Clean|B Crunch|C Lead|D Theirs");
    EXPECT_NEAR(folder.bank("Studio.bank").gains[1], 0.2, 1e-6);
    EXPECT_EQ(processor->programNames(0), "A Clean|B Crunch|C Lead|D Theirs");
    EXPECT_EQ(current(), "B Crunch");
    // In memory the edit survives the rename: the program is still modified and the host still
    // hears 0.95.
    EXPECT_TRUE(processor->currentProgram().isModified());
    EXPECT_NEAR(processor->currentProgram().parameters[0]->value.load(), 0.95f, 1e-6);
    EXPECT_NEAR(processor->hostValue(0), 0.95f, 1e-6);
}

TEST_F(BankCommandsTest, RenamingABankWithAnUnsavedProgramPutsItBackLastWithoutWritingIt)
{
    // Adds an unsaved program, then turns a knob on it.
    storeFromHost(*processor, "A Host", 0.8f);
    turnKnob(*processor, 2, 0.25f);
    dialogs.ok("Live");
    editor->choose(PresetMenu::renameBank);
    // The renamed file holds only the three stored programs. The unsaved one is put back last, at
    // index 3, still current, still unsaved and now owned by "Live".
    EXPECT_EQ(folder.bank("Live.bank").programList(), "A Clean|B Crunch|C Lead");
    EXPECT_EQ(processor->programNames(0), "A Clean|B Crunch|C Lead|A Host");
    EXPECT_EQ(processor->bank(0).currentIndex, 3);
    EXPECT_TRUE(processor->currentProgram().unsaved);
    EXPECT_TRUE(processor->currentProgram().isModified());
    EXPECT_EQ(text(processor->currentProgram().getBank()), "Live");
}

TEST_F(BankCommandsTest, ARenameThatCannotBeCompletedLeavesFilesAndMemoryAsTheyWere)
{
    // Routes the commands' file operations through a helper that can be made to fail on demand.
    FailingBankFiles failing(Vantor::File(folder.path().c_str()));
    editor->commands.setBankFiles(failing);
    turnKnob(*processor, 0, 0.95f);
    const std::string before = folder.read("Factory.bank");

    // The old file cannot be deleted: the new one goes again.
    failing.failDeleteOf = "Factory.bank";
    dialogs.ok("Stuck").acknowledge();
    editor->choose(PresetMenu::renameBank);
    expectFileError(dialogs.last(), folderError("Error while saving the bank.", folder));
    EXPECT_EQ(folder.files(), "Factory.bank|Second.bank|Third.bank");
    EXPECT_EQ(folder.read("Factory.bank"), before);

    // The new file cannot be written (a full disk).
    failing.failDeleteOf.clear();
    dialogs.ok("Full").acknowledge();
    {
        const ScopedFileSizeLimit full(16);
        editor->choose(PresetMenu::renameBank);
    }
    expectFileError(dialogs.last(), systemError("Error while saving the bank.", fileTooLarge, folder));
    EXPECT_EQ(folder.files(), "Factory.bank|Second.bank|Third.bank");
    EXPECT_EQ(folder.read("Factory.bank"), before);

    // Neither failure changed memory: the names, the current program and its unsaved 0.95 edit are
    // all intact.
    EXPECT_EQ(processor->bankNames(), "Factory|Second|Third");
    EXPECT_EQ(current(), "A Clean");
    EXPECT_TRUE(processor->currentProgram().isModified());
    EXPECT_NEAR(processor->currentProgram().parameters[0]->value.load(), 0.95f, 1e-6);
}

TEST_F(BankCommandsTest, ABankFileWithoutWritePermissionIsNeitherRewrittenNorDeletedNorRenamed)
{
    // Also for root, who could replace or delete it: its owner protected it.
    ASSERT_EQ(::chmod((folder / "Factory.bank").c_str(), 0444), 0);
    const std::string before = folder.read("Factory.bank");
    turnKnob(*processor, 0, 0.9f);
    // Queues answers for three commands in turn. Each gets its input plus an acknowledgement for
    // its error, six dialogs in all.
    dialogs.ok("Mine").acknowledge().ok("Moved").acknowledge().ok().acknowledge();
    editor->choose(PresetMenu::newPreset);
    editor->choose(PresetMenu::renameBank);
    editor->choose(PresetMenu::deleteBank);
    ASSERT_EQ(dialogs.seen.size(), 6u);
    expectFileError(dialogs.seen[1], folderError("Error while saving the preset.", folder));
    expectFileError(dialogs.seen[3], folderError("Error while saving the bank.", folder));
    expectFileError(dialogs.seen[5], folderError("Error while deleting the bank.", folder));
    dialogs.acknowledge();
    // Save Preset fails the same way, and the program is still modified afterwards.
    editor->commands.choose(PresetMenu::savePreset);
    expectFileError(dialogs.last(), folderError("Error while saving the preset.", folder), true);
    EXPECT_EQ(folder.read("Factory.bank"), before);
    EXPECT_EQ(folder.files(), "Factory.bank|Second.bank|Third.bank");
    EXPECT_EQ(processor->bankNames(), "Factory|Second|Third");
    EXPECT_EQ(processor->programNames(0), "A Clean|B Crunch|C Lead");
    EXPECT_TRUE(processor->currentProgram().isModified());
}

// ---------------------------------------------------------------------------
// Editor closed while a window is open

TEST_F(BankCommandsTest, ClosingTheEditorWhileAWindowIsOpenEndsTheCommandThere)
{
    struct Case
    {
        int command;
        std::function<void(ScriptedDialogs&, std::function<void()>)> script;
    };
    // Destroys the editor from inside a dialog callback, while that dialog is still open.
    const std::function<void()> close = [this] { editor.reset(); };
    // Each script attaches `close` to the answer of a particular dialog. The last case enters an
    // empty name, so the editor closes while the error box is up.
    const Case cases[] = {
        {PresetMenu::newBank, [](ScriptedDialogs& d, std::function<void()> c) { d.ok("Gone", c); }},
        {PresetMenu::renameBank, [](ScriptedDialogs& d, std::function<void()> c) { d.ok("Gone", c); }},
        {PresetMenu::deleteBank, [](ScriptedDialogs& d, std::function<void()> c) { d.ok({}, c); }},
        // Closed while the error box is open.
        {PresetMenu::newBank, [](ScriptedDialogs& d, std::function<void()> c) { d.ok("").ok({}, c); }},
    };
    const std::string files = folder.files();
    for (const Case& c : cases)
    {
        // Rebuilds the editor for each case, because the previous case destroyed it.
        open();
        c.script(dialogs, close);
        editor->choose(c.command);
        // The command ends once its editor is gone: no file is touched and no bank or program
        // changes.
        EXPECT_EQ(editor, nullptr);
        EXPECT_EQ(folder.files(), files);
        EXPECT_EQ(processor->bankNames(), "Factory|Second|Third");
        EXPECT_EQ(current(), "A Clean");
    }
}
