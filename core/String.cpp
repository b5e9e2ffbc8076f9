/*
 * Implements String as a shared handle to a reference-counted CharPointer<0> that holds UTF-8
 * bytes, with the code-point count cached beside it. Copying only adds a reference; operations
 * that produce different text build a new holder and leave shared ones untouched. A missing holder
 * is the null String, which is distinct from the empty one. Most queries treat null as empty text
 * through textOf, while equals and equalsIgnoreCase treat it as unequal to everything, including
 * another null. The fixed words (empty, true, false, <null>) are kept in static byte arrays.
 */
#include "core/String.h"

#include "core/Unicode.h"

#include <cstdlib>
#include <cstring>

namespace Vantor
{
namespace
{
char emptyBytes[] = "";
StaticText emptyText(emptyBytes);
char nullTextBytes[] = "<null>";
StaticText nullText(nullTextBytes);
char trueBytes[] = "true";
StaticText trueText(trueBytes);
char falseBytes[] = "false";
StaticText falseText(falseBytes);

// Constant-initialised like the shared values, usable at any time.
const String nullWord(nullText, 6);
const String trueWord(trueText, 4);
const String falseWord(falseText, 5);

// Operations on a String that needs text treat the null String as the
// empty text rather than dereferencing a missing holder.
const char* textOf(const char* bytes) noexcept
{
    return bytes != nullptr ? bytes : "";
}

// The lower-cased, re-encoded form of a text (std::free the result).
char* lowerCaseBytes(const char* text)
{
    // Decodes to code points, lowers them in place, then re-encodes. The code-point buffer is
    // freed here; the returned bytes belong to the caller.
    std::uint32_t* codePoints = Unicode::decodeUTF8(text);
    Unicode::toLowerCase(codePoints, codePoints);
    char* result = Unicode::encodeUTF8(codePoints);
    std::free(codePoints);
    return result;
}
} // namespace

// null has no holder, while empty shares a static zero-length text. They therefore differ wherever
// the holder is tested, as in equals.
const String String::null;
const String String::empty(emptyText, 0);

String::String(const char* text) : holder(nullptr), numCodePoints(0)
{
    if (text != nullptr)
    {
        // This String takes one reference to the new holder. The code-point count is cached in
        // numCodePoints, which trim, endsWith and concatenate read.
        holder = CharPointer<0>::fromUTF8(text);
        holder->incReferenceCount();
        numCodePoints = holder->countCodePoints();
    }
}

String::String(const char16_t* text) : holder(nullptr), numCodePoints(0)
{
    if (text != nullptr)
    {
        // UTF-16 is converted to UTF-8 by way of code points. The intermediate buffer is freed,
        // and the encoded bytes go to the new holder.
        std::uint32_t* codePoints = Unicode::decodeUTF16(text);
        holder = new CharPointer<0>(Unicode::encodeUTF8(codePoints));
        std::free(codePoints);
        holder->incReferenceCount();
        numCodePoints = holder->countCodePoints();
    }
}

// A null data pointer is read as zero bytes, so no bytes are read from it whatever count says.
String::String(const char* data, std::int64_t count)
    : String(CharPointer<0>::fromBytes(data, data != nullptr ? count : 0))
{
}

String::String(char c) : String()
{
    const auto value = static_cast<std::uint8_t>(c);
    // A zero char gives the shared empty String, since a zero code point would be taken as the
    // terminator of the bytes.
    if (value == 0)
    {
        *this = empty;
        return;
    }
    char* bytes = Unicode::encodeCodePoint(value, true);
    holder = new CharPointer<0>(bytes);
    holder->incReferenceCount();
    numCodePoints = 1;
}

// Shares the static true and false words; only their reference counts change.
String::String(bool value) : String(value ? trueWord : falseWord) {}

// Adopts a holder made by a factory and takes one reference to it; if that is the only reference,
// the holder is deleted along with this String.
String::String(CharPointer<0>* adoptedHolder) : holder(adoptedHolder), numCodePoints(0)
{
    holder->incReferenceCount();
    numCodePoints = holder->countCodePoints();
}

// Copies the other holder's bytes into a new holder instead of sharing it; a holder without bytes
// gives the empty text.
String::String(const CharPointer<0>& other)
    : String(CharPointer<0>::fromBytes(textOf(other.getBytes()), other.byteLength(false)))
{
}

String::String(const String& other) noexcept : holder(other.holder), numCodePoints(other.numCodePoints)
{
    if (holder != nullptr)
        holder->incReferenceCount();
}

// Moving leaves other as the null String and leaves the count untouched.
String::String(String&& other) noexcept : holder(other.holder), numCodePoints(other.numCodePoints)
{
    other.holder = nullptr;
    other.numCodePoints = 0;
}

String& String::operator=(const String& other) noexcept
{
    // Take the new reference before releasing the old one: self-assignment
    // and assignment of a copy are harmless.
    CharPointer<0>* const previous = holder;
    if (other.holder != nullptr)
        other.holder->incReferenceCount();
    holder = other.holder;
    numCodePoints = other.numCodePoints;
    CharPointer<0>::release(previous);
    return *this;
}

String& String::operator=(String&& other) noexcept
{
    // Without this check, a self-move would clear the holder and then release its reference,
    // leaving this String null.
    if (this != &other)
    {
        CharPointer<0>* const previous = holder;
        holder = other.holder;
        numCodePoints = other.numCodePoints;
        other.holder = nullptr;
        other.numCodePoints = 0;
        CharPointer<0>::release(previous);
    }
    return *this;
}

String::~String()
{
    CharPointer<0>::release(holder);
}

bool String::equals(const String& other) const
{
    // Only two real holders can compare equal, so two null Strings are unequal.
    return holder != nullptr && other.holder != nullptr && holder->equals(*other.holder);
}

String String::concatenate(const String& other) const
{
    // Appending an empty or null right side returns this String itself, shared, even when this
    // String is null.
    if (other.numCodePoints == 0 || other.holder == nullptr)
        return *this;
    // A null left side counts as empty text, so a null String plus "x" gives "x".
    const char* left = textOf(getBytes());
    const std::size_t leftBytes = std::strlen(left);
    const std::size_t rightBytes = std::strlen(other.getBytes());
    // One buffer holds both byte lengths plus the terminator; the second memcpy also copies the
    // right side's terminator.
    auto* bytes = static_cast<char*>(std::malloc(leftBytes + rightBytes + 1));
    std::memcpy(bytes, left, leftBytes);
    std::memcpy(bytes + leftBytes, other.getBytes(), rightBytes + 1);
    return String(new CharPointer<0>(bytes));
}

String String::operator+(const String& other) const
{
    // A null right side is appended as the word <null>, so "a" + String::null gives "a<null>".
    return concatenate(other.holder == nullptr ? nullWord : other);
}

String String::operator+(const char* text) const
{
    return concatenate(String(text));
}

std::uint32_t String::charAt(std::int64_t index) const
{
    // The null String answers 0 for every index.
    return holder != nullptr ? holder->charAt(index) : 0;
}

String String::substring(std::int64_t start, std::int64_t end) const
{
    if (holder == nullptr)
        return String();
    return String(holder->substring(start, end));
}

String String::substring(std::int64_t start) const
{
    if (holder == nullptr)
        return String();
    return String(holder->substring(start));
}

String String::trim(std::uint32_t c) const
{
    if (holder == nullptr)
        return String();
    // first stops at numCodePoints - 1, and last walks back no further than first. For "xxaxx"
    // trimmed of 'x', first becomes 2 and last goes from 4 down to 2, giving substring(2, 3) =
    // "a". For a text made only of c, the loops meet and the result is empty.
    std::int64_t first = 0;
    const char* p = holder->getBytes();
    while (first < numCodePoints - 1 && Unicode::decodeCharacter(p) == c)
    {
        p = Unicode::nextCharacter(p);
        ++first;
    }
    std::int64_t last = numCodePoints - 1;
    while (last >= first && holder->charAt(last) == c)
        --last;
    return substring(first, last + 1);
}

bool String::equalsIgnoreCase(const String& other) const
{
    if (holder == nullptr || other.holder == nullptr)
        return false;
    // Both sides are lower-cased code point by code point, re-encoded, and then compared byte for
    // byte.
    char* left = lowerCaseBytes(holder->getBytes());
    char* right = lowerCaseBytes(other.holder->getBytes());
    const bool result = std::strcmp(left, right) == 0;
    std::free(left);
    std::free(right);
    return result;
}

int String::compareIgnoreCase(const String& other) const
{
    // Unlike equalsIgnoreCase, this treats null as empty text, and it folds the strcmp difference
    // to -1, 0 or 1.
    char* left = lowerCaseBytes(textOf(getBytes()));
    char* right = lowerCaseBytes(textOf(other.getBytes()));
    const int difference = std::strcmp(left, right); // compares as unsigned char
    std::free(left);
    std::free(right);
    return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}

String String::toLowerCase() const
{
    if (holder == nullptr)
        return String();
    return String(new CharPointer<0>(lowerCaseBytes(holder->getBytes())));
}

bool String::startsWith(std::uint32_t c) const
{
    char encoded[4];
    // Compares the code point's UTF-8 bytes with the start of the text. A code point that
    // writeCodePoint leaves unencoded (size 0) never matches, and a shorter text fails at its
    // terminator.
    const int size = Unicode::writeCodePoint(c, encoded);
    return size > 0 && std::strncmp(textOf(getBytes()), encoded, static_cast<std::size_t>(size)) == 0;
}

bool String::endsWith(const String& other) const
{
    if (holder == nullptr || other.holder == nullptr || other.numCodePoints > numCodePoints)
        return false;
    // pointerAt gives the bytes from the code point where a suffix as long as other would begin;
    // strcmp then compares that tail through to the end.
    const char* tail = holder->pointerAt(numCodePoints - other.numCodePoints);
    return std::strcmp(tail, other.holder->getBytes()) == 0;
}

bool String::endsWith(std::uint32_t c) const
{
    // Five zeroed bytes leave room for a four-byte sequence plus its terminator, so strlen finds
    // the encoded length.
    char encoded[5] = {};
    if (Unicode::writeCodePoint(c, encoded) == 0)
        return false;
    return endsWith(String(encoded, static_cast<std::int64_t>(std::strlen(encoded))));
}

std::int64_t String::indexOf(std::uint32_t c) const
{
    std::int64_t index = 0;
    // Steps by code point, so the returned index counts code points, not bytes; a null String
    // gives -1.
    for (const char* p = textOf(getBytes()); *p != 0; p = Unicode::nextCharacter(p), ++index)
        if (Unicode::decodeCharacter(p) == c)
            return index;
    return -1;
}

std::int64_t String::indexOf(const String& text, std::int64_t start) const
{
    if (holder == nullptr || text.holder == nullptr)
        return -1;
    return holder->indexOf(*text.holder, start);
}

std::int64_t String::lastIndexOf(const String& text) const
{
    if (holder == nullptr || text.holder == nullptr)
        return -1;
    return holder->lastIndexOf(*text.holder);
}

String String::replace(const String& search, const String& replacement) const
{
    if (holder == nullptr || search.holder == nullptr)
        return *this;
    std::int64_t index = holder->indexOf(*search.holder, 0);
    // A replacement equal to search would change nothing, so the text is returned shared. Past
    // this point a null replacement acts as empty, which deletes every occurrence.
    if (index < 0 || replacement.equals(search))
        return *this;

    const String& with = replacement.holder != nullptr ? replacement : empty;
    // Edits a private copy so that other Strings sharing the holder stay unchanged.
    auto* edited = CharPointer<0>::fromBytes(holder->getBytes(), holder->byteLength(false));
    while (index >= 0)
    {
        edited->replaceAt(*search.holder, *with.holder, index);
        // The next search starts after the inserted replacement, so text just inserted is not
        // matched again: replacing "a" with "aa" in "aa" gives "aaaa".
        index = edited->indexOf(*search.holder, index + with.numCodePoints);
    }
    return String(edited);
}

String String::replaceSlashes() const
{
    // With no slash in the text, this String is returned shared and no copy is made.
    if (holder == nullptr || std::strchr(holder->getBytes(), '/') == nullptr)
        return *this;
    auto* copy = CharPointer<0>::fromBytes(holder->getBytes(), holder->byteLength(false));
    // '/' never occurs inside a multi-byte UTF-8 sequence, so swapping it byte by byte keeps the
    // text valid; the const_cast writes only into the private copy.
    for (char* p = const_cast<char*>(copy->getBytes()); *p != 0; ++p)
        if (*p == '/')
            *p = '\\';
    return String(copy);
}
} // namespace Vantor
