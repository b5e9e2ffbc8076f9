/*
 * Runs each preset command of the editor (new, rename, delete, save, save into bank) against two
 * bank files in a scratch folder, and answers the windows it opens from a script. It then checks
 * three things: the files on disk, the processor's banks in memory and the preset selector.
 * Answers are queued on dialogs before editor->choose runs a command, in the order the windows
 * will show, and dialogs.seen and dialogs.last() hold what each window showed. The fixture's
 * anotherInstanceStores rewrites the Factory file behind the processor's back, so tests can tell a
 * command that merges the file's current contents from one that writes memory over it. Later tests
 * cover writes that fail, an editor closed while a window is open, and bank files that no longer
 * parse.
 */
#include "editor/presets/PresetTestSupport.h"

#include <memory>

using namespace PresetTest;

namespace
{

// Expected when the typed name is missing from memory but present in the bank file on disk. The
// new-preset, rename and save-into-bank tests share it.
const char* const storedElsewhere =
    "A preset with the same name has already been stored by another instance, please choose another name.";

// Banks "Factory" {A Clean, B Crunch, C Lead} and "Second" {D Soft, E Warm,
// F Hot}, gains 0.1 .. 0.6; Factory is current at A Clean.
class PresetCommandsTest : public EditorFixture
{
protected:
    // Each bank is given as a name with its programs as name and gain pairs, in file order. The
    // distinct gains let each test tell programs apart by the first parameter's value.
    PresetCommandsTest()
        : EditorFixture({{"Factory", {{"A Clean", 0.1f}, {"B Crunch", 0.2f}, {"C Lead", 0.3f}}},
                         {"Second", {{"D Soft", 0.4f}, {"E Warm", 0.5f}, {"F Hot", 0.6f}}}})
    {
    }

    // Another instance stores a program into the Factory file meanwhile.
    void anotherInstanceStores(const char* name)
    {
        // The file gets the three known programs plus the new one at gain 0.9, while memory still
        // holds three. Nothing reloads the processor, so only a command that reads the file can
        // learn of the fourth.
        folder.write("Factory.bank",
                     bankDocument("Factory", {{"A Clean", 0.1f}, {"B Crunch", 0.2f}, {"C Lead", 0.3f}, {name, 0.9f}}));
    }
};

} // namespace

// ---------------------------------------------------------------------------
// New Preset

TEST_F(PresetCommandsTest, NewPresetAppendsTheEditedValuesToTheFileAndRestoresTheProgramLeft)
{
    // 1002 is bank 0, program 1, which is B Crunch, so the new preset is made from B Crunch's
    // state and not from A Clean.
    editor->choose(1002);
    // Parameter 0 moves from B Crunch's stored 0.2 to 0.75. The new preset must carry that value
    // and B Crunch must lose it.
    turnKnob(*processor, 0, 0.75f);
    // An undo step exists before the command, so the canUndo check at the end shows the command
    // cleared the history.
    recordUndoAction();
    // The answer's surrounding spaces are trimmed, giving "My Sound".
    dialogs.ok("  My Sound ");
    editor->choose(PresetMenu::newPreset);

    // The arguments are the title, the prompt, the text field's name and the suggested name.
    expectQuestion(dialogs.last(), "Create preset", "Enter the new preset name:", "PresetName", "New Preset");
    const BankOnDisk onDisk = folder.bank("Factory.bank");
    // The new program is appended after the file's three, at index 3, and the file's default stays
    // at 0.
    EXPECT_EQ(onDisk.programList(), "A Clean|B Crunch|C Lead|My Sound");
    EXPECT_EQ(onDisk.defaultProgram, 0);
    EXPECT_NEAR(onDisk.gains[3], 0.75, 1e-6);
    // B Crunch keeps its stored 0.2 in the file, because only the new program takes the edited
    // value.
    EXPECT_NEAR(onDisk.gains[1], 0.2, 1e-6);
    EXPECT_EQ(onDisk.programBanks[3], "Factory");

    EXPECT_EQ(processor->programNames(0), "A Clean|B Crunch|C Lead|My Sound");
    EXPECT_EQ(current(), "My Sound");
    EXPECT_NEAR(value(0), 0.75f, 1e-6);
    // Both programs end unmodified: the edit moved into the new preset instead of staying on B
    // Crunch, which is back at 0.2.
    EXPECT_FALSE(processor->currentProgram().isModified());
    EXPECT_FALSE(processor->bank(0).programs[1]->isModified());
    EXPECT_NEAR(processor->bank(0).programs[1]->parameters[0]->value.load(), 0.2f, 1e-6);
    // Nothing is applied: the sound stays as it was.
    EXPECT_NEAR(processor->hostValue(0), 0.75f, 1e-6);
    // The command empties the undo history.
    EXPECT_FALSE(processor->undoRedoHandler.canUndo());
    EXPECT_EQ(editor->presetSelector.getText(), "My Sound");
}

TEST_F(PresetCommandsTest, NewPresetKeepsWhatAnotherInstanceStoredAndRefusesItsName)
{
    // D Theirs reaches the file only, so memory does not know of it.
    anotherInstanceStores("D Theirs");
    dialogs.ok("Mine");
    editor->choose(PresetMenu::newPreset);
    // The append merges with the file: D Theirs stays ahead of Mine.
    EXPECT_EQ(folder.bank("Factory.bank").programList(), "A Clean|B Crunch|C Lead|D Theirs|Mine");
    // Memory holds only what this instance knows of.
    EXPECT_EQ(processor->programNames(0), "A Clean|B Crunch|C Lead|Mine");

    // This snapshot proves the refused attempt leaves the file byte for byte as it was.
    const std::string before = folder.read("Factory.bank");
    // "d theirs" differs from the stored name only in case, and only the file holds that name. So
    // the check is case-insensitive and reads the file. acknowledge answers the error window.
    dialogs.ok("d theirs").acknowledge();
    editor->choose(PresetMenu::newPreset);
    expectFileError(dialogs.last(), storedElsewhere);
    EXPECT_EQ(folder.read("Factory.bank"), before);
    EXPECT_EQ(processor->programNames(0), "A Clean|B Crunch|C Lead|Mine");
    EXPECT_EQ(current(), "Mine");
}

TEST_F(PresetCommandsTest, NewPresetRefusesAnEmptyOrTakenNameAndKeepsTabs)
{
    const std::string before = folder.read("Factory.bank");
    // There are three runs: spaces only (empty after trimming), a case variant of B Crunch, then a
    // cancel. Each refusal shows the prompt and then an error, giving five windows: prompt, error,
    // prompt, error, prompt.
    dialogs.ok("   ").acknowledge().ok("b crunch").acknowledge().cancel();
    editor->choose(PresetMenu::newPreset);
    editor->choose(PresetMenu::newPreset);
    editor->choose(PresetMenu::newPreset);
    ASSERT_EQ(dialogs.seen.size(), 5u);
    expectInputError(dialogs.seen[1], "Preset name cannot be empty.");
    expectInputError(dialogs.seen[3], "A Preset named 'b crunch' already exists, please remove it and try again or "
                                      "choose another name.");
    EXPECT_EQ(folder.read("Factory.bank"), before);

    // Only spaces are trimmed.
    dialogs.ok(" Tab\t ");
    // Trimming removes spaces only, so the tab in " Tab\t " survives as "Tab\t".
    editor->choose(PresetMenu::newPreset);
    EXPECT_EQ(current(), "Tab\t");
    // A second Processor on the same folder reads the name back, with its tab, from the file.
    Processor reader(folder.path());
    EXPECT_EQ(reader.programNames(0), "A Clean|B Crunch|C Lead|Tab\t");
}

TEST_F(PresetCommandsTest, NewPresetInABankWithoutAFileWritesTheWholeBank)
{
    ::unlink((folder / "Factory.bank").c_str());
    // With the file gone, the command writes the bank's whole document from memory: the three
    // programs plus the new one.
    dialogs.ok("Fresh");
    editor->choose(PresetMenu::newPreset);
    const BankOnDisk onDisk = folder.bank("Factory.bank");
    EXPECT_EQ(onDisk.programList(), "A Clean|B Crunch|C Lead|Fresh");
    EXPECT_EQ(onDisk.defaultProgram, 0);
}

TEST_F(PresetCommandsTest, ABankFileThatIsEmptyOrNoJSONIsKeptAsideThenWrittenFromMemory)
{
    // The file of a loaded bank goes bad meanwhile. Each one is kept as it
    // was, beside those kept before, and the bank is written from memory.
    const char* const contents[] = {"", "not json", "[1, 2]"};
    // Each damaged file is renamed with a suffix that counts up: .damaged, then -2, then -3.
    // Earlier kept copies are never overwritten.
    const char* const keptNames[] = {"Second.bank.damaged", "Second.bank.damaged-2", "Second.bank.damaged-3"};
    for (int i = 0; i < 3; ++i)
    {
        const char* content = contents[i];
        // The loaded bank's file is replaced with bad content while the processor still holds the
        // bank.
        folder.write("Second.bank", content);
        // 2001 is bank 1, program 0 (D Soft), which makes Second the bank the new preset joins.
        editor->choose(2001);
        // The name is "New " plus the content's length (0, 8 and 6), so each round adds a distinct
        // program. The second ok answers the warning.
        dialogs.ok(juce::String("New ") + juce::String(std::strlen(content))).ok();
        editor->choose(PresetMenu::newPreset);
        const BankOnDisk onDisk = folder.bank("Second.bank");
        // The rewritten file parses again and holds as many programs as memory, because it was
        // written from memory.
        EXPECT_TRUE(onDisk.parsed) << content;
        EXPECT_EQ(onDisk.name, "Second");
        EXPECT_EQ(onDisk.programs.size(), static_cast<size_t>(processor->bank(1).programs.getSize())) << content;

        // Every copy kept in an earlier round still holds its own content.
        for (int k = 0; k <= i; ++k)
            EXPECT_EQ(folder.read(keptNames[k]), contents[k]) << content;
        // No copy beyond this round's exists.
        EXPECT_FALSE(folder.exists(i < 2 ? keptNames[i + 1] : "Second.bank.damaged-4")) << content;
        const PresetDialog& told = dialogs.last();
        EXPECT_EQ(told.title, "Warning");
        EXPECT_EQ(told.message, keptAsideWarning("Second.bank", folder / keptNames[i]));
        // The warning has a single OK button, bound to Return.
        ASSERT_EQ(told.buttons.size(), 1u);
        EXPECT_EQ(told.buttons[0].text, "OK");
        EXPECT_EQ(told.buttons[0].key, juce::KeyPress(juce::KeyPress::returnKey));
    }
}

TEST_F(PresetCommandsTest, ABankFileThatCannotBeReadIsNeverWrittenOver)
{
    // A folder stands where the file should be: it cannot be read, and what
    // might be in it is not replaced by memory's version.
    ::unlink((folder / "Factory.bank").c_str());
    // A directory now stands at the file's path, so the file can neither be read nor replaced.
    ASSERT_EQ(::mkdir((folder / "Factory.bank").c_str(), 0777), 0);
    // The name is asked, and then the error is acknowledged.
    dialogs.ok("Lost").acknowledge();
    editor->choose(PresetMenu::newPreset);
    expectFileError(dialogs.last(), folderError("Error while saving the preset.", folder));
    // Memory gains no program when the write fails.
    EXPECT_EQ(processor->programNames(0), "A Clean|B Crunch|C Lead");
}

// ---------------------------------------------------------------------------
// Rename preset

TEST_F(PresetCommandsTest, RenamingAPresetRenamesItInTheFileAndInMemory)
{
    // B Crunch is selected and edited before the rename.
    editor->choose(1002);
    turnKnob(*processor, 0, 0.66f);
    dialogs.ok("Crunchier");
    editor->choose(PresetMenu::renamePreset);
    // The prompt suggests the current name.
    expectQuestion(dialogs.last(), "Edit preset name", "Enter the new preset name:", "PresetName", "B Crunch");

    const BankOnDisk onDisk = folder.bank("Factory.bank");
    // Only the name changes in the file; the program keeps index 1.
    EXPECT_EQ(onDisk.programList(), "A Clean|Crunchier|C Lead");
    EXPECT_EQ(onDisk.defaultProgram, 0);
    // The file keeps the stored values; the edits stay in memory.
    EXPECT_NEAR(onDisk.gains[1], 0.2, 1e-6);
    EXPECT_EQ(processor->programNames(0), "A Clean|Crunchier|C Lead");
    EXPECT_EQ(current(), "Crunchier");
    // Renaming does not save the edits: the program stays modified at 0.66.
    EXPECT_TRUE(processor->currentProgram().isModified());
    EXPECT_NEAR(value(0), 0.66f, 1e-6);
    EXPECT_EQ(editor->presetSelector.getText(), "Crunchier");
}

TEST_F(PresetCommandsTest, RenamingAPresetToItsOwnNameOrATakenOneChangesNothing)
{
    const std::string before = folder.read("Factory.bank");
    // There are three renames: the current name in another case, an empty answer and a taken name.
    // Only the taken name brings an error window, so four windows show in all.
    dialogs.ok("a clean").ok("").ok("C LEAD").acknowledge();
    for (int i = 0; i < 3; ++i)
        editor->choose(PresetMenu::renamePreset);
    ASSERT_EQ(dialogs.seen.size(), 4u);
    expectInputError(dialogs.seen[3],
                     "A Preset named 'C LEAD' already exists, please remove it and try again or choose another name.");
    EXPECT_EQ(folder.read("Factory.bank"), before);
    EXPECT_EQ(processor->programNames(0), "A Clean|B Crunch|C Lead");

    // The current program is made read-only, and the command is run directly because its menu item
    // is off. It opens no window, so the count stays at four.
    processor->currentProgram().readOnly = true;
    editor->commands.choose(PresetMenu::renamePreset);
    EXPECT_EQ(dialogs.seen.size(), 4u);
}

TEST_F(PresetCommandsTest, RenamingOntoANameAnotherInstanceStoredIsRefusedEvenWithOurOldNameInTheFile)
{
    anotherInstanceStores("Z Theirs");
    const std::string before = folder.read("Factory.bank");
    // The name is refused with the file error, not the input error, because only the file holds Z
    // Theirs. A Clean, the old name, is still in the file.
    dialogs.ok("Z Theirs").acknowledge();
    editor->choose(PresetMenu::renamePreset);
    expectFileError(dialogs.last(), storedElsewhere);
    EXPECT_EQ(folder.read("Factory.bank"), before);
    EXPECT_EQ(current(), "A Clean");
}

TEST_F(PresetCommandsTest, RenamingAProgramTheFileDoesNotHoldAddsItUnderTheNewName)
{
    // Z Host, at gain 0.8, is added to Factory in memory only, as its fourth program, and becomes
    // current.
    storeFromHost(*processor, "Z Host", 0.8f);
    dialogs.ok("Kept");
    // Renaming a program the file lacks appends it to the file under the new name, with its value
    // of 0.8.
    editor->choose(PresetMenu::renamePreset);
    EXPECT_EQ(folder.bank("Factory.bank").programList(), "A Clean|B Crunch|C Lead|Kept");
    EXPECT_NEAR(folder.bank("Factory.bank").gains[3], 0.8, 1e-6);
    EXPECT_EQ(processor->programNames(0), "A Clean|B Crunch|C Lead|Kept");
}

// ---------------------------------------------------------------------------
// Delete preset

TEST_F(PresetCommandsTest, DeletingTheFirstOrTheLastOfThreePresetsLeavesItsNeighbourCurrent)
{
    // After a cancel the confirmation names the program, and nothing changes.
    dialogs.cancel();
    editor->choose(PresetMenu::deletePreset);
    expectQuestion(dialogs.last(), "Remove preset", "Are you sure to delete 'A Clean'?");
    EXPECT_EQ(processor->programNames(0), "A Clean|B Crunch|C Lead");

    // A Clean, at index 0, is deleted, and B Crunch moves to index 0 and is applied with 0.2. The
    // new current index is the deleted one minus one, floored at 0.
    dialogs.ok();
    editor->choose(PresetMenu::deletePreset);
    EXPECT_EQ(folder.bank("Factory.bank").programList(), "B Crunch|C Lead");
    EXPECT_EQ(folder.bank("Factory.bank").defaultProgram, 0);
    EXPECT_EQ(processor->programNames(0), "B Crunch|C Lead");
    EXPECT_EQ(processor->currentBank().currentIndex, 0);
    EXPECT_EQ(current(), "B Crunch");
    EXPECT_NEAR(processor->hostValue(0), 0.2f, 1e-6);

    // 2003 is F Hot, the last of Second at index 2. Deleting it makes index 1, E Warm, current.
    editor->choose(2003);
    dialogs.ok();
    editor->choose(PresetMenu::deletePreset);
    EXPECT_EQ(folder.bank("Second.bank").programList(), "D Soft|E Warm");
    // The rewritten file records index 1 as its default, matching the new current index.
    EXPECT_EQ(folder.bank("Second.bank").defaultProgram, 1);
    EXPECT_EQ(current(), "E Warm");
    EXPECT_EQ(processor->currentBank().currentIndex, 1);
    EXPECT_EQ(editor->presetSelector.getText(), "E Warm");
}

TEST_F(PresetCommandsTest, DeletingAnUnsavedPresetWritesNoFile)
{
    storeFromHost(*processor, "Z Host", 0.8f);
    anotherInstanceStores("D Theirs");
    const std::string before = folder.read("Factory.bank");
    dialogs.ok();
    // Deleting a program that only memory holds leaves the file as it was, without even merging D
    // Theirs.
    editor->choose(PresetMenu::deletePreset);
    EXPECT_EQ(folder.read("Factory.bank"), before);
    EXPECT_EQ(processor->programNames(0), "A Clean|B Crunch|C Lead");
    // Index 3 goes and index 2, C Lead, becomes current and is applied with 0.3.
    EXPECT_EQ(current(), "C Lead");
    EXPECT_NEAR(processor->hostValue(0), 0.3f, 1e-6);
}

TEST_F(PresetCommandsTest, DeletingKeepsWhatAnotherInstanceStored)
{
    editor->choose(1002);
    anotherInstanceStores("D Theirs");
    dialogs.ok();
    editor->choose(PresetMenu::deletePreset);
    // The deletion merges with the file: B Crunch goes and D Theirs stays. Index 1 minus one gives
    // A Clean.
    EXPECT_EQ(folder.bank("Factory.bank").programList(), "A Clean|C Lead|D Theirs");
    EXPECT_EQ(folder.bank("Factory.bank").defaultProgram, 0);
    EXPECT_EQ(current(), "A Clean");
}

// ---------------------------------------------------------------------------
// Save

TEST_F(PresetCommandsTest, SaveWritesTheEditedValuesIntoTheFileWithoutAWindow)
{
    // 1003 selects C Lead, at index 2.
    editor->choose(1003);
    anotherInstanceStores("D Theirs");
    turnKnob(*processor, 0, 0.45f);
    recordUndoAction();
    // The menu is rebuilt while the program is edited, before Save is chosen.
    editor->commands.rebuildPresetMenu();
    editor->choose(PresetMenu::savePreset);
    EXPECT_TRUE(dialogs.seen.empty());
    const BankOnDisk onDisk = folder.bank("Factory.bank");
    // Saving merges with the file: D Theirs stays, and C Lead's gain at index 2 becomes 0.45.
    EXPECT_EQ(onDisk.programList(), "A Clean|B Crunch|C Lead|D Theirs");
    EXPECT_NEAR(onDisk.gains[2], 0.45, 1e-6);
    EXPECT_EQ(onDisk.defaultProgram, 0);
    EXPECT_FALSE(processor->currentProgram().isModified());
    // The stored values in memory take the edit, so the program no longer reads as modified.
    EXPECT_NEAR(processor->currentProgram().parameters[0]->defaultValue, 0.45f, 1e-6);
    // Unlike new preset and save into bank, saving keeps the undo history.
    EXPECT_TRUE(processor->undoRedoHandler.canUndo());
    // With the program matching its stored values, the menu shows Save off again.
    EXPECT_NE(describeMenu(*editor->presetSelector.getRootMenu()).find("Save #100003 (off)"), std::string::npos);
}

TEST_F(PresetCommandsTest, SaveKeepsThePermissionsTheUserGaveTheBankFile)
{
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664)})
    {
        ASSERT_EQ(::chmod((folder / "Factory.bank").c_str(), mode), 0);
        turnKnob(*processor, 0, mode == 0600 ? 0.45f : 0.55f);
        editor->commands.choose(PresetMenu::savePreset);
        EXPECT_TRUE(dialogs.seen.empty());
        struct stat info;
        ASSERT_EQ(::stat((folder / "Factory.bank").c_str(), &info), 0);
        // The mask keeps the permission bits plus setuid, setgid and sticky. The saved file must
        // keep exactly the mode set before the save.
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_FALSE(processor->currentProgram().isModified());
    }
}

TEST_F(PresetCommandsTest, SavingAProgramTheFileDoesNotHoldAppendsItAndItIsNoLongerUnsaved)
{
    storeFromHost(*processor, "B Host", 0.8f);
    // After sorting, B Host sits at index 2, between B Crunch and C Lead. Its position in memory
    // therefore differs from the end-of-file position it will take.
    processor->currentBank().programs.sort(Vantor::ProgramBank::ProgramComparator::getInstance(), 0, 3);
    processor->selectProgram(2, true);
    turnKnob(*processor, 1, 0.35f);
    editor->commands.choose(PresetMenu::savePreset);
    // The file appends B Host after its three programs, while memory keeps the sorted order.
    EXPECT_EQ(folder.bank("Factory.bank").programList(), "A Clean|B Crunch|C Lead|B Host");
    EXPECT_EQ(processor->programNames(0), "A Clean|B Crunch|B Host|C Lead");
    EXPECT_EQ(current(), "B Host");
    EXPECT_FALSE(processor->currentProgram().isModified());
    // A bank file holds it now: leaving it asks nothing and loses nothing.
    EXPECT_FALSE(processor->currentProgram().unsaved);
    // Stepping away from a program that was unsaved would ask first, as a later test shows. Here
    // no window shows.
    editor->commands.selectNextPreset();
    EXPECT_TRUE(dialogs.seen.empty());
    EXPECT_EQ(processor->programNames(0), "A Clean|B Crunch|B Host|C Lead");

    // With the program read-only, saving writes nothing.
    processor->currentProgram().readOnly = true;
    const std::string before = folder.read("Factory.bank");
    turnKnob(*processor, 1, 0.15f);
    editor->commands.choose(PresetMenu::savePreset);
    EXPECT_EQ(folder.read("Factory.bank"), before);
}

// ---------------------------------------------------------------------------
// Save into Bank

TEST_F(PresetCommandsTest, SaveIntoBankAddsTheProgramToTheOtherBankAndGoesThere)
{
    turnKnob(*processor, 0, 0.33f);
    recordUndoAction();
    dialogs.ok("Borrowed ");
    // saveIntoBank + 1 targets bank 1, Second; the bank index is the offset from saveIntoBank.
    editor->choose(PresetMenu::saveIntoBank + 1);
    // The prompt suggests the current program's name.
    expectQuestion(dialogs.last(), "Set preset name", "Enter the preset name:", "PresetName", "A Clean");

    const BankOnDisk onDisk = folder.bank("Second.bank");
    EXPECT_EQ(onDisk.programList(), "D Soft|E Warm|F Hot|Borrowed");
    EXPECT_EQ(onDisk.programBanks[3], "Second");
    EXPECT_NEAR(onDisk.gains[3], 0.33, 1e-6);
    EXPECT_EQ(onDisk.defaultProgram, 0);
    // The source bank's file is untouched.
    EXPECT_EQ(folder.bank("Factory.bank").programList(), "A Clean|B Crunch|C Lead");

    EXPECT_EQ(processor->currentBankIndex(), 1);
    EXPECT_EQ(current(), "Borrowed");
    EXPECT_NEAR(processor->hostValue(0), 0.33f, 1e-6);
    EXPECT_NEAR(processor->currentProgram().parameters[0]->defaultValue, 0.33f, 1e-6);
    // A Clean, left behind, is unmodified with its stored 0.1; the edit went with the copy.
    EXPECT_FALSE(processor->bank(0).programs[0]->isModified());
    EXPECT_NEAR(processor->bank(0).programs[0]->parameters[0]->value.load(), 0.1f, 1e-6);
    EXPECT_FALSE(processor->undoRedoHandler.canUndo());
    // 2004 is bank 1, program 3: the new Borrowed.
    EXPECT_EQ(editor->presetSelector.getSelectedId(), 2004);
}

TEST_F(PresetCommandsTest, SaveIntoBankRefusesNamesTheTargetHoldsInMemoryOrInItsFile)
{
    const std::string before = folder.read("Second.bank");
    // First an empty name, then a case variant of E Warm, a name Second holds in memory. Each gets
    // an error, giving four windows.
    dialogs.ok("").acknowledge().ok("e warm").acknowledge();
    editor->choose(PresetMenu::saveIntoBank + 1);
    editor->choose(PresetMenu::saveIntoBank + 1);
    ASSERT_EQ(dialogs.seen.size(), 4u);
    expectInputError(dialogs.seen[1], "Preset name cannot be empty.");
    expectInputError(dialogs.seen[3],
                     "A Preset named 'e warm' already exists in the selected Bank, please choose another name.");

    // G Theirs reaches Second's file only.
    folder.write("Second.bank",
                 bankDocument("Second", {{"D Soft", 0.4f}, {"E Warm", 0.5f}, {"F Hot", 0.6f}, {"G Theirs", 0.9f}}));
    const std::string theirs = folder.read("Second.bank");
    dialogs.ok("G Theirs").acknowledge();
    editor->choose(PresetMenu::saveIntoBank + 1);
    expectFileError(dialogs.last(), storedElsewhere);
    EXPECT_EQ(folder.read("Second.bank"), theirs);
    // After the refusal the current bank stays Factory and Second's memory is unchanged.
    EXPECT_EQ(processor->currentBankIndex(), 0);
    EXPECT_EQ(processor->programNames(1), "D Soft|E Warm|F Hot");
    (void)before;
}

TEST_F(PresetCommandsTest, SaveIntoABankWithoutAFileWritesThatBanksOwnDocument)
{
    ::unlink((folder / "Second.bank").c_str());
    // With Second's file gone, save into bank writes Second's full document under Second's own
    // name.
    dialogs.ok("Moved");
    editor->choose(PresetMenu::saveIntoBank + 1);
    const BankOnDisk onDisk = folder.bank("Second.bank");
    EXPECT_EQ(onDisk.name, "Second");
    EXPECT_EQ(onDisk.programList(), "D Soft|E Warm|F Hot|Moved");
}

// ---------------------------------------------------------------------------
// Failed writes

TEST_F(PresetCommandsTest, AWriteThatFailsShowsTheErrorAndChangesNothing)
{
    struct Case
    {
        const char* name;
        int command;
        const char* answer; // the name typed, or null for none asked
        const char* error;
        // This is passed to expectFileError. Only the save case, which asks no name, has it true.
        bool centred;
        const char* file;
    } cases[] = {
        {"new preset", PresetMenu::newPreset, "Full", "Error while saving the preset.", false, "Factory.bank"},
        {"rename", PresetMenu::renamePreset, "Full", "Error while saving the preset.", false, "Factory.bank"},
        {"delete", PresetMenu::deletePreset, "", "Error while removing the preset.", false, "Factory.bank"},
        {"save", PresetMenu::savePreset, nullptr, "Error while saving the preset.", true, "Factory.bank"},
        {"save into", PresetMenu::saveIntoBank + 1, "Full", "Error while saving the preset.", false, "Second.bank"},
    };
    for (const Case& c : cases)
    {
        open();
        // The edit and the undo step let each case show that a failed command loses neither.
        turnKnob(*processor, 0, 0.9f);
        recordUndoAction();
        const std::string before = folder.read(c.file);
        // Clearing seen makes last() refer to this case's windows only.
        dialogs.seen.clear();
        // Delete's empty answer is the OK of its confirmation; save asks nothing, so it gets no
        // answer.
        if (c.answer != nullptr)
            dialogs.ok(c.answer);
        // This answers the error window that follows the failed write.
        dialogs.acknowledge();
        {
            // A full disk: nothing more than a few bytes fits.
            const ScopedFileSizeLimit full(16);
            // Only the command runs under the 16-byte file size limit, so its write fails with the
            // too-large error.
            editor->choose(c.command);
        }
        // Said as the system says it, not as a matter of permissions.
        expectFileError(dialogs.last(), systemError(c.error, fileTooLarge, folder), c.centred);
        EXPECT_EQ(folder.read(c.file), before) << c.name;
        // No temporary or kept copy is left in the folder.
        EXPECT_EQ(folder.files(), "Factory.bank|Second.bank") << c.name;
        EXPECT_EQ(processor->programNames(0), "A Clean|B Crunch|C Lead") << c.name;
        EXPECT_EQ(processor->programNames(1), "D Soft|E Warm|F Hot") << c.name;
        EXPECT_EQ(processor->currentBankIndex(), 0) << c.name;
        EXPECT_EQ(current(), "A Clean") << c.name;
        EXPECT_TRUE(processor->currentProgram().isModified()) << c.name;
        EXPECT_NEAR(value(0), 0.9f, 1e-6) << c.name;
        EXPECT_TRUE(processor->undoRedoHandler.canUndo()) << c.name;
    }
}

TEST_F(PresetCommandsTest, ClosingTheEditorWhileAWindowIsOpenWritesNothing)
{
    const int commands[] = {PresetMenu::newPreset, PresetMenu::renamePreset, PresetMenu::deletePreset,
                            PresetMenu::saveIntoBank + 1};
    const std::string factory = folder.read("Factory.bank");
    const std::string second = folder.read("Second.bank");
    for (int command : commands)
    {
        open();
        // The answer's callback destroys the editor while the command's window is still open.
        dialogs.ok("Gone", [this] { editor.reset(); });
        editor->choose(command);
        // The editor is gone, and the files and memory below show the command wrote nothing after
        // the window.
        EXPECT_EQ(editor, nullptr);
        EXPECT_EQ(folder.read("Factory.bank"), factory) << command;
        EXPECT_EQ(folder.read("Second.bank"), second) << command;
        EXPECT_EQ(processor->programNames(0), "A Clean|B Crunch|C Lead") << command;
        EXPECT_EQ(current(), "A Clean") << command;
    }

    // While the unsaved warning of a step is open.
    open();
    // Z Host, unsaved, makes the step ask before leaving it.
    storeFromHost(*processor, "Z Host", 0.8f);
    dialogs.ok({}, [this] { editor.reset(); });
    editor->commands.selectNextPreset();
    EXPECT_EQ(editor, nullptr);
    // Z Host survives, so the step was dropped with the editor.
    EXPECT_EQ(processor->programNames(0), "A Clean|B Crunch|C Lead|Z Host");
}

// ---------------------------------------------------------------------------
// Bank files kept aside

TEST(KeptAsideWarning, EveryCommandThatKeepsABankFileAsideSaysWhereOnceItIsOver)
{
    struct Case
    {
        const char* name;
        int command;
        // The name typed into the command's prompt, "" for the OK of its
        // confirmation, or null when it asks nothing.
        const char* answer;
        // The bank file that no longer reads, and what the folder holds after.
        const char* file;
        // Renaming the bank renames its file to Moved.bank, and deleting the bank removes the
        // file. In both cases the damaged copy stays.
        const char* filesAfter;
    } cases[] = {
        {"new preset", PresetMenu::newPreset, "Fresh", "Factory.bank", "Factory.bank|Factory.bank.damaged|Second.bank"},
        {"rename preset", PresetMenu::renamePreset, "Renamed", "Factory.bank",
         "Factory.bank|Factory.bank.damaged|Second.bank"},
        {"delete preset", PresetMenu::deletePreset, "", "Factory.bank",
         "Factory.bank|Factory.bank.damaged|Second.bank"},
        {"save", PresetMenu::savePreset, nullptr, "Factory.bank", "Factory.bank|Factory.bank.damaged|Second.bank"},
        {"save into bank", PresetMenu::saveIntoBank + 1, "Copied", "Second.bank",
         "Factory.bank|Second.bank|Second.bank.damaged"},
        {"rename bank", PresetMenu::renameBank, "Moved", "Factory.bank", "Factory.bank.damaged|Moved.bank|Second.bank"},
        {"delete bank", PresetMenu::deleteBank, "", "Factory.bank", "Factory.bank.damaged|Second.bank"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case builds its own folder, processor and editor, so no kept copy or warning
        // carries over between cases.
        BanksFolder folder;
        folder.write("Factory.bank", bankDocument("Factory", {{"A Clean", 0.1f}, {"B Crunch", 0.2f}}));
        folder.write("Second.bank", bankDocument("Second", {{"D Soft", 0.4f}}));
        Processor processor(folder.path());
        ScriptedDialogs dialogs;
        Editor editor(processor, dialogs);
        // The edit gives save something to write.
        turnKnob(processor, 0, 0.75f);
        // Damaged while the program runs.
        folder.write(c.file, "not json");

        // The count is one window for the prompt or confirmation, when there is an answer, plus
        // the warning.
        const size_t windows = c.answer != nullptr ? 2 : 1;
        if (c.answer != nullptr)
            dialogs.ok(c.answer);
        // This last ok answers the warning.
        dialogs.ok();
        editor.choose(c.command);
        EXPECT_EQ(folder.files(), c.filesAfter);
        EXPECT_EQ(folder.read(std::string(c.file) + ".damaged"), "not json");
        // The warning, once, as the last window of the command.
        ASSERT_EQ(dialogs.seen.size(), windows) << dialogs.transcript();
        EXPECT_EQ(dialogs.last().title, "Warning");
        EXPECT_EQ(dialogs.last().message, keptAsideWarning(c.file, folder / (std::string(c.file) + ".damaged")));

        // Nothing is left to tell at the next command.
        editor.choose(PresetMenu::revertPreset);
        // Revert opens no window, and the warning is not shown again.
        EXPECT_EQ(dialogs.seen.size(), windows) << dialogs.transcript();
    }
}
