#include "core/JSON.h"

#include "core/StringBuilder.h"
#include "core/Unicode.h"

#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Vantor
{
namespace JSON
{

namespace
{

// ---------------------------------------------------------------------------
// Writing

// Texts are written as their raw bytes, the way the reader took them, so a
// document read from a file is written back unchanged. The reader steps whole
// characters by their lead byte; a text whose last character is cut short would
// swallow the closing quote, so that character is left out.
std::int64_t completeByteLength(const String& text)
{
    const char* bytes = text.getBytes();
    if (bytes == nullptr)
        return 0;
    const char* last = bytes;
    const char* p = bytes;
    while (*p != 0)
    {
        last = p;
        p = Unicode::nextCharacter(p);
    }
    const std::int64_t lastLength = p - last;
    if (p != bytes && lastLength < 1 + Unicode::trailingBytes[static_cast<std::uint8_t>(*last)])
        return last - bytes;
    return p - bytes;
}

void appendPiece(StringBuilder& out, const String& text)
{
    out.append(text.getBytes(), completeByteLength(text));
}

// The text between double quotes, every backslash and double quote (at the
// start of a character, where the reader looks for them) preceded by a
// backslash. One pass, so long texts full of quotes cost linear time.
void appendQuoted(StringBuilder& out, const String& text)
{
    out.append("\"");
    const char* p = text.getBytes();
    const char* end = p + completeByteLength(text);
    const char* run = p;
    while (p < end)
    {
        if (*p == '\\' || *p == '"')
        {
            out.append(run, p - run);
            out.append("\\");
            run = p;
        }
        p = Unicode::nextCharacter(p);
    }
    out.append(run, end - run);
    out.append("\"");
}

void writeValue(StringBuilder& out, const Variant& value)
{
    switch (value.getType())
    {
        case Variant::Type::Bool:
            out.append(value.getBool() ? "true" : "false");
            break;
        case Variant::Type::Int:
        {
            char buffer[64];
            NumberText::formatInteger(buffer, sizeof(buffer), value.getInt(), "%i");
            out.append(buffer);
            break;
        }
        case Variant::Type::Double:
        {
            // "inf" or "nan" would make the document unreadable.
            if (!std::isfinite(value.getDouble()))
            {
                out.append("null");
                break;
            }
            char buffer[48];
            NumberText::formatDouble(buffer, sizeof(buffer), value.getDouble(), "%f");
            out.append(buffer);
            break;
        }
        case Variant::Type::String:
            if (value.getString().isNull())
                out.append("null");
            else
                appendQuoted(out, value.getString());
            break;
        case Variant::Type::Object:
        {
            const Variant::MemberList& members = *value.getObject();
            out.append("{ ");
            for (int i = 0; i < members.getSize(); ++i)
            {
                if (i > 0)
                    out.append(", ");
                out.append("\"");
                if (members[i].name.length() > 0)
                    appendPiece(out, members[i].name);
                out.append("\" : ");
                writeValue(out, members[i].value);
            }
            out.append(" }");
            break;
        }
        case Variant::Type::Array:
        {
            const Variant::ElementList& elements = *value.getArray();
            out.append("[ ");
            for (int i = 0; i < elements.getSize(); ++i)
            {
                if (i > 0)
                    out.append(", ");
                writeValue(out, elements[i]);
            }
            out.append(" ]");
            break;
        }
        default:
            out.append("null");
            break;
    }
}

// ---------------------------------------------------------------------------
// Reading

// EF BB BF: U+FEFF in UTF-8.
const char byteOrderMark[] = "\xEF\xBB\xBF";

bool isBlank(char c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

// Reads one document. The cursor walks the zero-terminated bytes of the text;
// no step passes the terminator.
class Reader
{
public:
    explicit Reader(const char* text) : cursor(text) {}

    OperationResult readRoot(Variant& result)
    {
        // Some editors start a UTF-8 file with a byte-order mark; the text
        // after it is the document.
        // Byte by byte: a shorter text ends before the third.
        if (cursor[0] == byteOrderMark[0] && cursor[1] == byteOrderMark[1] && cursor[2] == byteOrderMark[2])
            cursor += 3;
        skipBlanks();
        if (*cursor == 0)
        {
            result = Variant::null;
            return OperationResult::ok();
        }
        if (*cursor == '[')
        {
            ++cursor;
            return readArray(result, 1);
        }
        if (*cursor == '{')
        {
            ++cursor;
            return readObject(result, 1);
        }
        return fail("Not a valid JSON root.");
    }

private:
    static OperationResult fail(const char* message) { return OperationResult(false, String(message)); }

    static OperationResult failWithNull(Variant& target, const char* message)
    {
        target = Variant::null;
        return fail(message);
    }

    void skipBlanks()
    {
        while (isBlank(*cursor))
            ++cursor;
    }

    // After a member or element: skips blanks and consumes the one character
    // that ends it (a comma or the closer); the terminator is not consumed.
    char takeSeparator()
    {
        skipBlanks();
        const char separator = *cursor;
        if (separator != 0)
            ++cursor;
        return separator;
    }

    // The first character at or after the cursor whose first byte is `byte`,
    // stepping whole characters; null when the text ends first.
    const char* findCharacter(char byte) const
    {
        for (const char* p = cursor; *p != 0; p = Unicode::nextCharacter(p))
            if (*p == byte)
                return p;
        return nullptr;
    }

    // Moves past the word when the text holds it here; stops at the first
    // difference, so the terminator is never passed.
    void skipWord(const char* word)
    {
        const char* p = cursor;
        for (; *word != 0; ++word, ++p)
            if (*p != *word)
                return;
        cursor = p;
    }

    static void makeEmptyObject(Variant& target)
    {
        if (target.isObject())
            target.getObject()->clear();
        else
            target = Variant::createObject();
    }

    static void makeEmptyArray(Variant& target)
    {
        if (target.isArray())
            target.getArray()->clear();
        else
            target = Variant::createArray();
    }

    OperationResult readObject(Variant& target, int depth)
    {
        makeEmptyObject(target);
        MemberIndex index;
        for (;;)
        {
            skipBlanks();
            if (*cursor == '}')
            {
                ++cursor;
                return OperationResult::ok();
            }
            if (*cursor == 0)
                return failWithNull(target, "Unexpected end-of-input in object declaration");
            if (*cursor != '"')
                return failWithNull(target, "Expected object member declaration.");

            ++cursor;
            const char* closingQuote = findCharacter('"');
            if (closingQuote == nullptr)
                return failWithNull(target, "Expected terminating \" char.");
            const String name(cursor, closingQuote - cursor);
            cursor = closingQuote + 1;
            if (name.length() == 0)
                return failWithNull(target, "Expected object member declaration.");

            // Whatever stands between the name and the next colon is passed over.
            skipBlanks();
            const char* colon = findCharacter(':');
            if (colon == nullptr)
                return failWithNull(target, "Expected ':' char.");
            cursor = colon + 1;

            Variant value;
            const OperationResult valueResult = readValue(value, depth);
            if (!valueResult.success)
                return valueResult;
            storeMember(*target.getObject(), index, name, value);

            const char separator = takeSeparator();
            if (separator == '}')
                return OperationResult::ok();
            if (separator != ',')
                return failWithNull(target, "Expected object member declaration.");
        }
    }

    OperationResult readArray(Variant& target, int depth)
    {
        makeEmptyArray(target);
        for (;;)
        {
            skipBlanks();
            if (*cursor == ']')
            {
                ++cursor;
                return OperationResult::ok();
            }
            if (*cursor == 0)
                return failWithNull(target, "Unexpected end-of-input in object declaration.");

            Variant value;
            const OperationResult valueResult = readValue(value, depth);
            if (!valueResult.success)
                return valueResult;
            appendElement(*target.getArray(), value);

            const char separator = takeSeparator();
            if (separator == ']')
                return OperationResult::ok();
            if (separator != ',')
                return failWithNull(target, "Expected end of array character ']'.");
        }
    }

    // Positions of the members of the object being read by their name bytes,
    // built once the object grows past a few members: with setMember's linear
    // search a document of many members would take quadratic time.
    class MemberIndex
    {
    public:
        int find(const Variant::MemberList& members, const String& name)
        {
            const int count = members.getSize();
            if (count <= linearLimit)
            {
                for (int i = 0; i < count; ++i)
                    if (members[i].name.equals(name))
                        return i;
                return -1;
            }
            for (; indexed < count; ++indexed)
                positions.emplace(viewOf(members[indexed].name), indexed);
            const auto found = positions.find(viewOf(name));
            return found != positions.end() ? found->second : -1;
        }

    private:
        // The views point into the members' own text holders, which live as
        // long as the members do.
        static std::string_view viewOf(const String& text)
        {
            return std::string_view(text.getBytes(), static_cast<size_t>(text.byteLength()));
        }

        static constexpr int linearLimit = 16;
        std::unordered_map<std::string_view, int> positions;
        int indexed = 0;
    };

    // setMember semantics (a name already present gets the value in its first
    // position, a new name is appended), moving the freshly read value instead
    // of copying it, so reading stays linear in the size of the document.
    static void storeMember(Variant::MemberList& members, MemberIndex& index, const String& name, Variant& value)
    {
        const int position = index.find(members, name);
        if (position >= 0)
        {
            members[position].value.swapWith(value);
            return;
        }
        members.add(NamedVariant(name, Variant::null));
        members[members.getSize() - 1].value.swapWith(value);
    }

    static void appendElement(Variant::ElementList& elements, Variant& value)
    {
        elements.add(Variant::null);
        elements[elements.getSize() - 1].swapWith(value);
    }

    OperationResult readValue(Variant& target, int depth)
    {
        skipBlanks();
        const char c = *cursor;
        if (c == '"')
        {
            ++cursor;
            return readString(target);
        }
        if (c == '+' || c == '-' || (c >= '0' && c <= '9'))
            return readNumber(target);
        if (c == '[' || c == '{')
        {
            if (depth >= maximumNestingDepth)
                return failWithNull(target, "JSON nesting is deeper than 256 levels.");
            ++cursor;
            return c == '[' ? readArray(target, depth + 1) : readObject(target, depth + 1);
        }
        // A misspelt word leaves the cursor on its first letter, where the
        // enclosing reader reports the fault.
        if (c == 'f')
        {
            target = Variant(false);
            skipWord("false");
            return OperationResult::ok();
        }
        if (c == 't')
        {
            target = Variant(true);
            skipWord("true");
            return OperationResult::ok();
        }
        if (c == 'n')
        {
            target = Variant::null;
            skipWord("null");
            return OperationResult::ok();
        }
        return failWithNull(target, "Unexpected value.");
    }

    OperationResult readString(Variant& target)
    {
        const char* start = cursor;
        bool inEscape = false;
        bool hasEscapes = false;
        const char* p = start;
        for (; *p != 0; p = Unicode::nextCharacter(p))
        {
            const char c = *p;
            if (!inEscape)
            {
                if (c == '\\')
                {
                    inEscape = true;
                    hasEscapes = true;
                }
                else if (c == '"')
                {
                    break;
                }
            }
            else if (c == '\\' || c == '"')
            {
                inEscape = false;
            }
            else
            {
                return failWithNull(target, "Invalid character escaping sequence.");
            }
        }
        if (*p == 0)
            return failWithNull(target, "Expected end of string character '\"'.");

        const String content = hasEscapes ? unescaped(start, p) : String(start, p - start);
        cursor = p + 1;
        target = Variant(content);
        return OperationResult::ok();
    }

    // The bytes from start to end with each escaping backslash dropped: what
    // replacing every backslash-quote pair by a quote and then every pair of
    // backslashes by one gives for a string the escape walk accepted, in one
    // pass.
    static String unescaped(const char* start, const char* end)
    {
        std::string bytes;
        bytes.reserve(static_cast<size_t>(end - start));
        const char* p = start;
        while (p < end)
        {
            if (*p == '\\')
                ++p;
            const char* next = Unicode::nextCharacter(p);
            bytes.append(p, static_cast<size_t>(next - p));
            p = next;
        }
        return String(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    }

    OperationResult readNumber(Variant& target)
    {
        const char* end = cursor + 1;
        while (*end != 0 && !isBlank(*end) && *end != ',' && *end != '}' && *end != ']')
            ++end;
        const std::string token(cursor, static_cast<size_t>(end - cursor));
        if (!NumberText::isNumber(token.c_str()))
        {
            target = Variant::null;
            return OperationResult(false, String("Number format not valid: ") +
                                              String(token.data(), static_cast<std::int64_t>(token.size())));
        }
        if (token.find_first_of(".eE") != std::string::npos)
            target = Variant(NumberText::toDouble(token.c_str()));
        else
            target = Variant(NumberText::parseInt(token.c_str()));
        cursor = end;
        return OperationResult::ok();
    }

    const char* cursor;
};

} // namespace

String toString(const Variant& value)
{
    StringBuilder out(128);
    writeValue(out, value);
    // Taken as bytes: normalising the whole text would let one malformed
    // sequence swallow a quote or cut the document short.
    return String(out.getData(), out.getLength());
}

OperationResult parse(const String& text, Variant& result)
{
    // The local copy keeps the bytes alive even when the text is held by the
    // very Variant being read into. A null text reads like an empty one.
    const String source(text);
    Reader reader(source.isNull() ? "" : source.getBytes());
    return reader.readRoot(result);
}

Variant parse(const String& text)
{
    Variant result;
    parse(text, result);
    return result;
}

} // namespace JSON
} // namespace Vantor
