/*
 * Builds InputStream's text, line and whole-content reads from its five virtual primitives, using
 * getPosition, setPosition and getTotalLength to count what is left or to peek ahead. readLine and
 * remainingIsValidUTF8 put the position back after looking ahead; readAll grows the caller's block
 * before each read and trims it after a short one.
 */
#include "core/InputStream.h"

#include "core/Unicode.h"

#include <limits>
#include <memory>
#include <vector>

namespace Vantor
{
String InputStream::readString(std::int64_t count)
{
    if (count < 0)
        count = 0;
    // Zero-filled with one spare byte, so the text ends at count bytes, or earlier where a short
    // read left zeros.
    std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(count) + 1]());
    read(buffer.get(), count);
    return String(buffer.get());
}

String InputStream::readLine()
{
    std::vector<char> line;
    for (;;)
    {
        char byte = 0;
        if (read(&byte, 1) != 1)
            break;
        if (byte == 0 || byte == '\n')
            break;
        if (byte == '\r')
        {
            const std::int64_t afterReturn = getPosition();
            char next = 0;
            // A lone carriage return ends the line, and the position goes back so the byte after
            // it starts the next line.
            if (read(&next, 1) == 1 && next != '\n')
                setPosition(afterReturn);
            break;
        }
        line.push_back(byte);
    }
    // An empty vector may hold no storage, hence the empty-text fallback.
    return String(line.data() != nullptr ? line.data() : "", static_cast<std::int64_t>(line.size()));
}

String InputStream::readRemaining()
{
    // A position past the end gives a negative count, which readString turns into zero.
    return readString(getTotalLength() - getPosition());
}

bool InputStream::readAll(HeapBlock<char, StandardAllocator>& block, std::int32_t chunkSize)
{
    // A chunk of nothing would never finish.
    const std::int64_t chunk = chunkSize > 0 ? chunkSize : 65536;
    while (!isExhausted())
    {
        const std::int64_t remaining = getTotalLength() - getPosition();
        const std::int64_t n = remaining < chunk ? remaining : chunk;
        if (n <= 0)
            break;
        const std::int64_t before = block.capacity;
        // Capacity 10 and n 4 grow the block to 14, and the read fills positions 10 to 13.
        block.reallocate(before + n);
        const std::int64_t got = read(block.data + before, n);
        if (got < n)
        {
            block.reallocate(before + (got > 0 ? got : 0));
            return false;
        }
    }
    return true;
}

bool InputStream::remainingIsValidUTF8()
{
    const std::int64_t start = getPosition();
    const std::int64_t remaining = getTotalLength() - start;
    if (remaining <= 0)
        return true;
    // The validity test counts in 32 bits; nothing that long is a document.
    if (remaining > std::numeric_limits<std::int32_t>::max())
        return false;
    std::unique_ptr<char[]> bytes(new char[static_cast<size_t>(remaining)]);
    const std::int64_t got = read(bytes.get(), remaining);
    setPosition(start);
    return Unicode::isValidUTF8(bytes.get(), static_cast<std::int32_t>(got));
}
} // namespace Vantor
