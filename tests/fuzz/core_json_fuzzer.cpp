// Feeds arbitrary bytes to the JSON reader, as a bank file or a host state
// block could hold them. Reads past the text, unbounded recursion and hangs are
// caught by the sanitizers and libFuzzer; broken invariants abort:
// - whatever reads successfully is written as a document that reads back;
//   after one round (doubles settle on their written precision) writing and
//   reading again gives the same text byte for byte;
// - a failed read always carries a message.
#include "core/JSON.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool sameText(const Vantor::String& a, const Vantor::String& b)
{
    return a.byteLength() == b.byteLength() &&
           std::memcmp(a.getBytes(), b.getBytes(), static_cast<size_t>(a.byteLength())) == 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Vantor;

    // The text as a file read gives it: raw bytes, exactly sized.
    const String text(reinterpret_cast<const char*>(data), static_cast<std::int64_t>(size));

    Variant value = Variant::createObject();
    const OperationResult result = JSON::parse(text, value);
    if (!result.success)
    {
        check(result.message.length() > 0);
        // What a failed read leaves behind can still be written and copied.
        const Variant copy(value);
        JSON::toString(copy);
        return 0;
    }
    // Blank text reads as null, which is no document root.
    if (value.isNull())
        return 0;

    const String written = JSON::toString(value);
    Variant again;
    check(JSON::parse(written, again).success);
    const String settled = JSON::toString(again);
    Variant third;
    check(JSON::parse(settled, third).success);
    check(sameText(JSON::toString(third), settled));
    return 0;
}
