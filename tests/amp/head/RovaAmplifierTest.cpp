// The amplifier head: its parameters and where each one lands, the pedal's
// fixed knobs, the valve-type selector, bypassing, silence, the whole head
// against the stage-after-stage reference, its level and sound for a guitar
// at -12 dBFS, values that are not finite, and the audio thread.

#include "amp/head/RovaAmplifier.h"

#include "amp/GuitarSignals.h"
#include "amp/ParameterTable.h"
#include "amp/ReferenceAmplifier.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

using namespace Vantor;
namespace gs = guitar_signals;

constexpr float headRate = 176400.0f;

// As the amplifier chain leaves the head: built at 44.1 kHz, then run at four
// times the host's rate.
struct Head
{
    RovaAmplifier amp{"Kelm Audio ROVA Amplifier", 44100.0f};

    explicit Head(float rate = headRate, int blockSize = 4096)
    {
        amp.setSampleRate(rate);
        amp.setBlockSize(blockSize);
    }
};

TEST(RovaAmplifier, ParametersAndWhatConstructionLeaves)
{
    RovaAmplifier amp("Kelm Audio ROVA Amplifier", 44100.0f);
    EXPECT_EQ(amp.name, String("Kelm Audio ROVA Amplifier"));
    ASSERT_EQ(amp.getNumParameters(), 22);
    for (int i = 0; i < 22; ++i)
    {
        const parameter_table::Parameter expected = parameter_table::headParameter(i);
        EXPECT_EQ(amp.getParameter(i).name, String(expected.name.c_str())) << i;
        EXPECT_EQ(amp.getParameterDefault(i), expected.defaultValue) << i;
        EXPECT_EQ(amp.getParameterRange(i).min, i == 12 ? -18.0f : 0.0f) << i;
        EXPECT_EQ(amp.getParameterRange(i).max, i == 12 ? 18.0f : 1.0f) << i;
    }
    EXPECT_EQ(amp.getStatus(), AudioProcessor::active);

    // The pedal: bypassed, its knobs as the head fixes them, stored as its defaults.
    DuskmawODModel& pedal = amp.getOverdrive();
    EXPECT_EQ(pedal.getStatus(), AudioProcessor::bypassed);
    const float knobs[] = {0.0f, 0.1f, 0.5f, 0.9f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 1; i < DuskmawODModel::numParameters; ++i)
    {
        EXPECT_EQ(pedal.getParameterValue(i), knobs[i]) << i;
        EXPECT_EQ(pedal.getParameterDefault(i), knobs[i]) << i;
    }
    EXPECT_EQ(pedal.getSampleRate(), 44100.0f);

    // Preamplifier and power amplifier at the head's defaults, EL34 at -45 V.
    EXPECT_EQ(amp.getPreamp().getParameterValue(SloPreamp::stage4Mode), 0.0f);
    EXPECT_EQ(amp.getPowerAmp().getParameterValue(KRV1::bias), 0.5f);
    EXPECT_EQ(amp.getPowerAmp().getStage().getBias(), -45.0);
    EXPECT_EQ(amp.getPowerAmp().getStage().getIndex(), 0);
    EXPECT_EQ(amp.getPowerAmp().name, String("KRV-1"));
    EXPECT_EQ(amp.getPreamp().getSampleRate(), 44100.0f);
}

TEST(RovaAmplifier, EachParameterLandsOnItsModel)
{
    RovaAmplifier amp("head", 44100.0f);
    struct Route
    {
        int head;
        ProgrammableComponent* model;
        int index;
    };
    ProgrammableComponent* od = &amp.getOverdrive();
    ProgrammableComponent* pre = &amp.getPreamp();
    ProgrammableComponent* pow = &amp.getPowerAmp();
    const Route routes[] = {{1, od, 0},   {2, od, 8},   {3, od, 7},   {4, pre, 0},  {5, pre, 6},
                            {6, pre, 1},  {7, pre, 2},  {8, pre, 3},  {9, pre, 4},  {10, pre, 5},
                            {11, pow, 0}, {12, pow, 1}, {13, pow, 2}, {14, pow, 3}, {15, pow, 4},
                            {16, pow, 5}, {17, pow, 6}, {18, pow, 7}, {19, pow, 8}, {21, pow, 10}};
    for (const Route& r : routes)
    {
        amp.setParameter(r.head, 0.75f);
        EXPECT_EQ(r.model->getParameterValue(r.index), 0.75f) << r.head;
    }
    // Boost and Fat of the pedal reach its circuit.
    EXPECT_NEAR(amp.getOverdrive().getBoostGain(), std::sqrt(10.0), 1e-12);
    // "Overdrive Status" bypasses only the pedal.
    amp.setParameter(1, 0.4f);
    EXPECT_EQ(amp.getOverdrive().getStatus(), AudioProcessor::bypassed);
    EXPECT_EQ(amp.getPreamp().getStatus(), AudioProcessor::active);
    EXPECT_EQ(amp.getPowerAmp().getStatus(), AudioProcessor::active);
}

TEST(RovaAmplifier, ValveSelectorOffersTheFirstThreeTypes)
{
    RovaAmplifier amp("head", 44100.0f);
    KRV1Stage& stage = amp.getPowerAmp().getStage();
    const struct
    {
        float value;
        int type;
    } cases[] = {{0.0f, 0}, {0.3333f, 0}, {0.5f, 1}, {0.6667f, 2}, {1.0f, 2}, {1.0f / 3.0f, 1}};
    for (const auto& c : cases)
    {
        amp.setParameter(RovaAmplifier::powerampTubesType, c.value);
        EXPECT_EQ(stage.getIndex(), c.type) << c.value;
        // The power amplifier's own "TubesType" is left alone.
        EXPECT_EQ(amp.getPowerAmp().getParameterValue(KRV1::tubesType), 0.0f);
    }
    for (int i = 0; i <= 1000; ++i)
    {
        amp.setParameter(RovaAmplifier::powerampTubesType, static_cast<float>(i) / 1000.0f);
        EXPECT_LE(stage.getIndex(), 2) << i;
    }
    // Values that select nothing change nothing.
    amp.setParameter(RovaAmplifier::powerampTubesType, 0.5f);
    for (float v : {std::numeric_limits<float>::quiet_NaN(), 1.5f, 1e30f, -2.0f})
    {
        amp.setParameter(RovaAmplifier::powerampTubesType, v);
        EXPECT_EQ(stage.getIndex(), 1) << v;
    }
    EXPECT_EQ(RovaAmplifier::valveTypeFor(-0.2f), 0); // truncated toward zero
}

TEST(RovaAmplifier, PowerBelowHalfPassesTheBlockThrough)
{
    Head h;
    const std::vector<double> x = gs::guitarPhrase(headRate, 0.25, 0.05);
    h.amp.setParameter(RovaAmplifier::power, 0.49f);
    EXPECT_EQ(gs::render(h.amp, x, 1024), x);
    h.amp.setParameter(RovaAmplifier::power, 0.5f);
    EXPECT_NE(gs::render(h.amp, x, 1024), x);
}

TEST(RovaAmplifierSilence, SilenceGivesSilenceFromTheFirstSampleFor10Seconds)
{
    struct Setting
    {
        int index;
        float value;
    };
    const std::vector<std::vector<Setting>> settings = {
        {},
        {{RovaAmplifier::overdriveStatus, 1.0f}, {RovaAmplifier::overdriveBoost, 1.0f}},
        {{RovaAmplifier::preampMode, 1.0f}, {RovaAmplifier::powerampTubesType, 0.5f}},
        {{RovaAmplifier::powerampTubesType, 1.0f}, {RovaAmplifier::powerampSag, 1.0f}},
        {{RovaAmplifier::powerampResonance, 1.0f}, {RovaAmplifier::preampGain, 1.0f}}};
    for (size_t k = 0; k < settings.size(); ++k)
    {
        Head h;
        for (const Setting& s : settings[k])
            h.amp.setParameter(s.index, s.value);
        const int seconds = k == 0 ? 10 : 1;
        std::vector<double> block(4096);
        for (long done = 0; done < static_cast<long>(headRate) * seconds; done += 4096)
        {
            std::fill(block.begin(), block.end(), 0.0);
            h.amp.process(block.data(), block.data(), 4096);
            for (double v : block)
                ASSERT_EQ(v, 0.0) << "setting " << k << " after " << done;
        }
    }
}

TEST(RovaAmplifierSilence, SilenceAfterPlayingFallsFarBelowMinus120dB)
{
    Head h;
    h.amp.setParameter(RovaAmplifier::powerampSag, 1.0f);
    std::vector<double> x = gs::guitarPhrase(headRate, 0.25);
    x.resize(static_cast<size_t>(headRate * 11.0), 0.0);
    const std::vector<double> y = gs::render(h.amp, x, 4096);
    EXPECT_LT(gs::peakOf(y, static_cast<size_t>(headRate * 10.0)), 1e-6); // -120 dBFS
}

TEST(RovaAmplifierBlockLoop, EqualsTheStageAfterStageReferenceToTheBit)
{
    Head h;
    reference::Head ref(h.amp, headRate);
    std::vector<double> x = gs::guitarPhrase(headRate, 0.25, 2.0);
    size_t at = 0;
    auto set = [&](int index, float value)
    {
        h.amp.setParameter(index, value);
        ref.setParameter(index, value);
    };
    auto run = [&](int n)
    {
        n = static_cast<int>(std::min<size_t>(static_cast<size_t>(n), x.size() - at));
        std::vector<double> expected(static_cast<size_t>(n)), actual(static_cast<size_t>(n));
        ref.process(x.data() + at, expected.data(), n);
        h.amp.process(x.data() + at, actual.data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(actual[static_cast<size_t>(i)], expected[static_cast<size_t>(i)])
                << "sample " << at + static_cast<size_t>(i);
        at += static_cast<size_t>(n);
    };
    ref.setBlockSize(4096);
    for (int n : {1, 13, 14, 15, 4096, 999})
        run(n);
    set(RovaAmplifier::preampGain, 1.0f);
    set(RovaAmplifier::powerampVolume, 0.8f);
    run(3000);
    set(RovaAmplifier::preampMode, 1.0f);
    set(RovaAmplifier::powerampTubesType, 0.5f);
    run(4096);
    set(RovaAmplifier::overdriveStatus, 1.0f);
    set(RovaAmplifier::overdriveLow, 1.0f);
    run(4096);
    set(RovaAmplifier::powerampTubesType, 1.0f);
    set(RovaAmplifier::powerampSag, 0.7f);
    set(RovaAmplifier::powerampResonance, 0.6f);
    set(RovaAmplifier::preampTreble, 0.1f);
    for (int i = 0; i < 20; ++i)
        run(777);
    set(RovaAmplifier::preampStatus, 0.0f);
    run(2000);
    set(RovaAmplifier::preampStatus, 1.0f);
    set(RovaAmplifier::powerampStatus, 0.0f);
    run(2000);
    set(RovaAmplifier::powerampStatus, 1.0f);
    set(RovaAmplifier::powerampBias, 0.9f);
    h.amp.reset();
    ref.reset();
    run(4096);
    // A new oversampling factor: the head's rate changes, no reset.
    h.amp.setSampleRate(352800.0f);
    ref.setRate(352800.0f);
    while (at < x.size())
        run(4096);
}

// Two heads run as a pair (two channels in one loop) against two
// stage-after-stage references, each channel on its own signal and, in
// turns, its own settings: a different knob (so only one lane glides), a
// different valve type, sag on one side, one preamplifier in the other
// stage-4 mode or bypassed, a reset, another rate.
TEST(RovaAmplifierPair, EachChannelEqualsItsStageAfterStageReferenceToTheBit)
{
    Head left, right;
    reference::Head leftRef(left.amp, headRate), rightRef(right.amp, headRate);
    const std::vector<double> x = gs::guitarPhrase(headRate, 0.25, 2.0);
    std::vector<double> y = gs::guitarPhrase(headRate, 0.6, 2.0);
    std::rotate(y.begin(), y.begin() + 5000, y.end());
    size_t at = 0;
    auto setLeft = [&](int index, float value)
    {
        left.amp.setParameter(index, value);
        leftRef.setParameter(index, value);
    };
    auto setRight = [&](int index, float value)
    {
        right.amp.setParameter(index, value);
        rightRef.setParameter(index, value);
    };
    auto set = [&](int index, float value)
    {
        setLeft(index, value);
        setRight(index, value);
    };
    auto run = [&](int n)
    {
        // One difference is reported; the rest of the run is skipped.
        if (::testing::Test::HasFatalFailure())
            return;
        n = static_cast<int>(std::min<size_t>(static_cast<size_t>(n), x.size() - at));
        std::vector<double> expectedLeft(static_cast<size_t>(n)), expectedRight(expectedLeft);
        std::vector<double> actualLeft(expectedLeft), actualRight(expectedLeft);
        leftRef.process(x.data() + at, expectedLeft.data(), n);
        rightRef.process(y.data() + at, expectedRight.data(), n);
        RovaAmplifier::processPair(left.amp, right.amp, x.data() + at, y.data() + at, actualLeft.data(),
                                   actualRight.data(), n);
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ(actualLeft[static_cast<size_t>(i)], expectedLeft[static_cast<size_t>(i)])
                << "left, sample " << at + static_cast<size_t>(i);
            ASSERT_EQ(actualRight[static_cast<size_t>(i)], expectedRight[static_cast<size_t>(i)])
                << "right, sample " << at + static_cast<size_t>(i);
        }
        at += static_cast<size_t>(n);
    };
    leftRef.setBlockSize(4096);
    rightRef.setBlockSize(4096);
    for (int n : {1, 13, 14, 15, 4096, 999})
        run(n);
    setLeft(RovaAmplifier::preampGain, 1.0f);
    setRight(RovaAmplifier::powerampVolume, 0.8f);
    run(3000);
    setRight(RovaAmplifier::powerampTubesType, 1.0f);
    setLeft(RovaAmplifier::powerampSag, 0.8f);
    setRight(RovaAmplifier::preampBass, 0.1f);
    run(4096);
    setRight(RovaAmplifier::preampMode, 1.0f);
    run(2000);
    setLeft(RovaAmplifier::preampMode, 1.0f);
    setLeft(RovaAmplifier::powerampResonance, 0.6f);
    setRight(RovaAmplifier::overdriveStatus, 1.0f);
    for (int i = 0; i < 10; ++i)
        run(777);
    setLeft(RovaAmplifier::preampStatus, 0.0f);
    run(2000);
    setLeft(RovaAmplifier::preampStatus, 1.0f);
    setRight(RovaAmplifier::powerampStatus, 0.0f);
    run(2000);
    set(RovaAmplifier::powerampStatus, 1.0f);
    set(RovaAmplifier::powerampSag, 0.3f);
    left.amp.reset();
    leftRef.reset();
    run(4096);
    left.amp.setSampleRate(352800.0f);
    leftRef.setRate(352800.0f);
    right.amp.setSampleRate(352800.0f);
    rightRef.setRate(352800.0f);
    while (at < x.size())
        run(4096);
}

// The sag's gain against the compressor's input level, sample by sample, as
// the head's own loop computes it, one head alone and two as a pair (where
// the lanes take different parts of the curve): each head with "Sag" at 1
// beside one without (whose gain is exactly 0 dB) on the same signal, so
// that the ratio of their outputs is the sag's gain, and the one without
// gives the level (its output is the compressor's input times the output
// scale). The sag's detectors follow at once here, so each sample's gain is
// that of its own level. A tone rising from -100 to -20 dBFS into a power
// amplifier driven hard takes the level across both knee bounds.
TEST(RovaAmplifierSag, GainIsContinuousAcrossBothKneeBounds)
{
    const size_t n = static_cast<size_t>(headRate);
    std::vector<double> inputs[2] = {std::vector<double>(n), std::vector<double>(n)};
    for (size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / headRate;
        const double amplitude = std::pow(10.0, (-100.0 + 80.0 * t) / 20.0);
        inputs[0][i] = amplitude * std::sin(2.0 * 3.141592653589793 * 1000.0 * t);
        inputs[1][i] = amplitude * std::sin(2.0 * 3.141592653589793 * 1300.0 * t + 1.0);
    }
    for (const bool paired : {false, true})
    {
        Head withSag[2], without[2];
        for (Head* h : {&withSag[0], &withSag[1], &without[0], &without[1]})
        {
            h->amp.setParameter(RovaAmplifier::powerampInputGain, 1.0f);
            h->amp.setParameter(RovaAmplifier::powerampVolume, 1.0f);
        }
        for (Head& h : withSag)
        {
            h.amp.setParameter(RovaAmplifier::powerampSag, 1.0f);
            h.amp.getPowerAmp().getCompressor().setAttackAndRelease(0.0, 0.0);
        }
        std::vector<double> sagged[2] = {std::vector<double>(n), std::vector<double>(n)};
        std::vector<double> plain[2] = {std::vector<double>(n), std::vector<double>(n)};
        for (size_t at = 0; at < n; at += 4096)
        {
            const int m = static_cast<int>(std::min<size_t>(4096, n - at));
            for (int k = 0; k < 2; ++k)
                without[k].amp.process(inputs[k].data() + at, plain[k].data() + at, m);
            if (paired)
                RovaAmplifier::processPair(withSag[0].amp, withSag[1].amp, inputs[0].data() + at,
                                           inputs[1].data() + at, sagged[0].data() + at, sagged[1].data() + at, m);
            else
                for (int k = 0; k < 2; ++k)
                    withSag[k].amp.process(inputs[k].data() + at, sagged[k].data() + at, m);
        }

        const SoftKneeCompressor<double>& sag = withSag[0].amp.getPowerAmp().getCompressor();
        const double slope = 1.0 - sag.getRatio();
        ASSERT_NEAR(slope, 0.2, 1e-12);
        struct Point
        {
            double levelDb, gainDb;
        };
        std::vector<Point> curve;
        for (int k = 0; k < 2; ++k)
            for (size_t i = 0; i < n; ++i)
                if (plain[k][i] != 0.0)
                {
                    const double level = 20.0 * std::log10(std::abs(plain[k][i]) / KRV1::outputScale);
                    curve.push_back({level, 20.0 * std::log10(sagged[k][i] / plain[k][i])});
                    // Quiet samples pass unchanged.
                    if (level < sag.getKneeLow() - 1e-9)
                    {
                        ASSERT_EQ(sagged[k][i], plain[k][i])
                            << "paired " << paired << ", channel " << k << ", " << level << " dB";
                    }
                }
        std::sort(curve.begin(), curve.end(), [](Point a, Point b) { return a.levelDb < b.levelDb; });
        // Levels close to both bounds on both sides.
        for (const double bound : {sag.getKneeLow(), sag.getKneeHigh()})
        {
            const auto near = [&](double from, double to)
            {
                return std::count_if(curve.begin(), curve.end(),
                                     [&](Point p) { return p.levelDb >= from && p.levelDb < to; });
            };
            EXPECT_GT(near(bound - 0.5, bound), 20) << bound;
            EXPECT_GT(near(bound, bound + 0.5), 20) << bound;
        }
        for (size_t i = 1; i < curve.size(); ++i)
            ASSERT_LE(std::abs(curve[i].gainDb - curve[i - 1].gainDb),
                      slope * (curve[i].levelDb - curve[i - 1].levelDb) + 1e-9)
                << "paired " << paired << ": from " << curve[i - 1].levelDb << " dB (gain " << curve[i - 1].gainDb
                << " dB) to " << curve[i].levelDb << " dB (gain " << curve[i].gainDb << " dB)";
    }
}

TEST(RovaAmplifierSound, AGuitarAtMinus12dBFSPeaksWithinItsRange)
{
    // The guitar phrase (a low E, then an E major chord) at -12 dBFS and the
    // head at its defaults. Documented range (docs/amp-sound): -10 to -6 dBFS.
    Head h;
    const std::vector<double> y = gs::render(h.amp, gs::guitarPhrase(headRate, 0.25), 4096);
    const double peakDb = 20.0 * std::log10(gs::peakOf(y));
    EXPECT_GT(peakDb, -10.0);
    EXPECT_LT(peakDb, -6.0);
    // Loud throughout: the preamplifier holds the level up as the notes decay.
    EXPECT_GT(gs::peakOf(std::vector<double>(y.end() - 8000, y.end())), 0.1);
}

TEST(RovaAmplifierSound, DistortionGrowsWithPreampGainAndHasEvenHarmonics)
{
    // A 1 kHz note at -40 dBFS through the whole head.
    double last = 0.0;
    for (float gain : {0.0f, 0.25f, 0.5f, 0.75f})
    {
        Head h;
        h.amp.setParameter(RovaAmplifier::preampGain, gain);
        const std::vector<double> y = gs::render(h.amp, gs::sine(headRate, 1000.0, 0.01, 0.5), 4096);
        const double distortion = gs::thd(y, headRate, 1000.0, 0.2);
        EXPECT_GT(distortion, last * 1.05) << gain;
        last = distortion;
        const double h2 = gs::harmonic(y, headRate, 1000.0, 2, 0.2) / gs::harmonic(y, headRate, 1000.0, 1, 0.2);
        // Asymmetric valves: even harmonics, weakest (about -40 dB) on the
        // clean setting; a symmetric stage would leave none at all.
        EXPECT_GT(h2, 0.003) << gain;
    }
}

TEST(RovaAmplifierFailure, ANaNSampleDoesNotOutliveAReset)
{
    Head h;
    h.amp.setParameter(RovaAmplifier::overdriveStatus, 1.0f);
    std::vector<double> x = gs::guitarPhrase(headRate, 0.25, 0.1);
    x[10] = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> y = gs::render(h.amp, x, 4096);
    EXPECT_TRUE(std::isnan(y[4000]));
    h.amp.reset();
    x[10] = 0.0;
    y = gs::render(h.amp, x, 4096);
    for (double v : y)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(RovaAmplifierFailure, ValuesFromOutsideKeepTheOutputFinite)
{
    Head h;
    const std::vector<double> x = gs::guitarPhrase(headRate, 0.25, 0.05);
    for (float v :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f, -1e30f, -3.0f, 4.0f})
    {
        for (int i = 1; i < RovaAmplifier::numParameters; ++i)
            h.amp.setParameter(i, v);
        h.amp.reset();
        for (double s : gs::render(h.amp, x, 4096))
            ASSERT_TRUE(std::isfinite(s)) << v;
    }
}

#ifdef QUARNET_COUNTS_ALLOCATIONS
TEST(RovaAmplifierAudioThread, ProcessingAllocatesNothing)
{
    Head h(headRate, 2048);
    h.amp.setParameter(RovaAmplifier::overdriveStatus, 1.0f);
    std::vector<double> x = gs::guitarPhrase(headRate, 0.25, 0.1);
    quarnet_test::AllocationCounter counter;
    for (size_t at = 0; at + 2048 <= x.size(); at += 2048)
    {
        h.amp.setParameter(RovaAmplifier::preampGain, static_cast<float>(at % 7) / 7.0f);
        h.amp.process(x.data() + at, x.data() + at, 2048);
    }
    EXPECT_EQ(counter.count(), 0);
}
#endif

} // namespace
