/*
 * Converts numbers to text and text to numbers so that the result does not depend on the process
 * locale, and implements StringBuilder and StringTokenizer. Integer formatting first reads the
 * printf format to pick the argument type, then prints through printInto. On POSIX, printInto
 * switches the calling thread to the "C" locale around snprintf; on Windows it sends doubles to
 * formatDoubleWithoutLocale, a printf subset built on to_chars. Parsing goes through an
 * istringstream imbued with the classic locale. StringBuilder grows a HeapBlock and hands its
 * bytes to String on toString, and StringTokenizer walks a dot-trimmed String with indexOf and
 * substring.
 */
#include "core/StringBuilder.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>
#include <type_traits>

#include <locale.h>

namespace Vantor
{

namespace
{

// Hosts call setlocale(); documents must not change with it. The "C" locale is
// installed for the calling thread only while one number is formatted (on
// Windows doubles never go through printf: formatDoubleWithoutLocale).
#ifndef _WIN32
class ClassicNumericScope
{
public:
    // uselocale returns the thread's current locale, which is kept so the destructor can restore
    // it, even if snprintf is interrupted by an exception or an early return.
    ClassicNumericScope() : previous(uselocale(classicLocale())) {}
    ~ClassicNumericScope() { uselocale(previous); }
    ClassicNumericScope(const ClassicNumericScope&) = delete;
    ClassicNumericScope& operator=(const ClassicNumericScope&) = delete;

private:
    static locale_t classicLocale()
    {
        // Created once per process as a function-local static and never freed, so every scope on
        // every thread shares the same handle.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        // If newlocale fails, the scope installs the global locale, which is the same as not
        // switching at all.
        return c != static_cast<locale_t>(nullptr) ? c : LC_GLOBAL_LOCALE;
    }

    locale_t previous;
};
#endif

// The argument type a printf integer conversion reads: the value is narrowed to
// what the format expects instead of handing a 64-bit value to "%i".
enum class IntegerArgument
{
    Int,
    UnsignedInt,
    Long,
    UnsignedLong,
    LongLong,
    UnsignedLongLong
};

// Returns the argument type of the first real conversion, skipping each "%%". For example,
// "%%%5lld" skips the escaped pair, passes the width 5, counts two 'l's and returns LongLong. A
// format without any conversion gives Int.
IntegerArgument integerArgumentOf(const char* format)
{
    const char* p = std::strchr(format, '%');
    // Jumping two bytes past "%%" means the second percent sign is never taken as the start of a
    // conversion.
    while (p != nullptr && p[1] == '%')
        p = std::strchr(p + 2, '%');
    if (p == nullptr)
        return IntegerArgument::Int;
    ++p;
    while (*p != 0 && std::strchr("-+ #0123456789.*'", *p) != nullptr)
        ++p;
    int longs = 0;
    bool wide = false;
    for (; *p != 0 && std::strchr("hlLjzt", *p) != nullptr; ++p)
    {
        if (*p == 'l')
            ++longs;
        else if (*p == 'j' || *p == 'z' || *p == 't' || *p == 'L')
            wide = true;
    }
    const bool isUnsigned = *p == 'u' || *p == 'o' || *p == 'x' || *p == 'X';
    // Two or more 'l's, or any of j, z, t and L, all select the 64-bit type, so "%zu" becomes
    // UnsignedLongLong.
    if (longs >= 2 || wide)
        return isUnsigned ? IntegerArgument::UnsignedLongLong : IntegerArgument::LongLong;
    if (longs == 1)
        return isUnsigned ? IntegerArgument::UnsignedLong : IntegerArgument::Long;
    return isUnsigned ? IntegerArgument::UnsignedInt : IntegerArgument::Int;
}

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif

template <typename Argument>
void printInto(char* buffer, size_t size, const char* format, Argument argument)
{
#ifdef _WIN32
    // Integers without the grouping flag read the same in every locale.
    if constexpr (std::is_floating_point_v<Argument>)
        NumberText::formatDoubleWithoutLocale(buffer, size, format, argument);
    else
        std::snprintf(buffer, size, format, argument);
#else
    // Holds the "C" locale only for the duration of this one snprintf call, so other threads and
    // later code keep the host's locale.
    const ClassicNumericScope classic;
    std::snprintf(buffer, size, format, argument);
#endif
}

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// A null pointer reads as empty text, so every parser below returns its zero result for it instead
// of dereferencing null.
std::istringstream classicStream(const char* text)
{
    std::istringstream stream(text != nullptr ? text : "");
    stream.imbue(std::locale::classic());
    return stream;
}

} // namespace

namespace NumberText
{

void formatInteger(char* buffer, size_t size, int64_t value, const char* format)
{
    // Zero-filling first means that even a format that prints nothing leaves an empty, terminated
    // text.
    std::memset(buffer, 0, size);
    // The 64-bit value is cast to the exact type the conversion reads. Passing an int64_t to "%i"
    // would give snprintf an argument of the wrong size.
    switch (integerArgumentOf(format))
    {
        case IntegerArgument::Int:
            printInto(buffer, size, format, static_cast<int>(value));
            break;
        case IntegerArgument::UnsignedInt:
            printInto(buffer, size, format, static_cast<unsigned int>(value));
            break;
        case IntegerArgument::Long:
            printInto(buffer, size, format, static_cast<long>(value));
            break;
        case IntegerArgument::UnsignedLong:
            printInto(buffer, size, format, static_cast<unsigned long>(value));
            break;
        case IntegerArgument::LongLong:
            printInto(buffer, size, format, static_cast<long long>(value));
            break;
        case IntegerArgument::UnsignedLongLong:
            printInto(buffer, size, format, static_cast<unsigned long long>(value));
            break;
    }
}

void formatDouble(char* buffer, size_t size, double value, const char* format)
{
    std::memset(buffer, 0, size);
    const double magnitude = std::fabs(value);
    // Both +0.0 and -0.0 compare equal to 0.0, so both print "0" and never "-0".
    if (value == 0.0)
        printInto(buffer, size, "%i", 0);
    else if (magnitude > 0.000001 && magnitude < 1000000.0)
        printInto(buffer, size, format, value);
    else
        printInto(buffer, size, "%e", value);
}

void formatDoubleWithoutLocale(char* buffer, size_t size, const char* format, double value)
{
    // With size zero there is no room even for the terminator, so the buffer is left untouched.
    if (size == 0)
        return;
    // Terminating the buffer at once means that every early return below leaves the empty text.
    buffer[0] = 0;
    std::string out;
    bool converted = false;
    for (const char* p = format != nullptr ? format : ""; *p != 0; ++p)
    {
        if (*p != '%')
        {
            out += *p;
            continue;
        }
        if (p[1] == '%')
        {
            out += '%';
            ++p;
            continue;
        }
        // A second conversion returns with only the terminator written, so the output is empty.
        if (converted)
            return; // one conversion only
        converted = true;
        bool left = false, plus = false, space = false, zero = false;
        for (++p; *p == '-' || *p == '+' || *p == ' ' || *p == '0'; ++p)
        {
            left |= *p == '-';
            plus |= *p == '+';
            space |= *p == ' ';
            zero |= *p == '0';
        }
        size_t width = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            width = width * 10 + static_cast<size_t>(*p - '0');
        // Six digits is printf's default precision when the format has no '.'. A bare '.' with no
        // digits sets the precision to 0.
        int precision = 6;
        if (*p == '.')
        {
            precision = 0;
            for (++p; *p >= '0' && *p <= '9'; ++p)
                precision = precision * 10 + (*p - '0');
        }
        const char conversion = *p;
        std::chars_format style;
        if (conversion == 'f' || conversion == 'F')
            style = std::chars_format::fixed;
        else if (conversion == 'e' || conversion == 'E')
            style = std::chars_format::scientific;
        else if (conversion == 'g' || conversion == 'G')
            style = std::chars_format::general;
        else
            return;
        // These caps keep the output inside the 1200-byte buffer: fixed output of the largest
        // double has 309 integer digits, a point and at most 512 decimals.
        if (width > 512 || precision > 512)
            return;
        // The digits of the magnitude; the sign is placed with the padding.
        const bool negative = std::signbit(value);
        const double magnitude = std::fabs(value);
        std::string digits;
        if (std::isnan(magnitude))
            digits = "nan";
        else if (std::isinf(magnitude))
            digits = "inf";
        else
        {
            char number[1200];
            const std::to_chars_result r =
                std::to_chars(number, number + sizeof(number), magnitude, style, precision);
            if (r.ec != std::errc())
                return;
            digits.assign(number, r.ptr);
        }
        if (conversion == 'F' || conversion == 'E' || conversion == 'G')
            for (char& c : digits)
                c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        const std::string sign = negative ? "-" : plus ? "+" : space ? " " : "";
        const size_t length = sign.size() + digits.size();
        // For example, "%08.2f" applied to -3.14159 gives the digits "3.14" and the sign "-", a
        // length of 5 and 3 padding bytes, so the result is "-0003.14".
        const size_t padding = width > length ? width - length : 0;
        // '-' overrides '0'. Zero padding is used only for finite values, so "inf" and "nan" are
        // padded with spaces.
        if (left)
            out += sign + digits + std::string(padding, ' ');
        else if (zero && std::isfinite(magnitude))
            out += sign + std::string(padding, '0') + digits;
        else
            out += std::string(padding, ' ') + sign + digits;
        if (*p == 0)
            break;
    }
    if (!converted)
        return;
    // Longer output is cut to size - 1 bytes so that a terminator always fits.
    const size_t count = out.size() < size - 1 ? out.size() : size - 1;
    std::memcpy(buffer, out.data(), count);
    buffer[count] = 0;
}

double toDouble(const char* text)
{
    std::istringstream stream = classicStream(text);
    double value = 0.0;
    // If the extraction fails, the stream stores 0 in value; an out-of-range number stores the
    // largest double of that sign.
    stream >> value;
    return value;
}

int32_t parseInt(const char* text)
{
    std::istringstream stream = classicStream(text);
    int32_t value = 0;
    stream >> value;
    return value;
}

bool isNumber(const char* text)
{
    std::istringstream stream = classicStream(text);
    double value = 0.0;
    stream >> value;
    // eof must be reached, so "1.5" passes, but "1.5 " and "1.5x" fail because extraction stops
    // before the trailing byte.
    return !stream.fail() && !stream.bad() && stream.eof();
}

} // namespace NumberText

// ---------------------------------------------------------------------------

CharPointer<0>* CharPointer<0>::fromInteger(std::int64_t value, const char* format)
{
    // 64 bytes hold any 64-bit integer in decimal, octal or hex, with its sign. snprintf truncates
    // longer output from wider formats.
    char buffer[64];
    NumberText::formatInteger(buffer, sizeof(buffer), value, format);
    return fromBytes(buffer, static_cast<std::int64_t>(std::strlen(buffer)));
}

CharPointer<0>* CharPointer<0>::fromDouble(double value, const char* format)
{
    // Only magnitudes below 1000000 use the caller's format, and the rest use "%e", so "%f"-style
    // output stays short. snprintf truncates anything that does not fit.
    char buffer[48];
    NumberText::formatDouble(buffer, sizeof(buffer), value, format);
    return fromBytes(buffer, static_cast<std::int64_t>(std::strlen(buffer)));
}

double String::toDouble() const
{
    return NumberText::toDouble(getBytes());
}

std::int32_t String::parseInt(const char* text)
{
    return NumberText::parseInt(text);
}

bool String::isNumber(const char* text)
{
    return NumberText::isNumber(text);
}

// ---------------------------------------------------------------------------

StringBuilder::StringBuilder(std::int64_t initialCapacity) : length(0)
{
    // A capacity below 2 would leave no room for both a byte and the terminator kept by the growth
    // rule in append.
    buffer.allocate(initialCapacity < 2 ? 2 : initialCapacity);
}

StringBuilder::~StringBuilder() = default;

void StringBuilder::append(const char* text)
{
    if (text != nullptr)
        append(text, static_cast<std::int64_t>(std::strlen(text)));
}

void StringBuilder::append(const char* bytes, std::int64_t count)
{
    // Zero and negative counts are ignored, so a negative count never reaches memcpy.
    if (count <= 0)
        return;
    // The last byte of the capacity is never used for text. For example, with capacity 128 and
    // length 120, appending 20 bytes grows 127 to 254 and reallocates to 255.
    if (buffer.capacity - 1 < length + count)
    {
        // Doubling capacity - 1 keeps one byte for the terminator: 128 grows
        // to 255, 509, 1017 ...
        std::int64_t grown = buffer.capacity > 1 ? buffer.capacity - 1 : 1;
        while (grown < length + count)
            grown *= 2;
        buffer.reallocate(grown + 1);
    }
    std::memcpy(buffer.data + length, bytes, static_cast<size_t>(count));
    length += count;
}

String StringBuilder::toString()
{
    // A null buffer gives the empty String rather than the null String, so an unused builder
    // yields "".
    const String result(buffer.data != nullptr ? buffer.data : "");
    // The result has its own holder, so freeing the buffer here does not affect it, and the
    // builder can be reused.
    buffer.free();
    length = 0;
    return result;
}

// ---------------------------------------------------------------------------

StringTokenizer::StringTokenizer(const String& source)
    : text(source.isNull() ? source : source.trim('.')), delimiter("."), position(0)
{
}

// Trace for "1..20.3": the delimiter is found at 1, giving "1", and the skip moves from 2 to 3.
// Then "20" is returned with the position at 6, and finally "3" is returned with the position at
// the length, so hasMoreTokens turns false.
String StringTokenizer::nextToken()
{
    const std::int64_t textLength = text.length();
    if (position >= textLength)
        return String::empty;
    const std::int64_t start = position;
    const std::int64_t found = text.indexOf(delimiter, position);
    std::int64_t end = textLength;
    if (found < 0)
    {
        // With no delimiter left, the token runs to the end of the text and the tokenizer is
        // exhausted.
        position = textLength;
    }
    else
    {
        end = found;
        position = found + delimiter.length();
    }
    // end equals start only when a token would be empty. The skip loop below normally prevents
    // that.
    const String token = end > start ? text.substring(start, end) : String::empty;
    // Runs of delimiters yield no empty tokens.
    while (position < textLength && text.charAt(position) == '.')
        position += delimiter.length();
    return token;
}

} // namespace Vantor
