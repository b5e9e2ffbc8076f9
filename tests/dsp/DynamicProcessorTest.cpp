/*
 * Tests the noise gate, the base dynamic processor and the soft-knee compressor. They check that
 * constructors and setters turn dB and milliseconds into a linear threshold and one-pole
 * coefficients, and that single samples, blocks, in-place blocks and calls through the base
 * interface all give the same output. The gate's gain moves toward 1 with the attack coefficient
 * while |x| is above the linear threshold, and toward 0 with the release coefficient otherwise.
 * The compressor's gain is checked against closed-form curve values, for continuity at the knee
 * bounds, and bit for bit against a written-out reference.
 */
#include "dsp/DynamicProcessor.h"

#include "dsp/WrittenOutCompressor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

using Vantor::Gate;
using Vantor::SoftKneeCompressor;

// Recomputes the coefficient the processors are expected to derive, so results can be compared
// exactly. For example, 44100 Hz and 10 ms give 1 - exp(-1000/441000) ≈ 0.00226. The rate is
// passed as float elsewhere, but the rates used here are exact in float.
double coefficientFor(double rate, double ms)
{
    return 1.0 - std::exp(-1000.0 / (rate * ms));
}

TEST(DynamicsSettings, ConstructorAndSettersDeriveThresholdAndCoefficients)
{
    Gate<double> gate(0.0, 10.0, 100.0, 44100.0f);
    // A 0 dB threshold maps to exactly 1.0, while -40 dB reaches 0.01 only to within rounding,
    // hence the EXPECT_NEAR below.
    EXPECT_EQ(gate.getLinearThreshold(), 1.0);
    EXPECT_EQ(gate.getAttackCoefficient(), coefficientFor(44100.0, 10.0));
    EXPECT_EQ(gate.getReleaseCoefficient(), coefficientFor(44100.0, 100.0));

    gate.setThreshold(-40.0);
    EXPECT_EQ(gate.getThreshold(), -40.0);
    EXPECT_NEAR(gate.getLinearThreshold(), 0.01, 1e-15);

    // This gate starts with different times, so equal coefficients afterwards show that the
    // combined setter matches the two separate setters.
    Gate<double> other(0.0, 1.0, 1.0, 44100.0f);
    gate.setAttackAndRelease(5.0, 50.0);
    other.setAttack(5.0);
    other.setRelease(50.0);
    EXPECT_EQ(gate.getAttack(), 5.0);
    EXPECT_EQ(gate.getRelease(), 50.0);
    EXPECT_EQ(gate.getAttackCoefficient(), other.getAttackCoefficient());
    EXPECT_EQ(gate.getReleaseCoefficient(), other.getReleaseCoefficient());
}

TEST(DynamicsSettings, SampleRateChangeRecomputesBothAndKeepsGain)
{
    Gate<double> gate(-40.0, 5.0, 50.0, 44100.0f);
    // An input of 0.5 is far above the 0.01 linear threshold, so the gain rises from 0 with each
    // sample.
    for (int i = 0; i < 10; ++i)
        gate.processSample(0.5);
    const double gain = gate.getGain();
    ASSERT_GT(gain, 0.0);

    // A rate change must recompute both coefficients without touching the running gain; only reset
    // returns the gain to 0.
    gate.setSampleRate(48000.0f);
    EXPECT_EQ(gate.getAttackCoefficient(), coefficientFor(48000.0, 5.0));
    EXPECT_EQ(gate.getReleaseCoefficient(), coefficientFor(48000.0, 50.0));
    EXPECT_EQ(gate.getGain(), gain);

    gate.reset();
    EXPECT_EQ(gate.getGain(), 0.0);
}

TEST(GateRule, OpensWithAttackAndClosesWithReleaseAtTheThreshold)
{
    Gate<double> gate(-40.0, 5.0, 50.0, 44100.0f);
    const double a = gate.getAttackCoefficient();
    const double r = gate.getReleaseCoefficient();

    // Mirrors the gate: the gain starts at 0, each loud sample moves it a fraction a toward 1, and
    // the output is the updated gain times the input.
    double expectedGain = 0.0;
    for (int i = 0; i < 20; ++i)
    {
        // The alternating sign shows that the gate compares magnitude, not signed value.
        const double x = (i % 2) ? 0.02 : -0.02; // magnitude above 0.01
        expectedGain += (1.0 - expectedGain) * a;
        EXPECT_DOUBLE_EQ(gate.processSample(x), expectedGain * x);
    }

    // Exactly at the linear threshold the gate closes.
    const double atThreshold = gate.getLinearThreshold();
    // At the threshold the gain steps toward 0 by r, and the output already uses that lowered
    // gain.
    expectedGain += (0.0 - expectedGain) * r;
    EXPECT_DOUBLE_EQ(gate.processSample(atThreshold), expectedGain * atThreshold);
    EXPECT_DOUBLE_EQ(gate.getGain(), expectedGain);

    // A zero input yields zero whatever the gain is.
    EXPECT_EQ(gate.processSample(0.0), 0.0);
}

TEST(GateRule, BlockEqualsSamplesAndWorksInPlace)
{
    // The first 32 samples peak at 0.05, above the -30 dB threshold (about 0.0316), and the rest
    // are scaled by 0.01 to fall below it, so the block both opens and closes the gate.
    std::vector<double> in(64);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.05 * std::sin(0.3 * static_cast<double>(i)) * (i < 32 ? 1.0 : 0.01);

    Gate<double> a(-30.0, 1.0, 3.0, 44100.0f), b(-30.0, 1.0, 3.0, 44100.0f);
    Vantor::BaseDynamicProcessor<double>& viaBase = a;
    std::vector<double> out = in;
    // The same buffer serves as input and output, testing in-place use through the base reference;
    // the gate's own rule must still apply.
    viaBase.processBlock(out.data(), out.data(), static_cast<int>(out.size()));
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(out[i], b.processSample(in[i]));

    // process is the same per-sample rule under the noise gate's name.
    Gate<double> c(-30.0, 1.0, 3.0, 44100.0f);
    std::vector<double> viaProcess(in.size());
    c.process(in.data(), viaProcess.data(), static_cast<int>(in.size()));
    EXPECT_EQ(viaProcess, out);
    // Both paths must also leave the same final gain.
    EXPECT_EQ(c.getGain(), a.getGain());
}

TEST(BaseDynamicsRule, StateFollowsInputThroughAttackOrRelease)
{
    // With a 0 dB threshold, 1 ms attack and 10 ms release at 1000 Hz, a = 1 - e^-1 ≈ 0.632 and r
    // = 1 - e^-0.1 ≈ 0.095. The base rule returns its state, which rises by a toward an input
    // above it and falls by r toward an input below it.
    Vantor::BaseDynamicProcessor<double> p(0.0, 1.0, 10.0, 1000.0f);
    const double a = p.getAttackCoefficient(), r = p.getReleaseCoefficient();
    EXPECT_DOUBLE_EQ(p.processSample(1.0), a);
    EXPECT_DOUBLE_EQ(p.processSample(0.0), a + (0.0 - a) * r);
}

struct CompressorFixture : ::testing::Test
{
    // ratio 0.5, threshold -20 dB, knee 10 dB: bounds -25 and -15 dB.
    SoftKneeCompressor<double> comp{-20.0, 1.0, 1.0, 44100.0f, 0.5, 10.0};

    // Drives the smoothed level to dB with a zero-time detector pair.
    double gainDbAtSettledLevel(double levelDb)
    {
        // Zero times give coefficients of 1, so a single sample sets the detected level to the
        // input level.
        comp.setAttackAndRelease(0.0, 0.0);
        const double x = std::pow(10.0, levelDb / 20.0);
        const double y = comp.processSample(x);
        // The ratio of output to input, in dB, is the gain the curve applied.
        return 20.0 * std::log10(y / x);
    }
};

TEST_F(CompressorFixture, KneeBoundsAndFactor)
{
    // The bounds are the threshold ± knee/2 (-20 ± 5). The factor is (1 - ratio) / (2 · knee) =
    // 0.5 / 20.
    EXPECT_EQ(comp.getKneeLow(), -25.0);
    EXPECT_EQ(comp.getKneeHigh(), -15.0);
    EXPECT_EQ(comp.getKneeFactor(), 0.5 / 20.0);
    EXPECT_EQ(comp.getKnee(), 10.0);

    // Moving the threshold shifts both bounds but leaves the factor alone; ratio and knee changes
    // alter the factor.
    comp.setThreshold(-10.0);
    EXPECT_EQ(comp.getKneeLow(), -15.0);
    EXPECT_EQ(comp.getKneeHigh(), -5.0);
    EXPECT_EQ(comp.getKneeFactor(), 0.5 / 20.0);
    EXPECT_NEAR(comp.getLinearThreshold(), std::pow(10.0, -0.5), 1e-15);

    comp.setRatio(0.25);
    EXPECT_EQ(comp.getKneeFactor(), 0.75 / 20.0);
    comp.setKnee(4.0);
    EXPECT_EQ(comp.getKneeLow(), -12.0);
    EXPECT_EQ(comp.getKneeFactor(), 0.75 / 8.0);
}

TEST_F(CompressorFixture, GainCurveAboveInsideAndBelowTheKnee)
{
    struct Case
    {
        double levelDb;
        double expectedGainDb;
    };
    const Case cases[] = {
        {-10.0, 0.5 * (-20.0 + 10.0)},      // above the knee: (1 - ratio)(T - e)
        {-15.0, -2.5},                      // at the upper bound both formulas meet
        {-20.0, (0.5 - 1.0) * 25.0 / 20.0}, // inside: (ratio - 1)(e - low)^2 / 2W
        {-24.0, (0.5 - 1.0) * 1.0 / 20.0},
        {-25.0, 0.0}, // at the lower bound the knee starts at 0 dB
        {-30.0, 0.0}, // below: the level is held at the lower bound
        {-60.0, 0.0},
    };
    // At -20 dB the level is 5 dB into the knee: -0.5 · 25 / 20 = -0.625 dB. The tolerance absorbs
    // the pow/log10 round trip.
    for (const auto& c : cases)
        EXPECT_NEAR(gainDbAtSettledLevel(c.levelDb), c.expectedGainDb, 1e-9) << c.levelDb;
}

// The gain swept across both knee bounds, up and down, in steps of 1 mdB
// and on the bounds themselves, with detectors that follow at once: nowhere
// does it move by more than the curve's steepest slope, |1 - ratio| dB per
// dB, allows, and at or below the lower bound (where quiet passages rest)
// the signal passes unchanged. The fixture's compressor and the power
// amplifier's sag at its strongest.
TEST(CompressorRule, GainIsContinuousAcrossBothKneeBounds)
{
    struct Case
    {
        double thresholdDb, ratio, knee;
    };
    for (const Case c : {Case{-20.0, 0.5, 10.0}, Case{11.098, 0.8, 64.0}})
    {
        // Zero attack and release give coefficients of 1, which the next line asserts, so the
        // detector follows the input at once.
        SoftKneeCompressor<double> comp(c.thresholdDb, 0.0, 0.0, 176400.0f, c.ratio, c.knee);
        ASSERT_EQ(comp.getAttackCoefficient(), 1.0);
        // The ratio 0.5 allows at most 0.5 dB of gain change per dB of level; 0.8 allows 0.2.
        const double slope = std::abs(1.0 - c.ratio);
        for (const double bound : {comp.getKneeLow(), comp.getKneeHigh()})
        {
            std::vector<double> levels;
            // Covers ±3 dB around the bound in 1 mdB steps, plus the bound itself and its two
            // neighbouring doubles, sorted so that neighbours are adjacent.
            for (int k = -3000; k <= 3000; ++k)
                levels.push_back(bound + 0.001 * k);
            levels.push_back(bound);
            levels.push_back(std::nextafter(bound, -1e9));
            levels.push_back(std::nextafter(bound, 1e9));
            std::sort(levels.begin(), levels.end());
            for (const bool upward : {true, false})
            {
                // The previous level and gain are reset for each direction, and the k > 0 guard
                // skips the first point, which has no predecessor.
                double lastLevel = 0.0, lastGain = 0.0;
                for (size_t k = 0; k < levels.size(); ++k)
                {
                    const double level = upward ? levels[k] : levels[levels.size() - 1 - k];
                    const double x = std::pow(10.0, level / 20.0);
                    // Twice, so that the detected level settles on the input's.
                    comp.processSample(x);
                    const double y = comp.processSample(x);
                    const double gain = 20.0 * std::log10(y / x);
                    // The 1e-9 margin keeps levels within rounding of the lower bound out of the
                    // exact-equality check.
                    if (level <= comp.getKneeLow() - 1e-9)
                    {
                        ASSERT_EQ(y, x) << level;
                    }
                    if (k > 0)
                    {
                        ASSERT_LE(std::abs(gain - lastGain), slope * std::abs(level - lastLevel) + 1e-9)
                            << "ratio " << c.ratio << ", from " << lastLevel << " dB (gain " << lastGain
                            << " dB) to " << level << " dB (gain " << gain << " dB)";
                    }
                    lastLevel = level;
                    lastGain = gain;
                }
            }
        }
    }
}

TEST_F(CompressorFixture, ZeroInputFeedsTheLowerBoundAndReturnsZero)
{
    // Zero input is detected as the lower bound, -25 dB, which lies below the gain state's
    // starting value of 0, so the state takes a release step toward -25 while the output stays 0.
    EXPECT_EQ(comp.processSample(0.0), 0.0);
    EXPECT_DOUBLE_EQ(comp.getGain(), -25.0 * comp.getReleaseCoefficient()); // from 0 down toward -25
}

TEST(CompressorRule, UnityRatioLeavesTheSignalUnchanged)
{
    // A ratio of 1 zeroes the (1 - ratio) terms, so the curve gives 0 dB everywhere and the output
    // must equal the input.
    SoftKneeCompressor<double> comp(11.098, 30.0, 30.0, 44100.0f, 1.0, 64.0);
    for (int i = 0; i < 200; ++i)
    {
        const double x = 3.0 * std::sin(0.05 * i);
        EXPECT_DOUBLE_EQ(comp.processSample(x), x);
    }
}

TEST(CompressorRule, BlockEqualsSamples)
{
    SoftKneeCompressor<double> a(-6.0, 2.0, 20.0, 48000.0f, 0.3, 6.0), b(-6.0, 2.0, 20.0, 48000.0f, 0.3, 6.0);
    std::vector<double> in(100);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin(0.1 * static_cast<double>(i)) * (1.0 + static_cast<double>(i) / 50.0);
    std::vector<double> out(in.size());
    static_cast<Vantor::BaseDynamicProcessor<double>&>(a).processBlock(in.data(), out.data(), 100);
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(out[i], b.processSample(in[i]));
}

TEST(CompressorRule, ShortcutsKeepTheRuleAsWrittenToTheBit)
{
    // Equal and unequal times, a ratio of 1 and below, inputs that reach every
    // part of the curve, zero, and values that are not finite.
    struct Case
    {
        double attackMs, releaseMs, ratio;
    };
    for (const Case c : {Case{30.0, 30.0, 1.0}, Case{44.0, 44.0, 0.8}, Case{2.0, 20.0, 1.0}, Case{2.0, 20.0, 0.5}})
    {
        SoftKneeCompressor<double> comp(11.098, c.attackMs, c.releaseMs, 176400.0f, c.ratio, 64.0);
        // The reference is built from the compressor's own coefficients, so only the per-sample
        // rule is compared.
        reference::WrittenOutCompressor ref{11.098, c.ratio, 64.0, comp.getAttackCoefficient(),
                                            comp.getReleaseCoefficient()};
        std::vector<double> x(6000);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 40.0 * std::sin(0.003 * static_cast<double>(i)) * std::sin(0.0005 * static_cast<double>(i));
        x[100] = 0.0;
        x[4000] = std::numeric_limits<double>::infinity();
        x[5000] = std::numeric_limits<double>::quiet_NaN();
        std::vector<double> y(x.size());
        // Splitting the input into two blocks checks that the state carries across calls.
        comp.processBlock(x.data(), y.data(), 3000);
        comp.processBlock(x.data() + 3000, y.data() + 3000, 3000);
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double expected = ref.process(x[i]);
            // A NaN never equals itself, so NaN outputs are matched by kind; every other value,
            // infinity included, must match exactly.
            if (std::isnan(expected))
                ASSERT_TRUE(std::isnan(y[i])) << i;
            else
                ASSERT_EQ(y[i], expected) << c.attackMs << " " << c.ratio << " sample " << i;
        }
    }
}

} // namespace
