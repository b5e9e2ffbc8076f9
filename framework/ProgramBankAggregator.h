#pragma once

#include "core/JSON.h"
#include "core/Set.h"
#include "framework/ApplicationDescriptor.h"
#include "framework/ProgramBank.h"

#include <cstdint>

namespace Vantor
{

// The list of an application's program banks with the index of the current
// one. No two banks have names that are equal ignoring case. The owner reads
// and changes the list and the index directly. Converts itself to and from
// the bank-list document, which holds every bank.
class ProgramBankAggregator : public JSON::Convertible
{
public:
    explicit ProgramBankAggregator(const ApplicationDescriptor& applicationDescriptor);
    ProgramBankAggregator(const ProgramBankAggregator&) = delete;
    ProgramBankAggregator& operator=(const ProgramBankAggregator&) = delete;
    ~ProgramBankAggregator() override = default;

    // The first bank whose name equals name ignoring case; -1 when there is
    // none or the name is null.
    int indexOfBank(const String& bankName) const;

    // Writes the bank-list document into out, which must be an object.
    void toJSON(Variant& out) override;
    // Reads a bank-list document: every bank is replaced by the banks that
    // read; elements that do not read, and banks named like an earlier one,
    // are dropped without a message.
    OperationResult fromJSON(const Variant& json) override;

    Set<ProgramBank> banks;
    // Index of the current bank; -1 while there is none.
    std::int32_t currentIndex;
    const ApplicationDescriptor* descriptor;
};

} // namespace Vantor
