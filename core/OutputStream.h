#pragma once

#include "core/OperationResult.h"
#include "core/String.h"

#include <cstdint>

namespace Vantor
{
// An abstract byte sink: raw little-endian values, UTF-8 or UTF-16 text with
// CR LF line ends, and numbers as text. Concrete streams supply the byte write,
// flushing and positioning; failures show in `status` and in the results.
class OutputStream
{
public:
    OutputStream();
    virtual ~OutputStream() = default;

    // The text's bytes up to its terminator.
    virtual bool write(const char* text);

    // One value's bytes in little-endian order (wchar_t as one 16-bit unit).
    virtual bool write(wchar_t value);
    virtual bool write(char value);
    virtual bool write(unsigned char value);
    virtual bool write(double value);
    virtual bool write(float value);
    virtual bool write(std::uint64_t value);
    virtual bool write(std::int64_t value);
    virtual bool write(std::uint32_t value);
    virtual bool write(std::int32_t value);
    virtual bool write(std::uint16_t value);
    virtual bool write(std::int16_t value);
    virtual bool write(bool value);

    // UTF-8 without byte-order mark.
    virtual bool writeText(const String& text);
    // UTF-8, or UTF-16 little-endian with an optional byte-order mark. Every
    // line feed not preceded by a carriage return is written as CR LF. False
    // when any part could not be written.
    virtual bool writeText(const String& text, bool utf16, bool byteOrderMark);

    virtual bool write(const void* bytes, std::int64_t count) = 0;
    virtual void flush() = 0;
    virtual std::int64_t getPosition() = 0;
    virtual bool setPosition(std::int64_t position) = 0;
    virtual void close();

    // Text forms of values, written with writeText; the write's result is
    // dropped (see `status` and the writes' results for failures).
    virtual OutputStream& operator<<(const String& text);
    virtual OutputStream& operator<<(const char* text);
    virtual OutputStream& operator<<(wchar_t value);
    virtual OutputStream& operator<<(char value);
    virtual OutputStream& operator<<(unsigned char value);
    virtual OutputStream& operator<<(double value);
    virtual OutputStream& operator<<(float value);
    virtual OutputStream& operator<<(std::uint64_t value);
    virtual OutputStream& operator<<(std::int64_t value);
    virtual OutputStream& operator<<(std::uint32_t value);
    virtual OutputStream& operator<<(std::int32_t value);
    virtual OutputStream& operator<<(std::uint16_t value);
    virtual OutputStream& operator<<(std::int16_t value);
    virtual OutputStream& operator<<(bool value);

    const OperationResult& getStatus() const { return status; }

    OperationResult status;

private:
    template <typename Unsigned>
    bool writeLittleEndian(Unsigned value);
    bool writeUTF16(const String& text, bool byteOrderMark);
};
} // namespace Vantor
