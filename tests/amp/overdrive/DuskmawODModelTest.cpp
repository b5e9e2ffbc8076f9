/*
 * Tests for the Duskmaw pedal model: its parameters, how each knob reaches the inner ODModeler
 * circuit, the two-way switch thresholds, the boost, bypassing, and finite output for values from
 * outside the range. The fixture sets the knobs and stores them as defaults. Each test then
 * changes knobs and reads back the circuit's plain values, coefficients or output. testSignal
 * gives every run the same 2048 samples, so outputs before and after a change can be compared
 * sample by sample.
 */
#include "amp/overdrive/DuskmawODModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

using namespace Vantor;

constexpr double twoPi = 6.283185307179586;

// Inverts a coefficient of the form a = 1/(1 + w), with w = 2π·fc/rate, since (1 - a)/a = w; at
// 700 Hz and 44100 Hz, w ≈ 0.0997 and a ≈ 0.9093.
double highPassCorner(const ODModeler& od, double rate)
{
    const double a = od.getHighPassCoefficient();
    return (1.0 - a) / (a * twoPi / rate);
}

// As the amplifier head leaves the pedal: its knobs set, stored as defaults.
struct PedalAsInTheHead : ::testing::Test
{
    DuskmawODModel pedal{"Duskmaw", 44100.0f};

    void SetUp() override
    {
        // The loop starts at index 1, so the first entry is never applied.
        const float knobs[] = {0.0f, 0.1f, 0.5f, 0.9f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        for (int i = 1; i < DuskmawODModel::numParameters; ++i)
            pedal.setParameter(i, knobs[i]);
        // Makes getParameterDefault report these knob values rather than the constructor's
        // defaults.
        pedal.storeCurrentAsDefaults();
    }

    float circuitPlain(int index) { return pedal.getCircuit().getParameterPlainValue(index); }

    std::vector<double> run(const std::vector<double>& x)
    {
        std::vector<double> y(x.size());
        // process takes a non-const input pointer; the output goes to a separate buffer, so x
        // itself is not written.
        pedal.process(const_cast<double*>(x.data()), y.data(), static_cast<int>(x.size()));
        return y;
    }
};

std::vector<double> testSignal()
{
    // A sine at 0.05 rad/sample (about 351 Hz at 44.1 kHz) plus a smaller one at 0.9 rad/sample
    // (about 6.3 kHz).
    std::vector<double> x(2048);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.3 * std::sin(0.05 * i) + 0.05 * std::sin(0.9 * i);
    return x;
}

TEST(DuskmawPedal, ParametersAndConstruction)
{
    DuskmawODModel pedal("Duskmaw", 48000.0f);
    const char* names[] = {"Parameter 0", "Drive", "Tone", "Level", "Mode", "More Gain", "Clipping", "Fat", "Boost"};
    const float defaults[] = {0.5f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    ASSERT_EQ(pedal.getNumParameters(), 9);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(pedal.getParameter(i).name, String(names[i]));
        EXPECT_EQ(pedal.getParameterDefault(i), defaults[i]);
    }
    EXPECT_EQ(pedal.getStatus(), AudioProcessor::active);
    EXPECT_EQ(pedal.getBoostGain(), 1.0);

    // The circuit at 44100 Hz with the pedal's own laws and settings.
    ODModeler& circuit = pedal.getCircuit();
    // The pedal is built at 48000 Hz, yet the circuit is expected at 44100 Hz until setSampleRate
    // is called below.
    EXPECT_EQ(circuit.getSampleRate(), 44100.0f);
    EXPECT_EQ(circuit.driveTaperLaw, 3);
    EXPECT_EQ(circuit.getNetwork().toneTaperLaw, 3);
    EXPECT_EQ(circuit.getNetwork().levelTaperLaw, 1);
    const struct
    {
        int index;
        float plain;
    } settings[] = {{ODModeler::hpfFrequency, 700.0f},   {ODModeler::lpfFactor, 1.85f}, {ODModeler::dryLevel, 1.0f},
                    {ODModeler::saturation, 0.25f},      {ODModeler::knee, 0.85f},      {ODModeler::outputGain, 0.0f},
                    {ODModeler::outputSaturation, 0.2f}, {ODModeler::outputKnee, 0.85f}};
    for (const auto& s : settings)
        EXPECT_NEAR(circuit.getParameterPlainValue(s.index), s.plain, 1e-5) << s.index;
    EXPECT_NEAR(highPassCorner(circuit, 44100.0), 700.0, 1e-3);

    // The rate reaches the circuit.
    pedal.setSampleRate(88200.0f);
    EXPECT_EQ(circuit.getSampleRate(), 88200.0f);
    // The corner stays at 700 Hz because the coefficient is recomputed for the doubled rate.
    EXPECT_NEAR(highPassCorner(circuit, 88200.0), 700.0, 1e-3);
}

TEST_F(PedalAsInTheHead, KnobsReachTheCircuit)
{
    ODModeler& circuit = pedal.getCircuit();
    // 13.1637 = (t·500000 + 51000)/4700 with t = 0.2/(5.5 - 0.2·4.5)·0.5 ≈ 0.021739, the same
    // drive taper the More Gain test uses.
    EXPECT_NEAR(circuit.getDriveClipper().g, 13.1637, 1e-4);
    EXPECT_EQ(circuit.getParameterValue(ODModeler::level), 0.9f);
    EXPECT_NEAR(circuit.getOutputClipper().Ln, -0.8, 1e-6);
    EXPECT_EQ(circuit.seriesResistance, 51000.0);
}

TEST_F(PedalAsInTheHead, SwitchesAtTheirThresholds)
{
    struct Case
    {
        int index;
        float value;
        int circuitIndex;
        float plain;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Rows run in order on one pedal, so a NaN row expects the value the previous row left: 700 Hz
    // after Fat at 0.49, and 0.2 after Mode at 0.49.
    const Case cases[] = {
        {DuskmawODModel::fat, 1.0f, ODModeler::hpfFrequency, 200.0f},
        {DuskmawODModel::fat, 0.49f, ODModeler::hpfFrequency, 700.0f},
        {DuskmawODModel::fat, 0.5f, ODModeler::hpfFrequency, 200.0f},
        {DuskmawODModel::fat, nan, ODModeler::hpfFrequency, 700.0f},
        {DuskmawODModel::mode, 0.5f, ODModeler::outputSaturation, 0.8f},
        {DuskmawODModel::mode, 0.0f, ODModeler::outputSaturation, 0.2f},
        {DuskmawODModel::mode, 1.0f, ODModeler::outputSaturation, 0.8f},
        {DuskmawODModel::mode, 0.49f, ODModeler::outputSaturation, 0.2f},
        {DuskmawODModel::mode, nan, ODModeler::outputSaturation, 0.2f}, // selects nothing: unchanged
    };
    for (const Case& c : cases)
    {
        pedal.setParameter(c.index, c.value);
        EXPECT_NEAR(circuitPlain(c.circuitIndex), c.plain, 1e-4) << c.index << " at " << c.value;
    }
    pedal.setParameter(DuskmawODModel::fat, 1.0f);
    EXPECT_NEAR(highPassCorner(pedal.getCircuit(), 44100.0), 200.0, 1e-3);
}

TEST(DuskmawPedal, TwoWaySwitchChoices)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float value;
        int choice;
    };
    // The cases fit rounding to the nearest integer with halves away from zero, accepting only 0
    // or 1. Any other result, including NaN, the infinities and ±3e9, gives -1.
    const Case cases[] = {{0.0f, 0},  {0.49f, 0},  {0.5f, 1}, {1.0f, 1}, {1.2f, 1},  {1.49f, 1}, {1.5f, -1},
                          {-0.3f, 0}, {-0.5f, -1}, {nan, -1}, {inf, -1}, {-inf, -1}, {3e9f, -1}, {-3e9f, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(DuskmawODModel::twoWayChoice(c.value), c.choice) << c.value;
}

TEST_F(PedalAsInTheHead, ClippingOffRestoresThePedalsValues)
{
    pedal.setParameter(DuskmawODModel::clipping, 1.0f);
    // With Clipping on, the drive clipper's Lp follows the new saturation of 0.45.
    EXPECT_NEAR(circuitPlain(ODModeler::lpfFactor), 6.0f, 1e-5);
    EXPECT_NEAR(circuitPlain(ODModeler::knee), 0.85f, 1e-6);
    EXPECT_NEAR(circuitPlain(ODModeler::saturation), 0.45f, 1e-6);
    EXPECT_NEAR(pedal.getCircuit().getDriveClipper().Lp, 0.45, 1e-6);

    pedal.setParameter(DuskmawODModel::clipping, 0.0f);
    EXPECT_NEAR(circuitPlain(ODModeler::lpfFactor), 1.85f, 1e-5);
    EXPECT_NEAR(circuitPlain(ODModeler::knee), 0.85f, 1e-6);
    // Switching off restores the low-pass factor and sets saturation to 0.22, not the 0.25 seen at
    // construction.
    EXPECT_NEAR(circuitPlain(ODModeler::saturation), 0.22f, 1e-6);
}

TEST_F(PedalAsInTheHead, MoreGainReappliesEveryCircuitParameter)
{
    ODModeler& circuit = pedal.getCircuit();
    // "Drive" applied last: the low-pass follows the tapered drive.
    pedal.setParameter(DuskmawODModel::drive, 0.1f);
    // Kept so the test can show that More Gain later overwrites this drive-dependent coefficient.
    const double taperedLowPass = circuit.getLowPassCoefficient();

    for (int round = 0; round < 2; ++round) // also when the switch does not change
    {
        pedal.setParameter(DuskmawODModel::moreGain, 1.0f);
        EXPECT_EQ(circuit.seriesResistance, 330000.0);
        // t is rounded through float before widening, so EXPECT_DOUBLE_EQ compares against the
        // same rounding the circuit sees; here g ≈ (10869.6 + 330000)/4700 ≈ 72.53.
        const double t = 0.2f / (5.5f - 0.2f * 4.5f) * 0.5f;
        EXPECT_DOUBLE_EQ(circuit.getDriveClipper().g,
                         (static_cast<double>(static_cast<float>(t)) * 500000.0 + 330000.0) / 4700.0);
    }
    pedal.setParameter(DuskmawODModel::moreGain, 0.0f);
    EXPECT_EQ(circuit.seriesResistance, 51000.0);
    // After the full pass the "LPF Factor" rule (untapered drive) holds.
    const double R = static_cast<double>(0.1f) * 500000.0 + 51000.0;
    // fc = lpfFactor/(2π·R·C) with C = 51 pF; for a factor of 1.85 this is about 57.2 kHz, so w ≈
    // 8.14 and the coefficient ≈ 0.891.
    const double fc = static_cast<float>(circuit.getParameterPlainValue(ODModeler::lpfFactor) / (R * twoPi * 5.1e-11));
    const double w = twoPi / 44100.0 * fc;
    EXPECT_DOUBLE_EQ(circuit.getLowPassCoefficient(), w / (w + 1.0));
    EXPECT_NE(circuit.getLowPassCoefficient(), taperedLowPass);
}

TEST_F(PedalAsInTheHead, BoostMultipliesTheCircuitOutputBySquareRootOfTen)
{
    const std::vector<double> x = testSignal();
    const std::vector<double> plain = run(x);

    // Resetting first starts the boosted run from the same state as the plain run, which exact
    // equality needs.
    pedal.reset();
    pedal.setParameter(DuskmawODModel::boost, 0.5f);
    EXPECT_EQ(pedal.getBoostGain(), std::sqrt(10.0));
    EXPECT_NEAR(pedal.getBoostGain(), 3.16228, 1e-5);
    const std::vector<double> boosted = run(x);
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(boosted[i], plain[i] * std::sqrt(10.0)) << i;

    // Just below the 0.5 threshold, the gain falls back to 1.
    pedal.setParameter(DuskmawODModel::boost, 0.4999f);
    EXPECT_EQ(pedal.getBoostGain(), 1.0);
}

TEST_F(PedalAsInTheHead, BypassedPedalPassesTheInputUntouched)
{
    pedal.setParameter(DuskmawODModel::boost, 1.0f);
    pedal.setParameter(DuskmawODModel::processingState, 0.2f);
    EXPECT_EQ(pedal.getStatus(), AudioProcessor::bypassed);
    const std::vector<double> x = testSignal();
    const std::vector<double> y = run(x);
    // The bytes must match exactly even with Boost on, so bypass skips the boost as well.
    EXPECT_EQ(0, std::memcmp(x.data(), y.data(), x.size() * sizeof(double)));

    pedal.setParameter(DuskmawODModel::processingState, 0.5f);
    EXPECT_EQ(pedal.getStatus(), AudioProcessor::active);
    const std::vector<double> active = run(x);
    EXPECT_NE(active, x);
    for (double v : active)
        ASSERT_TRUE(std::isfinite(v));
}

TEST_F(PedalAsInTheHead, OutsideValuesKeepTheOutputFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<double> x = testSignal();
    for (float bad : {nan, inf, -inf, -7.0f, 1e30f, 1.7f})
    {
        // The loop runs two indices past the last parameter, so out-of-range indices are exercised
        // too.
        for (int index = 1; index < DuskmawODModel::numParameters + 2; ++index)
            pedal.setParameter(index, bad);
        // The pedal is reactivated so the bad values are heard through the circuit rather than
        // bypassed.
        pedal.setParameter(DuskmawODModel::processingState, 1.0f);
        const double boost = pedal.getBoostGain();
        // Whatever the input, the boost keeps one of its two values.
        EXPECT_TRUE(boost == 1.0 || boost == std::sqrt(10.0)) << bad;
        for (double v : run(x))
            ASSERT_TRUE(std::isfinite(v)) << bad;
    }
}

} // namespace
