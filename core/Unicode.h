#pragma once

#include <cstdint>

// Text-encoding functions behind Vantor::String: UTF-8 decoding and encoding,
// UTF-16 conversion, the UTF-8 validity test and the fixed lower-case mapping
// used by every case-insensitive comparison of names and paths.
//
// All functions work on plain zero-terminated buffers. Functions that return a
// buffer allocate it with std::malloc/std::calloc; the caller frees it with
// std::free.
namespace Vantor
{
namespace Unicode
{
// Number of continuation bytes that follow a byte standing at the start of
// a character: 0x00-0xBF 0, 0xC0-0xDF 1, 0xE0-0xEF 2, 0xF0-0xF7 3,
// 0xF8-0xFB 4, 0xFC-0xFF 5.
extern const std::uint8_t trailingBytes[256];

// Steps over the character starting at `text` (which must not be the
// terminator) by the lead-byte table. Continuation bytes are not examined,
// except that the step never passes a zero byte: a sequence cut short by
// the terminator ends at the terminator, so no walk reads past the end.
inline const char* nextCharacter(const char* text) noexcept
{
    int trailing = trailingBytes[static_cast<std::uint8_t>(*text)];
    ++text;
    while (trailing-- > 0 && *text != 0)
        ++text;
    return text;
}

inline char* nextCharacter(char* text) noexcept
{
    return const_cast<char*>(nextCharacter(static_cast<const char*>(text)));
}

// Number of characters before the terminator (a character cut short by the
// terminator counts as one).
std::int64_t countCharacters(const char* text) noexcept;

// The code point of the one character starting at `text`, decoded by the
// rules of decodeUTF8: a continuation byte at a character start is its own
// value, a broken sequence keeps the bits gathered before the break, a lead
// byte 0xF8-0xFF gives 0.
std::uint32_t decodeCharacter(const char* text) noexcept;

// Zero-terminated UTF-8 text -> new zero-terminated UTF-32 buffer.
std::uint32_t* decodeUTF8(const char* text);

// Zero-terminated UTF-16 text -> new zero-terminated UTF-32 buffer. A high
// surrogate pairs only with a following low surrogate; an unpaired
// surrogate of either kind passes through as its own value.
std::uint32_t* decodeUTF16(const char16_t* text);

// Zero-terminated UTF-32 buffer -> new zero-terminated UTF-8 buffer
// (carrying one spare zero byte). A value from 0x110000 up has no UTF-8
// form and is written as U+FFFD.
char* encodeUTF8(const std::uint32_t* codePoints);

// The UTF-8 bytes of one code point in a new buffer (1 to 4 bytes, plus a
// zero byte when asked); null for a value from 0x110000 up. Surrogate
// values are encoded like any other value below 0x10000.
char* encodeCodePoint(std::uint32_t codePoint, bool addTerminator);

// Writes the UTF-8 bytes of one code point into `destination` (room for 4
// bytes) and returns their number; 0 for a value from 0x110000 up.
int writeCodePoint(std::uint32_t codePoint, char* destination) noexcept;

// Zero-terminated UTF-32 buffer -> new zero-terminated UTF-16 buffer.
char16_t* encodeUTF16(const std::uint32_t* codePoints);

// True when the first `count` bytes are valid UTF-8 (a zero byte only as
// the last of them); a count of 0 or less is valid.
bool isValidUTF8(const void* bytes, std::int32_t count) noexcept;

// The fixed lower-case mapping (669 mappings; everything else maps to
// itself).
std::uint32_t toLowerCase(std::uint32_t codePoint) noexcept;

// Writes the lower-case form of every code point of the zero-terminated
// `source` into `destination` (the terminator is not written). Source and
// destination may be the same buffer.
void toLowerCase(const std::uint32_t* source, std::uint32_t* destination) noexcept;
} // namespace Unicode
} // namespace Vantor
