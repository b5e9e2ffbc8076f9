/*
 * Tests the JSON writer and reader against Variant values. The writer's exact text is pinned:
 * fixed one-line spacing, doubles with six decimals or in exponent form, only backslash and quote
 * escaped, member names written raw, and non-finite doubles and null strings written as null. The
 * reader is tested for the roots it accepts, a leading byte order mark, blank input, its lenient
 * cases, duplicate names, number forms, each fault message, the depth limit and truncated input.
 * Round trips check that what the writer produces reads back.
 */
#include "core/JSON.h"

#include "core/CommaLocale.h"

#include "core/VariantBuilders.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{

using namespace Vantor;
using QuarnetTest::arrayOf;
using QuarnetTest::objectOf;

// Copies exactly byteLength bytes so that embedded or invalid bytes survive, and marks a null
// String so it cannot be mistaken for an empty one.
std::string text(const String& s)
{
    return s.isNull() ? std::string("<null String>") : std::string(s.getBytes(), static_cast<size_t>(s.byteLength()));
}

std::string write(const Variant& value)
{
    return text(JSON::toString(value));
}

struct ParseOutcome
{
    OperationResult result;
    Variant value;
};

ParseOutcome read(const std::string& json)
{
    // The String is built with an explicit length, so each parse sees exactly json's bytes.
    ParseOutcome outcome{OperationResult(false, String("not run")), Variant()};
    outcome.result = JSON::parse(String(json.data(), static_cast<std::int64_t>(json.size())), outcome.value);
    return outcome;
}

// ---------------------------------------------------------------------------
// Writing

TEST(JSONWriter, WritesScalarsWithTheDocumentNumberForms)
{
    // Doubles are written with six decimals, in exponent form for 1e7 and 5e-7, and as 0 for zero
    // of either sign; a null String is written as null, while an empty one gives two quotes.
    struct Case
    {
        Variant value;
        const char* json;
    };
    const Case cases[] = {
        {Variant(), "null"},
        {Variant(true), "true"},
        {Variant(false), "false"},
        {Variant(std::int32_t(-5)), "-5"},
        {Variant(std::int32_t(2147483647)), "2147483647"},
        {Variant(0.5), "0.500000"},
        {Variant(2.0), "2.000000"},
        {Variant(0.0), "0"},
        {Variant(-0.0), "0"},
        {Variant(1e7), "1.000000e+07"},
        {Variant(0.0000005), "5.000000e-07"},
        {Variant(String()), "null"},
        {Variant(""), "\"\""},
        {Variant("plain"), "\"plain\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(write(c.value), c.json);
}

TEST(JSONWriter, EscapesOnlyBackslashAndQuote)
{
    // Only quote and backslash gain a backslash; tab, newline and multi-byte characters are copied
    // as they are.
    EXPECT_EQ(write(Variant("say \"hi\"")), "\"say \\\"hi\\\"\"");
    EXPECT_EQ(write(Variant("a\\b")), "\"a\\\\b\"");
    EXPECT_EQ(write(Variant("\\\"")), "\"\\\\\\\"\"");
    EXPECT_EQ(write(Variant("tab\there\nline")), "\"tab\there\nline\"");
    EXPECT_EQ(write(Variant("K\xC3\xA4se \xE2\x82\xAC")), "\"K\xC3\xA4se \xE2\x82\xAC\"");
}

TEST(JSONWriter, UsesTheFixedOneLineSpacing)
{
    // Empty containers keep both inner spaces; members and elements are separated by comma and
    // space, and names from values by space, colon, space.
    EXPECT_EQ(write(Variant::createObject()), "{  }");
    EXPECT_EQ(write(Variant::createArray()), "[  ]");
    EXPECT_EQ(write(objectOf({{"a", 1}, {"b", "x"}})), "{ \"a\" : 1, \"b\" : \"x\" }");
    EXPECT_EQ(write(arrayOf({1, 0.5, Variant(), true})), "[ 1, 0.500000, null, true ]");
    EXPECT_EQ(
        write(objectOf({{"Parameters", arrayOf({objectOf({{"Gain", 0.25}})})}, {"Metadata", Variant::createObject()}})),
        "{ \"Parameters\" : [ { \"Gain\" : 0.250000 } ], \"Metadata\" : {  } }");
}

TEST(JSONWriter, WritesMemberNamesUnescaped)
{
    // The name back\slash is written without escaping, unlike string values.
    EXPECT_EQ(write(objectOf({{"back\\slash", 1}})), "{ \"back\\slash\" : 1 }");
}

TEST(JSONWriter, WritesNonFiniteDoublesAsNull)
{
    const double inf = std::numeric_limits<double>::infinity();
    const Variant document = arrayOf({inf, -inf, std::numeric_limits<double>::quiet_NaN(), 1.5});
    const std::string json = write(document);
    // Infinity, negative infinity and NaN each become null, and the output must still parse.
    EXPECT_EQ(json, "[ null, null, null, 1.500000 ]");
    EXPECT_TRUE(read(json).result.success);
}

TEST(JSONWriter, MalformedTextsNeverBreakTheDocument)
{
    // Raw bytes as a file may hold them: a sequence cut short right before
    // the closing quote, a stray continuation byte, lead bytes 0xF8-0xFF.
    const char* texts[] = {"ab\xC3", "\x80x",
                           ("a\xFF"
                            "b"),
                           "\xF8\x88\x80\x80\x80", "\xE2\x82"};
    for (const char* raw : texts)
    {
        // The member after must read back as 7, so the closing quote and separator that follow
        // each malformed text must survive the writing.
        const Variant document = objectOf(
            {{"t", Variant(String(raw, static_cast<std::int64_t>(std::strlen(raw))))}, {"after", std::int32_t(7)}});
        const std::string json = write(document);
        const ParseOutcome back = read(json);
        ASSERT_TRUE(back.result.success) << json << ": " << text(back.result.message);
        EXPECT_EQ(back.value.getMember(String("after")), Variant(std::int32_t(7))) << json;
    }
}

TEST(JSONWriter, IsTheSameUnderACommaLocale)
{
    const Variant document = objectOf({{"a", 0.5}, {"b", arrayOf({-2.25, 1e7, 0.0000005})}});
    const std::string expected = "{ \"a\" : 0.500000, \"b\" : [ -2.250000, 1.000000e+07, 5.000000e-07 ] }";
    ASSERT_EQ(write(document), expected);

    // Numbers must use a period both when written and when read under a locale whose decimal
    // separator is a comma; the test is skipped when no such locale can be set.
    QuarnetTest::CommaLocale locale;
    if (!locale.isActive())
        GTEST_SKIP() << QuarnetTest::CommaLocale::unavailableMessage();
    EXPECT_EQ(write(document), expected);
    const ParseOutcome back = read(expected);
    ASSERT_TRUE(back.result.success);
    EXPECT_EQ(back.value.getMember(String("a")), Variant(0.5));
    EXPECT_EQ(back.value.getMember(String("b")).getElement(0), Variant(-2.25));
}

// ---------------------------------------------------------------------------
// Reading: roots and structure

TEST(JSONReader, AcceptsObjectAndArrayRootsOnly)
{
    EXPECT_TRUE(read("{}").result.success);
    EXPECT_TRUE(read("[]").value.isArray());
    EXPECT_TRUE(read("\n\t {\"a\":1}").value.isObject());

    // Any root other than an object or an array fails with the same message and leaves the target
    // as it was.
    for (const char* root : {"1", "\"text\"", "true", "null", "x", "}"})
    {
        ParseOutcome outcome{OperationResult(false, String()), Variant("untouched")};
        const std::string json = root;
        outcome.result = JSON::parse(String(root), outcome.value);
        EXPECT_FALSE(outcome.result.success) << root;
        EXPECT_EQ(text(outcome.result.message), "Not a valid JSON root.") << root;
        EXPECT_EQ(outcome.value, Variant("untouched")) << root;
    }
}

TEST(JSONReader, PassesOverAUTF8ByteOrderMarkAtTheStartOnly)
{
    // As some editors save a file.
    const ParseOutcome marked = read("\xEF\xBB\xBF{\"a\":1}");
    ASSERT_TRUE(marked.result.success) << text(marked.result.message);
    EXPECT_EQ(marked.value.getMember(String("a")), Variant(std::int32_t(1)));
    // Blanks after the mark are passed over just as at the start.
    EXPECT_TRUE(read("\xEF\xBB\xBF \r\n[1]").value.isArray());
    // A mark alone reads as blank text: success and null.
    const ParseOutcome blank = read("\xEF\xBB\xBF");
    EXPECT_TRUE(blank.result.success);
    EXPECT_TRUE(blank.value.isNull());

    // Nowhere else, and never a part of one.
    for (const char* other : {" \xEF\xBB\xBF{}", "\xEF\xBB\xBF\xEF\xBB\xBF{}", "\xEF\xBB{}", "\xEF{}"})
    {
        // A mark after a blank, a second mark, or a mark cut short all make the root invalid.
        const ParseOutcome outcome = read(other);
        EXPECT_FALSE(outcome.result.success) << other;
        EXPECT_EQ(text(outcome.result.message), "Not a valid JSON root.") << other;
    }
}

TEST(JSONReader, BlankOrEmptyTextGivesNullAndSuccess)
{
    for (const char* blank : {"", "   ", "\r\n\t\v\f"})
    {
        // The target starts as an object so that its being set to null shows.
        Variant value = Variant::createObject();
        const OperationResult result = JSON::parse(String(blank), value);
        EXPECT_TRUE(result.success);
        EXPECT_EQ(text(result.message), "OK");
        EXPECT_TRUE(value.isNull());
    }
    Variant value("x");
    EXPECT_TRUE(JSON::parse(String(), value).success) << "a null text reads like an empty one";
    EXPECT_TRUE(value.isNull());
}

TEST(JSONReader, IsLenientInTheIntendedWays)
{
    // Trailing text after the root is ignored.
    EXPECT_TRUE(read("{\"a\":1} trailing garbage").result.success);
    // A comma before the closing brace or bracket is accepted.
    const ParseOutcome trailingComma = read("{\"a\":1,}");
    ASSERT_TRUE(trailingComma.result.success);
    // The trailing comma adds no member.
    EXPECT_EQ(trailingComma.value.getSize(), 1);
    EXPECT_TRUE(read("[1,2,]").result.success);
    // Anything between a member name and the next colon is passed over.
    const ParseOutcome skipped = read("{\"a\" junk : 5}");
    ASSERT_TRUE(skipped.result.success);
    EXPECT_EQ(skipped.value.getMember(String("a")), Variant(std::int32_t(5)));
}

TEST(JSONReader, DuplicateNamesKeepTheFirstPositionAndTheLastValue)
{
    // The repeated a keeps its first slot, index 0, with the later value 3, so members stays at
    // two.
    const ParseOutcome outcome = read("{\"a\":1,\"b\":2,\"a\":3}");
    ASSERT_TRUE(outcome.result.success);
    const Variant::MemberList& members = *outcome.value.getObject();
    ASSERT_EQ(members.getSize(), 2);
    EXPECT_STREQ(members[0].name.getBytes(), "a");
    EXPECT_EQ(members[0].value, Variant(std::int32_t(3)));
    EXPECT_STREQ(members[1].name.getBytes(), "b");
}

TEST(JSONReader, DuplicateNamesInLargeObjectsFollowTheSameRule)
{
    // Forty members come before the duplicates; k3 appears twice more, yet it stays at index 3
    // with the last value, and new lands at index 40.
    std::string json = "{";
    for (int i = 0; i < 40; ++i)
        json += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    json += "\"k3\":\"three\",\"k30\":\"thirty\",\"new\":1,\"k3\":\"again\"}";
    const ParseOutcome outcome = read(json);
    ASSERT_TRUE(outcome.result.success);
    const Variant::MemberList& members = *outcome.value.getObject();
    ASSERT_EQ(members.getSize(), 41);
    EXPECT_STREQ(members[3].name.getBytes(), "k3");
    EXPECT_EQ(members[3].value, Variant("again"));
    EXPECT_STREQ(members[30].name.getBytes(), "k30");
    EXPECT_EQ(members[30].value, Variant("thirty"));
    EXPECT_STREQ(members[40].name.getBytes(), "new");
    EXPECT_EQ(members[39].value, Variant(std::int32_t(39)));
}

TEST(JSONReader, ReadsMemberNamesAsRawBytes)
{
    // The reader keeps the backslash in a member name as a plain byte, so the raw name the writer
    // produces reads back unchanged.
    const ParseOutcome outcome = read("{\"back\\slash\":1}");
    ASSERT_TRUE(outcome.result.success);
    EXPECT_EQ(text((*outcome.value.getObject())[0].name), "back\\slash");
    EXPECT_EQ(write(outcome.value), "{ \"back\\slash\" : 1 }");
}

TEST(JSONReader, ReadsIntoAnExistingTarget)
{
    // Parsing replaces the target's earlier content: old members, old elements and an earlier
    // string type are all gone.
    Variant value = objectOf({{"old", 1}});
    ASSERT_TRUE(JSON::parse(String("{\"new\":2}"), value).success);
    EXPECT_EQ(value.getSize(), 1);
    EXPECT_TRUE(value.getMember(String("old")).isNull());

    Variant array = arrayOf({1, 2, 3});
    ASSERT_TRUE(JSON::parse(String("[4]"), array).success);
    EXPECT_EQ(array, arrayOf({4}));

    Variant text("t");
    ASSERT_TRUE(JSON::parse(String("[]"), text).success);
    EXPECT_TRUE(text.isArray());

    // The text may belong to the Variant it is read into.
    Variant self(String("[1, \"two\"]"));
    // The text argument is the string held by the very Variant being replaced, and the result must
    // still be the full array.
    ASSERT_TRUE(JSON::parse(self.getString(), self).success);
    EXPECT_EQ(self, arrayOf({1, "two"}));
}

// ---------------------------------------------------------------------------
// Reading: values

TEST(JSONReader, ReadsNumbersAsIntOrDouble)
{
    struct Case
    {
        const char* token;
        Variant value;
    };
    // An integer token becomes a 32-bit int clamped to its range, so 3000000000 gives 2147483647
    // and -3000000000 the minimum; a period, e or E makes a double; and -0, a leading zero and a
    // leading plus are accepted as ints.
    const Case cases[] = {
        {"1", Variant(std::int32_t(1))},
        {"1.0", Variant(1.0)},
        {"1e2", Variant(100.0)},
        {"1E2", Variant(100.0)},
        {"-0", Variant(std::int32_t(0))},
        {"01", Variant(std::int32_t(1))},
        {"+7", Variant(std::int32_t(7))},
        {"-2.5", Variant(-2.5)},
        {"3000000000", Variant(std::int32_t(2147483647))},
        {"-3000000000", Variant(std::int32_t(-2147483647 - 1))},
        {"0.500000", Variant(0.5)},
    };
    for (const Case& c : cases)
    {
        const ParseOutcome outcome = read(std::string("[") + c.token + "]");
        ASSERT_TRUE(outcome.result.success) << c.token << ": " << text(outcome.result.message);
        EXPECT_EQ(outcome.value.getElement(0), c.value) << c.token;
    }
}

TEST(JSONReader, NumberTokensEndAtBlanksCommasAndClosers)
{
    // A number ends at a comma or a closing brace, so 1 and 2 read as ints.
    const ParseOutcome outcome = read("{\"a\":1,\"b\":2}");
    ASSERT_TRUE(outcome.result.success);
    EXPECT_EQ(outcome.value.getMember(String("b")), Variant(std::int32_t(2)));
    // Blanks before a comma, and a tab before the bracket, also end a number.
    EXPECT_EQ(read("[1 ,2\t]").value, arrayOf({1, 2}));
}

TEST(JSONReader, ReadsWordsAndStrings)
{
    // Inside strings only an escaped quote or backslash is accepted, and each is read back as the
    // character itself.
    const ParseOutcome outcome = read("[true, false, null, \"a \\\"q\\\" \\\\ b\", \"\"]");
    ASSERT_TRUE(outcome.result.success) << text(outcome.result.message);
    EXPECT_EQ(outcome.value.getElement(0), Variant(true));
    EXPECT_EQ(outcome.value.getElement(1), Variant(false));
    EXPECT_TRUE(outcome.value.getElement(2).isNull());
    EXPECT_EQ(text(outcome.value.getElement(3).getString()), "a \"q\" \\ b");
    EXPECT_EQ(outcome.value.getElement(4), Variant(""));
}

// Every fault reports its own message; the table keeps the exact texts.
TEST(JSONReader, ReportsEachFaultWithItsMessage)
{
    struct Case
    {
        const char* json;
        const char* message;
    };
    // The messages for an unclosed object and an unclosed array differ by a final period, and both
    // are checked exactly; the number message repeats the whole token, including 1e400, which is
    // out of range for a double.
    const Case cases[] = {
        {"{", "Unexpected end-of-input in object declaration"},
        {"{\"a\":1,", "Unexpected end-of-input in object declaration"},
        {"[", "Unexpected end-of-input in object declaration."},
        {"[1,", "Unexpected end-of-input in object declaration."},
        {"{a:1}", "Expected object member declaration."},
        {"{\"\":1}", "Expected object member declaration."},
        {"{\"a\":1 \"b\":2}", "Expected object member declaration."},
        {"{\"a\":1", "Expected object member declaration."},
        {"{\"a", "Expected terminating \" char."},
        {"{\"a\" 1}", "Expected ':' char."},
        {"[1 2]", "Expected end of array character ']'."},
        {"[1", "Expected end of array character ']'."},
        {"[fals]", "Expected end of array character ']'."},
        {"[tru", "Expected end of array character ']'."},
        {"{\"a\":nul}", "Expected object member declaration."},
        {"[,1]", "Unexpected value."},
        {"{\"a\":}", "Unexpected value."},
        {"{\"a\":", "Unexpected value."},
        {"[x]", "Unexpected value."},
        {"[\"a\\nb\"]", "Invalid character escaping sequence."},
        {"[\"abc", "Expected end of string character '\"'."},
        {"[\"abc\\\"]", "Expected end of string character '\"'."},
        {"[1.2.3]", "Number format not valid: 1.2.3"},
        {"[-]", "Number format not valid: -"},
        {"[1e400]", "Number format not valid: 1e400"},
        {"{\"a\":12abc}", "Number format not valid: 12abc"},
    };
    for (const Case& c : cases)
    {
        const ParseOutcome outcome = read(c.json);
        EXPECT_FALSE(outcome.result.success) << c.json;
        EXPECT_EQ(text(outcome.result.message), c.message) << c.json;
    }
}

TEST(JSONReader, AFaultInANestedValueKeepsWhatWasReadBefore)
{
    // The object, and the value of a set before the fault in b's array, stay in the target.
    const ParseOutcome nested = read("{\"a\":1,\"b\":[1,x]}");
    EXPECT_FALSE(nested.result.success);
    EXPECT_EQ(text(nested.result.message), "Unexpected value.");
    ASSERT_TRUE(nested.value.isObject());
    EXPECT_EQ(nested.value.getMember(String("a")), Variant(std::int32_t(1)));

    // A fault directly in the root object leaves the target null.
    const ParseOutcome direct = read("{\"a\":1 x}");
    EXPECT_FALSE(direct.result.success);
    EXPECT_TRUE(direct.value.isNull());
}

TEST(JSONReader, LimitsTheNestingDepth)
{
    // limit opening brackets nest exactly to the limit and are accepted, while one more is refused
    // with a message naming 256 levels.
    const int limit = JSON::maximumNestingDepth;
    const std::string deepest = std::string(limit, '[') + std::string(limit, ']');
    const ParseOutcome accepted = read(deepest);
    EXPECT_TRUE(accepted.result.success) << text(accepted.result.message);
    EXPECT_TRUE(read(write(accepted.value)).result.success) << "what was read is written readably";

    const std::string tooDeep = std::string(limit + 1, '[') + std::string(limit + 1, ']');
    const ParseOutcome refused = read(tooDeep);
    EXPECT_FALSE(refused.result.success);
    EXPECT_EQ(text(refused.result.message), "JSON nesting is deeper than 256 levels.");

    // Unclosed inputs 100000 arrays or objects deep must come back as failed results.
    EXPECT_FALSE(read(std::string(100000, '[')).result.success);
    std::string objects;
    for (int i = 0; i < 100000; ++i)
        objects += "{\"a\":";
    EXPECT_FALSE(read(objects).result.success);
}

TEST(JSONReader, TruncatedInputNeverReadsPastTheEnd)
{
    // Every prefix of a document, ending in the middle of words, strings,
    // multi-byte characters and numbers, is refused cleanly. Each prefix is a
    // String of its own, so AddressSanitizer sees any read past its end.
    const std::string document = "{\"na\xC3\xA4me\":[true,false,null,\"t\xE2\x82\xAC\\\"x\",-1.5e3,{\"k\":\"v\"}]}";
    // n runs from 0 to one below the full length; at n == 0 the text is empty and succeeds as
    // blank.
    for (size_t n = 0; n < document.size(); ++n)
    {
        const ParseOutcome outcome = read(document.substr(0, n));
        if (n == 0)
            EXPECT_TRUE(outcome.result.success);
        else
            EXPECT_FALSE(outcome.result.success) << n;
    }
    EXPECT_TRUE(read(document).result.success);
    // A lead byte whose continuation bytes are missing at the very end.
    EXPECT_FALSE(read("[\"\xF0").result.success);
    EXPECT_FALSE(read("{\"\xE2").result.success);
}

TEST(JSONParse, TheOneArgumentFormDropsTheResult)
{
    // The one-argument parse returns the value and drops the result: the array on success, null
    // for an invalid root, and the partly filled object when a nested value fails.
    EXPECT_EQ(JSON::parse(String("[1]")), arrayOf({1}));
    EXPECT_TRUE(JSON::parse(String("nonsense")).isNull());
    EXPECT_TRUE(JSON::parse(String("{\"a\":1,\"b\":[x]}")).isObject()) << "partly filled";
}

// ---------------------------------------------------------------------------
// Round trips

TEST(JSONRoundTrip, ValidDocumentsReadBackEqual)
{
    // Covers a null String, quotes and a backslash in text, nested objects and arrays, a null
    // member, multi-byte text with a tab, and an empty array.
    const Variant document = objectOf({
        {"Model", String()},
        {"Name", "Clean \"Crunch\" \\ 1"},
        {"Attributes", objectOf({{"Read Only", false}, {"Copyable", true}, {"Version", 3}})},
        {"Parameters", arrayOf({objectOf({{"Gain", 0.5}}), objectOf({{"Bass", 0.125}})})},
        {"Metadata", objectOf({{"Routing", "Mono/Stereo"}, {"Cab1IRPath", Variant()}, {"Text", "\xE2\x82\xAC\t"}})},
        {"Empty", arrayOf({})},
    });
    const std::string json = write(document);
    const ParseOutcome back = read(json);
    ASSERT_TRUE(back.result.success) << text(back.result.message);

    // The null text comes back as the null Variant; everything else equal.
    Variant expected(document);
    // A null String is written as null and so reads back as a null Variant, so expected is
    // adjusted to match.
    expected.setMember(String("Model"), Variant());
    EXPECT_TRUE(back.value.getMember(String("Model")).isNull());
    for (const char* name : {"Name", "Attributes", "Parameters", "Empty"})
        EXPECT_EQ(back.value.getMember(String(name)), expected.getMember(String(name))) << name;
    // Writing the value that was read must reproduce the first text byte for byte.
    EXPECT_EQ(write(back.value), json);
}

TEST(JSONRoundTrip, LongTextsOfQuotesAndBackslashesComeBackUnchanged)
{
    std::string original;
    // The loop adds a backslash, a quote and a two-byte character in turn, 1667, 1667 and 1666
    // times, for 6666 bytes in all.
    for (int i = 0; i < 5000; ++i)
        original += (i % 3 == 0) ? "\\" : (i % 3 == 1) ? "\"" : "\xC3\xA4";
    const Variant document = arrayOf({Variant(String(original.c_str()))});
    const std::string json = write(document);
    // 1667 backslashes and 1667 quotes gain one backslash each; "[ \"" and "\" ]" add six.
    EXPECT_EQ(json.size(), original.size() + 2 * 1667 + 6);
    const ParseOutcome back = read(json);
    ASSERT_TRUE(back.result.success);
    EXPECT_EQ(text(back.value.getElement(0).getString()), original);
}

TEST(JSONRoundTrip, DoublesComeBackAtTheWrittenPrecision)
{
    // Six decimals round 0.1234567 to 0.123457; 0.0 is written as 0 and comes back as an int; 1e-9
    // and 123456789 use exponent form, the latter rounded to 1.234568e+08.
    const ParseOutcome back = read(write(arrayOf({0.1234567, 0.0, 1e-9, 123456789.0})));
    ASSERT_TRUE(back.result.success);
    EXPECT_EQ(back.value.getElement(0), Variant(0.123457));
    EXPECT_EQ(back.value.getElement(1), Variant(std::int32_t(0))) << "zero is written \"0\"";
    EXPECT_EQ(back.value.getElement(2), Variant(1e-9));
    EXPECT_EQ(back.value.getElement(3), Variant(1.234568e+08));
}

} // namespace
