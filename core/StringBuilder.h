#pragma once

#include "core/HeapBlock.h"
#include "core/String.h"

#include <cstddef>
#include <cstdint>

namespace Vantor
{

// A growable byte buffer that texts are appended to, then turned into one
// String. The bytes beyond the length are always zero.
class StringBuilder : private Uncopyable
{
public:
    // The capacity is at least two bytes (the growth rule doubles capacity - 1).
    explicit StringBuilder(std::int64_t initialCapacity = 128);
    virtual ~StringBuilder();

    // Appends the bytes of a zero-terminated text; an empty text changes nothing.
    void append(const char* text);
    // Appends `count` bytes.
    void append(const char* bytes, std::int64_t count);

    // The normalised text of the bytes appended so far (String from UTF-8);
    // frees the buffer, leaving the builder empty.
    String toString();

    const char* getData() const noexcept { return buffer.data; }
    std::int64_t getLength() const noexcept { return length; }
    std::int64_t getCapacity() const noexcept { return buffer.capacity; }

private:
    HeapBlock<char, StandardAllocator> buffer;
    std::int64_t length;
};

// Splits a dotted text (a version such as 1.20.3) into its parts. Leading and
// trailing dots are ignored and runs of dots yield no empty parts.
class StringTokenizer
{
public:
    explicit StringTokenizer(const String& text);

    bool hasMoreTokens() const noexcept { return position < text.length(); }
    // The next part; the empty String when none is left.
    String nextToken();

private:
    String text;
    String delimiter;
    std::int64_t position;
};

// Number text that never depends on the process locale: documents written
// under a host's setlocale() read back anywhere.
namespace NumberText
{

// printf integer formats ("%i", "%d", "%u", "%lld", "%llu"); the value is
// narrowed to the argument type the format reads. The buffer is zero-filled
// first and always terminated.
void formatInteger(char* buffer, size_t size, int64_t value, const char* format);

// "0" for zero of either sign; the given format (e.g. "%f") for magnitudes
// strictly between 0.000001 and 1000000; "%e" for everything else, infinities
// and NaN included.
void formatDouble(char* buffer, size_t size, double value, const char* format);

// One printf floating-point format (literal text around one conversion
// "%[-+ 0][width][.precision](f|F|e|E|g|G)", "%%" for a percent sign) applied
// to the value without the C library: the bytes the C locale's printf gives,
// whatever the locale and whichever C library. Windows builds format doubles
// with it (their C library's printf follows the process locale and has no
// per-thread "C" locale to switch to); a format outside that grammar gives
// the empty text.
void formatDoubleWithoutLocale(char* buffer, size_t size, const char* format, double value);

// The double a classic-locale input stream extracts (leading blanks skipped,
// longest number prefix); 0 when nothing can be read.
double toDouble(const char* text);

// The int a classic-locale input stream extracts; out-of-range values give the
// nearest 32-bit limit, unreadable text 0.
int32_t parseInt(const char* text);

// True when the whole text is one double (leading blanks allowed, trailing
// ones not).
bool isNumber(const char* text);

} // namespace NumberText

} // namespace Vantor
