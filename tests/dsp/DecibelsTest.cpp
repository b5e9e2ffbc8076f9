// The sag's level and gain conversions against libm in long double (64-bit
// mantissa, so its own error is far below the bounds), over the range the
// sag meets and beyond: levels of samples from -600 to +600 dB, gains from
// -400 to +200 dB (the sag's curve gives 0 down to a few tens of dB of cut).

#include "dsp/Decibels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{

using Vantor::decibelsOfMagnitude;
using Vantor::gainOfDecibels;

constexpr double infinity = std::numeric_limits<double>::infinity();

long double exactLevel(double x)
{
    return 20.0L * std::log10(std::fabs(static_cast<long double>(x)));
}

long double exactGain(double dB)
{
    return std::pow(10.0L, static_cast<long double>(dB) / 20.0L);
}

// Magnitudes from 10^-30 to 10^30: log-uniform, both signs, and the edges of
// the reduction: powers of two and the numbers about sqrt(1/2) 2^k, where the
// mantissa moves from one end of its interval to the other.
std::vector<double> magnitudesOfTheRange()
{
    std::vector<double> xs;
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> level(-600.0, 600.0);
    for (int i = 0; i < 200000; ++i)
        xs.push_back((i % 2 == 0 ? 1.0 : -1.0) * std::pow(10.0, level(random) / 20.0));
    for (int k = -99; k <= 99; ++k)
        for (const double m : {1.0, std::sqrt(0.5), std::sqrt(2.0), 1.5})
        {
            const double x = std::ldexp(m, k);
            xs.push_back(x);
            xs.push_back(std::nextafter(x, 0.0));
            xs.push_back(std::nextafter(x, infinity));
        }
    // About 0 dB, where the level itself is small.
    for (int i = -1000; i <= 1000; ++i)
        xs.push_back(1.0 + 1e-6 * i);
    return xs;
}

TEST(DecibelsOfMagnitude, WithinATenthOfAPicodecibelOfLibmOverTheRange)
{
    double worst = 0.0, worstAt = 0.0;
    for (const double x : magnitudesOfTheRange())
    {
        const double error = static_cast<double>(std::fabs(decibelsOfMagnitude(x) - exactLevel(x)));
        if (error > worst)
        {
            worst = error;
            worstAt = x;
        }
    }
    // Rounding of k 20 log10(2) alone gives up to 3e-14 dB at 600 dB.
    EXPECT_LE(worst, 1e-13) << "worst at x = " << worstAt;
}

TEST(DecibelsOfMagnitude, WithinFourUnitsInTheLastPlaceOfLibmAwayFromZeroDecibels)
{
    // Where |level| >= 1 dB the error is relative to the level's own size.
    for (const double x : magnitudesOfTheRange())
    {
        const long double exact = exactLevel(x);
        if (std::fabs(exact) < 1.0L)
            continue;
        const double got = decibelsOfMagnitude(x);
        const double ulp = std::nextafter(std::fabs(static_cast<double>(exact)), infinity) -
                           std::fabs(static_cast<double>(exact));
        ASSERT_LE(static_cast<double>(std::fabs(got - exact)), 4.0 * ulp) << "x = " << x;
    }
}

// The worst relative error of gainOfDecibels over [low, high] dB: random
// points, and the whole and half steps of 2^n, where the reduction changes n.
double worstGainError(double low, double high, double& worstAt)
{
    std::vector<double> dBs;
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> uniform(low, high);
    for (int i = 0; i < 400000; ++i)
        dBs.push_back(uniform(random));
    const double decibelsPerHalfOctave = 0.5 * 20.0 / std::log2(10.0);
    for (double dB = std::ceil(low / decibelsPerHalfOctave) * decibelsPerHalfOctave; dB <= high;
         dB += decibelsPerHalfOctave)
        for (const double d : {dB, std::nextafter(dB, -infinity), std::nextafter(dB, infinity)})
            dBs.push_back(d);
    double worst = 0.0;
    for (const double dB : dBs)
    {
        const long double exact = exactGain(dB);
        const double relative = static_cast<double>(std::fabs((gainOfDecibels(dB) - exact) / exact));
        if (relative > worst)
        {
            worst = relative;
            worstAt = dB;
        }
    }
    return worst;
}

TEST(GainOfDecibels, WithinAFewUnitsInTheLastPlaceOfLibmOverTheRange)
{
    // The rounding of t = dB log2(10) / 20 grows with |dB| (half a unit in the
    // last place of t, times ln 2, in the gain): about 1e-15 where the sag
    // works, 7e-15 at -400 dB.
    struct Case
    {
        double low, high, bound;
    };
    for (const Case c : {Case{-60.0, 20.0, 2e-15}, Case{-400.0, 200.0, 1e-14}})
    {
        double worstAt = 0.0;
        EXPECT_LE(worstGainError(c.low, c.high, worstAt), c.bound)
            << "from " << c.low << " to " << c.high << " dB, worst at " << worstAt << " dB";
    }
}

// The block loops take four lanes at a time and the last one to three in a
// quad of their own, padded: each lane must give the bits a double gives
// alone, or the output would depend on where a block starts, and nothing past
// the count may be written. Counts from 1 (a call of one sample) to 4k + 3.
TEST(Decibels, BlockLoopsGiveEachSampleTheBitsOfTheDoubleAlone)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> all = magnitudesOfTheRange();
    for (const double special : {0.0, -0.0, infinity, -infinity, nan, 1.0, 1e-310, -7000.0, 7000.0})
        all.push_back(special);
    while (all.size() % 4 != 3)
        all.push_back(0.5 * static_cast<double>(all.size() % 4 + 1));
    // Gains from the levels scaled into -100 .. +20 dB, and the specials.
    const auto dBOf = [](double x)
    { return std::isfinite(x) && std::fabs(x) > 1e-9 && std::fabs(x) < 1e9 ? -40.0 + std::log(std::fabs(x)) : x; };
    const double guard = 12345.0;
    for (const size_t count : {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, size_t{7}, all.size()})
    {
        // Short counts take the specials, at the end of the list.
        const std::vector<double> x(all.end() - static_cast<std::ptrdiff_t>(count), all.end());
        std::vector<double> levels(count + 1, guard), scaled(x), dBs(count);
        scaled.push_back(guard);
        for (size_t j = 0; j < count; ++j)
            dBs[j] = dBOf(x[j]);
        Vantor::decibelsOfMagnitudes(x.data(), levels.data(), static_cast<int>(count));
        Vantor::applyDecibels(scaled.data(), dBs.data(), static_cast<int>(count));
        for (size_t j = 0; j < count; ++j)
        {
            const double level = decibelsOfMagnitude(x[j]);
            const double y = x[j] * gainOfDecibels(dBs[j]);
            ASSERT_EQ(std::memcmp(&levels[j], &level, sizeof level), 0)
                << "level of " << x[j] << " at " << j << " of " << count;
            ASSERT_EQ(std::memcmp(&scaled[j], &y, sizeof y), 0)
                << x[j] << " at " << dBs[j] << " dB, at " << j << " of " << count;
        }
        EXPECT_EQ(levels[count], guard) << "levels written past " << count;
        EXPECT_EQ(scaled[count], guard) << "samples written past " << count;
    }
}

TEST(Decibels, EndsAsLibmGivesThem)
{
    struct Case
    {
        double in, level;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case c : {Case{0.0, -infinity}, Case{-0.0, -infinity}, Case{infinity, infinity},
                         Case{-infinity, infinity}, Case{1.0, 0.0}, Case{-1.0, 0.0}})
        EXPECT_EQ(decibelsOfMagnitude(c.in), c.level) << c.in;
    EXPECT_TRUE(std::isnan(decibelsOfMagnitude(nan)));
    EXPECT_TRUE(std::isnan(decibelsOfMagnitude(-nan)));

    struct GainCase
    {
        double dB, gain;
    };
    // 0 dB must be exactly 1: a ratio of 1 leaves the signal's bits as they are.
    for (const GainCase c : {GainCase{0.0, 1.0}, GainCase{-0.0, 1.0}, GainCase{-infinity, 0.0},
                             GainCase{infinity, infinity}, GainCase{-7000.0, 0.0}, GainCase{7000.0, infinity}})
        EXPECT_EQ(gainOfDecibels(c.dB), c.gain) << c.dB;
    EXPECT_TRUE(std::isnan(gainOfDecibels(nan)));
    // The smallest and largest normal scales the reduction builds.
    EXPECT_NEAR(gainOfDecibels(-6150.0) / static_cast<double>(exactGain(-6150.0)), 1.0, 1e-13);
    EXPECT_NEAR(gainOfDecibels(6155.0) / static_cast<double>(exactGain(6155.0)), 1.0, 1e-13);
}

} // namespace
