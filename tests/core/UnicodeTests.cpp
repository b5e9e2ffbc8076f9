#include "core/Unicode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace Vantor;

namespace
{
using CodePoints = std::vector<std::uint32_t>;

// Copies a zero-terminated buffer made by the functions under test and frees it.
template <typename Unit>
std::basic_string<Unit> take(Unit* buffer)
{
    std::basic_string<Unit> result(buffer);
    std::free(buffer);
    return result;
}

CodePoints take(std::uint32_t* buffer)
{
    CodePoints result;
    for (const std::uint32_t* p = buffer; *p != 0; ++p)
        result.push_back(*p);
    std::free(buffer);
    return result;
}

CodePoints decode(const std::string& bytes)
{
    return take(Unicode::decodeUTF8(bytes.c_str()));
}
CodePoints decode16(const std::u16string& units)
{
    return take(Unicode::decodeUTF16(units.c_str()));
}

std::string encode(CodePoints codePoints)
{
    codePoints.push_back(0);
    return take(Unicode::encodeUTF8(codePoints.data()));
}

std::u16string encode16(CodePoints codePoints)
{
    codePoints.push_back(0);
    return take(Unicode::encodeUTF16(codePoints.data()));
}
} // namespace

TEST(UnicodeLeadBytes, TableGivesContinuationCounts)
{
    const struct
    {
        int from, to, trailing;
    } ranges[] = {
        {0x00, 0xBF, 0}, {0xC0, 0xDF, 1}, {0xE0, 0xEF, 2}, {0xF0, 0xF7, 3}, {0xF8, 0xFB, 4}, {0xFC, 0xFF, 5},
    };
    for (const auto& range : ranges)
        for (int b = range.from; b <= range.to; ++b)
            EXPECT_EQ(Unicode::trailingBytes[b], range.trailing) << std::hex << b;
}

TEST(UnicodeDecodeUTF8, DecodesByTheFixedRules)
{
    const struct
    {
        std::string bytes;
        CodePoints expected;
    } cases[] = {
        {"A\x80", {0x41, 0x80}}, // stray continuation byte is its own value
        {"\xC3\x28", {0x03}},    // broken sequence keeps gathered bits, swallows the byte
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"a\xF8"
         "b",
         {0x61}}, // lead 0xF8 decodes as 0, which ends the buffer
        {"\xC3\xA9z", {0xE9, 0x7A}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode(c.bytes), c.expected) << c.bytes;
}

TEST(UnicodeDecodeUTF8, StopsAtTerminatorInsideATruncatedSequence)
{
    // Each text is copied into an exactly sized heap buffer so that AddressSanitizer
    // catches any read beyond the terminator.
    // The last text counts fewer characters by the lead-byte table than the
    // decoding walk, which steps one byte past each 0xF8-0xFF lead, needs to
    // reach its end: the walk must stop at the terminator, not after the count.
    const std::string fastDecodingWalk = "\xF8\xE0"
                                         "AA"
                                         "\xF0"
                                         "AAA";
    const std::string texts[] = {
        "\xE2",
        "a\xE2\x82",
        "\xF0\x9F",
        "\xFC\x80\x80",
        "\xF8",
        "ab\xF8"
        "cd",
        fastDecodingWalk + fastDecodingWalk + fastDecodingWalk + fastDecodingWalk,
    };
    for (const auto& text : texts)
    {
        std::vector<char> exact(text.begin(), text.end());
        exact.push_back(0);
        auto* heap = static_cast<char*>(std::malloc(exact.size()));
        std::copy(exact.begin(), exact.end(), heap);
        std::uint32_t* decoded = Unicode::decodeUTF8(heap);
        char* encoded = Unicode::encodeUTF8(decoded);
        EXPECT_GE(Unicode::countCharacters(heap), 1);
        std::free(encoded);
        std::free(decoded);
        std::free(heap);
    }
    // A cut-short character counts as one and keeps the bits gathered before the end.
    EXPECT_EQ(Unicode::countCharacters("a\xE2\x82"), 2);
    EXPECT_EQ(decode("a\xE2\x82"), (CodePoints{0x61, 0x82}));
}

TEST(UnicodeEncodeCodePoint, UsesTheShortestFormAndRefusesBeyondRange)
{
    const struct
    {
        std::uint32_t codePoint;
        std::string bytes;
    } cases[] = {
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xDC00, "\xED\xB0\x80"},
    };
    for (const auto& c : cases)
    {
        char* bytes = Unicode::encodeCodePoint(c.codePoint, true);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::string(bytes), c.bytes) << std::hex << c.codePoint;
        std::free(bytes);
    }
    EXPECT_EQ(Unicode::encodeCodePoint(0x110000, true), nullptr);
    EXPECT_EQ(Unicode::encodeCodePoint(0xFFFFFFFF, false), nullptr);
}

TEST(UnicodeEncodeUTF8, RoundTripsAndReplacesValuesBeyondRange)
{
    EXPECT_EQ(encode({0x41, 0xE9, 0x20AC, 0x1F600}), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(encode({0x41, 0x110000, 0x42}), "A\xEF\xBF\xBD"
                                              "B");
    // Over-long four-byte values from outside text encode without failing.
    EXPECT_EQ(encode(decode("\xF4\x90\x80\x80")), "\xEF\xBF\xBD");
    EXPECT_EQ(encode({}), "");
}

TEST(UnicodeUTF16, EncodesSupplementaryCodePointsAsPairs)
{
    EXPECT_EQ(encode16({0x1F600}), (std::u16string{0xD83D, 0xDE00}));
    EXPECT_EQ(encode16({0x41, 0xFFFF, 0x10000}), (std::u16string{0x41, 0xFFFF, 0xD800, 0xDC00}));
}

TEST(UnicodeUTF16, PairsOnlyARealLowSurrogate)
{
    const struct
    {
        std::u16string units;
        CodePoints expected;
    } cases[] = {
        {{0xD83D, 0xDE00}, {0x1F600}},
        {{0xDC00}, {0xDC00}},             // lone low surrogate passes through
        {{0xD83D, 0x41}, {0xD83D, 0x41}}, // high surrogate not followed by a low one
        {{0x41, 0xD83D}, {0x41, 0xD83D}}, // high surrogate as the last unit
        {{0xD800, 0xD800, 0xDC00}, {0xD800, 0x10000}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode16(c.units), c.expected);
}

TEST(UnicodeIsValidUTF8, JudgesByCountAndForm)
{
    const struct
    {
        std::string bytes;
        int count;
        bool valid;
    } cases[] = {
        {std::string("ab\0", 3), 3, true},
        {std::string("ab\0\0", 4), 4, false}, // zero byte before the last counted byte
        {"\x80", 1, true},                    // lone continuation byte counts as one character
        {"\xF4\x90\x80\x80", 4, false},       // above 0x10FFFF
        {"\xF4\x8F\xBF\xBF", 4, true},
        {"\xFC\x80\x80\x80\x80\x80", 6, false},
        {"\xC3", 1, false}, // sequence runs past the count
        {"\xC3\xA9", 2, true},
        {"\xC3\x28", 2, false},            // continuation of the wrong form
        {"\xF8\x80\x80\x80\x80", 5, true}, // five-byte form is accepted
        {"", 0, true},
        {"x", -1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Unicode::isValidUTF8(c.bytes.data(), c.count), c.valid) << c.bytes;
}

TEST(UnicodeLowerCase, MapsTheFixedTable)
{
    const struct
    {
        std::uint32_t from, to;
    } cases[] = {
        {'A', 'a'},       {'Z', 'z'},       {'a', 'a'},         {0xC4, 0xE4},   {0xD7, 0xD7},     {0x100, 0x101},
        {0x101, 0x101},   {0x130, 0x69},    {0x178, 0xFF},      {0x18E, 0x258}, {0x10A0, 0x10D0}, {0xFF21, 0xFF41},
        {0x400, 0x400},   {0x40D, 0x40D},   {0x189, 0x189},     {0x218, 0x218}, {0x1E9E, 0x1E9E}, {0x1F59, 0x1F51},
        {0x1F5A, 0x1F5A}, {0x24B6, 0x24D0}, {0x20000, 0x20000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Unicode::toLowerCase(c.from), c.to) << std::hex << c.from;
}

TEST(UnicodeLowerCase, TableHoldsExactly669Mappings)
{
    int mapped = 0;
    for (std::uint32_t c = 0; c < 0x20000; ++c)
        if (Unicode::toLowerCase(c) != c)
            ++mapped;
    EXPECT_EQ(mapped, 669);
}

TEST(UnicodeLowerCase, BufferFormWorksInPlace)
{
    std::uint32_t text[] = {'A', 0x130, 'x', 0};
    Unicode::toLowerCase(text, text);
    EXPECT_EQ(text[0], 'a');
    EXPECT_EQ(text[1], 0x69u);
    EXPECT_EQ(text[2], 'x');
    EXPECT_EQ(text[3], 0u);
}
