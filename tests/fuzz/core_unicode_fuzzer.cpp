// Feeds arbitrary bytes through the UTF-8 and UTF-16 decoders and the String
// walks built on them. Any read past a terminator or buffer end is caught by
// AddressSanitizer; broken invariants abort.
#include "core/String.h"
#include "core/Unicode.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
void check(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace Vantor;

    // Exactly sized, zero-terminated copy of the input on the heap, so that
    // AddressSanitizer sees a read past the terminator (a vector's spare
    // capacity would hide it).
    const std::unique_ptr<char[]> exact(new char[size + 1]);
    if (size > 0)
        std::memcpy(exact.get(), data, size);
    exact[size] = 0;
    const char* const text = exact.get();

    Unicode::isValidUTF8(data, static_cast<std::int32_t>(size));

    // Normalising yields valid UTF-8 and is idempotent.
    const String normalised(text);
    check(Unicode::isValidUTF8(normalised.getBytes(), static_cast<std::int32_t>(normalised.byteLength())));
    check(String(normalised.getBytes()) == normalised);
    check(normalised.length() == Unicode::countCharacters(normalised.getBytes()));

    // Raw holders keep malformed bytes: every walk must stay inside them.
    const String raw(text, static_cast<std::int64_t>(size));
    const std::int64_t length = raw.length();
    for (std::int64_t i = 0; i <= length && i < 64; ++i)
        raw.charAt(i);
    raw.substring(length / 3, length - length / 4);
    raw.trim('a');
    raw.indexOf(String(text + size / 2, static_cast<std::int64_t>(size - size / 2)));
    raw.lastIndexOf(String(text + size / 2, static_cast<std::int64_t>(size - size / 2)));
    raw.getHolder()->indexOfByte(':');
    raw.equalsIgnoreCase(normalised);
    raw.compareIgnoreCase(normalised);
    raw.endsWith(normalised);
    raw.replace(String("a"), String("bc"));

    // UTF-16: the input read as 16-bit units.
    std::vector<char16_t> units(size / 2 + 1, 0);
    std::memcpy(units.data(), data, (size / 2) * 2);
    std::uint32_t* codePoints = Unicode::decodeUTF16(units.data());
    char16_t* reencoded = Unicode::encodeUTF16(codePoints);
    std::free(reencoded);
    std::free(codePoints);
    const String fromUTF16(units.data());
    check(Unicode::isValidUTF8(fromUTF16.getBytes(), static_cast<std::int32_t>(fromUTF16.byteLength())));
    return 0;
}
