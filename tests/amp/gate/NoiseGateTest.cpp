/*
 * Tests the noise-gate processor. The checks cover its four parameters and the gate settings it
 * starts with, the mapping from normalized threshold, attack and decay values to plain values
 * through the ranges a fixture sets, and the status switch at one half with bit-exact pass-through
 * when off. They also cover the per-sample gain against a one-pole model, and how the gate
 * recovers after non-finite or out-of-range values. Before each of its tests, the ConfiguredGate
 * fixture sets ranges and plain values, stores them as defaults and prepares a 512-sample block.
 */
#include "amp/gate/NoiseGate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

using namespace Vantor;

// As the plug-in processor sets up its gates: threshold range -90..0 dB at
// its minimum, attack 5 ms and decay 10 ms as plain values, stored as defaults.
struct ConfiguredGate : ::testing::Test
{
    // The gate is built at 44100 Hz and never given another rate, so its times are in milliseconds
    // at that rate.
    NoiseGate gate{"Noise Gate", 44100.0f};

    void SetUp() override
    {
        ParameterRange range;
        range.min = -90.0f;
        range.max = 0.0f;
        gate.setParameterRange(NoiseGate::threshold, range);
        // A normalized 0 lands at the bottom of the range, -90 dB.
        gate.setParameter(NoiseGate::threshold, 0.0f);
        range.min = 0.01f;
        range.max = 50.0f;
        gate.setParameterRange(NoiseGate::attack, range);
        gate.setParameterPlainValue(NoiseGate::attack, 5.0f);
        range.min = 1.0f;
        range.max = 200.0f;
        gate.setParameterRange(NoiseGate::decay, range);
        gate.setParameterPlainValue(NoiseGate::decay, 10.0f);
        // Stores the configured values as the defaults.
        gate.storeCurrentAsDefaults();
        gate.setBlockSize(512);
    }
};

TEST(NoiseGateModel, ParametersAndBuiltInGate)
{
    NoiseGate gate("Noise Gate", 48000.0f);
    struct Expected
    {
        const char* name;
        float value, min, max;
    };
    const Expected expected[] = {
        {"Status", 1.0f, 0.0f, 1.0f},
        {"Threshold", 0.4f, -90.0f, 0.0f},
        {"Attack", 0.1f, 0.01f, 50.0f},
        {"Decay", 0.25f, 1.0f, 200.0f},
    };
    ASSERT_EQ(gate.getNumParameters(), 4);
    for (int i = 0; i < 4; ++i)
    {
        const auto& p = gate.getParameter(i);
        EXPECT_EQ(p.name, String(expected[i].name));
        EXPECT_EQ(p.defaultValue, expected[i].value);
        EXPECT_EQ(gate.getParameterValue(i), expected[i].value);
        EXPECT_EQ(p.range.min, expected[i].min);
        EXPECT_EQ(p.range.max, expected[i].max);
        EXPECT_EQ(p.range.curve, 0);
        EXPECT_TRUE(p.range.flagA && p.range.flagB);
        EXPECT_EQ(gate.currentProgram.parameters[i]->name, String(expected[i].name));
    }
    EXPECT_EQ(gate.name, String("Noise Gate"));
    EXPECT_EQ(gate.getStatus(), AudioProcessor::active);

    // Until a parameter is set the gate runs with its own settings, at 44100 Hz
    // whatever the processor's rate.
    const Gate<double>& g = gate.getGate();
    // No parameter has been set yet, so the gate keeps its own settings: threshold 0, attack 10
    // and release 100. The coefficient is 1 − exp(−1000 / (rate × time)) with rate 44100.
    EXPECT_EQ(g.getThreshold(), 0.0);
    EXPECT_EQ(g.getAttack(), 10.0);
    EXPECT_EQ(g.getRelease(), 100.0);
    EXPECT_EQ(g.getAttackCoefficient(), 1.0 - std::exp(-1000.0 / (44100.0 * 10.0)));

    // Changing the rate recomputes both coefficients for 96000 Hz and keeps the same times.
    gate.setSampleRate(96000.0f);
    EXPECT_EQ(g.getAttackCoefficient(), 1.0 - std::exp(-1000.0 / (96000.0 * 10.0)));
    EXPECT_EQ(g.getReleaseCoefficient(), 1.0 - std::exp(-1000.0 / (96000.0 * 100.0)));
}

TEST_F(ConfiguredGate, PlainValuesReachTheGate)
{
    const Gate<double>& g = gate.getGate();
    EXPECT_EQ(g.getThreshold(), -90.0);
    EXPECT_NEAR(g.getAttack(), 5.0, 1e-5);
    EXPECT_NEAR(g.getRelease(), 10.0, 1e-5);

    struct Case
    {
        int index;
        float value;
        double plain;
    };
    // Plain = min + v × (max − min). For threshold 0.4 that is -90 + 0.4 × 90 = -54, for attack
    // 0.1 it is 0.01 + 0.1 × 49.99 = 5.009, and for decay 0.25 it is 1 + 0.25 × 199 = 50.75.
    const Case cases[] = {
        {NoiseGate::threshold, 0.0001f, -89.991}, {NoiseGate::threshold, 1.0f, 0.0},
        {NoiseGate::threshold, 0.4f, -54.0},      {NoiseGate::attack, 1.0f, 50.0},
        {NoiseGate::attack, 0.1f, 5.009},         {NoiseGate::decay, 0.0f, 1.0},
        {NoiseGate::decay, 0.25f, 50.75},
    };
    for (const Case& c : cases)
    {
        gate.setParameter(c.index, c.value);
        const double actual = c.index == NoiseGate::threshold ? g.getThreshold()
                              : c.index == NoiseGate::attack  ? g.getAttack()
                                                              : g.getRelease();
        // The tolerance is relative for large values and absolute, at 1e-5, below 1.
        EXPECT_NEAR(actual, c.plain, 1e-5 * std::max(1.0, std::abs(c.plain))) << c.index << " at " << c.value;
    }
    gate.setParameter(NoiseGate::threshold, 0.0001f);
    // The linear threshold is 10^(dB / 20).
    EXPECT_NEAR(g.getLinearThreshold(), std::pow(10.0, -89.991 / 20.0), 1e-9);
}

TEST_F(ConfiguredGate, StatusSwitchesAtOneHalfAndOffPassesTheChannelBitForBit)
{
    struct Case
    {
        float value;
        int status;
    };
    // Values of 0.5 and above switch the gate on; anything else, NaN included, bypasses it.
    const Case cases[] = {{0.5f, AudioProcessor::active},
                          {0.49f, AudioProcessor::bypassed},
                          {1.0f, AudioProcessor::active},
                          {0.0f, AudioProcessor::bypassed},
                          {std::numeric_limits<float>::quiet_NaN(), AudioProcessor::bypassed}};
    for (const Case& c : cases)
    {
        gate.setParameter(NoiseGate::status, c.value);
        EXPECT_EQ(gate.getStatus(), c.status) << c.value;
    }

    // Off: the float channel comes back unchanged, odd values included.
    std::vector<float> channel = {0.0f, -0.0f, 1e-30f, -1e-45f, 0.3f, -0.7f, 1e20f, 3.0f};
    const std::vector<float> original = channel;
    gate.process(channel.data(), channel.data(), static_cast<int>(channel.size()));
    EXPECT_EQ(0, std::memcmp(channel.data(), original.data(), channel.size() * sizeof(float)));
    // A gain still at its starting 0.0 shows the gate never ran.
    EXPECT_EQ(gate.getGate().getGain(), 0.0); // the gate did not run
}

TEST_F(ConfiguredGate, GainFollowsTheOnePoleLawAndAtTheThresholdCloses)
{
    gate.setParameter(NoiseGate::status, 1.0f);
    // A value of 0.5 maps to -90 + 0.5 × 90 = -45 dB.
    gate.setParameter(NoiseGate::threshold, 0.5f); // -45 dB
    const double threshold = gate.getGate().getLinearThreshold();
    const double attack = gate.getGate().getAttackCoefficient();
    const double release = gate.getGate().getReleaseCoefficient();

    // Loud for 300 samples, then exactly at the threshold (counts as below).
    std::vector<double> x(3300);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = i < 300 ? (i % 2 ? 0.5 : -0.5) : (i % 2 ? threshold : -threshold);
    std::vector<double> y(x.size());
    gate.process(x.data(), y.data(), static_cast<int>(x.size()));

    double g = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        // The target is 1 only when |x| exceeds the threshold strictly, so a sample exactly at the
        // threshold pulls the gain down.
        const double target = std::abs(x[i]) - threshold > 0.0 ? 1.0 : 0.0;
        // The attack coefficient applies when the gain rises and the release coefficient when it
        // falls.
        g += (target - g) * (target > g ? attack : release);
        EXPECT_DOUBLE_EQ(y[i], g * x[i]) << i;
    }
    EXPECT_LT(gate.getGate().getGain(), 0.01);

    gate.reset();
    // Reset returns the gain to zero.
    EXPECT_EQ(gate.getGate().getGain(), 0.0);
}

TEST_F(ConfiguredGate, OutsideValuesNeverSilenceTheGateForGood)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf, -inf, -5.0f, 7.0f})
        for (int index : {NoiseGate::threshold, NoiseGate::attack, NoiseGate::decay})
        {
            // After each bad value, the threshold must stay finite and both coefficients must stay
            // positive, or the gate could never open again.
            gate.setParameter(index, bad);
            EXPECT_TRUE(std::isfinite(gate.getGate().getLinearThreshold()));
            EXPECT_GT(gate.getGate().getAttackCoefficient(), 0.0);
            EXPECT_GT(gate.getGate().getReleaseCoefficient(), 0.0);
        }
    // Back to sane values, a loud signal opens the gate.
    gate.setParameter(NoiseGate::threshold, 0.1f);
    gate.setParameter(NoiseGate::attack, 0.1f);
    // 4410 samples is 100 ms at 44100 Hz, long enough for the gain to reach 1 on a constant 0.5.
    std::vector<double> x(4410, 0.5), y(4410);
    gate.process(x.data(), y.data(), 4410);
    EXPECT_NEAR(y.back(), 0.5, 1e-6);
}

} // namespace
