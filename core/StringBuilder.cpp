#include "core/StringBuilder.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>

#include <locale.h>

namespace Vantor
{

namespace
{

// Hosts call setlocale(); documents must not change with it. The "C" locale is
// installed for the calling thread only while one number is formatted.
class ClassicNumericScope
{
public:
    ClassicNumericScope() : previous(uselocale(classicLocale())) {}
    ~ClassicNumericScope() { uselocale(previous); }
    ClassicNumericScope(const ClassicNumericScope&) = delete;
    ClassicNumericScope& operator=(const ClassicNumericScope&) = delete;

private:
    static locale_t classicLocale()
    {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return c != static_cast<locale_t>(nullptr) ? c : LC_GLOBAL_LOCALE;
    }

    locale_t previous;
};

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

IntegerArgument integerArgumentOf(const char* format)
{
    const char* p = std::strchr(format, '%');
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
    const ClassicNumericScope classic;
    std::snprintf(buffer, size, format, argument);
}

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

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
    std::memset(buffer, 0, size);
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
    if (value == 0.0)
        printInto(buffer, size, "%i", 0);
    else if (magnitude > 0.000001 && magnitude < 1000000.0)
        printInto(buffer, size, format, value);
    else
        printInto(buffer, size, "%e", value);
}

double toDouble(const char* text)
{
    std::istringstream stream = classicStream(text);
    double value = 0.0;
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
    return !stream.fail() && !stream.bad() && stream.eof();
}

} // namespace NumberText

// ---------------------------------------------------------------------------

CharPointer<0>* CharPointer<0>::fromInteger(std::int64_t value, const char* format)
{
    char buffer[64];
    NumberText::formatInteger(buffer, sizeof(buffer), value, format);
    return fromBytes(buffer, static_cast<std::int64_t>(std::strlen(buffer)));
}

CharPointer<0>* CharPointer<0>::fromDouble(double value, const char* format)
{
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
    if (count <= 0)
        return;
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
    const String result(buffer.data != nullptr ? buffer.data : "");
    buffer.free();
    length = 0;
    return result;
}

// ---------------------------------------------------------------------------

StringTokenizer::StringTokenizer(const String& source)
    : text(source.isNull() ? source : source.trim('.')), delimiter("."), position(0)
{
}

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
        position = textLength;
    }
    else
    {
        end = found;
        position = found + delimiter.length();
    }
    const String token = end > start ? text.substring(start, end) : String::empty;
    // Runs of delimiters yield no empty tokens.
    while (position < textLength && text.charAt(position) == '.')
        position += delimiter.length();
    return token;
}

} // namespace Vantor
