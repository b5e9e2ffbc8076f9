// The measures the factory programs are judged by (tools/measure/), against
// what the standards and the analysis give.

#include "tools/measure/SoundMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace sound_measures;

namespace
{

std::vector<double> tone(double rate, double frequency, double amplitude, double seconds)
{
    std::vector<double> x(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * std::sin(2.0 * signal_analysis::pi * frequency * static_cast<double>(i) / rate);
    return x;
}

std::vector<double> whiteNoise(size_t n, std::uint32_t seed)
{
    std::vector<double> x(n);
    for (double& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
    }
    return x;
}

} // namespace

// The K-weighting stages at 48 kHz are the coefficients the recommendation
// tabulates.
TEST(SoundMeasures, KWeightingAt48kIsTheTabulatedFilter)
{
    const Biquad shelf = kWeightingShelf(48000.0);
    EXPECT_NEAR(shelf.b0, 1.53512485958697, 1e-10);
    EXPECT_NEAR(shelf.b1, -2.69169618940638, 1e-10);
    EXPECT_NEAR(shelf.b2, 1.19839281085285, 1e-10);
    EXPECT_NEAR(shelf.a1, -1.69065929318241, 1e-10);
    EXPECT_NEAR(shelf.a2, 0.73248077421585, 1e-10);
    const Biquad highPass = kWeightingHighPass(48000.0);
    EXPECT_EQ(highPass.b0, 1.0);
    EXPECT_EQ(highPass.b1, -2.0);
    EXPECT_EQ(highPass.b2, 1.0);
    EXPECT_NEAR(highPass.a1, -1.99004745483398, 1e-10);
    EXPECT_NEAR(highPass.a2, 0.99007225036621, 1e-10);
}

// A full-scale 997 Hz sine in one channel reads -3.01 LUFS at any rate; in
// two channels 3 dB more; every 10 dB less reads 10 LU less.
TEST(SoundMeasures, LoudnessOfTheCalibrationToneAndItsLevels)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        const std::vector<double> x = tone(rate, 997.0, 1.0, 3.0);
        EXPECT_NEAR(integratedLoudness(x, rate), -3.01, 0.02);
        EXPECT_NEAR(integratedLoudness({x, x}, rate), -0.0, 0.02);
        const std::vector<double> quieter = tone(rate, 997.0, std::pow(10.0, -0.5), 3.0);
        EXPECT_NEAR(integratedLoudness(quieter, rate), -13.01, 0.02);
    }
}

// The gates: silent blocks and blocks 20 dB under the rest do not count, so
// the integrated loudness is the loud part's, less what the three blocks
// that straddle the step bring (each overlapping it by a quarter more);
// blocks 6 dB under do count.
TEST(SoundMeasures, LoudnessGatesLeaveOutSilenceAndQuietParts)
{
    const double rate = 48000.0;
    // Four seconds: 37 blocks of 400 ms, 100 ms apart.
    const std::vector<double> loud = tone(rate, 997.0, 0.5, 4.0);
    const double alone = integratedLoudness(loud, rate);
    const auto withTail = [&](double tailAmplitude)
    {
        std::vector<double> x = loud;
        for (double v : tone(rate, 997.0, tailAmplitude, 4.0))
            x.push_back(v);
        return x;
    };
    // The straddling blocks hold 3/4, 1/2 and 1/4 of the loud part.
    EXPECT_NEAR(integratedLoudness(withTail(0.0), rate), alone + 10.0 * std::log10((37.0 + 1.5) / 40.0), 0.01);
    EXPECT_NEAR(integratedLoudness(withTail(0.05), rate), alone + 10.0 * std::log10((37.0 + 1.5 + 1.5 * 0.01) / 40.0),
                0.01);
    // At -6 dB everything counts: the mean power is 5/8 of the loud part's.
    EXPECT_NEAR(integratedLoudness(withTail(0.25), rate), alone + 10.0 * std::log10(0.625), 0.01);
    EXPECT_EQ(integratedLoudness(std::vector<double>(48000 * 2, 0.0), rate), -HUGE_VAL);
}

// White noise has equal power in every bin of the spectrum: each
// third-octave band's share is the number of bins it holds against the bins
// of all of them.
TEST(SoundMeasures, BandBalanceOfWhiteNoiseFollowsTheBandWidths)
{
    const double rate = 48000.0;
    const std::vector<double> x = whiteNoise(static_cast<size_t>(rate * 20.0), 5u);
    const std::vector<double> balance = thirdOctaveBalance({x}, rate);
    const std::vector<double> centres = thirdOctaveCentres();
    ASSERT_EQ(centres.size(), 21u);
    EXPECT_NEAR(centres.front(), 79.43, 0.01);
    EXPECT_NEAR(centres.back(), 7943.3, 0.1);
    ASSERT_EQ(balance.size(), centres.size());
    const double edge = std::pow(10.0, 1.0 / 20.0);
    const double binHz = rate / 8192.0;
    std::vector<double> bins;
    double total = 0.0;
    for (double c : centres)
    {
        double count = 0.0;
        for (int k = 0; k <= 4096; ++k)
            count += (k * binHz >= c / edge && k * binHz < c * edge) ? 1.0 : 0.0;
        bins.push_back(count);
        total += count;
    }
    for (size_t i = 0; i < centres.size(); ++i)
        EXPECT_NEAR(balance[i], 10.0 * std::log10(bins[i] / total), 0.5) << centres[i];
    // A level change leaves the balance; a tilt does not.
    std::vector<double> louder = x;
    for (double& v : louder)
        v *= 3.0;
    EXPECT_LT(largestBandDifference(balance, thirdOctaveBalance({louder}, rate)), 1e-9);
    std::vector<double> tilted(x.size());
    for (size_t i = 1; i < x.size(); ++i)
        tilted[i] = x[i] - 0.9 * x[i - 1];
    EXPECT_GT(largestBandDifference(balance, thirdOctaveBalance({tilted}, rate)), 10.0);
    EXPECT_NEAR(bandShare(balance, 0.0, 1.0e6), 0.0, 1e-9);
}

// A sine and its harmonics measure no aliasing; a tone at a frequency that
// is no harmonic, 60 dB under the fundamental, measures -60 dB.
TEST(SoundMeasures, AliasingIsTheEnergyAtNoHarmonic)
{
    const double rate = 48000.0;
    for (double target : {1000.0, 3000.0, 5000.0})
    {
        SCOPED_TRACE(target);
        const int bin = aliasingBin(target, rate);
        EXPECT_EQ(bin % 2, 1);
        EXPECT_LE(std::fabs(aliasingFrequency(bin, rate) - target), rate / aliasingPoints);
        const std::vector<double> x = aliasingSine(bin, rate, -6.0, 0.1);
        ASSERT_EQ(x.size(), static_cast<size_t>(4800 + aliasingPoints));
        EXPECT_NEAR(*std::max_element(x.begin(), x.end()), std::pow(10.0, -6.0 / 20.0), 1e-3);
        EXPECT_LT(measureAliasing(x, bin, rate).relativeDb, -140.0);

        std::vector<double> harmonics = x;
        const std::vector<double> third = aliasingSine(3 * bin, rate, -26.0, 0.1);
        for (size_t i = 0; i < x.size(); ++i)
            harmonics[i] += third[i];
        EXPECT_LT(measureAliasing(harmonics, bin, rate).relativeDb, -140.0);

        // A tone half-way between the fundamental and the second harmonic.
        const int image = bin + bin / 2;
        std::vector<double> aliased = x;
        const std::vector<double> alias = aliasingSine(image, rate, -66.0, 0.1);
        for (size_t i = 0; i < x.size(); ++i)
            aliased[i] += alias[i];
        EXPECT_NEAR(measureAliasing(aliased, bin, rate).relativeDb, -60.0, 0.05);
    }
}
