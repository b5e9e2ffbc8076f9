#pragma once

#include "core/HeapBlock.h"
#include "core/String.h"

#include <cstdint>

namespace Vantor
{
// An abstract byte source with text, line and whole-content reads built on
// five primitive operations that the concrete streams supply.
class InputStream
{
public:
    virtual ~InputStream() = default;

    // Reads up to `count` bytes into `buffer`; the number read.
    virtual std::int64_t read(void* buffer, std::int64_t count) = 0;
    virtual std::int64_t getPosition() = 0;
    virtual bool setPosition(std::int64_t position) = 0;
    virtual bool isExhausted() = 0;
    virtual std::int64_t getTotalLength() = 0;

    // The next `count` bytes as text, normalised; the text ends at the first
    // zero byte read.
    virtual String readString(std::int64_t count);

    // The bytes up to the end of the line, taken as they are. A line feed, a
    // zero byte, a carriage return (with a line feed right after it) or the end
    // of the stream ends the line; the line end is consumed, not kept.
    virtual String readLine();

    // Everything from the position to the end, as readString.
    virtual String readRemaining();

    // Appends the rest of the stream to `block` (which grows by what is read)
    // in pieces of at most `chunkSize` bytes. A read that delivers less than
    // asked ends it: the block then holds exactly the bytes read, and the
    // result is false.
    virtual bool readAll(HeapBlock<char, StandardAllocator>& block, std::int32_t chunkSize);

    // True when the bytes from the position to the end are valid UTF-8; the
    // position is the same afterwards.
    virtual bool remainingIsValidUTF8();
};
} // namespace Vantor
