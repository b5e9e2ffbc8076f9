/*
 * Converts between zero-terminated UTF-8 or UTF-16 text and zero-terminated arrays of code points,
 * and lower-cases code points with a fixed table. The trailingBytes table, indexed by a lead byte,
 * gives the number of continuation bytes expected after it. countCharacters, decodeCharacter,
 * decodeUTF8 and isValidUTF8 all rely on it. Each encoder first measures its output, then
 * allocates it with calloc and writes into it, so the zero fill supplies the terminator. The
 * returned arrays are owned by the caller. toLowerCase uses a binary search over sorted, disjoint
 * runs, and a compile-time check enforces that order.
 */
#include "core/Unicode.h"

#include <cstdlib>

namespace Vantor
{
namespace Unicode
{
namespace
{
constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

// Code points from 0x110000 upward return 0, and writeCodePoint and encodeCodePoint treat 0 as
// "cannot encode". Surrogate values 0xD800-0xDFFF still count as three bytes.
int utf8Size(std::uint32_t c) noexcept
{
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (c < 0x10000)
        return 3;
    if (c < 0x110000)
        return 4;
    return 0;
}

// One run of the lower-case mapping: every `step`-th code point from
// `first` to `last` maps to itself plus `delta`.
struct LowerCaseRun
{
    // The first and last fields bound the run inclusively. step is 1 for a contiguous block and 2
    // for alternating upper/lower pairs.
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t step;
    // delta is signed because some runs map downwards, such as 0x1F08 to 0x1F00 with a delta of
    // -8.
    std::int32_t delta;
};

// A run of one code point mapped to a fixed target.
constexpr LowerCaseRun single(std::uint32_t from, std::uint32_t to)
{
    // For example, single(0x0130, 0x0069) gives a delta of 0x69 - 0x130 = -199. The step of 1
    // makes the offset check in toLowerCase pass for the single code point.
    return {from, from, 1, static_cast<std::int32_t>(to) - static_cast<std::int32_t>(from)};
}

// Sorted by first code point; the runs do not overlap.
constexpr LowerCaseRun kLowerCaseRuns[] = {
    {0x0041, 0x005A, 1, 32},  {0x00C0, 0x00D6, 1, 32},  {0x00D8, 0x00DE, 1, 32}, {0x0100, 0x012E, 2, 1},
    single(0x0130, 0x0069),   {0x0132, 0x0136, 2, 1},   {0x0139, 0x0147, 2, 1},  {0x014A, 0x0176, 2, 1},
    single(0x0178, 0x00FF),   {0x0179, 0x017D, 2, 1},   single(0x0181, 0x0253),  {0x0182, 0x0184, 2, 1},
    single(0x0186, 0x0254),   single(0x0187, 0x0188),   single(0x018A, 0x0257),  single(0x018B, 0x018C),
    {0x018E, 0x018F, 1, 202}, single(0x0190, 0x025B),   single(0x0191, 0x0192),  single(0x0193, 0x0260),
    single(0x0194, 0x0263),   single(0x0196, 0x0269),   single(0x0197, 0x0268),  single(0x0198, 0x0199),
    single(0x019C, 0x026F),   single(0x019D, 0x0272),   single(0x019F, 0x0275),  {0x01A0, 0x01A4, 2, 1},
    single(0x01A7, 0x01A8),   single(0x01A9, 0x0283),   single(0x01AC, 0x01AD),  single(0x01AE, 0x0288),
    single(0x01AF, 0x01B0),   {0x01B1, 0x01B2, 1, 217}, {0x01B3, 0x01B5, 2, 1},  single(0x01B7, 0x0292),
    single(0x01B8, 0x01B9),   single(0x01BC, 0x01BD),   single(0x01C4, 0x01C6),  single(0x01C5, 0x01C6),
    single(0x01C7, 0x01C9),   single(0x01C8, 0x01C9),   single(0x01CA, 0x01CC),  {0x01CB, 0x01DB, 2, 1},
    {0x01DE, 0x01EE, 2, 1},   single(0x01F1, 0x01F3),   single(0x01F4, 0x01F5),  {0x01FA, 0x0216, 2, 1},
    single(0x0386, 0x03AC),   {0x0388, 0x038A, 1, 37},  single(0x038C, 0x03CC),  {0x038E, 0x038F, 1, 63},
    {0x0391, 0x03A1, 1, 32},  {0x03A3, 0x03AB, 1, 32},  {0x03E2, 0x03EE, 2, 1},  {0x0401, 0x040C, 1, 80},
    {0x040E, 0x040F, 1, 80},  {0x0410, 0x042F, 1, 32},  {0x0460, 0x0480, 2, 1},  {0x0490, 0x04BE, 2, 1},
    {0x04C1, 0x04C3, 2, 1},   single(0x04C7, 0x04C8),   single(0x04CB, 0x04CC),  {0x04D0, 0x04EA, 2, 1},
    {0x04EE, 0x04F4, 2, 1},   single(0x04F8, 0x04F9),   {0x0531, 0x0556, 1, 48}, {0x10A0, 0x10C5, 1, 48},
    {0x1E00, 0x1E94, 2, 1},   {0x1EA0, 0x1EF8, 2, 1},   {0x1F08, 0x1F0F, 1, -8}, {0x1F18, 0x1F1D, 1, -8},
    {0x1F28, 0x1F2F, 1, -8},  {0x1F38, 0x1F3F, 1, -8},  {0x1F48, 0x1F4D, 1, -8}, {0x1F59, 0x1F5F, 2, -8},
    {0x1F68, 0x1F6F, 1, -8},  {0x1F88, 0x1F8F, 1, -8},  {0x1F98, 0x1F9F, 1, -8}, {0x1FA8, 0x1FAF, 1, -8},
    {0x1FB8, 0x1FB9, 1, -8},  {0x1FD8, 0x1FD9, 1, -8},  {0x1FE8, 0x1FE9, 1, -8}, {0x24B6, 0x24CF, 1, 26},
    {0xFF21, 0xFF3A, 1, 32},
};

// Checks that each run starts after the previous run's last code point, which the binary search in
// toLowerCase needs.
constexpr bool runsAreSorted()
{
    for (std::size_t i = 1; i < sizeof(kLowerCaseRuns) / sizeof(kLowerCaseRuns[0]); ++i)
        if (kLowerCaseRuns[i].first <= kLowerCaseRuns[i - 1].last)
            return false;
    return true;
}
static_assert(runsAreSorted(), "lower-case runs must be sorted and disjoint");
} // namespace

const std::uint8_t trailingBytes[256] = {
#define VANTOR_LEAD_ROW(v) v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v
    VANTOR_LEAD_ROW(0),
    VANTOR_LEAD_ROW(0),
    VANTOR_LEAD_ROW(0),
    VANTOR_LEAD_ROW(0), // 0x00-0x3F
    VANTOR_LEAD_ROW(0),
    VANTOR_LEAD_ROW(0),
    VANTOR_LEAD_ROW(0),
    VANTOR_LEAD_ROW(0), // 0x40-0x7F
    VANTOR_LEAD_ROW(0),
    VANTOR_LEAD_ROW(0),
    VANTOR_LEAD_ROW(0),
    VANTOR_LEAD_ROW(0), // 0x80-0xBF
    VANTOR_LEAD_ROW(1),
    VANTOR_LEAD_ROW(1), // 0xC0-0xDF
    VANTOR_LEAD_ROW(2), // 0xE0-0xEF
    3,
    3,
    3,
    3,
    3,
    3,
    3,
    3,
    4,
    4,
    4,
    4,
    5,
    5,
    5,
    5, // 0xF0-0xFF
#undef VANTOR_LEAD_ROW
};

// Each call to nextCharacter counts as one code point, and the loop stops at the first zero byte.
std::int64_t countCharacters(const char* text) noexcept
{
    std::int64_t count = 0;
    while (*text != 0)
    {
        text = nextCharacter(text);
        ++count;
    }
    return count;
}

std::uint32_t decodeCharacter(const char* text) noexcept
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(text);
    const std::uint8_t lead = *p;
    // Continuation bytes have a count of 0 here, so a stray continuation byte is returned as its
    // own value.
    const int length = 1 + trailingBytes[lead];
    if (length == 1)
        return lead;
    // Lead bytes with four or five continuation bytes are not decoded and yield 0.
    if (length > 4)
        return 0;

    // The mask is indexed by sequence length and keeps the payload bits of the lead byte. For
    // example, C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    static constexpr std::uint8_t masks[] = {0, 0, 0x1F, 0x0F, 0x07};
    std::uint32_t value = lead & masks[length];
    for (int i = 1; i < length; ++i)
    {
        // A zero byte is no continuation byte, so this also stops at the terminator.
        if ((p[i] & 0xC0) != 0x80)
            break;
        value = (value << 6) | (p[i] & 0x3Fu);
    }
    return value;
}

std::uint32_t* decodeUTF8(const char* text)
{
    // The extra zero element added to count by calloc is the terminator of the result.
    const std::int64_t count = countCharacters(text);
    auto* result = static_cast<std::uint32_t*>(std::calloc(static_cast<std::size_t>(count) + 1, sizeof(std::uint32_t)));
    const char* p = text;
    // The count comes from the table walk, but a lead byte 0xF8-0xFF advances
    // this walk by one byte only, so from inside such a sequence it can reach
    // the terminator in fewer steps: it stops there (the rest stays zero).
    for (std::int64_t i = 0; i < count && *p != 0; ++i)
    {
        result[i] = decodeCharacter(p);
        // A lead byte 0xF8-0xFF decodes as 0 and advances one byte only; every
        // other character advances by its table length (the offending byte of a
        // broken sequence is swallowed).
        if (trailingBytes[static_cast<std::uint8_t>(*p)] > 3)
            ++p;
        else
            p = nextCharacter(p);
    }
    return result;
}

std::uint32_t* decodeUTF16(const char16_t* text)
{
    std::size_t units = 0;
    while (text[units] != 0)
        ++units;
    // Surrogate pairs only shrink the output, so units + 1 zeroed elements always leave a
    // terminator.
    auto* result = static_cast<std::uint32_t*>(std::calloc(units + 1, sizeof(std::uint32_t)));
    std::size_t out = 0;
    for (std::size_t i = 0; i < units; ++i)
    {
        const std::uint32_t unit = text[i];
        // At the last unit, text[i + 1] is the terminator, whose value 0 is never a low surrogate,
        // so the read stays within the text.
        if (unit >= 0xD800 && unit <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            result[out++] = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<std::uint32_t>(text[i + 1]) - 0xDC00);
            ++i;
        }
        else
        {
            result[out++] = unit;
        }
    }
    return result;
}

// Returns the number of bytes written. For a value outside the Unicode range it writes nothing and
// returns 0, so callers that add the result to a pointer stay in place.
int writeCodePoint(std::uint32_t c, char* destination) noexcept
{
    auto* d = reinterpret_cast<std::uint8_t*>(destination);
    switch (utf8Size(c))
    {
        case 1:
            d[0] = static_cast<std::uint8_t>(c);
            return 1;
        case 2:
            d[0] = static_cast<std::uint8_t>(0xC0 | (c >> 6));
            d[1] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
            return 2;
        case 3:
            d[0] = static_cast<std::uint8_t>(0xE0 | (c >> 12));
            d[1] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
            d[2] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
            return 3;
        case 4:
            d[0] = static_cast<std::uint8_t>(0xF0 | (c >> 18));
            d[1] = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
            d[2] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
            d[3] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
            return 4;
        default:
            return 0;
    }
}

// Returns null for a code point that cannot be encoded. Otherwise the bytes are zero-filled, so
// with addTerminator the extra byte ends the text.
char* encodeCodePoint(std::uint32_t codePoint, bool addTerminator)
{
    const int size = utf8Size(codePoint);
    if (size == 0)
        return nullptr;
    auto* result = static_cast<char*>(std::calloc(static_cast<std::size_t>(size + (addTerminator ? 1 : 0)), 1));
    writeCodePoint(codePoint, result);
    return result;
}

char* encodeUTF8(const std::uint32_t* codePoints)
{
    // Values beyond the Unicode range come from over-long four-byte sequences
    // and unpaired surrogates of outside text; they become U+FFFD.
    auto encodable = [](std::uint32_t c) { return c < 0x110000 ? c : kReplacementCharacter; };

    std::size_t size = 0;
    for (const std::uint32_t* p = codePoints; *p != 0; ++p)
        size += static_cast<std::size_t>(utf8Size(encodable(*p)));

    // calloc leaves every byte after the encoded text zero, so the result is terminated.
    auto* result = static_cast<char*>(std::calloc(size + 2, 1));
    char* out = result;
    for (const std::uint32_t* p = codePoints; *p != 0; ++p)
        out += writeCodePoint(encodable(*p), out);
    return result;
}

char16_t* encodeUTF16(const std::uint32_t* codePoints)
{
    std::size_t units = 0;
    for (const std::uint32_t* p = codePoints; *p != 0; ++p)
        units += *p < 0x10000 ? 1 : 2;

    auto* result = static_cast<char16_t*>(std::calloc(units + 1, sizeof(char16_t)));
    std::size_t out = 0;
    for (const std::uint32_t* p = codePoints; *p != 0; ++p)
    {
        const std::uint32_t c = *p;
        if (c < 0x10000)
        {
            result[out++] = static_cast<char16_t>(c);
        }
        else
        {
            // For example, 0x1F600 minus 0x10000 is 0xF600. Shifting that right by 10 gives 0x3D,
            // so the high surrogate is 0xD83D, and 0x1F600 & 0x3FF = 0x200 gives the low surrogate
            // 0xDC00 + 0x200 = 0xDE00.
            result[out++] = static_cast<char16_t>(((c - 0x10000) >> 10) + 0xD800);
            result[out++] = static_cast<char16_t>((c & 0x3FF) + 0xDC00);
        }
    }
    return result;
}

bool isValidUTF8(const void* bytes, std::int32_t count) noexcept
{
    // A count of zero or less is accepted without reading any byte.
    if (count <= 0)
        return true;
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::int32_t i = 0;
    while (i < count)
    {
        const std::uint8_t lead = p[i];
        // A zero byte is accepted only as the very last of the count bytes.
        if (lead == 0)
            return i == count - 1;
        // Every byte below 0xC0 is taken as a single character, including continuation bytes
        // 0x80-0xBF.
        if (lead < 0xC0)
        {
            ++i;
            continue;
        }
        if (lead >= 0xFC)
            return false;

        const int continuation = trailingBytes[lead];
        // The whole sequence must fit inside the count bytes. For example, with count 3 and lead
        // C3 at index 1, exactly one byte follows, so the sequence passes.
        if (continuation > count - 1 - i)
            return false;
        // The 0x07 mask suits a four-byte lead, which is the only length whose value is
        // range-checked below.
        std::uint32_t value = lead & 0x07u;
        for (int k = 1; k <= continuation; ++k)
        {
            const std::uint8_t b = p[i + k];
            if ((b & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (b & 0x3Fu);
        }
        // For example, F4 90 80 80 builds 0x100000 + 0x10000 = 0x110000 and is rejected as beyond
        // 0x10FFFF.
        if (continuation == 3 && value > 0x10FFFF)
            return false;
        i += 1 + continuation;
    }
    return true;
}

std::uint32_t toLowerCase(std::uint32_t c) noexcept
{
    constexpr std::size_t runCount = sizeof(kLowerCaseRuns) / sizeof(kLowerCaseRuns[0]);
    // Values outside the table's span, which includes all ASCII below 'A', return at once without
    // a search.
    if (c < kLowerCaseRuns[0].first || c > kLowerCaseRuns[runCount - 1].last)
        return c;

    // Binary search for the last run starting at or below c.
    std::size_t low = 0, high = runCount;
    // The loop keeps the invariant that runs[low].first <= c and that high is either past the end
    // or above c. When it ends, low is the last run that starts at or below c.
    while (high - low > 1)
    {
        const std::size_t middle = (low + high) / 2;
        if (kLowerCaseRuns[middle].first <= c)
            low = middle;
        else
            high = middle;
    }
    const LowerCaseRun& run = kLowerCaseRuns[low];
    // For example, 0x00C9 falls in the run 0x00C0-0x00D6 and becomes 0x00E9. 0x0101 lies in the
    // step-2 run from 0x0100 at an odd offset and is returned unchanged.
    if (c > run.last || (c - run.first) % run.step != 0)
        return c;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(c) + run.delta);
}

void toLowerCase(const std::uint32_t* source, std::uint32_t* destination) noexcept
{
    // The loop stops before the zero element and does not write it. Each element is read before
    // the same index is written, so source and destination may be the same array.
    for (; *source != 0; ++source, ++destination)
        *destination = toLowerCase(*source);
}
} // namespace Unicode
} // namespace Vantor
