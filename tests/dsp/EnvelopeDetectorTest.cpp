/*
 * Tests the one-pole envelope detector and the peak detector in float and double. The coefficient
 * is 1 - exp(-1000 / (rate · ms)) and is recomputed on rate or time changes without disturbing the
 * state. The envelope state moves toward each input by the coefficient; the peak detector jumps at
 * once to any input above its state and decays toward lower ones by the coefficient. Block,
 * absolute, tracking and external-state forms must all agree with single-sample calls.
 */
#include "dsp/EnvelopeDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using Vantor::EnvelopeDetector;
using Vantor::PeakDetector;

TEST(DetectorCoefficient, FollowsTheTimeConstantFormulaInEachPrecision)
{
    struct Case
    {
        float rate;
        double ms;
    };
    // The cases run from 0.01 ms at 96 kHz, under one sample so the coefficient is near 1, to 1000
    // ms at 8 kHz.
    const Case cases[] = {{44100.0f, 1.0}, {44100.0f, 200.0}, {48000.0f, 5.0}, {96000.0f, 0.01}, {8000.0f, 1000.0}};
    for (const auto& c : cases)
    {
        const EnvelopeDetector<double> d(c.rate, c.ms);
        EXPECT_EQ(d.getCoefficient(), 1.0 - std::exp(-1000.0 / (static_cast<double>(c.rate) * c.ms)));

        const EnvelopeDetector<float> f(c.rate, static_cast<float>(c.ms));
        // The expected value is computed entirely in float so that it can match the float detector
        // exactly.
        EXPECT_EQ(f.getCoefficient(), 1.0f - std::exp(-1000.0f / (c.rate * static_cast<float>(c.ms))));
        EXPECT_EQ(f.getState(), 0.0f);
    }

    // A zero time makes the state follow the input at once.
    EXPECT_EQ(EnvelopeDetector<double>(44100.0f, 0.0).getCoefficient(), 1.0);
}

TEST(DetectorCoefficient, RateAndTimeChangesRecomputeAndKeepState)
{
    PeakDetector<float> meter(44100.0f, 1.0f);
    meter.setTime(200.0f);
    // A peak detector starting at 0 jumps straight to 0.7, and the rate change afterwards must
    // leave that state.
    meter.processSample(0.7f);
    meter.setSampleRate(48000.0f);
    EXPECT_EQ(meter.getCoefficient(), 1.0f - std::exp(-1000.0f / (48000.0f * 200.0f)));
    EXPECT_EQ(meter.getState(), 0.7f);
    EXPECT_EQ(meter.getSampleRate(), 48000.0f);
    EXPECT_EQ(meter.getTime(), 200.0f);
}

TEST(EnvelopeDetectorRule, StepResponseIsGeometric)
{
    EnvelopeDetector<double> d(44100.0f, 2.0);
    const double c = d.getCoefficient();
    for (int k = 1; k <= 300; ++k)
    {
        const double y = d.processSample(1.0);
        // After k samples of a unit step, the remaining gap is (1 - c)^k.
        EXPECT_NEAR(y, 1.0 - std::pow(1.0 - c, k), 1e-12) << k;
    }
    // After the time constant (88.2 samples) about 1 - 1/e of the step is covered.
    EnvelopeDetector<double> e(44100.0f, 1000.0 / 441.0); // exactly 100 samples
    double y = 0.0;
    for (int k = 0; k < 100; ++k)
        y = e.processSample(1.0);
    EXPECT_NEAR(y, 1.0 - std::exp(-1.0), 1e-12);
}

TEST(EnvelopeDetectorRule, BlockAndAbsoluteFormsMatchSingleSamples)
{
    // The negative inputs make the signed and absolute forms diverge.
    const std::vector<double> in = {0.5, -0.8, 0.1, -0.05, 0.9, 0.0, -1.0};
    EnvelopeDetector<double> a(1000.0f, 3.0), b(1000.0f, 3.0), c(1000.0f, 3.0), d(1000.0f, 3.0);

    std::vector<double> block(in.size()), absBlock(in.size());
    a.processBlock(in.data(), block.data(), static_cast<int>(in.size()));
    b.processAbsoluteBlock(in.data(), absBlock.data(), static_cast<int>(in.size()));
    // This form returns no output; only its final state is compared, with the state reached by
    // per-sample absolute calls.
    c.trackAbsolute(in.data(), static_cast<int>(in.size()));
    for (size_t i = 0; i < in.size(); ++i)
    {
        EXPECT_DOUBLE_EQ(block[i], d.processSample(in[i]));
    }
    EnvelopeDetector<double> e(1000.0f, 3.0);
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(absBlock[i], e.processAbsolute(in[i]));
    EXPECT_EQ(c.getState(), e.getState());

    c.reset();
    EXPECT_EQ(c.getState(), 0.0);
}

TEST(EnvelopeDetectorRule, ExternalStateFormLeavesOwnStateAlone)
{
    EnvelopeDetector<double> d(44100.0f, 10.0);
    const double c = d.getCoefficient();
    double s = 0.6;
    // The external form advances the caller's state through the reference and leaves the
    // detector's own state at 0.
    d.processSample(0.4, s);
    EXPECT_DOUBLE_EQ(s, 0.6 + (0.4 - 0.6) * c);
    EXPECT_EQ(d.getState(), 0.0);
}

TEST(PeakDetectorRule, InstantAttackExponentialRelease)
{
    PeakDetector<float> p(44100.0f, 50.0f);
    const float c = p.getCoefficient();
    EXPECT_EQ(p.processSample(0.2f), 0.2f);
    EXPECT_EQ(p.processSample(0.5f), 0.5f);
    // A drop below the peak decays toward 0.1 by the coefficient instead of jumping.
    EXPECT_EQ(p.processSample(0.1f), (0.1f - 0.5f) * c + 0.5f);
}

TEST(PeakDetectorRule, TrackAbsoluteAdvancesOnlyTheState)
{
    PeakDetector<float> p(44100.0f, 200.0f);
    const float c = p.getCoefficient();
    const float in[] = {-0.8f, 0.3f};
    p.trackAbsolute(in, 2);
    // The magnitude 0.8 is taken at once, then 0.3 pulls it down by one decay step.
    EXPECT_EQ(p.getState(), (0.3f - 0.8f) * c + 0.8f);

    // The meters' name for the same operation, through the base interface.
    PeakDetector<float> meter(44100.0f, 200.0f);
    EnvelopeDetector<float>& base = meter;
    base.processBlockAbsolute(in, 2);
    EXPECT_EQ(meter.getState(), p.getState());
}

TEST(PeakDetectorRule, BlockFormsPeakThroughTheBaseInterface)
{
    PeakDetector<float> p(1000.0f, 5.0f);
    EnvelopeDetector<float>& base = p;
    const float in[] = {0.1f, -0.9f, 0.2f, 0.95f, 0.0f};
    float out[5], absOut[5];
    base.processBlock(in, out, 5);

    PeakDetector<float> q(1000.0f, 5.0f);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(out[i], q.processSample(in[i]));
    // The signed -0.9 lies below the state 0.1, so it decays instead of setting a peak.
    EXPECT_EQ(out[1], 0.1f + (-0.9f - 0.1f) * p.getCoefficient()); // a negative input is not a peak

    p.reset();
    base.processAbsoluteBlock(in, absOut, 5);
    // Absolute magnitudes 0.9 and 0.95 each exceed the decayed state and are taken immediately.
    EXPECT_EQ(absOut[1], 0.9f);
    EXPECT_EQ(absOut[3], 0.95f);
    EXPECT_EQ(base.processAbsolute(-2.0f), 2.0f);
}

TEST(PeakDetectorRule, ExternalStateForm)
{
    PeakDetector<double> p(44100.0f, 10.0);
    const double c = p.getCoefficient();
    double s = 0.6;
    p.processSample(0.4, s);
    EXPECT_DOUBLE_EQ(s, 0.6 + (0.4 - 0.6) * c);
    p.processSample(0.7, s);
    // In the external form, 0.7 exceeds s and replaces it directly.
    EXPECT_EQ(s, 0.7);
    EXPECT_EQ(p.getState(), 0.0);
}

} // namespace
