/*
 * Covers the preset selector's menu: how identifiers map to programs, commands and save targets,
 * which items are offered or off, and how choosing, stepping, reverting, copy and paste and the
 * routing selector change the processor. The fixture loads two banks of three programs each.
 * menu() renders the selector as indented text, one item per line with its identifier and
 * "(ticked)" or "(off)" marks, so tests compare or search strings. Choices arrive through
 * editor->choose or editor->commands, and dialogs records any window they open.
 */
#include "editor/presets/PresetTestSupport.h"
#include "support/MessageLoopWaiting.h"

#include <memory>

using namespace PresetTest;

namespace
{

// Banks "Factory" {A Clean, B Crunch, C Lead} and "Second" {D Soft, E Warm,
// F Hot}, gains 0.1 .. 0.6; Factory is current at A Clean.
class PresetMenuTest : public EditorFixture
{
protected:
    PresetMenuTest()
        : EditorFixture({{"Factory", {{"A Clean", 0.1f}, {"B Crunch", 0.2f}, {"C Lead", 0.3f}}},
                         {"Second", {{"D Soft", 0.4f}, {"E Warm", 0.5f}, {"F Hot", 0.6f}}}})
    {
    }

    // Renders the current root menu, so the menu must have been rebuilt after any change a test
    // wants to see.
    std::string menu() { return describeMenu(*editor->presetSelector.getRootMenu()); }
};

} // namespace

TEST(PresetMenuIdentifiers, ProgramsCommandsAndSaveTargetsDecodeToWhatTheyStandFor)
{
    struct Case
    {
        int bank, program, id;
    } cases[] = {
        {0, 0, 1001},
        {1, 2, 2003},
        {0, 998, 1999},
        {98, 998, 99999},
        // Beyond the plain scheme: numbered above every other identifier.
        {99, 0, PresetMenu::extendedPrograms + 99 * PresetMenu::extendedBankStride},
        {0, 999, PresetMenu::extendedPrograms + 999},
        {20000, 99999, PresetMenu::extendedPrograms + 20000 * PresetMenu::extendedBankStride + 99999},
    };
    // In the plain scheme an identifier is (bank + 1) * 1000 + program + 1. Bank 1, program 2
    // gives 2003; bank 98, program 998 gives 99999, its top. From bank 99 or program 999, an
    // identifier is extendedPrograms + bank * extendedBankStride + program. Every case must decode
    // back to the same pair.
    for (const Case& c : cases)
    {
        EXPECT_EQ(PresetMenu::programId(c.bank, c.program), c.id) << c.bank << "/" << c.program;
        const PresetMenu::Choice choice = PresetMenu::decode(c.id);
        EXPECT_EQ(choice.kind, PresetMenu::Choice::Kind::program) << c.id;
        EXPECT_EQ(choice.bank, c.bank) << c.id;
        EXPECT_EQ(choice.program, c.program) << c.id;
    }
    // No identifier for what cannot be told apart.
    EXPECT_EQ(PresetMenu::programId(-1, 0), 0);
    // Program 100000 and bank 30000 both get 0.
    EXPECT_EQ(PresetMenu::programId(0, 100000), 0);
    EXPECT_EQ(PresetMenu::programId(30000, 0), 0);

    // Each identifier from 100000 to 100009 decodes as the command of the same number.
    for (int id = 100000; id <= 100009; ++id)
    {
        const PresetMenu::Choice choice = PresetMenu::decode(id);
        EXPECT_EQ(choice.kind, PresetMenu::Choice::Kind::command);
        EXPECT_EQ(choice.command, id);
    }
    // Save targets start at 1000000, and the bank is the offset from it.
    EXPECT_EQ(PresetMenu::decode(1000000).kind, PresetMenu::Choice::Kind::saveIntoBank);
    EXPECT_EQ(PresetMenu::decode(1000000).bank, 0);
    EXPECT_EQ(PresetMenu::decode(1000007).bank, 7);
    // These fall outside every range. 1000 and 2000 would need program -1, and 100010 is past the
    // last command.
    for (int id : {0, -5, 1000, 2000, 100010})
        EXPECT_EQ(PresetMenu::decode(id).kind, PresetMenu::Choice::Kind::nothing) << id;
}

TEST_F(PresetMenuTest, ListsEveryBankWithItsProgramsThenThePresetAndBankCommands)
{
    processor->selectBank(1);
    processor->selectProgram(2, false);
    editor->commands.rebuildPresetMenu();
    EXPECT_EQ(editor->presetSelector.getSelectedId(), 2003);
    EXPECT_EQ(editor->presetSelector.getText(), "F Hot");
    // Bank submenus come first, with the current bank and program ticked, then the current-preset
    // and current-bank submenus. Save into Bank lists only the other bank. Revert and Save are off
    // because nothing is edited, and Paste is off with no clipboard.
    EXPECT_EQ(menu(), "Factory\n"
                      "  A Clean #1001\n"
                      "  B Crunch #1002\n"
                      "  C Lead #1003\n"
                      "Second (ticked)\n"
                      "  D Soft #2001\n"
                      "  E Warm #2002\n"
                      "  F Hot #2003 (ticked)\n"
                      "---\n"
                      "Current preset\n"
                      "  Rename #100002\n"
                      "  Revert #100001 (off)\n"
                      "  Save #100003 (off)\n"
                      "  Save into Bank\n"
                      "    Factory #1000000\n"
                      "  Delete #100004\n"
                      "  ---\n"
                      "  Copy #100005\n"
                      "  Paste #100006 (off)\n"
                      "Current bank\n"
                      "  Rename #100008\n"
                      "  Delete #100009\n"
                      "---\n"
                      "New Preset #100000\n"
                      "New Bank #100007\n");
}

TEST_F(PresetMenuTest, ItemsAreOfferedOnlyWhereTheyCanWork)
{
    auto line = [this](const std::string& entry)
    {
        const std::string all = menu();
        const size_t at = all.find(entry);
        // Returns the whole line that starts at the entry, or "<missing>". Entries such as "Save
        // #" keep Save into Bank from matching.
        return at == std::string::npos ? std::string("<missing>") : all.substr(at, all.find('\n', at) - at);
    };

    // An edited program can be reverted and saved; a clipboard can be pasted.
    turnKnob(*processor, 1, 0.75f);
    editor->commands.copyPreset();
    editor->commands.rebuildPresetMenu();
    EXPECT_EQ(line("Revert"), "Revert #100001");
    EXPECT_EQ(line("Save #"), "Save #100003");
    EXPECT_EQ(line("Paste"), "Paste #100006");

    // A read-only program: no rename, save or delete (revert stays).
    processor->currentProgram().readOnly = true;
    editor->commands.rebuildPresetMenu();
    EXPECT_EQ(line("Rename #100002"), "Rename #100002 (off)");
    EXPECT_EQ(line("Save #"), "Save #100003 (off)");
    EXPECT_EQ(line("Delete #100004"), "Delete #100004 (off)");
    EXPECT_EQ(line("Revert"), "Revert #100001");

    // A read-only bank: no new preset, no bank rename or delete, and no
    // saving into it from elsewhere.
    processor->bank(0).readOnly = true;
    // With Factory read-only and Second current, Save into Bank's only target is refused, so the
    // item is off.
    processor->selectBank(1);
    editor->commands.rebuildPresetMenu();
    EXPECT_EQ(line("Save into Bank"), "Save into Bank (off)");
    processor->selectBank(0);
    editor->commands.rebuildPresetMenu();
    EXPECT_EQ(line("New Preset"), "New Preset #100000 (off)");
    EXPECT_EQ(line("Rename #100008"), "Rename #100008 (off)");
    EXPECT_EQ(line("Delete #100009"), "Delete #100009 (off)");
    // New Bank and Copy stay on, because they do not write into the read-only bank.
    EXPECT_EQ(line("New Bank"), "New Bank #100007");
    EXPECT_EQ(line("Copy"), "Copy #100005");
}

TEST_F(PresetMenuTest, DeleteIsOffForTheOnlyProgramAndTheOnlyBank)
{
    BanksFolder single;
    // One bank with one program: neither a program nor a bank can be deleted, and no other bank
    // can be saved into.
    single.write("Factory.bank", bankDocument("Factory", {{"Only", 0.5f}}));
    Processor lone(single.path());
    ScriptedDialogs quiet;
    Editor loneEditor(lone, quiet);
    const std::string all = describeMenu(*loneEditor.presetSelector.getRootMenu());
    EXPECT_NE(all.find("Delete #100004 (off)"), std::string::npos) << all;
    EXPECT_NE(all.find("Delete #100009 (off)"), std::string::npos) << all;
    EXPECT_NE(all.find("Save into Bank (off)"), std::string::npos) << all;

    // Started anyway, neither opens a window nor leaves an index outside.
    loneEditor.commands.choose(PresetMenu::deletePreset);
    // Both commands run directly, past the disabled items.
    loneEditor.commands.choose(PresetMenu::deleteBank);
    EXPECT_EQ(lone.programNames(0), "Only");
    EXPECT_EQ(lone.bankNames(), "Factory");
    EXPECT_TRUE(quiet.seen.empty());
}

TEST_F(PresetMenuTest, AChoiceWaitingToBeDeliveredSurvivesARebuild)
{
    // An async notification leaves the choice pending until the message loop delivers it.
    editor->presetSelector.setSelectedId(2002, juce::sendNotificationAsync);
    ASSERT_TRUE(editor->presetSelector.hasPendingChange());
    const std::string before = menu();
    // What the click callback or a refresh would do in between.
    editor->commands.rebuildPresetMenu();
    EXPECT_EQ(editor->presetSelector.getSelectedId(), 2002);
    // The message loop is pumped until the choice is delivered, and then its effects are checked.
    EXPECT_TRUE(quarnet_test::pumpUntil([&] { return !editor->presetSelector.hasPendingChange(); }))
        << "the choice was not delivered";
    EXPECT_EQ(processor->currentBankIndex(), 1);
    EXPECT_EQ(current(), "E Warm");
    EXPECT_NEAR(processor->hostValue(0), 0.5f, 1e-6);
    EXPECT_EQ(editor->presetSelector.getSelectedId(), 2002);
}

TEST_F(PresetMenuTest, ChoosingAProgramSelectsItsBankAndAppliesIt)
{
    editor->choose(2003);
    EXPECT_EQ(processor->currentBankIndex(), 1);
    EXPECT_EQ(current(), "F Hot");
    EXPECT_NEAR(processor->hostValue(0), 0.6f, 1e-6);

    // Edits of the program left are discarded; it comes back as stored.
    turnKnob(*processor, 0, 0.95f);
    // F Hot, left edited, is discarded without a question and back at its stored 0.6.
    editor->choose(1001);
    EXPECT_EQ(processor->currentBankIndex(), 0);
    EXPECT_EQ(current(), "A Clean");
    EXPECT_NEAR(processor->hostValue(0), 0.1f, 1e-6);
    EXPECT_FALSE(processor->bank(1).programs[2]->isModified());
    EXPECT_NEAR(processor->bank(1).programs[2]->parameters[0]->value.load(), 0.6f, 1e-6);
    EXPECT_EQ(editor->presetSelector.getSelectedId(), 1001);
    EXPECT_TRUE(dialogs.seen.empty());
}

TEST_F(PresetMenuTest, PreviousAndNextStepThroughTheBankWrappingAroundAndDiscardEdits)
{
    // Previous from index 0 wraps to the last program, C Lead; next from the last wraps to A
    // Clean.
    editor->commands.selectPreviousPreset();
    EXPECT_EQ(current(), "C Lead");
    EXPECT_EQ(editor->presetSelector.getText(), "C Lead");
    editor->commands.selectNextPreset();
    EXPECT_EQ(current(), "A Clean");
    editor->commands.selectNextPreset();
    EXPECT_EQ(current(), "B Crunch");

    turnKnob(*processor, 0, 0.9f);
    // The edit on B Crunch is discarded by the step away, so returning finds it stored at 0.2 with
    // no window.
    editor->commands.selectNextPreset();
    editor->commands.selectPreviousPreset();
    EXPECT_EQ(current(), "B Crunch");
    EXPECT_NEAR(processor->hostValue(0), 0.2f, 1e-6);
    EXPECT_FALSE(processor->currentProgram().isModified());
    EXPECT_TRUE(dialogs.seen.empty());
}

TEST_F(PresetMenuTest, LeavingAnUnsavedProgramAsksAndRemovesItOnlyOnOK)
{
    // A bank of five with the unsaved program at index 2.
    storeFromHost(*processor, "B Host", 0.8f);
    storeFromHost(*processor, "B Zone", 0.85f);
    // After sorting, B Host sits at index 2, the unsaved program among four saved ones.
    processor->currentBank().programs.sort(Vantor::ProgramBank::ProgramComparator::getInstance(), 0, 4);
    processor->selectProgram(2, true);
    ASSERT_EQ(processor->programNames(0), "A Clean|B Crunch|B Host|B Zone|C Lead");
    ASSERT_TRUE(processor->currentProgram().unsaved);

    // Cancelling the question keeps B Host current and the list whole.
    dialogs.cancel();
    editor->commands.selectNextPreset();
    EXPECT_EQ(dialogs.transcript(),
              "Warning: Current preset is not saved and will be discarded, do you wish to continue?\n");
    EXPECT_EQ(dialogs.last().buttons.size(), 2u);
    EXPECT_TRUE(dialogs.last().centredOnOwner);
    EXPECT_EQ(current(), "B Host");
    EXPECT_EQ(processor->programNames(0), "A Clean|B Crunch|B Host|B Zone|C Lead");

    // On OK, B Host is removed and the step lands on what followed it, B Zone, now at index 2.
    dialogs.ok();
    editor->commands.selectNextPreset();
    EXPECT_EQ(processor->programNames(0), "A Clean|B Crunch|B Zone|C Lead");
    EXPECT_EQ(processor->currentBank().currentIndex, 2);
    EXPECT_EQ(current(), "B Zone");
    EXPECT_EQ(editor->presetSelector.getText(), "B Zone");
}

TEST_F(PresetMenuTest, ChoosingAnotherBanksProgramWhileUnsavedRemovesTheUnsavedOneAndKeepsItsBankInRange)
{
    storeFromHost(*processor, "Z Host", 0.8f);
    ASSERT_EQ(processor->programNames(0), "A Clean|B Crunch|C Lead|Z Host");
    // The click that opens the list rebuilds it.
    editor->commands.rebuildPresetMenu();

    // Cancel: nothing happens, and the selector shows the program in force.
    dialogs.cancel();
    // The cancel leaves Z Host in force, and the selector is set back to show it.
    editor->choose(2002);
    EXPECT_EQ(current(), "Z Host");
    EXPECT_EQ(editor->presetSelector.getText(), "Z Host");

    dialogs.ok();
    // On OK, Z Host is removed from Factory and Second's E Warm is applied.
    editor->choose(2002);
    EXPECT_EQ(processor->currentBankIndex(), 1);
    EXPECT_EQ(current(), "E Warm");
    EXPECT_NEAR(processor->hostValue(0), 0.5f, 1e-6);
    EXPECT_EQ(processor->programNames(0), "A Clean|B Crunch|C Lead");
    // The unsaved program was the last: its bank's index stays inside.
    EXPECT_EQ(processor->bank(0).currentIndex, 2);
}

TEST_F(PresetMenuTest, ChoosingTheUnsavedProgramItselfRevertsItWithoutAQuestion)
{
    storeFromHost(*processor, "Z Host", 0.8f);
    turnKnob(*processor, 0, 0.3f);
    // Reselecting the unsaved program reports success and reapplies its 0.8, without removing it
    // and without a window.
    EXPECT_TRUE(editor->commands.selectPreset(0, 3));
    EXPECT_TRUE(dialogs.seen.empty());
    EXPECT_EQ(processor->programNames(0), "A Clean|B Crunch|C Lead|Z Host");
    EXPECT_EQ(current(), "Z Host");
    EXPECT_NEAR(processor->hostValue(0), 0.8f, 1e-6);
}

TEST_F(PresetMenuTest, RevertAppliesTheStoredValuesAgain)
{
    turnKnob(*processor, 0, 0.9f);
    turnKnob(*processor, 2, 0.1f);
    editor->choose(PresetMenu::revertPreset);
    EXPECT_NEAR(processor->hostValue(0), 0.1f, 1e-6);
    EXPECT_NEAR(processor->hostValue(2), 0.8f, 1e-6);
    // Both parameters go back to their stored values, so the program reads as unmodified.
    EXPECT_FALSE(processor->currentProgram().isModified());
    EXPECT_EQ(editor->presetSelector.getSelectedId(), 1001);
}

TEST_F(PresetMenuTest, CopyAndPasteGoThroughOneClipboardForEveryEditor)
{
    // The clipboard is a static shared by every editor, and it starts empty.
    ASSERT_EQ(PresetCommands::presetClipboard, nullptr);
    // Without a clipboard, paste does nothing.
    editor->commands.pastePreset();
    EXPECT_FALSE(processor->currentProgram().isModified());

    editor->choose(1002);
    editor->choose(PresetMenu::copyPreset);
    ASSERT_NE(PresetCommands::presetClipboard, nullptr);
    // The pointer is kept so the second copy can be shown to reuse the same object.
    const Vantor::Program* clipboard = PresetCommands::presetClipboard.get();
    EXPECT_EQ(text(clipboard->name), "B Crunch");

    // A second copy changes the values of the same clipboard program.
    editor->choose(1003);
    editor->choose(PresetMenu::copyPreset);
    EXPECT_EQ(PresetCommands::presetClipboard.get(), clipboard);
    // The second copy keeps the clipboard's first name, B Crunch, but takes C Lead's value of 0.3.
    EXPECT_EQ(text(clipboard->name), "B Crunch");
    EXPECT_NEAR(clipboard->parameters[0]->value.load(), 0.3f, 1e-6);

    // Another editor of another processor pastes it.
    BanksFolder otherFolder;
    otherFolder.write("Factory.bank", bankDocument("Factory", {{"Other", 0.9f}}));
    Processor other(otherFolder.path());
    ScriptedDialogs quiet;
    Editor otherEditor(other, quiet);
    const std::string menuText = describeMenu(*otherEditor.presetSelector.getRootMenu());
    // The other editor, built after the copy, offers Paste at once.
    EXPECT_NE(menuText.find("Paste #100006\n"), std::string::npos) << menuText;
    otherEditor.choose(PresetMenu::pastePreset);
    // Pasting keeps the target's own name, applies the clipboard's values and marks the program
    // modified, so Save is on.
    EXPECT_EQ(text(other.currentProgram().name), "Other");
    EXPECT_NEAR(other.hostValue(0), 0.3f, 1e-6);
    EXPECT_TRUE(other.currentProgram().isModified());
    EXPECT_NE(describeMenu(*otherEditor.presetSelector.getRootMenu()).find("Save #100003\n"), std::string::npos);
}

TEST_F(PresetMenuTest, TheRoutingSelectorSetsTheProgramsRoutingUnlessItIsLocked)
{
    editor->chooseRouting(2);
    EXPECT_EQ(text(processor->getProgramMetadata("Routing").getString()), "Mono/Stereo");
    EXPECT_TRUE(processor->currentProgram().isModified());
    EXPECT_NE(menu().find("Revert #100001\n"), std::string::npos);

    // With routing locked in the session, a routing choice changes nothing and opens no window.
    processor->setSessionMetadata("RoutingLocked", Vantor::Variant("Stereo"));
    editor->chooseRouting(1);
    EXPECT_EQ(text(processor->getProgramMetadata("Routing").getString()), "Mono/Stereo");
    EXPECT_TRUE(dialogs.seen.empty());

    // Nothing selected sets nothing.
    processor->setSessionMetadata("RoutingLocked", Vantor::Variant());
    // Identifier 0, nothing selected, leaves the routing as it was.
    editor->routingSelector.setSelectedId(0, juce::sendNotificationSync);
    EXPECT_EQ(text(processor->getProgramMetadata("Routing").getString()), "Mono/Stereo");
}
