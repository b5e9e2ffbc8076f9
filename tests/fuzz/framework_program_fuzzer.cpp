// Feeds arbitrary bytes, read as JSON, to the program document reader, as a
// bank file or a host state block could hold them. Crashes, hangs and reads out
// of bounds are caught by the sanitizers and libFuzzer; broken invariants abort:
// - the program keeps its layout (count and names of parameters and metadata);
// - every parameter value stays finite and within 0..1;
// - a failed read carries one of the reader's messages;
// - whatever the program holds afterwards writes as a document that reads back
//   into a fresh copy of the layout.
#include "core/JSON.h"
#include "framework/Program.h"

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

// Laid out like a product program: named parameters and three metadata entries.
Vantor::Program makeLayout()
{
    using namespace Vantor;
    Program program(String(), 5);
    const char* names[] = {"Input", "Gate", "Drive", "Bass", "Output"};
    for (int i = 0; i < 5; ++i)
        program.defineParameter(i, names[i], 0.5f, ParameterRange());
    program.addMetadata("Cab1IRPath", Variant());
    program.addMetadata("Cab2IRPath", Variant());
    program.addMetadata("Routing", "Mono");
    return program;
}

void checkLayout(const Vantor::Program& program, const Vantor::Program& layout)
{
    check(program.getNumParameters() == layout.getNumParameters());
    for (int i = 0; i < program.getNumParameters(); ++i)
    {
        check(program.parameters[i]->name == layout.parameters[i]->name);
        const float value = program.parameters[i]->value.load();
        check(std::isfinite(value) && value >= 0.0f && value <= 1.0f);
    }
    check(program.metadata.count == layout.metadata.count);
    layout.metadata.forEachEntry([&program](const Vantor::String& key, const Vantor::ParametricComponent::Metadata&)
                                 { check(program.findMetadata(key) != nullptr); });
}

bool isReaderMessage(const Vantor::String& message)
{
    for (const char* known : {"JSON root is not an Object.", "Program Name not valid.", "Parameters array not valid.",
                              "Metadata object not valid."})
        if (message == Vantor::String(known))
            return true;
    return false;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Vantor;

    const String text(reinterpret_cast<const char*>(data), static_cast<std::int64_t>(size));
    Variant document;
    JSON::parse(text, document);

    static const Program layout = makeLayout();
    Program program(layout);
    const OperationResult result = program.fromJSON(document);
    check(result.success || isReaderMessage(result.message));
    checkLayout(program, layout);

    Variant written = Variant::createObject();
    program.toJSON(written);
    Variant reread;
    check(JSON::parse(JSON::toString(written), reread).success);
    Program copy(layout);
    check(copy.fromJSON(reread).success);
    checkLayout(copy, layout);
    return 0;
}
