/*
 * Builds the preset selector's list from the bank list, and turns menu identifiers into commands,
 * "Save into Bank" targets or programs and back. Commands take 100000 to 100009, plain program
 * identifiers lie below them, save targets start at 1000000 and extended program identifiers at
 * 100000000, and decode tests these ranges in that order. rebuild gives each bank a sub-menu, then
 * adds the save targets and the two command sub-menus, enabling each command from the current bank
 * and program.
 */
#include "editor/presets/PresetMenu.h"

#include "editor/presets/PresetNames.h"

#include <limits>

namespace
{

constexpr int firstProgramId = 1001;
// The plain scheme's limits: beyond them its identifiers would meet the
// commands' and each other's.
constexpr int plainBanks = 99;
constexpr int plainPrograms = 999;
// The largest bank count whose extended identifiers stay below the int maximum: (2147483647 -
// 100000000) / 100000 = 20474.
constexpr int extendedBanks =
    (std::numeric_limits<int>::max() - PresetMenu::extendedPrograms) / PresetMenu::extendedBankStride;

bool isCommand(int id)
{
    return id >= PresetMenu::newPreset && id <= PresetMenu::deleteBank;
}

const Vantor::ProgramBank* bankAt(const Vantor::ProgramBankAggregator& banks, int index)
{
    return index >= 0 && index < banks.banks.getSize() ? &banks.banks[index] : nullptr;
}

const Vantor::Program* currentProgramOf(const Vantor::ProgramBank* bank)
{
    if (bank == nullptr || bank->currentIndex < 0 || bank->currentIndex >= bank->programs.getSize())
        return nullptr;
    return bank->programs[bank->currentIndex];
}

} // namespace

int PresetMenu::programId(int bank, int program)
{
    if (bank < 0 || program < 0)
        return 0;
    // For example, bank 2, program 5 gives 1001 + 2000 + 5 = 3006; the largest, bank 98, program
    // 998, gives 99999, just below newPreset.
    if (bank < plainBanks && program < plainPrograms)
        return firstProgramId + 1000 * bank + program;
    if (bank < extendedBanks && program < extendedBankStride)
        return extendedPrograms + extendedBankStride * bank + program;
    return 0;
}

PresetMenu::Choice PresetMenu::decode(int id)
{
    Choice choice;
    if (isCommand(id))
    {
        choice.kind = Choice::Kind::command;
        choice.command = id;
    }
    else if (id >= extendedPrograms)
    {
        choice.kind = Choice::Kind::program;
        choice.bank = (id - extendedPrograms) / extendedBankStride;
        choice.program = (id - extendedPrograms) % extendedBankStride;
    }
    else if (id >= saveIntoBank)
    {
        choice.kind = Choice::Kind::saveIntoBank;
        choice.bank = id - saveIntoBank;
    }
    else if (id >= firstProgramId && id < newPreset && id % 1000 != 0)
    {
        // Reverses the plain scheme: 3006 gives bank 3006 / 1000 - 1 = 2 and program 3006 % 1000 -
        // 1 = 5; multiples of 1000 are refused because p + 1 never reaches 1000.
        choice.kind = Choice::Kind::program;
        choice.bank = id / 1000 - 1;
        choice.program = id % 1000 - 1;
    }
    return choice;
}

void PresetMenu::rebuild(ComboBoxWithClickCallback& selector, const Vantor::ProgramBankAggregator& banks,
                         bool clipboardHoldsAPreset)
{
    // Clearing the selector now would drop the choice the user just made before it is delivered.
    if (selector.hasPendingChange())
        return;

    const int currentBankIndex = banks.currentIndex;
    const Vantor::ProgramBank* currentBank = bankAt(banks, currentBankIndex);
    const Vantor::Program* currentProgram = currentProgramOf(currentBank);
    // Without a current bank or program there is nothing to rename, save or
    // delete.
    const bool bankReadOnly = currentBank == nullptr || currentBank->readOnly;
    const bool programReadOnly = currentProgram == nullptr || currentProgram->readOnly;
    const bool programModified = currentProgram != nullptr && currentProgram->isModified();

    selector.clear(juce::dontSendNotification);
    juce::PopupMenu& root = *selector.getRootMenu();

    for (int b = 0; b < banks.banks.getSize(); ++b)
    {
        const Vantor::ProgramBank& bank = banks.banks[b];
        juce::PopupMenu programs;
        bool holdsCurrent = false;
        for (int p = 0; p < bank.programs.getSize(); ++p)
        {
            const int id = programId(b, p);
            // Once p is past both schemes' limits every later p is too, so the bank's remaining
            // programs get no entry.
            if (id == 0)
                break;
            const bool current = b == currentBankIndex && p == bank.currentIndex;
            holdsCurrent = holdsCurrent || current;
            programs.addItem(id, PresetNames::toJuce(bank.programs[p]->name), true, current);
        }
        root.addSubMenu(PresetNames::toJuce(bank.name), programs, true, nullptr, holdsCurrent);
    }
    root.addSeparator();

    juce::PopupMenu saveTargets;
    // The bound keeps saveIntoBank + b below the extended program identifiers, which decode would
    // read as programs.
    for (int b = 0; b < banks.banks.getSize() && saveIntoBank + b < extendedPrograms; ++b)
    {
        const Vantor::ProgramBank& bank = banks.banks[b];
        // Read-only banks and the current bank, matched by name, are no targets.
        if (!bank.readOnly && (currentBank == nullptr || !bank.name.equals(currentBank->name)))
            saveTargets.addItem(saveIntoBank + b, PresetNames::toJuce(bank.name));
    }

    juce::PopupMenu presetCommands;
    presetCommands.addItem(renamePreset, "Rename", !programReadOnly);
    presetCommands.addItem(revertPreset, "Revert", programModified);
    presetCommands.addItem(savePreset, "Save", !programReadOnly && programModified);
    const bool anyTarget = saveTargets.getNumItems() > 0;
    presetCommands.addSubMenu("Save into Bank", saveTargets, anyTarget);
    // programReadOnly is true when there is no current program, so currentBank is dereferenced
    // only when it exists; a bank's last program cannot be deleted.
    presetCommands.addItem(deletePreset, "Delete", !programReadOnly && currentBank->programs.getSize() > 1);
    presetCommands.addSeparator();
    presetCommands.addItem(copyPreset, "Copy", true);
    presetCommands.addItem(pastePreset, "Paste", clipboardHoldsAPreset);
    root.addSubMenu("Current preset", presetCommands, true);

    juce::PopupMenu bankCommands;
    bankCommands.addItem(renameBank, "Rename", !bankReadOnly);
    bankCommands.addItem(deleteBank, "Delete", !bankReadOnly && banks.banks.getSize() > 1);
    root.addSubMenu("Current bank", bankCommands, true);

    // Selected after the bank lists are filled so the identifier exists; 0 leaves nothing selected
    // when there is no current program.
    const int currentId = currentProgram != nullptr ? programId(currentBankIndex, currentBank->currentIndex) : 0;
    selector.setSelectedId(currentId, juce::dontSendNotification);

    root.addSeparator();
    root.addItem(newPreset, "New Preset", !bankReadOnly);
    root.addItem(newBank, "New Bank", true);
}
