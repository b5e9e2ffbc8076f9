// The bank commands of the preset menu: a new bank, renaming and removing
// the current one, each from its window to its bank file. The windows, the
// lookups and the program helpers they share with the preset commands are in
// PresetCommands.cpp.

#include "editor/presets/PresetCommands.h"

#include "editor/presets/PresetNames.h"

namespace
{

juce::String bankExists(const Vantor::String& name)
{
    return "A Bank named '" + PresetNames::toJuce(name) +
           "' already exists, please remove it and try again or choose another name.";
}

// A file of the name in the banks folder that is no bank of the list: it
// could not be read, or another instance has just made it. It is never
// written over.
juce::String bankFileExists(const Vantor::File& file, const Vantor::File& folder)
{
    return "A file named '" + PresetNames::toJuce(file.getFileName()) +
           "' already exists in the bank folder but could not be loaded as a bank (or another instance has just "
           "created it).\nPlease choose another name, or rename or remove that file in the bank folder:\n\n" +
           PresetNames::toJuce(folder.getPath());
}

} // namespace

bool PresetCommands::acceptsNewBankName(const Vantor::String& name)
{
    const Vantor::OperationResult usable = BankFileStore::checkBankName(name);
    if (usable.success && processor.getProgramBankAggregator().indexOfBank(name) == -1)
        return true;
    tell(PresetDialog::inputError(usable.success ? bankExists(name) : PresetNames::toJuce(usable.message)));
    return false;
}

bool PresetCommands::bankWritten(BankFileStore::Outcome outcome, const Vantor::String& name)
{
    if (outcome == BankFileStore::Outcome::done)
        return true;
    tell(outcome == BankFileStore::Outcome::refused
             ? PresetDialog::inputError(bankFileExists(bankFiles->fileNamed(name), bankFiles->getFolder()))
             : PresetDialog::fileError(folderMessage("Error while saving the bank."), false));
    return false;
}

void PresetCommands::createBank()
{
    const Vantor::ProgramBank* taken = currentBank();
    if (taken == nullptr)
        return;
    const int bankIndex = processor.getProgramBankAggregator().currentIndex;
    const Vantor::String bankName = taken->name;

    Vantor::String name;
    if (!askName(PresetDialog::namePrompt("Create new Bank", "Enter the new Bank name:", "BankName", "My Bank"), name))
        return;
    if (name.isEmpty())
    {
        tell(PresetDialog::inputError("Bank name cannot be empty."));
        return;
    }
    if (!acceptsNewBankName(name))
        return;

    Vantor::ProgramBank* bank = bankAt(bankIndex, bankName);
    if (bank == nullptr)
        return;
    Vantor::Program* program = currentProgramOf(*bank);
    const Vantor::Program& source = program != nullptr ? *program : bank->prototype;
    Vantor::ProgramBank newBank(name, Vantor::Program(source.name, source), processor.getDescriptor());

    Vantor::File file;
    if (!bankWritten(bankFiles->create(newBank, file), name))
        return;

    // An unsaved program moves into the new bank, now that its file holds
    // it; a saved one was copied.
    if (program != nullptr && program->unsaved)
    {
        removeProgram(*bank, bank->currentIndex);
        if (bank->currentIndex > 0)
            --bank->currentIndex;
    }
    newBank.file = file;
    Vantor::ProgramBankAggregator& banks = processor.getProgramBankAggregator();
    banks.banks.add(newBank);
    banks.currentIndex = banks.indexOfBank(name);
    clearUndoHistory();
}

void PresetCommands::removeBank()
{
    Vantor::ProgramBank* bank = currentBank();
    // The only bank stays: there would be no bank to make current.
    if (bank == nullptr || bank->readOnly || processor.getProgramBankAggregator().banks.getSize() < 2)
        return;
    const int bankIndex = processor.getProgramBankAggregator().currentIndex;
    const Vantor::String bankName = bank->name;

    if (!confirm(PresetDialog::confirmation("Remove bank", quoted("Are you sure to delete '", bankName), true)))
        return;
    bank = bankAt(bankIndex, bankName);
    if (bank == nullptr)
        return;
    const Vantor::Program* program = currentProgramOf(*bank);
    if (program != nullptr && program->unsaved)
    {
        if (!confirm(PresetDialog::unsavedWarning(false)))
            return;
        bank = bankAt(bankIndex, bankName);
        if (bank == nullptr)
            return;
    }
    Vantor::ProgramBankAggregator& banks = processor.getProgramBankAggregator();
    if (banks.banks.getSize() < 2)
        return;

    if (bankFiles->remove(*bank) != BankFileStore::Outcome::done)
    {
        tell(PresetDialog::fileError(folderMessage("Error while deleting the bank."), false));
        return;
    }

    const int neighbour = bankIndex > 0 ? bankIndex - 1 : 1;
    processor.selectBank(neighbour);
    // A neighbour without programs cannot be applied; it still becomes the
    // current bank rather than leaving the index on the removed one.
    banks.currentIndex = neighbour;
    banks.banks.remove(bankIndex);
    if (bankIndex < banks.currentIndex)
        --banks.currentIndex;
}

void PresetCommands::renameBank()
{
    Vantor::ProgramBank* bank = currentBank();
    if (bank == nullptr || bank->readOnly)
        return;
    const int bankIndex = processor.getProgramBankAggregator().currentIndex;
    const Vantor::String oldName = bank->name;

    Vantor::String name;
    if (!askName(PresetDialog::namePrompt("Edit bank name", "Enter the new bank name:", "BankName",
                                          PresetNames::toJuce(oldName)),
                 name))
        return;
    if (name.isEmpty() || name.equalsIgnoreCase(oldName))
        return;
    if (!acceptsNewBankName(name))
        return;

    bank = bankAt(bankIndex, oldName);
    if (bank == nullptr)
        return;
    // The current program, edits included, to put back afterwards.
    const Vantor::Program* program = currentProgramOf(*bank);
    std::unique_ptr<Vantor::Program> kept(program != nullptr ? new Vantor::Program(*program) : nullptr);
    const bool keptModified = program != nullptr && program->isModified();

    Vantor::ProgramBank renamed(*bank);
    Vantor::File file;
    const BankFileStore::Outcome outcome = bankFiles->rename(*bank, name, renamed, file);
    // A bank that turned read-only is left as it is, without a word.
    if (outcome == BankFileStore::Outcome::readOnly || !bankWritten(outcome, name))
        return;

    // The bank now holds what its file held, under the new name.
    *bank = renamed;
    if (kept != nullptr)
    {
        const int index = bank->indexOfProgram(kept->name);
        if (index >= 0)
        {
            bank->programs[index]->applyValuesFrom(*kept);
            bank->currentIndex = index;
        }
        else
        {
            bank->addProgram(*kept, true);
            bank->programs[bank->currentIndex]->modified = keptModified;
        }
    }
    rebuildPresetMenu();
}
