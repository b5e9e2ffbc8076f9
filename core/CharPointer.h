#pragma once

#include "core/ReferenceCountedObject.h"

#include <cstdint>

namespace Vantor
{
template <int Kind>
class CharPointer;

// The reference-counted UTF-8 buffer behind Vantor::String. A holder is made
// with count 0; the String that adopts it takes the first reference. Once
// adopted its bytes never change (replaceAt works only on a holder no String
// has adopted yet).
//
// Every walk through the text steps character by character with the lead-byte
// table (Unicode::nextCharacter) and stops at the terminator.
template <>
class CharPointer<0> : public ReferenceCountedObject<CharPointer<0>>
{
public:
    // Adopts `ownedBytes`, a zero-terminated buffer from std::malloc.
    explicit CharPointer(char* ownedBytes) noexcept : bytes(ownedBytes) {}
    ~CharPointer() override;

    // The holder of the normalised form of `text` (decoded and encoded again).
    static CharPointer* fromUTF8(const char* text);
    // The holder of a copy of the first `count` bytes plus a terminator, taken
    // as they are.
    static CharPointer* fromBytes(const char* data, std::int64_t count);
    // Number text, independent of the process locale (defined with the string
    // builder, core/StringBuilder.cpp). The value printed with a printf
    // integer format ("%i", "%d", "%u", "%lld", "%llu").
    static CharPointer* fromInteger(std::int64_t value, const char* format);
    // "0" for zero, the given format (e.g. "%f") for magnitudes strictly
    // between 0.000001 and 1000000, "%e" for every other value.
    static CharPointer* fromDouble(double value, const char* format);

    void onLastReference() override;
    // First byte of the character with the given code-point index; 0 or below
    // gives the start, an index beyond the text gives the terminator.
    virtual const char* pointerAt(std::int32_t index) const;
    virtual const char* pointerAt(std::int64_t index) const;
    virtual bool sameBuffer(const CharPointer& other) const;
    virtual std::int64_t lastIndexOf(const CharPointer& text) const;
    // Length in code points minus one; -1 for an empty text.
    virtual std::int64_t lastIndex() const;
    // Code point of the character at the index (0 or below: the first one); 0
    // at the terminator and for a lead byte 0xF8-0xFF.
    virtual std::uint32_t charAt(std::int64_t index) const;
    virtual std::int64_t byteLength(bool withTerminator) const;
    virtual void freeBytes();
    // Byte-for-byte equality: the equality of Strings everywhere.
    virtual bool equals(const CharPointer& other) const;

    CharPointer* substring(std::int64_t start, std::int64_t end) const;
    CharPointer* substring(std::int64_t start) const;
    // Index of the first occurrence of `text` at or after `start`; -1 when
    // there is none. An empty text is never found.
    std::int64_t indexOf(const CharPointer& text, std::int64_t start) const;
    // Index of the last occurrence of `text` that ends at or before
    // `lastIndex`; -1 when there is none.
    std::int64_t lastIndexOf(const CharPointer& text, std::int64_t lastIndex) const;
    // Replaces, in this holder's own buffer, the first occurrence of `search`
    // at or after `start` by `replacement`. Only for holders not yet adopted.
    void replaceAt(const CharPointer& search, const CharPointer& replacement, std::int64_t start);
    // Byte offset of the first character whose first byte is `byte`; -1 when
    // none is.
    std::int64_t indexOfByte(std::uint8_t byte) const;

    // Number of code points before the terminator.
    std::int64_t countCodePoints() const;

    const char* getBytes() const noexcept { return bytes; }

protected:
    // For process-wide constants (see StaticText in core/String.h).
    constexpr CharPointer(char* staticBytes, std::uint32_t initialCount) noexcept
        : ReferenceCountedObject<CharPointer<0>>(initialCount), bytes(staticBytes)
    {
    }

private:
    friend class StaticText;
    char* bytes;
};
} // namespace Vantor
