/*
 * Implements the generic half of an output stream on top of the subclass's raw byte write. Every
 * binary value goes out through writeLittleEndian. Text goes out as UTF-8 or UTF-16LE, with each
 * lone line feed turned into CR LF. The << operators format values through the string factories
 * and hand the text to writeText. Apart from status, which starts as success, this base keeps no
 * state; flushing and positioning belong to the subclass.
 */
#include "core/OutputStream.h"

#include "core/Unicode.h"

#include <cstring>

namespace Vantor
{
namespace
{
// The number texts of the string factories, so streams and documents
// write numbers alike.
String integerText(std::int64_t value, const char* format)
{
    return String(CharPointer<0>::fromInteger(value, format));
}

String doubleText(double value)
{
    return String(CharPointer<0>::fromDouble(value, "%f"));
}
} // namespace

// A fresh stream reports success until something records a failure in status.
OutputStream::OutputStream() : status(OperationResult::ok()) {}

template <typename Unsigned>
bool OutputStream::writeLittleEndian(Unsigned value)
{
    // Byte i holds bits 8i to 8i+7, lowest first, so a uint16 0x1234 goes out as 0x34 then 0x12
    // whatever the machine's own order.
    unsigned char bytes[sizeof(Unsigned)];
    for (size_t i = 0; i < sizeof(Unsigned); ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    return write(bytes, static_cast<std::int64_t>(sizeof(Unsigned)));
}

bool OutputStream::write(const char* text)
{
    // A null pointer counts as an empty write and succeeds; strlen excludes the terminator, so the
    // terminator is never written.
    return text == nullptr || write(text, static_cast<std::int64_t>(std::strlen(text)));
}

bool OutputStream::write(wchar_t value)
{
    return writeLittleEndian(static_cast<std::uint16_t>(value));
}
bool OutputStream::write(char value)
{
    return writeLittleEndian(static_cast<std::uint8_t>(value));
}
bool OutputStream::write(unsigned char value)
{
    return writeLittleEndian(static_cast<std::uint8_t>(value));
}

bool OutputStream::write(double value)
{
    std::uint64_t bits;
    // memcpy copies the double's bit pattern into an integer without aliasing, so the eight bytes
    // go out little-endian like any uint64.
    std::memcpy(&bits, &value, sizeof(bits));
    return writeLittleEndian(bits);
}

bool OutputStream::write(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return writeLittleEndian(bits);
}

bool OutputStream::write(std::uint64_t value)
{
    return writeLittleEndian(value);
}
bool OutputStream::write(std::int64_t value)
{
    // The cast to the unsigned type of the same width keeps the two's complement pattern, so -1
    // goes out as eight 0xFF bytes.
    return writeLittleEndian(static_cast<std::uint64_t>(value));
}
bool OutputStream::write(std::uint32_t value)
{
    return writeLittleEndian(value);
}
bool OutputStream::write(std::int32_t value)
{
    return writeLittleEndian(static_cast<std::uint32_t>(value));
}
bool OutputStream::write(std::uint16_t value)
{
    return writeLittleEndian(value);
}
bool OutputStream::write(std::int16_t value)
{
    return writeLittleEndian(static_cast<std::uint16_t>(value));
}
bool OutputStream::write(bool value)
{
    // A bool is written as exactly one byte, 1 or 0, whatever sizeof(bool) is.
    return writeLittleEndian(static_cast<std::uint8_t>(value ? 1 : 0));
}

bool OutputStream::writeText(const String& text)
{
    return writeText(text, false, false);
}

bool OutputStream::writeText(const String& text, bool utf16, bool byteOrderMark)
{
    if (utf16)
        return writeUTF16(text, byteOrderMark);

    // A null text has nothing to write.
    const char* bytes = text.getBytes();
    if (bytes == nullptr)
        return true;
    const std::int64_t count = text.byteLength();
    std::int64_t start = 0;
    // Text is written in runs between bare line feeds: each run as is, then CR LF in place of the
    // LF. A LF already preceded by CR stays inside its run, so "a\nb\r\nc" writes "a", then
    // "\r\n", then "b\r\nc".
    for (std::int64_t i = 0; i < count; ++i)
    {
        if (bytes[i] != '\n' || (i > 0 && bytes[i - 1] == '\r'))
            continue;
        // The i > start test skips an empty run, as when the text begins with a LF or two LFs
        // follow each other.
        if (i > start && !write(bytes + start, i - start))
            return false;
        if (!write("\r\n", 2))
            return false;
        start = i + 1;
    }
    // count <= start means the text ended with a replaced LF, so no tail is left.
    return count <= start || write(bytes + start, count - start);
}

bool OutputStream::writeUTF16(const String& text, bool byteOrderMark)
{
    // The mark 0xFEFF, written little-endian, comes out as FF FE ahead of all text.
    if (byteOrderMark && !writeLittleEndian(static_cast<std::uint16_t>(0xFEFF)))
        return false;
    const char* p = text.getBytes();
    if (p == nullptr)
        return true;
    // Starting previous at 0 means a text that begins with a LF also gets a CR.
    std::uint32_t previous = 0;
    while (*p != 0)
    {
        const std::uint32_t c = Unicode::decodeCharacter(p);
        p = Unicode::nextCharacter(p);
        // Only the CR is added here; the LF itself is written by the branch below.
        if (c == '\n' && previous != '\r' && !writeLittleEndian(static_cast<std::uint16_t>(0x000D)))
            return false;
        // Code points below 0x10000 fit one unit; larger ones become a surrogate pair. For
        // U+1F600, high is (0xF600 >> 10) + 0xD800 = 0xD83D and low is (0x1F600 & 0x3FF) + 0xDC00
        // = 0xDE00.
        if (c < 0x10000)
        {
            if (!writeLittleEndian(static_cast<std::uint16_t>(c)))
                return false;
        }
        else
        {
            const auto high = static_cast<std::uint16_t>(((c - 0x10000) >> 10) + 0xD800);
            const auto low = static_cast<std::uint16_t>((c & 0x3FF) + 0xDC00);
            if (!writeLittleEndian(high) || !writeLittleEndian(low))
                return false;
        }
        previous = c;
    }
    return true;
}

void OutputStream::close()
{
    // In this base class, closing is only a flush; no state marks the stream as closed.
    flush();
}

OutputStream& OutputStream::operator<<(const String& text)
{
    writeText(text);
    return *this;
}

OutputStream& OutputStream::operator<<(const char* text)
{
    // A null pointer writes nothing.
    if (text != nullptr)
        writeText(String(text));
    return *this;
}

OutputStream& OutputStream::operator<<(wchar_t value)
{
    // A wchar_t is written as its 16-bit code in decimal, not as a character: L'A' gives "65".
    return *this << integerText(static_cast<std::uint16_t>(value), "%i");
}

OutputStream& OutputStream::operator<<(char value)
{
    // A char is written as one character, not as its number; a zero char gives the empty text.
    return *this << String(value);
}

OutputStream& OutputStream::operator<<(unsigned char value)
{
    return *this << String(static_cast<char>(value));
}

OutputStream& OutputStream::operator<<(double value)
{
    // Doubles use the %f format, so 0.5 is written as "0.500000".
    return *this << doubleText(value);
}

OutputStream& OutputStream::operator<<(float value)
{
    return *this << doubleText(static_cast<double>(value));
}

OutputStream& OutputStream::operator<<(std::uint64_t value)
{
    return *this << integerText(static_cast<std::int64_t>(value), "%llu");
}

OutputStream& OutputStream::operator<<(std::int64_t value)
{
    return *this << integerText(value, "%lld");
}

OutputStream& OutputStream::operator<<(std::uint32_t value)
{
    return *this << integerText(value, "%u");
}

OutputStream& OutputStream::operator<<(std::int32_t value)
{
    return *this << integerText(value, "%i");
}

OutputStream& OutputStream::operator<<(std::uint16_t value)
{
    return *this << integerText(value, "%u");
}

OutputStream& OutputStream::operator<<(std::int16_t value)
{
    return *this << integerText(value, "%i");
}

OutputStream& OutputStream::operator<<(bool value)
{
    // A bool is written as the word true or false.
    return *this << String(value);
}
} // namespace Vantor
