/*
 * Holds the application's banks and converts the whole list to and from the bank-list document,
 * writing and reading each bank through ProgramBank's own conversion.
 */
#include "framework/ProgramBankAggregator.h"

namespace Vantor
{

// No banks yet, so no current one.
ProgramBankAggregator::ProgramBankAggregator(const ApplicationDescriptor& applicationDescriptor)
    : currentIndex(-1), descriptor(&applicationDescriptor)
{
}

int ProgramBankAggregator::indexOfBank(const String& bankName) const
{
    if (bankName.isNull())
        return -1;
    for (int i = 0; i < banks.getSize(); ++i)
        if (banks[i].name.equalsIgnoreCase(bankName))
            return i;
    return -1;
}

void ProgramBankAggregator::toJSON(Variant& out)
{
    Variant list = Variant::createArray();
    // Each bank fills its own element, the shape fromJSON reads back.
    for (ProgramBank& bank : banks)
    {
        Variant element = Variant::createObject();
        bank.toJSON(element);
        list.append(element);
    }
    out.setMember("Program Banks", list);
    out.setMember("Default Program Bank", Variant(currentIndex));
}

OperationResult ProgramBankAggregator::fromJSON(const Variant& json)
{
    if (!json.isObject())
        return OperationResult::failure("JSON root is not an Object.");
    const Variant& list = json.getMember("Program Banks");
    if (!list.isArray())
        return OperationResult::failure("Program Banks not found.");

    // Cleared only after the root and list checks pass; a document that fails them leaves the
    // banks as they were.
    banks.clear();
    for (int i = 0; i < list.getSize(); ++i)
    {
        const Variant& element = list.getElement(i);
        if (!ProgramBank::isObjectWithName(element))
            continue;
        // A fresh bank built on the descriptor's generic prototype; a successful fromJSON replaces
        // its name, so "Default" is not kept.
        ProgramBank bank("Default", *descriptor);
        // The set refuses a bank named like one it holds.
        if (bank.fromJSON(element).success)
            banks.append(bank);
    }

    // A damaged "Default Program Bank" must not index outside the list.
    currentIndex = ProgramBank::indexWithin(json.getMember("Default Program Bank"), banks.getSize());
    return OperationResult::ok();
}

} // namespace Vantor
