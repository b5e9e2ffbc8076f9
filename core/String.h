#pragma once

#include "core/CharPointer.h"

#include <cstdint>

namespace Vantor
{
// A text holder for process-wide constant Strings. It is constant-initialised
// and never freed, so Strings made from it are valid during static
// initialisation (in any order of translation units) and at exit, and may be
// copied from any thread. Use it at namespace scope:
//
//     char separatorBytes[] = "/";
//     StaticText separatorText(separatorBytes);
//     const String File::separatorString(separatorText, 1);
class StaticText
{
public:
    // `bytes` is a zero-terminated UTF-8 array with static storage duration.
    constexpr explicit StaticText(char* bytes) noexcept : holder(bytes, kImmortalCount) {}
    ~StaticText() {}

    StaticText(const StaticText&) = delete;
    StaticText& operator=(const StaticText&) = delete;

private:
    friend class String;
    // Far above any number of references the program takes, so the holder's
    // count never reaches zero.
    static constexpr std::uint32_t kImmortalCount = 0x40000000u;

    // In a union so that the holder is never destroyed at exit.
    union
    {
        CharPointer<0> holder;
    };
};

// The library's immutable text value: a shared UTF-8 holder plus the length in
// code points. Copies share the holder. The null String (no holder) is distinct
// from the empty String, and equals nothing, not even another null String.
class String
{
public:
    // The null String.
    constexpr String() noexcept : holder(nullptr), numCodePoints(0) {}
    // The normalised form of a zero-terminated UTF-8 text (a null pointer gives
    // the null String).
    String(const char* text);
    // A zero-terminated UTF-16 text. A high surrogate pairs only with a
    // following low surrogate; unpaired surrogates pass through as themselves.
    String(const char16_t* text);
    // A copy of the first `count` bytes followed by a zero byte, taken as they are.
    String(const char* data, std::int64_t count);
    // The byte's value 0-255 as one code point; 0 gives the empty String.
    explicit String(char c);
    // "true" or "false".
    explicit String(bool value);
    // Adopts a holder made with count 0 (must not be null) and counts its code points.
    explicit String(CharPointer<0>* adoptedHolder);
    // A new holder with a copy of the other holder's bytes.
    explicit String(const CharPointer<0>& other);
    // A process-wide constant (see StaticText) of `codePoints` code points;
    // constant-initialised. Only for objects with static storage duration.
    constexpr String(StaticText& text, std::int64_t codePoints) noexcept
        : holder(&text.holder), numCodePoints(codePoints)
    {
    }

    String(const String& other) noexcept;
    String(String&& other) noexcept;
    String& operator=(const String& other) noexcept;
    String& operator=(String&& other) noexcept;
    ~String();

    // Shared process-wide values: `null` has no holder, `empty` holds one zero byte.
    static const String null;
    static const String empty;

    std::int64_t length() const noexcept { return numCodePoints; }
    bool isNull() const noexcept { return holder == nullptr; }
    // True for the null String and for the empty text.
    bool isEmpty() const noexcept { return numCodePoints == 0; }
    // The UTF-8 bytes; null for the null String.
    const char* getBytes() const noexcept { return holder != nullptr ? holder->getBytes() : nullptr; }
    std::int64_t byteLength() const noexcept { return holder != nullptr ? holder->byteLength(false) : 0; }
    CharPointer<0>* getHolder() const noexcept { return holder; }

    // Byte-for-byte equality; false when either side is null.
    bool equals(const String& other) const;
    bool operator==(const String& other) const { return equals(other); }
    bool operator!=(const String& other) const { return !equals(other); }

    // This text followed by the other's bytes; shares this holder when the
    // other has no code points (also when it is null).
    String concatenate(const String& other) const;
    // concatenate, with "<null>" in place of a null other.
    String operator+(const String& other) const;
    String operator+(const char* text) const;

    std::uint32_t charAt(std::int64_t index) const;
    String substring(std::int64_t start, std::int64_t end) const;
    String substring(std::int64_t start) const;

    // A copy without the leading and trailing runs of `c`.
    String trim(std::uint32_t c) const;
    // Both texts lower-cased (the fixed mapping) and compared byte for byte;
    // false when the other is null.
    bool equalsIgnoreCase(const String& other) const;
    // -1, 0 or 1 by the unsigned byte order of the lower-cased forms.
    int compareIgnoreCase(const String& other) const;
    // The lower-cased form (decoded, mapped, encoded again).
    String toLowerCase() const;

    bool startsWith(std::uint32_t c) const;
    bool endsWith(const String& other) const;
    bool endsWith(std::uint32_t c) const;

    // Code-point index of the first occurrence of c, -1 when absent.
    std::int64_t indexOf(std::uint32_t c) const;
    // Code-point index of the first occurrence of text at or after start; -1
    // when absent (an empty text is never found).
    std::int64_t indexOf(const String& text, std::int64_t start = 0) const;
    std::int64_t lastIndexOf(const String& text) const;

    // Every occurrence of search replaced; a replacement is not scanned again.
    String replace(const String& search, const String& replacement) const;
    // Every "/" replaced by "\".
    String replaceSlashes() const;

    // Numbers from text, independent of the process locale (defined with the
    // string builder, core/StringBuilder.cpp): the double a classic-locale
    // input stream extracts from the start of the text, 0 when none.
    double toDouble() const;
    // The int a classic-locale input stream extracts; beyond 32 bits the
    // nearest limit, unreadable text 0.
    static std::int32_t parseInt(const char* text);
    // True when the whole text reads as one double (leading blanks allowed).
    static bool isNumber(const char* text);

private:
    CharPointer<0>* holder;
    std::int64_t numCodePoints;
};
} // namespace Vantor
