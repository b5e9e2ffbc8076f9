// The power amplifier: its parameters and what each reaches, rest and silence
// for every valve type and bias, the block loop against the stage-after-stage
// reference, the high-pass that leaves no DC, the resonance mix, values that
// are not finite, and the audio thread's allocations.

#include "amp/poweramp/KRV1.h"

#include "amp/BlockLoopScenario.h"
#include "amp/GuitarSignals.h"
#include "amp/ReferenceAmplifier.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

using namespace Vantor;
namespace gs = guitar_signals;
namespace Tables = ValveCurveTables;

constexpr float headRate = 176400.0f;

TEST(KRV1, ParametersAndWhatConstructionLeaves)
{
    KRV1 amp("KRV-1", 44100.0f);
    EXPECT_EQ(amp.name, String("KRV-1"));
    struct Row
    {
        const char* name;
        float defaultValue;
        float min, max;
    };
    const Row rows[] = {{"Power", 1.0f, 0, 1},     {"Input Gain", 0.833f, -18, 18}, {"Volume", 0.5f, 0, 1},
                        {"Depth", 0.5f, 0, 1},     {"Presence", 0.5f, 0, 1},        {"Feedback", 1.0f, 0, 1},
                        {"Sag", 0.0f, 0, 1},       {"Resonance", 0.0f, 0, 1},       {"Bias", 0.0f, 0, 1},
                        {"TubesType", 0.0f, 0, 1}, {"Output Level", 0.5f, -18, 18}};
    ASSERT_EQ(amp.getNumParameters(), 11);
    for (int i = 0; i < 11; ++i)
    {
        EXPECT_EQ(amp.getParameter(i).name, String(rows[i].name)) << i;
        EXPECT_EQ(amp.getParameterDefault(i), rows[i].defaultValue) << i;
        EXPECT_EQ(amp.getParameterRange(i).min, rows[i].min) << i;
        EXPECT_EQ(amp.getParameterRange(i).max, rows[i].max) << i;
    }
    EXPECT_EQ(amp.getStatus(), AudioProcessor::active);
    EXPECT_EQ(amp.getInputGain(), static_cast<double>(std::pow(10.0f, (-18.0f + 0.833f * 36.0f) * 0.05f)));
    EXPECT_NEAR(20.0 * std::log10(amp.getInputGain()), 11.988, 1e-4);
    EXPECT_EQ(amp.getOutputGain(), 1.0);
    EXPECT_EQ(amp.getResonanceMix(), 0.0);
    EXPECT_EQ(amp.getStage().getBias(), -60.0);
    EXPECT_EQ(amp.getStage().getIndex(), 0);
    // No sag: slope 1, 44 ms; the knee from -20.902 to 43.098 dB.
    const SoftKneeCompressor<double>& sag = amp.getCompressor();
    EXPECT_EQ(sag.getRatio(), 1.0);
    EXPECT_EQ(sag.getThreshold(), 11.098);
    EXPECT_NEAR(sag.getKneeLow(), -20.902, 1e-12);
    EXPECT_NEAR(sag.getKneeHigh(), 43.098, 1e-12);
    EXPECT_NEAR(sag.getAttack(), 44.0, 1e-9);
    EXPECT_EQ(sag.getAttack(), sag.getRelease());
    // The feedback glides from the filter's 0.5 to its default 1.
    EXPECT_TRUE(amp.getFilterSmoother().isSmoothing());
    EXPECT_EQ(amp.getFilterSmoother().getTarget(3), 1.0f);
    EXPECT_EQ(amp.getFilterSmoother().getFilter().getParameter(3), 0.5f);
}

TEST(KRV1, EachParameterReachesItsSetting)
{
    KRV1 amp("KRV-1", headRate);
    // Levels: 0 dB in the middle, -18 and +18 dB at the ends.
    for (int index : {KRV1::inputGain, KRV1::outputLevel})
    {
        const struct
        {
            float value;
            double dB;
        } levels[] = {{0.0f, -18.0}, {0.5f, 0.0}, {1.0f, 18.0}};
        for (const auto& l : levels)
        {
            amp.setParameter(index, l.value);
            const double gain = index == KRV1::inputGain ? amp.getInputGain() : amp.getOutputGain();
            EXPECT_NEAR(20.0 * std::log10(gain), l.dB, 1e-5) << index << " " << l.value;
        }
    }
    amp.setParameter(KRV1::sag, 1.0f);
    EXPECT_NEAR(amp.getCompressor().getRatio(), 0.8, 1e-15);
    EXPECT_NEAR(amp.getCompressor().getAttack(), 66.0, 1e-9);
    EXPECT_NEAR(amp.getCompressor().getRelease(), 66.0, 1e-9);
    amp.setParameter(KRV1::sag, 0.0f);
    EXPECT_EQ(amp.getCompressor().getRatio(), 1.0);

    amp.setParameter(KRV1::resonance, 0.25f);
    EXPECT_EQ(amp.getResonanceMix(), 0.25);
    for (float v : {0.0f, 0.5f, 1.0f})
    {
        amp.setParameter(KRV1::bias, v);
        EXPECT_EQ(amp.getStage().getBias(), v * 30.0 - 60.0);
    }
    for (int index : {KRV1::volume, KRV1::depth, KRV1::presence, KRV1::feedback})
    {
        amp.setParameter(index, 0.125f);
        EXPECT_EQ(amp.getFilterSmoother().getTarget(index - KRV1::volume), 0.125f);
    }

    // Valve type: trunc(6 v), limited to the six types.
    const struct
    {
        float value;
        int type;
    } types[] = {{0.0f, 0},        {1.0f / 6.0f - 1e-6f, 0},
                 {1.0f / 6.0f, 1}, {0.5f, 3},
                 {5.0f / 6.0f, 5}, {1.0f, 5},
                 {-3.0f, 0},       {7.0f, 5},
                 {1e30f, 5}};
    for (const auto& t : types)
    {
        amp.setParameter(KRV1::tubesType, t.value);
        EXPECT_EQ(amp.getStage().getIndex(), t.type) << t.value;
    }
    // Values that are not finite change nothing.
    amp.setParameter(KRV1::tubesType, std::numeric_limits<float>::quiet_NaN());
    amp.setParameter(KRV1::inputGain, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(amp.getStage().getIndex(), 5);
    EXPECT_TRUE(std::isfinite(amp.getInputGain()));
}

TEST(KRV1Rest, EveryValveTypeRestsWithSilentOutputFromTheFirstSample)
{
    // The pairs' resting differences with both grids at -45 V.
    const double x0[6] = {19.255715535210925, 15.31371726406286,   19.86714931366072,
                          9.010062313482138,  0.07186118057336444, 8.97574585776482};
    for (int type = 0; type < 6; ++type)
        EXPECT_NEAR(Tables::powerValve(type, 0).evaluate(-45.0) - Tables::powerValve(type, 1).evaluate(-45.0), x0[type],
                    1e-9)
            << type;

    for (int type = 0; type < 6; ++type)
        for (float bias : {0.0f, 0.5f, 1.0f})
        {
            KRV1 amp("KRV-1", headRate);
            amp.setBlockSize(4096);
            amp.setParameter(KRV1::tubesType, (type + 0.5f) / 6.0f);
            amp.setParameter(KRV1::bias, bias);
            amp.setParameter(KRV1::sag, 1.0f);
            amp.setParameter(KRV1::resonance, 1.0f);
            amp.reset();
            std::vector<double> y(4096, 0.0);
            for (int block = 0; block < 20; ++block)
            {
                amp.process(y.data(), y.data(), 4096);
                for (double v : y)
                    ASSERT_LT(std::abs(v), 1e-12) << "type " << type << " bias " << bias;
            }
        }

    // As built: resting at its own default bias from the start.
    KRV1 amp("KRV-1", headRate);
    amp.setBlockSize(4096);
    std::vector<double> y(4096, 0.0);
    amp.process(y.data(), y.data(), 4096);
    EXPECT_EQ(gs::peakOf(y), 0.0);
}

TEST(KRV1Rest, ABiasChangeStepsAndDecaysAtTheCouplingCorner)
{
    KRV1 amp("KRV-1", headRate);
    amp.setBlockSize(4096);
    amp.setParameter(KRV1::bias, 0.5f);
    std::vector<double> y(static_cast<size_t>(headRate), 0.0);
    y = gs::render(amp, y, 4096);
    EXPECT_GT(std::abs(y[0]), 1e-3); // rested at -60 V, now biased at -45 V
    // 10 Hz corner: after a second the step has gone.
    EXPECT_LT(std::abs(y.back()), 1e-12);
}

// The preamplifier's output level, then louder.
using Scenario = BlockLoopScenario<KRV1, reference::PowerAmp>;

TEST(KRV1BlockLoop, EqualsTheStageAfterStageReferenceToTheBit)
{
    Scenario s(headRate, 0.4, 3.0, "KRV-1");
    // The feedback's glide from construction, short and odd blocks.
    for (int n : {1, 2, 3, 4, 5, 77, 512, 513, 2048})
        s.run(n);
    s.set(KRV1::bias, 0.5f);
    s.reset();
    s.run(3000);
    // Sag on and off, resonance, glides of every knob, valve switches.
    s.set(KRV1::sag, 1.0f);
    s.set(KRV1::volume, 0.9f);
    s.run(4000);
    s.set(KRV1::resonance, 1.0f);
    s.set(KRV1::tubesType, 0.4f);
    s.run(4000);
    s.set(KRV1::resonance, 0.3f);
    s.set(KRV1::depth, 0.0f);
    s.set(KRV1::presence, 1.0f);
    s.set(KRV1::sag, 0.0f);
    for (int i = 0; i < 50; ++i)
    {
        if (i % 10 == 3)
            s.set(KRV1::tubesType, static_cast<float>(i % 6) / 6.0f + 0.01f);
        s.run(91 * (i % 5) + 11);
    }
    s.set(KRV1::inputGain, 1.0f);
    s.set(KRV1::outputLevel, 0.2f);
    s.set(KRV1::feedback, 0.0f);
    s.set(KRV1::bias, 0.8f);
    s.run(20000);
    s.set(KRV1::power, 0.2f);
    s.run(700);
    s.set(KRV1::power, 0.7f);
    s.set(KRV1::sag, 0.6f);
    // A block longer than the 512 samples a scratch buffer would hold.
    while (s.at < s.x.size())
        s.run(8192);
}

TEST(KRV1Output, NoDCAfterTheCouplingAndResonance)
{
    // A loud, strongly asymmetric drive (the valves clip unevenly), with and
    // without sag and resonance: the mean over whole periods vanishes.
    for (float sag : {0.0f, 1.0f})
        for (float resonance : {0.0f, 1.0f})
        {
            KRV1 amp("KRV-1", headRate);
            amp.setBlockSize(4096);
            amp.setParameter(KRV1::bias, 0.5f);
            amp.setParameter(KRV1::sag, sag);
            amp.setParameter(KRV1::resonance, resonance);
            amp.reset();
            std::vector<double> x = gs::sine(headRate, 100.0, 0.5, 2.0);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] += 0.3 * std::sin(2.0 * signal_analysis::pi * 200.0 * static_cast<double>(i) / headRate + 0.5);
            const std::vector<double> y = gs::render(amp, x, 4096);
            const size_t period = static_cast<size_t>(headRate / 100.0);
            const size_t count = period * 50;
            double sum = 0.0, squares = 0.0;
            for (size_t i = y.size() - count; i < y.size(); ++i)
            {
                sum += y[i];
                squares += y[i] * y[i];
            }
            const double mean = sum / count, rms = std::sqrt(squares / count);
            EXPECT_GT(rms, 0.05) << sag << " " << resonance;
            // Without sag nothing is left of the valves' DC. Sag multiplies by a
            // gain that ripples with the waveform's own envelope, which leaves a
            // trace, more than 50 dB down.
            EXPECT_LT(std::abs(mean), (sag == 0.0f ? 1e-7 : 3e-3) * rms) << sag << " " << resonance;
            // The drive itself is asymmetric after the valves: a second harmonic.
            EXPECT_GT(gs::harmonic(y, headRate, 100.0, 2, 0.5), 0.01 * gs::harmonic(y, headRate, 100.0, 1, 0.5));
        }
}

TEST(KRV1Output, ResonanceZeroLeavesTheSignalAndOneReplacesIt)
{
    const std::vector<double> x = gs::guitarPhrase(headRate, 0.4, 0.3);
    auto run = [&](float resonance)
    {
        KRV1 amp("KRV-1", headRate);
        amp.setBlockSize(4096);
        amp.setParameter(KRV1::resonance, resonance);
        return gs::render(amp, x, 4096);
    };
    const std::vector<double> dry = run(0.0f), wet = run(1.0f);
    // Resonance 0 is no resonance at all: the same as the reference without it.
    reference::PowerAmp ref(headRate);
    std::vector<double> plain(x.size());
    ref.process(x.data(), plain.data(), static_cast<int>(x.size()));
    EXPECT_EQ(dry, plain);
    // Resonance 1 is the dry output (before the level) through the resonance curve.
    SpeakerResonanceFilter<double> speaker(44100.0f);
    speaker.setSampleRate(headRate);
    std::vector<double> filtered(dry.size());
    speaker.processBlock(dry.data(), filtered.data(), static_cast<int>(dry.size()));
    const double peak = gs::peakOf(filtered);
    EXPECT_GT(peak, 0.01);
    for (size_t i = 0; i < dry.size(); ++i)
        ASSERT_NEAR(wet[i], filtered[i], 1e-7 * peak) << i; // the filter scaled differently rounds differently
}

TEST(KRV1Failure, ANaNSampleDoesNotOutliveAReset)
{
    KRV1 amp("KRV-1", headRate);
    amp.setBlockSize(4096);
    std::vector<double> x = gs::guitarPhrase(headRate, 0.4, 0.1);
    x[100] = std::numeric_limits<double>::quiet_NaN();
    x[2000] = std::numeric_limits<double>::infinity();
    std::vector<double> y = gs::render(amp, x, 4096);
    EXPECT_TRUE(std::isnan(y[200]));
    amp.reset();
    x[100] = x[2000] = 0.0;
    y = gs::render(amp, x, 4096);
    for (double v : y)
        ASSERT_TRUE(std::isfinite(v));
}

#ifdef QUARNET_COUNTS_ALLOCATIONS
TEST(KRV1AudioThread, ProcessingAllocatesNothingAtAnyBlockLength)
{
    KRV1 amp("KRV-1", headRate);
    amp.setBlockSize(512);
    amp.setParameter(KRV1::sag, 1.0f);
    amp.setParameter(KRV1::resonance, 0.5f);
    std::vector<double> x = gs::guitarPhrase(headRate, 0.4, 0.1);
    quarnet_test::AllocationCounter counter;
    amp.process(x.data(), x.data(), 8192); // longer than announced
    amp.setParameter(KRV1::volume, 0.1f);
    amp.process(x.data(), x.data(), 3);
    EXPECT_EQ(counter.count(), 0);
}
#endif

} // namespace
