// Feeds arbitrary bytes, read as JSON, to the bank document reader, as a bank
// file in the Banks folder could hold them (and to the bank-list reader, which
// reads its banks the same way). Crashes, hangs and reads out of bounds are
// caught by the sanitizers and libFuzzer; broken invariants abort:
// - the current program index names a program, or is -1 exactly when the bank
//   has none;
// - every program has the prototype's layout, carries the bank's name and
//   version, and holds finite values within 0..1;
// - a bank that read has a name usable as its file name;
// - whatever the bank holds afterwards writes as a document that reads back.
#include "core/JSON.h"
#include "framework/ApplicationDescriptor.h"
#include "framework/ProgramBank.h"
#include "framework/ProgramBankAggregator.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
void check(bool condition)
{
    if (!condition)
        std::abort();
}

const Vantor::AudioApplicationDescriptor& descriptor()
{
    static const Vantor::AudioApplicationDescriptor d = []
    {
        Vantor::AudioApplicationDescriptor made;
        made.setName("Quarnet");
        made.setVendor("Kelm Audio");
        made.setVersion("1.0.0");
        made.setNumParameters(3);
        return made;
    }();
    return d;
}

// Laid out like a product program: named parameters and three metadata entries.
const Vantor::Program& prototype()
{
    static const Vantor::Program p = []
    {
        using namespace Vantor;
        Program made(String(), 4);
        const char* names[] = {"Input", "Gate", "Drive", "Output"};
        for (int i = 0; i < 4; ++i)
            made.defineParameter(i, names[i], 0.5f, ParameterRange());
        made.addMetadata("Cab1IRPath", Variant());
        made.addMetadata("Cab2IRPath", Variant());
        made.addMetadata("Routing", "Mono");
        return made;
    }();
    return p;
}

void checkBank(const Vantor::ProgramBank& bank, const Vantor::Program& layout)
{
    const int count = bank.programs.getSize();
    check(count == 0 ? bank.currentIndex == -1 : bank.currentIndex >= 0 && bank.currentIndex < count);
    for (const Vantor::Program* program : bank.programs)
    {
        check(program->bank.equals(bank.name));
        check(program->version == bank.version);
        check(program->getNumParameters() == layout.getNumParameters());
        for (int i = 0; i < program->getNumParameters(); ++i)
        {
            check(program->parameters[i]->name == layout.parameters[i]->name);
            const float value = program->parameters[i]->value;
            check(std::isfinite(value) && value >= 0.0f && value <= 1.0f);
        }
        check(program->metadata.count == layout.metadata.count);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Vantor;

    const String text(reinterpret_cast<const char*>(data), static_cast<std::int64_t>(size));
    Variant document = Variant::createObject();
    if (!JSON::parse(text, document).success)
        return 0;

    ProgramBank bank("Default", prototype(), descriptor());
    const OperationResult result = bank.fromJSON(document);
    check(result.message.length() > 0);
    if (result.success)
        check(ProgramBank::checkFileName(bank.name).success);
    checkBank(bank, prototype());

    Variant written = Variant::createObject();
    bank.toJSON(written);
    Variant reread;
    check(JSON::parse(JSON::toString(written), reread).success);
    ProgramBank again("Default", prototype(), descriptor());
    if (result.success)
    {
        check(again.fromJSON(reread).success);
        check(again.programs.getSize() == bank.programs.getSize());
        check(again.currentIndex == bank.currentIndex);
    }

    ProgramBankAggregator list(descriptor());
    if (list.fromJSON(document).success)
    {
        const int count = list.banks.getSize();
        check(count == 0 ? list.currentIndex == -1 : list.currentIndex >= 0 && list.currentIndex < count);
        for (const ProgramBank& listed : list.banks)
            checkBank(listed, listed.prototype);
    }
    return 0;
}
