/*
 * Checks NumberText, the number formatting and parsing shared by String and CharPointer, along
 * with StringBuilder's growth and output and StringTokenizer's splitting. Formatting is compared
 * against fixed expected texts, including while a comma-decimal locale is in force, so the results
 * must not depend on the process locale. Later tests reach the same rules through the String and
 * CharPointer factories. They then follow StringBuilder's capacity through successive appends and
 * StringTokenizer over dotted texts.
 */
#include "core/StringBuilder.h"

#include "core/CommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace Vantor;

// Formats into a 48-byte stack buffer, which the formatter must leave terminated because it is
// copied out as a C string.
std::string doubleText(double value, const char* format = "%f")
{
    char buffer[48];
    NumberText::formatDouble(buffer, sizeof(buffer), value, format);
    return buffer;
}

std::string integerText(int64_t value, const char* format)
{
    char buffer[64];
    NumberText::formatInteger(buffer, sizeof(buffer), value, format);
    return buffer;
}

struct DoubleCase
{
    double value;
    const char* format;
    const char* text;
};

// Zero of either sign prints as a bare 0. A magnitude of 1e6 or more, or a nonzero one at or below
// about 1e-6, switches to exponent form, so 999999.5 stays fixed while 1000000 does not, and
// 0.0000011 stays fixed as 0.000001. A precision in the format is honoured, and exact halves such
// as 1.25 and 12.5 round to the even digit.
const DoubleCase doubleCases[] = {
    {0.0, "%f", "0"},
    {-0.0, "%f", "0"},
    {0.5, "%f", "0.500000"},
    {2.0, "%f", "2.000000"},
    {-2.0, "%f", "-2.000000"},
    {0.1234567, "%f", "0.123457"},
    {999999.5, "%f", "999999.500000"},
    {1000000.0, "%f", "1.000000e+06"},
    {-1000000.0, "%f", "-1.000000e+06"},
    {1e7, "%f", "1.000000e+07"},
    {0.000001, "%f", "1.000000e-06"},
    {0.0000011, "%f", "0.000001"},
    {0.0000005, "%f", "5.000000e-07"},
    {-0.0000005, "%f", "-5.000000e-07"},
    {1.25, "%.1f", "1.2"},
    {3.14159, "%.3f", "3.142"},
    {12.5, "%.0f", "12"},
};

TEST(NumberText, DoublesFollowTheFixedAndExponentRules)
{
    for (const DoubleCase& c : doubleCases)
        EXPECT_EQ(doubleText(c.value, c.format), c.text) << c.value << " with " << c.format;
}

TEST(NumberText, NonFiniteDoublesUseTheExponentFormat)
{
    // Infinities print as inf with their sign, while NaN only has to contain nan and the rest of
    // its text is left open.
    EXPECT_EQ(doubleText(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(doubleText(-std::numeric_limits<double>::infinity()), "-inf");
    const std::string nan = doubleText(std::numeric_limits<double>::quiet_NaN());
    EXPECT_NE(nan.find("nan"), std::string::npos) << nan;
}

TEST(NumberText, IntegersFollowTheirFormat)
{
    EXPECT_EQ(integerText(-5, "%i"), "-5");
    EXPECT_EQ(integerText(42, "%d"), "42");
    // 4000000000 still fits an unsigned 32-bit value, and -1 under %u shows as 4294967295, its low
    // 32 bits read as unsigned.
    EXPECT_EQ(integerText(4000000000LL, "%u"), "4000000000");
    EXPECT_EQ(integerText(-1, "%u"), "4294967295");
    EXPECT_EQ(integerText(-9000000000LL, "%lld"), "-9000000000");
    EXPECT_EQ(integerText(18000000000LL, "%llu"), "18000000000");
    // A 64-bit value handed to a 32-bit format keeps its low 32 bits.
    EXPECT_EQ(integerText(0x100000007LL, "%i"), "7");
}

TEST(NumberText, IsNumberAcceptsExactlyOneWholeDouble)
{
    struct Case
    {
        const char* text;
        bool number;
    };
    // Leading whitespace, a sign, a point with no digits on one side and a complete exponent are
    // accepted. Trailing characters, a comma, hex, inf, nan, an incomplete exponent, empty text
    // and 1e400, which overflows a double, are all refused.
    const Case cases[] = {
        {"1", true},    {"-1.5", true}, {"1e5", true},    {" 2.5", true},  {"+3", true},    {".5", true},
        {"1.", true},   {"", false},    {"1.5.3", false}, {"1.5 ", false}, {"inf", false},  {"nan", false},
        {"abc", false}, {"1e", false},  {"1,5", false},   {"-", false},    {"0x10", false}, {"1e400", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberText::isNumber(c.text), c.number) << '"' << c.text << '"';
}

TEST(NumberText, ParseIntReadsALeadingIntegerAndClamps)
{
    struct Case
    {
        const char* text;
        int32_t value;
    };
    // After whitespace and an optional sign, leading digits are read up to the first other
    // character. The result is 0 when no digits are read and is clamped to the int32_t range on
    // overflow.
    const Case cases[] = {
        {"42abc", 42},
        {"-7", -7},
        {"3000000000", 2147483647},
        {"-3000000000", -2147483648LL},
        {"abc", 0},
        {"", 0},
        {"  12", 12},
        {"7.5", 7},
        {"+9", 9},
        {"99999999999999999999999", 2147483647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberText::parseInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumberText, ToDoubleReadsTheLongestNumberPrefix)
{
    EXPECT_EQ(NumberText::toDouble("0.5"), 0.5);
    EXPECT_EQ(NumberText::toDouble("  -2.25xyz"), -2.25);
    EXPECT_EQ(NumberText::toDouble("1e2"), 100.0);
    // Parsing stops at the second point, so only 1.5 is read.
    EXPECT_EQ(NumberText::toDouble("1.5.3"), 1.5);
    EXPECT_EQ(NumberText::toDouble("abc"), 0.0);
    EXPECT_EQ(NumberText::toDouble(""), 0.0);
}

// A host may switch the process to a locale whose decimal separator is a comma;
// the text of numbers must not change with it.
TEST(NumberText, IsTheSameUnderACommaLocale)
{
    // The locale object stays alive for the whole test, and when it could not be activated the
    // test is skipped. The probes below confirm that both the C and the global C++ locales use a
    // comma before any result is trusted.
    QuarnetTest::CommaLocale locale;
    if (!locale.isActive())
        GTEST_SKIP() << QuarnetTest::CommaLocale::unavailableMessage();

    char probe[32];
    std::snprintf(probe, sizeof(probe), "%f", 0.5);
    ASSERT_STREQ(probe, "0,500000") << "the comma locale is not in effect";
    std::ostringstream streamProbe;
    streamProbe << 1.5;
    ASSERT_EQ(streamProbe.str(), "1,5") << "the comma locale is not the global C++ locale";

    for (const DoubleCase& c : doubleCases)
        EXPECT_EQ(doubleText(c.value, c.format), c.text) << c.value << " with " << c.format;
    EXPECT_EQ(NumberText::toDouble("0.5"), 0.5);
    EXPECT_EQ(NumberText::toDouble("1,5"), 1.0);
    EXPECT_TRUE(NumberText::isNumber("-1.5"));
    EXPECT_FALSE(NumberText::isNumber("1,5"));
    // parseInt stops at the point, so 1.000 reads as one rather than a thousand.
    EXPECT_EQ(NumberText::parseInt("1.000"), 1);
}

} // namespace

namespace
{

using namespace Vantor;

TEST(NumberTextHolders, FactoriesAndStringConversionsUseTheSameRules)
{
    // The CharPointer<0> factories must format exactly as NumberText does.
    const String half(CharPointer<0>::fromDouble(0.5, "%f"));
    EXPECT_STREQ(half.getBytes(), "0.500000");
    EXPECT_EQ(half.length(), 8);
    EXPECT_STREQ(String(CharPointer<0>::fromDouble(-0.0, "%f")).getBytes(), "0");
    EXPECT_STREQ(String(CharPointer<0>::fromDouble(1000000.0, "%f")).getBytes(), "1.000000e+06");
    EXPECT_STREQ(String(CharPointer<0>::fromInteger(-5, "%i")).getBytes(), "-5");
    EXPECT_STREQ(String(CharPointer<0>::fromInteger(7, "%llu")).getBytes(), "7");

    EXPECT_EQ(String("  -2.5e1x").toDouble(), -25.0);
    EXPECT_EQ(String("").toDouble(), 0.0);
    EXPECT_EQ(String::parseInt("42abc"), 42);
    EXPECT_TRUE(String::isNumber("1e5"));
    EXPECT_FALSE(String::isNumber("1.5 "));
}

TEST(StringBuilderGrowth, DoublesCapacityMinusOne)
{
    StringBuilder builder(128);
    EXPECT_EQ(builder.getCapacity(), 128);
    // An empty append leaves both the length and the capacity unchanged.
    builder.append("");
    EXPECT_EQ(builder.getLength(), 0);
    EXPECT_EQ(builder.getCapacity(), 128);

    const std::string chunk(200, 'x');
    builder.append(chunk.c_str());
    EXPECT_EQ(builder.getLength(), 200);
    // Capacity counts the terminator and grows by doubling minus one until the text plus its
    // terminator fits. Here 128 becomes 255 for 201 bytes, 255 becomes 509 for 256, and the 2256
    // bytes below take three steps: 509, 1017, 2033, 4065.
    EXPECT_EQ(builder.getCapacity(), 255);
    builder.append(std::string(54, 'y').c_str());
    EXPECT_EQ(builder.getCapacity(), 255) << "254 bytes still fit with their terminator";
    builder.append("z");
    EXPECT_EQ(builder.getCapacity(), 509);
    builder.append(std::string(2000, 'w').c_str());
    EXPECT_EQ(builder.getCapacity(), 4065);
}

TEST(StringBuilderGrowth, KeepsTheTextTerminatedAndComplete)
{
    // A capacity of 2 forces many growth steps, and after each append the byte at getLength must
    // be the terminator.
    StringBuilder builder(2);
    std::string expected;
    for (int i = 0; i < 300; ++i)
    {
        const std::string piece = std::to_string(i) + ",";
        builder.append(piece.c_str());
        expected += piece;
        ASSERT_EQ(builder.getData()[builder.getLength()], 0);
    }
    EXPECT_EQ(std::string(builder.getData(), static_cast<size_t>(builder.getLength())), expected);
    // toString hands out the text and leaves the builder empty.
    const String text = builder.toString();
    EXPECT_EQ(std::string(text.getBytes()), expected);
    EXPECT_EQ(builder.getLength(), 0);
}

TEST(StringBuilderGrowth, ToStringNormalisesTheBytes)
{
    StringBuilder builder(16);
    // toString rewrites a byte it does not keep as it is: the single high byte comes back as two
    // bytes, while length reports 2 for the three bytes.
    builder.append("A\x80");
    const String text = builder.toString();
    EXPECT_STREQ(text.getBytes(), "A\xC2\x80");
    EXPECT_EQ(text.length(), 2);

    StringBuilder empty(16);
    // An empty builder yields an empty String.
    EXPECT_TRUE(empty.toString().equals(String("")));
}

std::vector<std::string> tokensOf(const String& text)
{
    std::vector<std::string> tokens;
    StringTokenizer tokenizer(text);
    // The cap of 100 tokens stops a tokenizer that never runs out from hanging the test.
    while (tokenizer.hasMoreTokens() && tokens.size() < 100)
        tokens.push_back(tokenizer.nextToken().getBytes());
    return tokens;
}

TEST(StringTokenizerSplitting, SplitsDottedTextsWithoutEmptyParts)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> tokens;
    };
    // Points separate tokens, but runs of points and leading or trailing points give no empty
    // tokens, and a text made only of points gives none. Bytes above 0x7F pass through unchanged.
    const Case cases[] = {
        {"1.20.3", {"1", "20", "3"}},
        {"..1..2..", {"1", "2"}},
        {"1.0.0", {"1", "0", "0"}},
        {"single", {"single"}},
        {"", {}},
        {".", {}},
        {"...", {}},
        {"\xC3\xA4.b", {"\xC3\xA4", "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tokensOf(String(c.text)), c.tokens) << '"' << c.text << '"';

    EXPECT_TRUE(tokensOf(String()).empty());
    StringTokenizer exhausted(String("1"));
    exhausted.nextToken();
    EXPECT_FALSE(exhausted.hasMoreTokens());
    // Once the tokens are used up, nextToken returns an empty String rather than failing.
    EXPECT_TRUE(exhausted.nextToken().equals(String("")));
}

} // namespace
