/*
 * Checks the routines in Vantor against the same arithmetic written as a plain loop, mostly to the
 * bit with EXPECT_EQ. The vector forms must therefore round exactly as one scalar operation per
 * element would. Each test runs every length in kLengths, so the joins between the wide and narrow
 * paths are covered. Inputs come from ramp, so a swapped or skipped element changes the result.
 * Where a routine allows its output to be one of its inputs, the in-place call is compared with a
 * separate-output call made first.
 */
#include "dsp/VectorOperations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// A straight line plus a small sine (0.1·sin(1.7·i)), so no two neighbouring steps are equal; e.g.
// ramp(3, -1, 0.37) gives -1, then -0.63 + 0.0992 ≈ -0.531, and so on.
std::vector<double> ramp(int n, double start, double step)
{
    std::vector<double> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = start + step * i + 0.1 * std::sin(i * 1.7);
    return v;
}

// Lengths that exercise the 8-, 4- and 1-element paths and their joins.
const int kLengths[] = {1, 3, 4, 7, 8, 9, 12, 13, 16, 31, 64};

TEST(ApplyGain, MatchesPlainLoopForEveryLength)
{
    for (int n : kLengths)
    {
        // Two extra elements past n act as guards: applyGain is told n, so it must leave the last
        // two values exactly as ramp made them.
        auto buffer = ramp(n + 2, -1.0, 0.37);
        auto expected = buffer;
        // The expected values use one double multiply per element, so the vector path must round
        // the same way.
        for (int i = 0; i < n; ++i)
            expected[static_cast<size_t>(i)] = expected[static_cast<size_t>(i)] * 0.731;

        Vantor::applyGain(0.731, buffer.data(), n);
        EXPECT_EQ(buffer, expected) << "length " << n; // guard elements untouched too
    }
}

TEST(ApplyGain, ZeroClearsOneKeepsAndNonPositiveLengthDoesNothing)
{
    auto buffer = ramp(13, 0.5, 1.0);
    const auto original = buffer;

    Vantor::applyGain(1.0, buffer.data(), 13);
    EXPECT_EQ(buffer, original);

    // The non-positive lengths run with gain 0 before the zeroing call, so a single stray write
    // would show against the original.
    Vantor::applyGain(0.0, buffer.data(), 0);
    Vantor::applyGain(0.0, buffer.data(), -5);
    EXPECT_EQ(buffer, original);

    Vantor::applyGain(0.0, buffer.data(), 13);
    for (double v : buffer)
        EXPECT_EQ(v, 0.0);
}

TEST(Crossfade, WeightsSourceAndTargetForEveryLength)
{
    // 0 and 1 are the end points; the other amounts fall inside the range.
    for (double amount : {0.0, 1.0, 0.25, 0.6180339})
        for (int n : kLengths)
        {
            const auto target = ramp(n, 3.0, -0.5);
            const auto source = ramp(n, -2.0, 0.25);
            // The output is filled with 99 beforehand, so an element the routine never writes
            // fails the comparison.
            std::vector<double> out(static_cast<size_t>(n), 99.0);

            Vantor::crossfade(amount, target.data(), source.data(), out.data(), n);

            // The contract pinned here is (1 − amount)·source + amount·target; e.g. amount 0.25,
            // source 2, target 4 gives 0.75·2 + 0.25·4 = 2.5.
            const double keep = 1.0 - amount;
            for (int i = 0; i < n; ++i)
            {
                const auto k = static_cast<size_t>(i);
                EXPECT_EQ(out[k], keep * source[k] + amount * target[k]) << amount << " " << n << " " << i;
            }
            // At the end points one weight is exactly 0 and the other exactly 1, so for finite
            // inputs the output must be a bit-exact copy of one side.
            if (amount == 0.0)
            {
                EXPECT_EQ(out, source);
            }
            if (amount == 1.0)
            {
                EXPECT_EQ(out, target);
            }
        }
}

TEST(Crossfade, InPlaceOnSourceEqualsSeparateOutput)
{
    for (int n : kLengths)
    {
        const auto target = ramp(n, 1.0, 0.1);
        auto source = ramp(n, -1.0, 0.3);
        std::vector<double> separate(static_cast<size_t>(n));
        Vantor::crossfade(0.25, target.data(), source.data(), separate.data(), n);

        // The output now aliases source, so each element must be read before it is overwritten to
        // match the separate result computed just above.
        Vantor::crossfade(0.25, target.data(), source.data(), source.data(), n);
        EXPECT_EQ(source, separate) << n;
    }
}

// The expected value is computed entirely in float, so the float form must round its products and
// sum in single precision even though amount is passed as a double.
TEST(Crossfade, FloatFormHasTheSameContract)
{
    std::vector<float> target(13), source(13), out(13);
    for (int i = 0; i < 13; ++i)
    {
        target[static_cast<size_t>(i)] = 0.5f * static_cast<float>(i);
        source[static_cast<size_t>(i)] = 1.0f - 0.25f * static_cast<float>(i);
    }
    Vantor::crossfade(0.25, target.data(), source.data(), out.data(), 13);
    for (size_t i = 0; i < 13; ++i)
        EXPECT_EQ(out[i], 0.75f * source[i] + 0.25f * target[i]);

    Vantor::crossfade(0.25, target.data(), source.data(), source.data(), 13);
    EXPECT_EQ(source, out);
}

TEST(Add, SumsIntoSeparateOrAliasedOutput)
{
    for (int n : kLengths)
    {
        auto a = ramp(n, 1.0, 0.5);
        const auto b = ramp(n, -3.0, 0.125);
        std::vector<double> sum(static_cast<size_t>(n));
        Vantor::add(sum.data(), a.data(), b.data(), n);
        for (size_t i = 0; i < static_cast<size_t>(n); ++i)
            EXPECT_EQ(sum[i], a[i] + b[i]);

        // The destination comes first; here it is the same array as the first addend.
        Vantor::add(a.data(), a.data(), b.data(), n);
        EXPECT_EQ(a, sum) << n;
    }
}

TEST(ComplexMagnitude, PythagoreanValuesForEveryLength)
{
    for (int n : kLengths)
    {
        // Pairs (3i, −4i) have magnitude exactly 5i, because 9i² + 16i² = 25i² and a correctly
        // rounded square root of a perfect square is exact; e.g. i = 2 gives (6, −8) → 10.
        std::vector<float> pairs(static_cast<size_t>(2 * n));
        for (int i = 0; i < n; ++i)
        {
            pairs[static_cast<size_t>(2 * i)] = 3.0f * static_cast<float>(i);
            pairs[static_cast<size_t>(2 * i + 1)] = -4.0f * static_cast<float>(i);
        }
        std::vector<float> mags(static_cast<size_t>(n), -1.0f);
        Vantor::complexMagnitude(pairs.data(), mags.data(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(mags[static_cast<size_t>(i)], 5.0f * static_cast<float>(i)) << n << " " << i;
    }

    // Arbitrary pairs checked against std::sqrt of re·re + im·im in float, so the routine must use
    // those same single-precision operations.
    const float odd[] = {0.3f, 0.7f, 1e-3f, 2.5f, -1.25f, 0.0f, 7.0f, -7.0f, 0.1f, 0.2f};
    float mags[5];
    Vantor::complexMagnitude(odd, mags, 5);
    for (int i = 0; i < 5; ++i)
    {
        const float re = odd[2 * i], im = odd[2 * i + 1];
        EXPECT_EQ(mags[i], std::sqrt(re * re + im * im));
    }
}

TEST(ApplyTaper, KnownValues)
{
    struct Case
    {
        float x;
        unsigned law;
        float k;
        float expected;
    };
    // Laws 3 and 4 give 0.5 at 0.5 whatever k is. Laws 1 and 2 with k = 1 return x unchanged, as
    // do laws 0, 7 and 9. Laws 5 and 6 are two straight lines meeting at (0.5, 0.1) and (0.5,
    // 0.9), with k = 3 giving the same values as k = 1. Every law shown keeps 0 and 1 fixed.
    const Case cases[] = {
        {0.5f, 3, 4.0f, 0.5f},   {0.5f, 3, 0.2f, 0.5f},   {0.5f, 4, 7.0f, 0.5f},   {0.3f, 1, 1.0f, 0.3f},
        {0.3f, 2, 1.0f, 0.3f},   {0.25f, 5, 3.0f, 0.05f}, {0.75f, 5, 3.0f, 0.55f}, {1.0f, 5, 3.0f, 1.0f},
        {0.25f, 6, 3.0f, 0.45f}, {0.75f, 6, 3.0f, 0.95f}, {0.3f, 0, 5.0f, 0.3f},   {0.3f, 7, 5.0f, 0.3f},
        {0.3f, 9, 5.0f, 0.3f},   {0.0f, 1, 5.0f, 0.0f},   {1.0f, 1, 5.0f, 1.0f},   {1.0f, 2, 5.0f, 1.0f},
        {1.0f, 3, 5.0f, 1.0f},   {1.0f, 4, 5.0f, 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(Vantor::applyTaper(c.x, c.law, c.k), c.expected) << c.x << " law " << c.law;

    // Laws 5 and 6 reach exactly the single-precision values at the split.
    EXPECT_EQ(Vantor::applyTaper(0.5f, 5, 1.0f), 0.1f);
    EXPECT_EQ(Vantor::applyTaper(0.5f, 6, 1.0f), 0.9f);
    // The upper slope of law 6 is the single-precision (1 - 0.9) / 0.5.
    EXPECT_EQ(Vantor::applyTaper(0.75f, 6, 1.0f), 0.25f * 0.20000005f + 0.9f);
    // Likewise, the upper slope of law 5 is the single-precision (1 − 0.1) / 0.5, so 0.75 maps to
    // 0.25·1.8 + 0.1 = 0.55.
    EXPECT_EQ(Vantor::applyTaper(0.75f, 5, 1.0f), 0.25f * 1.8f + 0.1f);
}

TEST(ApplyTaper, BendsBothWaysAndJoinsHalves)
{
    // Law 1 with k = 4: x / (4 - 3x); law 2 its mirror: 4x / (3x + 1).
    for (float x : {0.1f, 0.25f, 0.6f, 0.9f})
    {
        // E.g. x = 0.25: law 1 gives 0.25 / 3.25 ≈ 0.077 and law 2 gives 1 / 1.75 ≈ 0.571.
        EXPECT_FLOAT_EQ(Vantor::applyTaper(x, 1, 4.0f), x / (4.0f - 3.0f * x));
        EXPECT_FLOAT_EQ(Vantor::applyTaper(x, 2, 4.0f), 4.0f * x / (3.0f * x + 1.0f));
        EXPECT_LT(Vantor::applyTaper(x, 1, 4.0f), x);
        EXPECT_GT(Vantor::applyTaper(x, 2, 4.0f), x);
    }
    // Law 3: law 1 on the lower half, law 2 on the upper half, each squeezed into its half.
    EXPECT_FLOAT_EQ(Vantor::applyTaper(0.25f, 3, 4.0f), 0.5f * Vantor::applyTaper(0.5f, 1, 4.0f));
    // Law 2 at 0.5 with k = 4 is 2 / 2.5 = 0.8, so law 3 at 0.75 is 0.9; law 1 at 0.5 is 0.5 / 2.5
    // = 0.2, so law 3 at 0.25 is 0.1.
    EXPECT_FLOAT_EQ(Vantor::applyTaper(0.75f, 3, 4.0f), 0.5f + 0.5f * Vantor::applyTaper(0.5f, 2, 4.0f));
    // Law 4 swaps the halves: law 2 below (0.25 → 0.4) and law 1 above (0.75 → 0.6).
    EXPECT_FLOAT_EQ(Vantor::applyTaper(0.25f, 4, 4.0f), 0.5f * Vantor::applyTaper(0.5f, 2, 4.0f));
    EXPECT_FLOAT_EQ(Vantor::applyTaper(0.75f, 4, 4.0f), 0.5f + 0.5f * Vantor::applyTaper(0.5f, 1, 4.0f));
}

} // namespace
