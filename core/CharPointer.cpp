/*
 * Implements the UTF-8 text holder. Buffers come from std::malloc, are adopted by a CharPointer
 * and released by freeBytes when the last reference goes and again on destruction; freeBytes nulls
 * the pointer, so the second call frees nothing. Positions are code-point indices, turned into
 * byte pointers by walking from the start, so each index lookup takes time linear in the text.
 * Searches count code points first to reject texts that cannot fit, then compare bytes with
 * strncmp at candidate characters. Factories and substring return new holders, while replaceAt
 * rewrites this holder's own buffer.
 */
#include "core/CharPointer.h"

#include "core/Unicode.h"

#include <cstdlib>
#include <cstring>

namespace Vantor
{
namespace
{
// Allocates one byte more for the terminator, so a count of 0 gives a one-byte empty text.
char* copyBytes(const char* from, std::size_t count)
{
    auto* result = static_cast<char*>(std::malloc(count + 1));
    if (count > 0)
        std::memcpy(result, from, count);
    result[count] = 0;
    return result;
}

const char* skipCharacters(const char* p, std::int64_t count) noexcept
{
    // A count of 0 or below returns p unchanged; a count past the end stops on the terminator
    // byte.
    for (; count > 0 && *p != 0; --count)
        p = Unicode::nextCharacter(p);
    return p;
}
} // namespace

CharPointer<0>::~CharPointer()
{
    freeBytes();
}

CharPointer<0>* CharPointer<0>::fromUTF8(const char* text)
{
    // Decoding and encoding again yields the normalised bytes; the code-point array is only needed
    // in between, so it is freed before the holder is made.
    std::uint32_t* codePoints = Unicode::decodeUTF8(text);
    char* normalised = Unicode::encodeUTF8(codePoints);
    std::free(codePoints);
    return new CharPointer(normalised);
}

CharPointer<0>* CharPointer<0>::fromBytes(const char* data, std::int64_t count)
{
    // A negative count is taken as zero, giving an empty text.
    return new CharPointer(copyBytes(data, count > 0 ? static_cast<std::size_t>(count) : 0));
}

void CharPointer<0>::onLastReference()
{
    freeBytes();
}

const char* CharPointer<0>::pointerAt(std::int32_t index) const
{
    return skipCharacters(bytes, index);
}

const char* CharPointer<0>::pointerAt(std::int64_t index) const
{
    return skipCharacters(bytes, index);
}

bool CharPointer<0>::sameBuffer(const CharPointer& other) const
{
    return bytes == other.bytes;
}

std::int64_t CharPointer<0>::lastIndexOf(const CharPointer& text) const
{
    const std::int64_t last = lastIndex();
    // An empty text has lastIndex -1, so there is nothing to search.
    return last < 0 ? -1 : lastIndexOf(text, last);
}

std::int64_t CharPointer<0>::lastIndex() const
{
    return countCodePoints() - 1;
}

std::uint32_t CharPointer<0>::charAt(std::int64_t index) const
{
    return Unicode::decodeCharacter(pointerAt(index));
}

std::int64_t CharPointer<0>::byteLength(bool withTerminator) const
{
    if (bytes == nullptr)
        return 0;
    return static_cast<std::int64_t>(std::strlen(bytes)) + (withTerminator ? 1 : 0);
}

void CharPointer<0>::freeBytes()
{
    std::free(bytes);
    bytes = nullptr;
}

bool CharPointer<0>::equals(const CharPointer& other) const
{
    if (bytes == nullptr || other.bytes == nullptr)
        return false;
    // Both sizes include the terminator, so unequal lengths fail before memcmp runs; "ab" (3)
    // against "abc" (4) is false at once.
    const std::int64_t size = byteLength(true);
    return size == other.byteLength(true) && std::memcmp(bytes, other.bytes, static_cast<std::size_t>(size)) == 0;
}

CharPointer<0>* CharPointer<0>::substring(std::int64_t start, std::int64_t end) const
{
    const char* from = pointerAt(start);
    const char* to = pointerAt(end);
    // An end before the start is clamped, so substring(3, 1) copies nothing instead of a negative
    // length.
    if (to < from)
        to = from;
    return new CharPointer(copyBytes(from, static_cast<std::size_t>(to - from)));
}

CharPointer<0>* CharPointer<0>::substring(std::int64_t start) const
{
    const char* from = pointerAt(start);
    return new CharPointer(copyBytes(from, std::strlen(from)));
}

std::int64_t CharPointer<0>::indexOf(const CharPointer& text, std::int64_t start) const
{
    const std::int64_t length = countCodePoints();
    const std::int64_t textLength = text.countCodePoints();
    if (start < 0)
        start = 0;
    // A text longer than this one can never match: "abc" (3) searched for "abcd" (4) gives -1 at
    // once.
    if (start >= length || textLength > length || textLength == 0)
        return -1;

    const std::size_t textBytes = std::strlen(text.bytes);
    const char* p = pointerAt(start);
    for (std::int64_t index = start; *p != 0; ++index)
    {
        if (*p == *text.bytes)
        {
            // From here on fewer characters remain than the text has, so no later position can
            // match: length 5, textLength 3, index 3 leaves 2.
            if (length - index < textLength)
                return -1;
            // strncmp stops at this buffer's terminator, so a match near the
            // end never reads past it.
            if (std::strncmp(p, text.bytes, textBytes) == 0)
                return index;
        }
        p = Unicode::nextCharacter(p);
    }
    return -1;
}

std::int64_t CharPointer<0>::lastIndexOf(const CharPointer& text, std::int64_t lastIndex) const
{
    const std::int64_t length = countCodePoints();
    const std::int64_t textLength = text.countCodePoints();
    // The limit is clamped to the final index so the walk never needs to pass it.
    const std::int64_t last = lastIndex < length - 1 ? lastIndex : length - 1;
    if (textLength > length || last < 0 || textLength == 0)
        return -1;

    const std::uint32_t first = Unicode::decodeCharacter(text.bytes);
    const std::size_t textBytes = std::strlen(text.bytes);
    std::int64_t best = -1;
    const char* p = bytes;
    for (std::int64_t index = 0; index <= last && *p != 0; ++index)
    {
        if (Unicode::decodeCharacter(p) == first)
        {
            // A match here would end after the limit: last 4, textLength 2, index 4 leaves one
            // character, so the best earlier match is final.
            if (last - index + 1 < textLength)
                return best;
            if (std::strncmp(p, text.bytes, textBytes) == 0)
                best = index;
        }
        p = Unicode::nextCharacter(p);
    }
    return best;
}

void CharPointer<0>::replaceAt(const CharPointer& search, const CharPointer& replacement, std::int64_t start)
{
    const std::int64_t index = indexOf(search, start);
    if (index < 0)
        return;

    const std::size_t offset = static_cast<std::size_t>(pointerAt(index) - bytes);
    const std::size_t total = std::strlen(bytes) + 1;
    const std::size_t searchBytes = std::strlen(search.bytes);
    const std::size_t replacementBytes = std::strlen(replacement.bytes);
    // For "hello" with "ll" at offset 2, total 6 and searchBytes 2 give a tail of 2 bytes, "o" and
    // the terminator.
    const std::size_t tail = total - offset - searchBytes; // terminator included

    if (replacementBytes > searchBytes)
    {
        // The buffer grows before the tail moves right, so the move has room.
        bytes = static_cast<char*>(std::realloc(bytes, total + replacementBytes - searchBytes));
        std::memmove(bytes + offset + replacementBytes, bytes + offset + searchBytes, tail);
    }
    else if (replacementBytes < searchBytes)
    {
        std::memmove(bytes + offset + replacementBytes, bytes + offset + searchBytes, tail);
        // The buffer shrinks only after the tail has moved left, so no kept byte is cut off; equal
        // lengths need neither step.
        bytes = static_cast<char*>(std::realloc(bytes, total + replacementBytes - searchBytes));
    }
    std::memcpy(bytes + offset, replacement.bytes, replacementBytes);
}

std::int64_t CharPointer<0>::indexOfByte(std::uint8_t byte) const
{
    // p steps whole characters, so only lead bytes are compared, and the result is a byte offset,
    // not a code-point index.
    for (const char* p = bytes; *p != 0; p = Unicode::nextCharacter(p))
        if (static_cast<std::uint8_t>(*p) == byte)
            return p - bytes;
    return -1;
}

std::int64_t CharPointer<0>::countCodePoints() const
{
    return bytes == nullptr ? 0 : Unicode::countCharacters(bytes);
}
} // namespace Vantor
