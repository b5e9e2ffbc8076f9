/*
 * Exercises the String type through its public members and its holder: building from several
 * sources and how malformed bytes are normalised, sharing one reference-counted holder among
 * copies, concatenation, comparison with and without case, search, substrings, trimming, affixes
 * and replacement. Lengths and most indexes here count code points, while getBytes shows the
 * stored UTF-8 bytes, so many cases check both. sharesHolder is used throughout to confirm that an
 * operation with nothing to change hands back the same holder rather than a new buffer.
 */
#include "core/String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace Vantor;

namespace
{
// Gives the stored bytes up to the first zero byte, or a marker text for a null String, so a null
// String is told apart from an empty one in failure output.
std::string bytesOf(const String& s)
{
    return s.getBytes() != nullptr ? std::string(s.getBytes()) : std::string("<no holder>");
}

// True only when both point at one holder; two null Strings never count as sharing, because the
// first holder must be non-null.
bool sharesHolder(const String& a, const String& b)
{
    return a.getHolder() != nullptr && a.getHolder() == b.getHolder();
}
} // namespace

TEST(StringConstruction, NullAndEmptyAreDistinct)
{
    const String nullString;
    const String emptyText("");
    EXPECT_EQ(nullString.length(), 0);
    EXPECT_EQ(emptyText.length(), 0);
    EXPECT_TRUE(nullString.isNull());
    EXPECT_FALSE(emptyText.isNull());
    EXPECT_EQ(nullString.getBytes(), nullptr);
    EXPECT_FALSE(nullString.equals(String())); // null equals nothing, not even null
    EXPECT_TRUE(emptyText.equals(String::empty));
    EXPECT_TRUE(String::null.isNull());
    EXPECT_FALSE(String::empty.isNull());
    EXPECT_EQ(String::empty.length(), 0);
    // A null char pointer builds a null String, not an empty one.
    EXPECT_TRUE(String(static_cast<const char*>(nullptr)).isNull());
}

TEST(StringConstruction, ZeroTerminatedTextIsNormalised)
{
    // Each case gives the zero-terminated input, the bytes kept after normalising and the length
    // in code points; for instance a lone 0x80 byte becomes the two-byte form of code point 0x80,
    // so two input bytes grow to three while the length stays 2.
    const struct
    {
        const char* text;
        std::string bytes;
        std::int64_t length;
    } cases[] = {
        {"A\x80", "A\xC2\x80", 2},
        {"ab\xF8"
         "cd",
         "ab", 2},
        {"\xC3\x28", "\x03", 1},
        {"h\xC3\xA9llo", "h\xC3\xA9llo", 5},
        {"\xE2\x82", "\xC2\x82", 1}, // cut short by the terminator: the bits gathered so far
    };
    for (const auto& c : cases)
    {
        const String s(c.text);
        // Streaming c.text names the failing input in the message.
        EXPECT_EQ(bytesOf(s), c.bytes) << c.text;
        EXPECT_EQ(s.length(), c.length) << c.text;
    }
}

TEST(StringConstruction, OtherSources)
{
    // A single char is taken as the code point of its unsigned value, here 0xE9, and stored as two
    // UTF-8 bytes.
    EXPECT_EQ(bytesOf(String('\xE9')), "\xC3\xA9");
    EXPECT_EQ(String('\xE9').length(), 1);
    // A zero char gives an empty String that is still non-null.
    EXPECT_FALSE(String('\0').isNull());
    EXPECT_EQ(String('\0').length(), 0);
    EXPECT_EQ(bytesOf(String(true)), "true");
    EXPECT_EQ(bytesOf(String(false)), "false");

    // Raw bytes are kept as they are.
    const String raw("a\x80"
                     "bc",
                     3);
    // With an explicit byte count the invalid 0x80 byte is kept unchanged and only three bytes are
    // taken, so the trailing c is dropped.
    EXPECT_EQ(bytesOf(raw), "a\x80"
                            "b");
    EXPECT_EQ(raw.length(), 3);

    // A UTF-16 surrogate pair joins into one code point of four UTF-8 bytes, so the length is 1.
    const char16_t smiley[] = {0xD83D, 0xDE00, 0};
    EXPECT_EQ(bytesOf(String(smiley)), "\xF0\x9F\x98\x80");
    EXPECT_EQ(String(smiley).length(), 1);
    // A low surrogate with no high one before it passes through as its own three-byte form.
    const char16_t loneLow[] = {0xDC00, 0};
    EXPECT_EQ(bytesOf(String(loneLow)), "\xED\xB0\x80");
    // A high surrogate followed by a non-surrogate stays a separate character, so x keeps index 1.
    const char16_t unpairedHigh[] = {0xD83D, u'x', 0};
    EXPECT_EQ(String(unpairedHigh).length(), 2);
    EXPECT_EQ(String(unpairedHigh).charAt(1), static_cast<std::uint32_t>('x'));

    // Building from a holder copies its bytes into a new buffer: sameBuffer is false although the
    // bytes match.
    const String copied(*String("abc").getHolder());
    EXPECT_EQ(bytesOf(copied), "abc");
    EXPECT_FALSE(copied.getHolder()->sameBuffer(*String("abc").getHolder()));
}

TEST(StringSharing, CopiesShareOneHolderAndSelfAssignmentIsHarmless)
{
    String a("shared text");
    String b(a);
    EXPECT_TRUE(sharesHolder(a, b));
    // Copy construction adds one reference to the shared holder.
    EXPECT_EQ(a.getHolder()->getReferenceCount(), 2u);
    const String& alias = a;
    // Self-assignment through an alias and assignment from a String already sharing the holder
    // must both leave the count at 2.
    a = alias;
    a = b;
    EXPECT_EQ(bytesOf(a), "shared text");
    EXPECT_EQ(a.getHolder()->getReferenceCount(), 2u);
    {
        // Moving hands b's reference to c without touching the count and leaves b null; the count
        // only drops when c leaves the block.
        String c = std::move(b);
        EXPECT_TRUE(b.isNull());
        EXPECT_EQ(a.getHolder()->getReferenceCount(), 2u);
    }
    EXPECT_EQ(a.getHolder()->getReferenceCount(), 1u);
    // Assigning a null String releases a's last reference.
    a = String();
    EXPECT_TRUE(a.isNull());
}

// Eight threads each copy the same Strings 20000 times; after joining, the count on constant is
// back to 1 and String::empty still reads as empty, which holds only if count changes from many
// threads add up exactly.
TEST(StringSharing, SharedConstantsCanBeCopiedFromManyThreads)
{
    const String constant("constant");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&constant]
            {
                for (int i = 0; i < 20000; ++i)
                {
                    String a = String::empty;
                    String b = constant;
                    String c = b;
                    (void)c;
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(constant.getHolder()->getReferenceCount(), 1u);
    EXPECT_EQ(String::empty.length(), 0);
    EXPECT_EQ(bytesOf(String::empty), "");
}

TEST(StringConcatenation, JoinsBytesAndHandlesNull)
{
    const String left("ab");
    EXPECT_EQ(bytesOf(left + String("cd")), "abcd");
    EXPECT_EQ((left + String("cd")).length(), 4);
    // Concatenating a null String with the plus operator appends the marker text <null> rather
    // than nothing.
    EXPECT_EQ(bytesOf(left + String()), "ab<null>");
    EXPECT_EQ(bytesOf(left + "\xC3\xA9"), "ab\xC3\xA9");
    // Unlike the plus operator, concatenate with a null or an empty right side adds nothing and
    // hands back the left String's own holder.
    EXPECT_TRUE(sharesHolder(left.concatenate(String()), left));
    EXPECT_TRUE(sharesHolder(left.concatenate(String("")), left));
    EXPECT_TRUE(sharesHolder(left + "", left));
}

TEST(StringComparison, ExactEqualityIsByteForByte)
{
    EXPECT_TRUE(String("abc") == String("abc"));
    EXPECT_FALSE(String("abc") == String("abC"));
    EXPECT_FALSE(String("abc") == String("ab"));
    // A null String is unequal to any non-null one.
    EXPECT_TRUE(String("abc") != String());
}

TEST(StringComparison, IgnoringCaseUsesTheFixedMapping)
{
    const struct
    {
        const char* left;
        const char* right;
        int compare;
        bool equal;
    } cases[] = {
        {"abc", "ABD", -1, false},
        {"abc", "AB", 1, false},
        {"AB", "abc", -1, false},
        {"\xC3\x84"
         "B",
         "\xC3\xA4"
         "b",
         0, true}, // A with diaeresis
        {"Default", "DEFAULT", 0, true},
        {"\xC4\xB0", "i", 0, true}, // capital I with dot maps to i
        {"", "", 0, true},
    };
    // compare is expected to be exactly -1, 0 or 1; a text that is a prefix of the other after
    // lowering compares less, as AB against abc shows.
    for (const auto& c : cases)
    {
        EXPECT_EQ(String(c.left).compareIgnoreCase(String(c.right)), c.compare) << c.left << " / " << c.right;
        EXPECT_EQ(String(c.left).equalsIgnoreCase(String(c.right)), c.equal) << c.left << " / " << c.right;
    }
    // A null right side is never equal, even ignoring case.
    EXPECT_FALSE(String("a").equalsIgnoreCase(String()));
    // toLowerCase uses the same mapping, so the non-ASCII capital becomes its small form as well.
    EXPECT_EQ(bytesOf(String("MiXeD \xC3\x84").toLowerCase()), "mixed \xC3\xA4");
}

TEST(StringSearch, IndexOfAndLastIndexOf)
{
    // Indexes count code points: the two-byte character sits at index 1, so the first llo starts
    // at 2 and the second at 8 although it begins at byte 10.
    const String text("h\xC3\xA9llo w\xC3\xA9llo");
    EXPECT_EQ(text.indexOf(static_cast<std::uint32_t>(0xE9)), 1);
    EXPECT_EQ(text.indexOf(static_cast<std::uint32_t>('z')), -1);
    EXPECT_EQ(text.indexOf(String("llo")), 2);
    // The start index is in code points too; starting at 3 skips the first match.
    EXPECT_EQ(text.indexOf(String("llo"), 3), 8);
    // A start beyond the end gives -1 rather than failing.
    EXPECT_EQ(text.indexOf(String("llo"), 100), -1);
    // An empty search text is never found, for indexOf and lastIndexOf alike.
    EXPECT_EQ(text.indexOf(String("")), -1);
    EXPECT_EQ(text.indexOf(String("lloX")), -1);
    EXPECT_EQ(text.lastIndexOf(String("llo")), 8);
    EXPECT_EQ(text.lastIndexOf(String("h")), 0);
    EXPECT_EQ(text.lastIndexOf(String("")), -1);
    EXPECT_EQ(String("ab").indexOf(String("abc")), -1);
    // With a start of 9 the holder's backward search returns 2, not 8: the later match, running on
    // to index 10, is not taken from that start.
    EXPECT_EQ(text.getHolder()->lastIndexOf(*String("llo").getHolder(), 9), 2);
    // lastIndex is the length minus one, so -1 for an empty holder.
    EXPECT_EQ(String("").getHolder()->lastIndex(), -1);
    EXPECT_EQ(String("abc").getHolder()->lastIndex(), 2);
}

TEST(StringSearch, MatchNearTheEndNeverReadsPastTheTerminator)
{
    // The last character of the text starts like the search text but the text
    // ends there; the byte compare must stop at the terminator.
    const String text("xx\xC3");
    EXPECT_EQ(text.indexOf(String("\xC3\xA9\xC3\xA9")), -1);
    // A raw three-byte String whose last byte is a lead byte with nothing after it.
    const String raw("ab\xE2", 3);
    EXPECT_EQ(raw.length(), 3);
    EXPECT_EQ(raw.indexOf(String("\xE2\x82\xAC")), -1);
    // That cut-short character reads as the bits gathered from its lead byte alone, here 0x02.
    EXPECT_EQ(raw.charAt(2), 0x02u);
}

TEST(StringSearch, IndexOfByteStepsWholeCharacters)
{
    const String text("\xC3\xA9:a\"b");
    // Results are byte offsets, not code point indexes: the colon follows a two-byte character and
    // is found at 2, the quote at 4.
    EXPECT_EQ(text.getHolder()->indexOfByte(':'), 2);
    EXPECT_EQ(text.getHolder()->indexOfByte('"'), 4);
    EXPECT_EQ(text.getHolder()->indexOfByte(0xA9), -1); // a continuation byte is never a character start
    EXPECT_EQ(String("").getHolder()->indexOfByte(':'), -1);
    EXPECT_EQ(String("ab").getHolder()->indexOfByte('a'), 0);
}

TEST(StringSubstrings, CopyByCodePointIndex)
{
    const String text("a\xC3\xA9"
                      "cde");
    // substring(1, 3) takes code points 1 and 2, end exclusive, which are three bytes.
    const String middle = text.substring(1, 3);
    EXPECT_EQ(bytesOf(middle), "\xC3\xA9"
                               "c");
    EXPECT_EQ(middle.length(), 2);
    EXPECT_EQ(bytesOf(text.substring(3)), "de");
    EXPECT_EQ(bytesOf(text.substring(0, 0)), "");
    // A start equal to the length gives an empty result.
    EXPECT_EQ(bytesOf(text.substring(5)), "");
    EXPECT_EQ(text.charAt(1), 0xE9u);
    // charAt(-3) gives the first character, and charAt(5), one past the end, gives 0.
    EXPECT_EQ(text.charAt(-3), static_cast<std::uint32_t>('a'));
    EXPECT_EQ(text.charAt(5), 0u);
}

TEST(StringTrim, RemovesLeadingAndTrailingRuns)
{
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"..a.", "a"}, {"", ""}, {"...", ""}, {".", ""}, {"a", "a"}, {".a.b..", "a.b"}, {"ab", "ab"},
    };
    // Trim removes runs of the given character at both ends but keeps inner ones; trimming
    // everything away yields an empty, never null, String.
    for (const auto& c : cases)
    {
        const String trimmed = String(c.text).trim('.');
        EXPECT_FALSE(trimmed.isNull()) << c.text;
        EXPECT_EQ(bytesOf(trimmed), c.expected) << c.text;
    }
}

TEST(StringAffixes, StartsWithAndEndsWith)
{
    const String text("\xC3\xA9t\xC3\xA9");
    // With a number, startsWith and endsWith compare whole code points, so 0xE9 matches the
    // two-byte first and last character.
    EXPECT_TRUE(text.startsWith(0xE9));
    EXPECT_FALSE(text.startsWith('t'));
    EXPECT_TRUE(text.endsWith(0xE9));
    EXPECT_TRUE(text.endsWith(String("t\xC3\xA9")));
    // An empty suffix matches any text, even an empty one, while endsWith with a character on an
    // empty text is false.
    EXPECT_TRUE(text.endsWith(String("")));
    EXPECT_FALSE(text.endsWith(String("xt\xC3\xA9")));
    EXPECT_FALSE(String("").endsWith('a'));
    EXPECT_TRUE(String("").endsWith(String("")));
    EXPECT_FALSE(String("a").endsWith(String("ba")));
}

TEST(StringReplace, ReplacesEveryOccurrenceOnce)
{
    const struct
    {
        const char* text;
        const char* search;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"aaa", "a", "aa", "aaaaaa"},
        {"a-b-c", "-", "", "abc"},
        {"x\xC3\xA9y\xC3\xA9", "\xC3\xA9", "E", "xEyE"},
        {"hello world", "world", "there", "hello there"},
        {"abab", "ab", "\xE2\x82\xAC", "\xE2\x82\xAC\xE2\x82\xAC"},
    };
    // Each match is replaced once and the inserted text is not searched again, so aaa with a
    // replaced by aa becomes six a's instead of growing without end.
    for (const auto& c : cases)
    {
        const String result = String(c.text).replace(String(c.search), String(c.replacement));
        EXPECT_EQ(bytesOf(result), c.expected) << c.text;
        // The length is checked against the expected text so the code point count stays in step
        // with the bytes.
        EXPECT_EQ(result.length(), String(c.expected).length()) << c.text;
    }

    const String text("abc");
    // When nothing changes, through no match, a replacement equal to the search, or an empty
    // search, the original holder comes back and the source text is left as it was.
    EXPECT_TRUE(sharesHolder(text.replace(String("z"), String("y")), text));
    EXPECT_TRUE(sharesHolder(text.replace(String("b"), String("b")), text));
    EXPECT_TRUE(sharesHolder(text.replace(String(""), String("y")), text));
    EXPECT_EQ(bytesOf(text), "abc");
}

TEST(StringReplace, Slashes)
{
    // Each forward slash becomes a backslash; with none, the same holder comes back.
    EXPECT_EQ(bytesOf(String("a/b/c").replaceSlashes()), "a\\b\\c");
    const String noSlash("abc");
    EXPECT_TRUE(sharesHolder(noSlash.replaceSlashes(), noSlash));
}
