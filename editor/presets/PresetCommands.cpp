// The preset menu and selectors, the preset commands, and what they share
// with the bank commands (BankCommands.cpp): the windows, the lookups after a
// window, the program helpers and the clipboard.

#include "editor/presets/PresetCommands.h"

#include "amp/MetadataKeys.h"
#include "editor/presets/PresetMenu.h"
#include "editor/presets/PresetNames.h"

// Shared by every PresetCommands in the process and kept until the process ends. It is null until
// the first copy. copyPreset makes it once and then only applies values into it, and the menu
// offers paste only while it is non-null.
std::unique_ptr<Vantor::Program> PresetCommands::presetClipboard;

namespace
{

// Used by folderMessage only when describeLastFailure gives empty text; the folder's path follows
// it.
const char* const permissionsHint = "\nPlease check your user permissions for the bank folder:\n\n";

juce::String presetExists(const Vantor::String& name)
{
    return "A Preset named '" + PresetNames::toJuce(name) +
           "' already exists, please remove it and try again or choose another name.";
}

juce::String presetExistsInSelectedBank(const Vantor::String& name)
{
    return "A Preset named '" + PresetNames::toJuce(name) +
           "' already exists in the selected Bank, please choose another name.";
}

juce::String storedByAnotherInstance()
{
    return "A preset with the same name has already been stored by another instance, please choose another name.";
}

// Names the file that could not be read by its file name only, and the copy by its full path, so
// the user can find it.
juce::String keptAside(const BankFileStore::KeptAside& kept)
{
    return "The bank file '" + PresetNames::toJuce(kept.original.getFileName()) +
           "' could not be read in full.\nIts content has been kept unchanged in the bank folder as:\n\n" +
           PresetNames::toJuce(kept.copy.getPath());
}

// Keeps a bank's current index on one of its programs (-1 without any).
void keepCurrentIndexInside(Vantor::ProgramBank& bank)
{
    // Example: three programs with currentIndex 5 gives 2, currentIndex -1 gives 0, and no
    // programs gives -1.
    const int count = bank.programs.getSize();
    if (count == 0)
        bank.currentIndex = -1;
    else if (bank.currentIndex < 0)
        bank.currentIndex = 0;
    else if (bank.currentIndex >= count)
        bank.currentIndex = count - 1;
}

// The change that adds a new program to a bank's file, refused when the file
// holds a program of its name (another instance stored it).
BankFileStore::Change addUnlessHeld(const Vantor::Program& program)
{
    // Captures the program by reference, so the caller's program must outlive the update call that
    // runs this change. Returning false writes nothing, update answers refused, and
    // writePresetChange then shows storedByAnotherInstance.
    return [&program](Vantor::ProgramBank& fileBank)
    {
        if (fileBank.indexOfProgram(program.name) >= 0)
            return false;
        fileBank.addProgram(program, false);
        return true;
    };
}

} // namespace

// Until setBankFiles and setDialogs are called, the commands use their own store for the
// descriptor's banks folder and the alert window dialogs.
PresetCommands::PresetCommands(Vantor::juce_ext::AudioApplication& processorToUse, juce::Component& ownerToUse,
                               ComboBoxWithClickCallback& presetSelectorToUse, juce::ComboBox& routingSelectorToUse)
    : processor(processorToUse),
      owner(ownerToUse),
      presetSelector(presetSelectorToUse),
      routingSelector(routingSelectorToUse),
      dialogs(&AlertWindowPresetDialogs::getInstance()),
      ownBankFiles(processorToUse.getDescriptor().getBanksFolder()),
      bankFiles(&ownBankFiles)
{
}

PresetCommands::~PresetCommands() = default;

// Not owned: the dialogs must outlive these commands.
void PresetCommands::setDialogs(PresetDialogs& dialogsToUse)
{
    dialogs = &dialogsToUse;
}

// Not owned: the store must outlive these commands. Every later command reads and writes through
// it, and so does folderMessage.
void PresetCommands::setBankFiles(BankFileStore& bankFilesToUse)
{
    bankFiles = &bankFilesToUse;
}

// ---------------------------------------------------------------------------
// Shared by the bank and preset commands

juce::String PresetCommands::quoted(const char* before, const Vantor::String& name)
{
    // Example: quoted("Are you sure to delete '", "Pad") gives "Are you sure to delete 'Pad'?";
    // the caller's text supplies the opening quote.
    return juce::String(before) + PresetNames::toJuce(name) + "'?";
}

Vantor::Program* PresetCommands::programAt(Vantor::ProgramBank& bank, int index)
{
    // Null for any index outside the bank, -1 included, so it can be handed an index that is stale
    // after a window.
    return index >= 0 && index < bank.programs.getSize() ? bank.programs[index] : nullptr;
}

Vantor::Program* PresetCommands::currentProgramOf(Vantor::ProgramBank& bank)
{
    return programAt(bank, bank.currentIndex);
}

// Programs after the removed one move down by one. Decrementing currentIndex keeps the same
// program current when an earlier one goes. When the current one itself goes, its index now names
// the next program, or is clamped. Example: three programs, current 2, remove 2: currentIndex
// becomes 1.
void PresetCommands::removeProgram(Vantor::ProgramBank& bank, int index)
{
    if (index < 0 || index >= bank.programs.getSize())
        return;
    bank.programs.remove(index);
    if (index < bank.currentIndex)
        --bank.currentIndex;
    keepCurrentIndexInside(bank);
}

// ---------------------------------------------------------------------------
// Windows

bool PresetCommands::ask(const PresetDialog& dialog, PresetDialogAnswer& answer)
{
    // The window may run a modal loop that destroys these commands. So the dialogs and owner are
    // taken into locals before run, and the weak reference tells afterwards whether `this` still
    // exists. On false, callers must touch no member.
    const juce::WeakReference<PresetCommands> alive(this);
    PresetDialogs& runner = *dialogs;
    juce::Component& windowOwner = owner;
    answer = runner.run(dialog, windowOwner);
    return alive != nullptr;
}

// True only when the commands survived the window and the user chose ok.
bool PresetCommands::confirm(const PresetDialog& dialog)
{
    PresetDialogAnswer answer;
    return ask(dialog, answer) && answer.result == PresetDialog::ok;
}

// The trimmed name may be empty; each caller decides what an empty name means.
bool PresetCommands::askName(const PresetDialog& prompt, Vantor::String& name)
{
    PresetDialogAnswer answer;
    if (!ask(prompt, answer) || answer.result != PresetDialog::ok)
        return false;
    name = PresetNames::trimmed(answer.text);
    return true;
}

// The answer is ignored; false means the commands were destroyed and the caller must stop.
bool PresetCommands::tell(const PresetDialog& dialog)
{
    PresetDialogAnswer ignored;
    return ask(dialog, ignored);
}

// Builds the text from the failure of the last store operation, so it must be called before the
// store is used again.
juce::String PresetCommands::folderMessage(const char* what) const
{
    const juce::String folder = PresetNames::toJuce(bankFiles->getFolder().getPath());
    // A full disk or a read-only file system is no matter of permissions: the
    // system's own words say what to mend.
    const Vantor::String cause = bankFiles->describeLastFailure();
    if (!cause.isEmpty())
        return juce::String(what) + "\n" + PresetNames::toJuce(cause) + ", in the bank folder:\n\n" + folder;
    return juce::String(what) + permissionsHint + folder;
}

// Refused can only mean the file already held the name, since the changes passed here refuse only
// then. readOnly and failed both get the folder message.
bool PresetCommands::writePresetChange(const Vantor::ProgramBank& bank, const BankFileStore::Change& change)
{
    Vantor::File file;
    const BankFileStore::Outcome outcome = bankFiles->update(bank, change, file);
    if (outcome == BankFileStore::Outcome::done)
        return true;
    tell(PresetDialog::fileError(outcome == BankFileStore::Outcome::refused
                                     ? storedByAnotherInstance()
                                     : folderMessage("Error while saving the preset."),
                                 false));
    return false;
}

// ---------------------------------------------------------------------------
// State

Vantor::ProgramBank* PresetCommands::currentBank()
{
    processor.getProgramBankAggregator();
    return processor.findCurrentBank();
}

Vantor::Program* PresetCommands::currentProgram()
{
    processor.getProgramBankAggregator();
    return processor.findCurrentProgram();
}

// Both the index and the name must still match. A bank that was removed, moved or renamed while a
// window was open is then not mistaken for the one asked about. Returns null otherwise.
Vantor::ProgramBank* PresetCommands::bankAt(int index, const Vantor::String& name)
{
    Vantor::ProgramBankAggregator& banks = processor.getProgramBankAggregator();
    if (index < 0 || index >= banks.banks.getSize() || !banks.banks[index].name.equals(name))
        return nullptr;
    return &banks.banks[index];
}

void PresetCommands::clearUndoHistory()
{
    processor.undoRedoHandler.clear();
}

// The list is handed over once. If a warning's window destroys these commands, the rest are not
// shown and are not handed over again.
void PresetCommands::tellWhatWasKeptAside()
{
    for (const BankFileStore::KeptAside& kept : bankFiles->takeKeptAside())
        if (!tell(PresetDialog::warning(keptAside(kept))))
            return;
}

// ---------------------------------------------------------------------------
// Menu and selectors

void PresetCommands::rebuildPresetMenu()
{
    // Paste appears in the menu only once something has been copied.
    PresetMenu::rebuild(presetSelector, processor.getProgramBankAggregator(), presetClipboard != nullptr);
}

// Any other box only rebuilds the menu.
void PresetCommands::comboBoxChanged(juce::ComboBox* box)
{
    if (box == &presetSelector)
        presetSelectorChanged();
    else if (box == &routingSelector)
        routingSelectorChanged();
    else
        rebuildPresetMenu();
}

void PresetCommands::presetSelectorChanged()
{
    choose(presetSelector.getSelectedId());
}

// Each command may open windows that destroy these commands, hence the weak reference checked
// after the switch.
void PresetCommands::choose(int menuId)
{
    const PresetMenu::Choice choice = PresetMenu::decode(menuId);
    const juce::WeakReference<PresetCommands> alive(this);
    bool rebuild = true;
    switch (choice.kind)
    {
        case PresetMenu::Choice::Kind::command:
        {
            // In the order of their identifiers, from newPreset on.
            static void (PresetCommands::*const commands[])() = {
                &PresetCommands::createPreset, &PresetCommands::revertPreset, &PresetCommands::renamePreset,
                &PresetCommands::savePreset,   &PresetCommands::removePreset, &PresetCommands::copyPreset,
                &PresetCommands::pastePreset,  &PresetCommands::createBank,   &PresetCommands::renameBank,
                &PresetCommands::removeBank};
            // The table is indexed by command - newPreset, so it must list the commands in
            // PresetMenu's identifier order. This only checks that the counts agree, not the
            // order.
            static_assert(sizeof(commands) / sizeof(commands[0]) == PresetMenu::deleteBank - PresetMenu::newPreset + 1);
            (this->*commands[choice.command - PresetMenu::newPreset])();
            break;
        }
        case PresetMenu::Choice::Kind::saveIntoBank:
            savePresetToBank(choice.bank);
            break;
        case PresetMenu::Choice::Kind::program:
            // False when the user declined to discard an unsaved program, or the commands were
            // destroyed. selectPreset has then already set the selector, so the menu is not
            // rebuilt.
            rebuild = selectPreset(choice.bank, choice.program);
            break;
        case PresetMenu::Choice::Kind::nothing:
            break;
    }
    if (alive == nullptr)
        return;
    if (rebuild)
        rebuildPresetMenu();
    // Only now: the command has let go of the banks folder's lock and has
    // brought memory in step with the files, so the warning's modal loop
    // may run whatever comes.
    tellWhatWasKeptAside();
}

// Sets the routing of the current program from the chosen item's text, then rebuilds the menu.
void PresetCommands::routingSelectorChanged()
{
    // With no item chosen there is no routing to set: an empty one would be
    // stored with the preset.
    const int index = routingSelector.getSelectedItemIndex();
    if (index >= 0)
        processor.setProgramMetadata(RoVaMetadata::routingKey,
                                     Vantor::Variant(PresetNames::fromJuce(routingSelector.getItemText(index))));
    rebuildPresetMenu();
}

// ---------------------------------------------------------------------------
// Choosing and stepping

bool PresetCommands::selectPreset(int bankIndex, int programIndex)
{
    Vantor::ProgramBankAggregator& banks = processor.getProgramBankAggregator();
    if (bankIndex < 0 || bankIndex >= banks.banks.getSize() || programIndex < 0 ||
        programIndex >= banks.banks[bankIndex].programs.getSize())
        return true;
    Vantor::ProgramBank* bank = currentBank();
    Vantor::Program* program = currentProgram();
    // True when the item chosen is the current program of the current bank.
    const bool choosesItself = bankIndex == banks.currentIndex && bank != nullptr && programIndex == bank->currentIndex;

    // Choosing the unsaved program itself discards nothing; it is reverted
    // like any other program chosen again.
    if (program != nullptr && program->unsaved && !choosesItself)
    {
        const int leftIndex = banks.currentIndex;
        const Vantor::String leftName = bank->name;
        const int unsavedIndex = bank->currentIndex;
        PresetDialogAnswer answer;
        if (!ask(PresetDialog::unsavedWarning(true), answer))
            return false;
        if (answer.result != PresetDialog::ok)
        {
            // The list stays; the selector shows the program still current.
            if (currentBank() != nullptr)
                presetSelector.setSelectedId(PresetMenu::programId(banks.currentIndex, currentBank()->currentIndex),
                                             juce::dontSendNotification);
            return false;
        }
        // After the window, every fact is checked again: the left bank by index and name, its
        // current index, the program pointer and the target's range. If anything moved, nothing is
        // selected.
        Vantor::ProgramBank* left = bankAt(leftIndex, leftName);
        if (left == nullptr || currentBank() != left || left->currentIndex != unsavedIndex ||
            programAt(*left, unsavedIndex) != program || bankIndex >= banks.banks.getSize() ||
            programIndex >= banks.banks[bankIndex].programs.getSize())
            return true;
        if (bankIndex != banks.currentIndex)
            processor.selectBank(bankIndex);
        // Selects first, then removes the unsaved program. removeProgram shifts currentIndex down
        // when the removed program came earlier in the same bank. Example: unsaved at 1 and 3
        // chosen in the same bank gives currentIndex 2, still the chosen program.
        processor.selectProgram(programIndex, false);
        removeProgram(*left, unsavedIndex);
        return true;
    }

    // Drops the edits of the program being left, or reverts it when it is chosen again.
    if (program != nullptr)
        program->resetToDefaults(true);
    processor.selectBank(bankIndex);
    processor.selectProgram(programIndex, true);
    return true;
}

void PresetCommands::selectPreviousPreset()
{
    selectNeighbourPreset(false);
}

void PresetCommands::selectNextPreset()
{
    selectNeighbourPreset(true);
}

// Both directions wrap around the bank's ends.
void PresetCommands::selectNeighbourPreset(bool next)
{
    Vantor::ProgramBank* bank = currentBank();
    Vantor::Program* program = currentProgram();
    // A bank of one program has no neighbour (the buttons are disabled then).
    if (program == nullptr || bank->programs.getSize() < 2)
        return;
    const int count = bank->programs.getSize();
    const int current = bank->currentIndex;
    // Example: four programs: next from 3 gives 0, previous from 0 gives 3.
    const int target = next ? (current < count - 1 ? current + 1 : 0) : (current >= 1 ? current - 1 : count - 1);

    if (program->unsaved)
    {
        const int bankIndex = processor.getProgramBankAggregator().currentIndex;
        const Vantor::String bankName = bank->name;
        if (!confirm(PresetDialog::unsavedWarning(true)))
            return;
        // Found again by index and name after the window. Nothing changes unless the same program
        // is still current at the same index.
        bank = bankAt(bankIndex, bankName);
        if (bank == nullptr || currentBank() != bank || bank->currentIndex != current ||
            programAt(*bank, current) != program)
            return;
        // Example: unsaved at 0 and next: program 1 is selected, then removing 0 moves
        // currentIndex to 0, which is still that program.
        processor.selectProgram(target, false);
        removeProgram(*bank, current);
    }
    else
    {
        program->resetToDefaults(true);
        processor.selectProgram(target, false);
    }
    rebuildPresetMenu();
}

// Resets the current program to its stored defaults, then selects its index again with true.
void PresetCommands::revertPreset()
{
    Vantor::ProgramBank* bank = currentBank();
    Vantor::Program* program = currentProgram();
    if (program == nullptr)
        return;
    program->resetToDefaults(true);
    processor.selectProgram(bank->currentIndex, true);
}

// An existing clipboard takes the values only, rather than being replaced.
void PresetCommands::copyPreset()
{
    const Vantor::Program* program = currentProgram();
    if (program == nullptr)
        return;
    if (presetClipboard == nullptr)
        presetClipboard.reset(new Vantor::Program(*program));
    else
        presetClipboard->applyValuesFrom(*program);
}

// Applies the copied values to the current program, then selects its index again as revertPreset
// does.
void PresetCommands::pastePreset()
{
    Vantor::ProgramBank* bank = currentBank();
    Vantor::Program* program = currentProgram();
    if (presetClipboard == nullptr || program == nullptr)
        return;
    program->applyValuesFrom(*presetClipboard);
    processor.selectProgram(bank->currentIndex, true);
}

// ---------------------------------------------------------------------------
// Presets

void PresetCommands::renamePreset()
{
    Vantor::Program* program = currentProgram();
    // Read-only programs cannot be renamed.
    if (program == nullptr || program->readOnly)
        return;
    const Vantor::String oldName = program->name;

    Vantor::String name;
    if (!askName(PresetDialog::namePrompt("Edit preset name", "Enter the new preset name:", "PresetName",
                                          PresetNames::toJuce(oldName)),
                 name))
        return;
    // A change of letter case alone is not a new name and is ignored.
    if (name.isEmpty() || name.equalsIgnoreCase(oldName))
        return;
    Vantor::ProgramBank* bank = currentBank();
    // The program asked about must still be the current one.
    if (currentProgram() != program || !program->name.equals(oldName))
        return;
    if (bank->indexOfProgram(name) >= 0)
    {
        tell(PresetDialog::inputError(presetExists(name)));
        return;
    }

    // Used when the file lacks the old name, so the renamed program is still stored.
    const Vantor::Program renamedCopy(name, *program);
    const auto renameInFile = [&](Vantor::ProgramBank& fileBank)
    {
        // Another instance's program of the new name wins over ours, even
        // where the file also holds ours under the old name.
        const int index = fileBank.indexOfProgram(oldName);
        // If another instance already stored the new name, addUnlessHeld refuses. Then nothing is
        // written and the program in memory keeps its old name.
        if (index < 0 || fileBank.indexOfProgram(name) >= 0)
            return addUnlessHeld(renamedCopy)(fileBank);
        fileBank.programs[index]->setName(name);
        return true;
    };
    if (!writePresetChange(*bank, renameInFile))
        return;
    // Renamed in memory only after its file holds the new name.
    program->setName(name);
}

// The bank is checked before the window too, so no name is asked for without one.
void PresetCommands::createPreset()
{
    if (currentBank() == nullptr)
        return;

    Vantor::String name;
    if (!askName(PresetDialog::namePrompt("Create preset", "Enter the new preset name:", "PresetName", "New Preset"),
                 name))
        return;
    if (name.isEmpty())
    {
        tell(PresetDialog::inputError("Preset name cannot be empty."));
        return;
    }
    Vantor::ProgramBank* bank = currentBank();
    Vantor::Program* program = currentProgram();
    if (program == nullptr)
        return;
    if (bank->indexOfProgram(name) >= 0)
    {
        tell(PresetDialog::inputError(presetExists(name)));
        return;
    }

    // The new preset takes the current program's values under the new name.
    const Vantor::Program newProgram(name, *program);
    if (!writePresetChange(*bank, addUnlessHeld(newProgram)))
        return;
    // The current program goes back to its defaults, so its edits live on only in the new preset.
    program->resetToDefaults(true);
    bank->addProgram(newProgram, true);
    clearUndoHistory();
}

void PresetCommands::removePreset()
{
    Vantor::ProgramBank* bank = currentBank();
    Vantor::Program* program = currentProgram();
    // The last program of a bank stays: there would be none to make current.
    if (program == nullptr || program->readOnly || bank->programs.getSize() < 2)
        return;
    const int bankIndex = processor.getProgramBankAggregator().currentIndex;
    const Vantor::String bankName = bank->name;
    const int index = bank->currentIndex;
    const Vantor::String name = program->name;

    if (!confirm(PresetDialog::confirmation("Remove preset", quoted("Are you sure to delete '", name), true)))
        return;
    bank = bankAt(bankIndex, bankName);
    // After the window the bank, the index and the program must all be unchanged, and the bank
    // must still have two programs.
    if (bank == nullptr || currentBank() != bank || bank->currentIndex != index || programAt(*bank, index) != program ||
        bank->programs.getSize() < 2)
        return;

    Vantor::File file;
    const BankFileStore::Outcome outcome = bankFiles->update(
        *bank,
        [&](Vantor::ProgramBank& fileBank)
        {
            const int held = fileBank.indexOfProgram(name);
            // A program the file does not hold leaves the file alone.
            if (held < 0)
                return false;
            // Sets the file's current program to the removed one's neighbour, the earlier one or
            // else 1. removeProgram then shifts it. Example: held 0 gives current 1, then 0 after
            // the removal.
            fileBank.currentIndex = held > 0 ? held - 1 : 1;
            removeProgram(fileBank, held);
            return true;
        },
        file);
    // Only a failure stops the removal. When the file does not hold the program (refused) or is
    // read-only, it is still removed from memory.
    if (outcome == BankFileStore::Outcome::failed)
    {
        tell(PresetDialog::fileError(folderMessage("Error while removing the preset."), false));
        return;
    }
    // Same neighbour choice as in the file; removing index 0 then moves the current index from 1
    // to 0.
    processor.selectProgram(index > 0 ? index - 1 : 1, false);
    removeProgram(*bank, index);
}

void PresetCommands::savePreset()
{
    Vantor::ProgramBank* bank = currentBank();
    Vantor::Program* program = currentProgram();
    if (program == nullptr || program->readOnly)
        return;

    Vantor::File file;
    const BankFileStore::Outcome outcome = bankFiles->update(
        *bank,
        [&](Vantor::ProgramBank& fileBank)
        {
            // The file's program of this name takes the values; one the file lacks is added.
            const int held = fileBank.indexOfProgram(program->name);
            if (held >= 0)
                fileBank.programs[held]->applyValuesFrom(*program);
            else
                fileBank.addProgram(*program, false);
            return true;
        },
        file);
    // This change never refuses, so any outcome but done is a read-only or failed file.
    if (outcome != BankFileStore::Outcome::done)
    {
        tell(PresetDialog::fileError(folderMessage("Error while saving the preset."), true));
        return;
    }
    // Only after a successful write do the saved values become the program's defaults.
    program->storeAsDefaults();
    // A bank file holds it now.
    program->unsaved = false;
}

void PresetCommands::savePresetToBank(int bankIndex)
{
    // Checked before the window only to offer its name. After the window the current program is
    // looked up again.
    const Vantor::Program* taken = currentProgram();
    if (taken == nullptr)
        return;

    Vantor::String name;
    if (!askName(PresetDialog::namePrompt("Set preset name", "Enter the preset name:", "PresetName",
                                          PresetNames::toJuce(taken->name)),
                 name))
        return;
    if (name.isEmpty())
    {
        tell(PresetDialog::inputError("Preset name cannot be empty."));
        return;
    }
    Vantor::ProgramBankAggregator& banks = processor.getProgramBankAggregator();
    Vantor::Program* program = currentProgram();
    if (bankIndex < 0 || bankIndex >= banks.banks.getSize() || program == nullptr)
        return;
    Vantor::ProgramBank& target = banks.banks[bankIndex];
    // A read-only target bank is left silently.
    if (target.readOnly)
        return;
    if (target.indexOfProgram(name) >= 0)
    {
        tell(PresetDialog::inputError(presetExistsInSelectedBank(name)));
        return;
    }

    const Vantor::Program newProgram(name, *program);
    if (!writePresetChange(target, addUnlessHeld(newProgram)))
        return;
    // Memory follows only after the file holds the program. The current program is reset, and then
    // the target bank is selected at the current index that addProgram left.
    target.addProgram(newProgram, true);
    program->resetToDefaults(true);
    processor.selectBank(bankIndex);
    processor.selectProgram(target.currentIndex, true);
    clearUndoHistory();
}
