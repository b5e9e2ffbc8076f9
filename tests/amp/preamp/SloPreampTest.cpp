// The preamplifier: its parameters, the resting point of every stage, the
// valve stages' grid current and characteristic tails, the two stage-4 modes,
// status, reset and rate changes, the block loop against the stage-after-stage
// reference, values that are not finite, and the sound (distortion that grows
// with the gain, even harmonics).

#include "amp/preamp/SloPreamp.h"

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

constexpr float headRate = 176400.0f; // 44.1 kHz at four times oversampling

SloPreamp& prepared(SloPreamp& p, int blockSize = 4096)
{
    p.setBlockSize(blockSize);
    return p;
}

TEST(SloPreamp, ParametersNameAndStart)
{
    SloPreamp p(44100.0f);
    EXPECT_EQ(p.name, String("SLO100 Preamp"));
    const char* names[] = {"Status", "Gain", "Bass", "Mids", "Treble", "Volume", "Stage 4 Mode"};
    const float defaults[] = {1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f};
    ASSERT_EQ(p.getNumParameters(), 7);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(p.getParameter(i).name, String(names[i])) << i;
        EXPECT_EQ(p.getParameterDefault(i), defaults[i]) << i;
        EXPECT_EQ(p.getParameterRange(i).min, 0.0f);
        EXPECT_EQ(p.getParameterRange(i).max, 1.0f);
    }
    EXPECT_EQ(p.getStatus(), AudioProcessor::active);
    EXPECT_EQ(p.getGainSmoother().getTarget(0), 0.5f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.getToneStackSmoother().getTarget(i), 0.5f);

    // Each network is driven by the stage before it.
    EXPECT_EQ(p.getFilter1().sourceResistance, 5000.0);
    EXPECT_EQ(static_cast<SloFilter2&>(p.getGainSmoother().getFilter()).sourceResistance, 48672.566371681416);
    EXPECT_EQ(p.getFilter3().sourceResistance, 38461.53846153846);
    EXPECT_EQ(p.getFilter4().sourceResistance, 97416.43457637278);
    EXPECT_EQ(static_cast<SloTonestack&>(p.getToneStackSmoother().getFilter()).sourceResistance, 2887.243546690913);
    EXPECT_EQ(p.getFilter1().getSampleRate(), 44100.0f);

    // The coupling corner and the sampling period at the construction rate.
    EXPECT_EQ(p.getStage1().record.a, reference::couplingCoefficient(44100.0));
    EXPECT_EQ(p.getStage5().record.a, reference::couplingCoefficient(44100.0));
    EXPECT_EQ(p.getStage4B().record.T, 1.0 / 44100.0);
}

// The cathode step with a silent grid, written out: the new cathode voltage.
double silentStep(const reference::CathodeConstants& c, double vk, double T)
{
    reference::Record r;
    r.vk = vk;
    r.T = T;
    r.a = 1.0;
    reference::cathodeStage(c, r, 0.0);
    return r.vk;
}

// The plate voltage a silent grid gives at cathode voltage vk (after the step).
double silentPlateVoltage(const reference::CathodeConstants& c, double vk, double T)
{
    reference::Record r;
    r.vk = vk;
    r.T = T;
    r.a = 1.0; // the coupling's y = u - x1 + y1 = u with x1 = y1 = 0
    return reference::cathodeStage(c, r, 0.0) / c.gain;
}

TEST(SloPreampRest, CathodeStagesRestWhereASilentGridLeavesThem)
{
    SloPreamp p(44100.0f);
    struct Case
    {
        const char* name;
        const SloCathodeStage& stage;
        const reference::CathodeConstants& constants;
        double nominalVk; // the cathode voltage the circuit is drawn for
        double nominalX1; // and its plate voltage
    };
    const Case cases[] = {
        {"stage 1", p.getStage1(), reference::stage1, 1.4963717274269654, 176.11012220736572},
        {"stage 2", p.getStage2(), reference::stage2, 1.9925661038929017, 239.30188311706289},
        {"stage 4A", p.getStage4A(), reference::stage4A, 1.5720564199011484, 185.85976894347414},
        {"stage 4B", p.getStage4B(), reference::stage4B, 2.13596242241808, 257.28434426870774},
    };
    for (const Case& c : cases)
    {
        // A fixed point of the step at every rate the model runs at, and the
        // coupling holds the plate voltage there.
        for (double rate : {44100.0, 88200.0, 176400.0, 352800.0, 768000.0, 1536000.0})
        {
            EXPECT_EQ(silentStep(c.constants, c.stage.restVk, 1.0 / rate), c.stage.restVk) << c.name << " " << rate;
            EXPECT_EQ(silentPlateVoltage(c.constants, c.stage.restVk, 1.0 / rate), c.stage.restX1)
                << c.name << " " << rate;
        }
        // Close to the drawn operating point: the measured plate current at
        // rest and the cathode resistor's current differ by a hair at most.
        EXPECT_NEAR(c.stage.restVk, c.nominalVk, 1e-3) << c.name;
        EXPECT_NEAR(c.stage.restX1, c.nominalX1, 0.1) << c.name;
        // Where the drawn point is itself at rest, it is kept exactly (the
        // tables of stages 4A and 4B are made to rest there).
        if (silentStep(c.constants, c.nominalVk, 1.0 / 22050.0) == c.nominalVk)
        {
            EXPECT_EQ(c.stage.restVk, c.nominalVk) << c.name;
        }
        EXPECT_EQ(c.stage.record.vk, c.stage.restVk);
        EXPECT_EQ(c.stage.record.x1, c.stage.restX1);
        EXPECT_EQ(c.stage.record.y1, 0.0);
    }
}

TEST(SloPreampRest, PlainStagesRestAtTheirCharacteristicAtZero)
{
    SloPreamp p(44100.0f);
    EXPECT_EQ(p.getStage3().restX1, Tables::preamp(Tables::Preamp::stage3).evaluate(0.0));
    EXPECT_EQ(p.getStage5().restX1, Tables::preamp(Tables::Preamp::stage5).evaluate(0.0));
    // Within a millivolt of the plate voltages the circuit is drawn for.
    EXPECT_NEAR(p.getStage3().restX1, 338.67524794387947, 1e-3);
    EXPECT_NEAR(p.getStage5().restX1, 201.05245787461845, 1e-3);
}

TEST(SloPreampSilence, SilentInputGivesSilenceFromTheFirstSampleFor10Seconds)
{
    for (float mode : {0.0f, 1.0f})
        for (float rate : {88200.0f, 176400.0f, 352800.0f})
        {
            SloPreamp p(44100.0f);
            p.setSampleRate(rate);
            prepared(p, 2048);
            p.setParameter(SloPreamp::stage4Mode, mode);
            const int seconds = rate == headRate && mode == 0.0f ? 10 : 1;
            std::vector<double> block(2048);
            for (long done = 0; done < static_cast<long>(rate) * seconds; done += 2048)
            {
                std::fill(block.begin(), block.end(), 0.0);
                p.process(block.data(), block.data(), 2048);
                for (double v : block)
                    ASSERT_EQ(v, 0.0) << "mode " << mode << " at " << rate << " after " << done;
            }
        }
}

TEST(SloPreampSilence, SilenceAfterPlayingFallsFarBelowMinus120dB)
{
    SloPreamp p(headRate);
    prepared(p, 2048);
    p.setParameter(SloPreamp::gain, 1.0f);
    std::vector<double> x = gs::guitarPhrase(headRate, 0.5, 0.5);
    x.resize(static_cast<size_t>(headRate * 10.5), 0.0);
    const std::vector<double> y = gs::render(p, x, 2048);
    EXPECT_GT(gs::peakOf(std::vector<double>(y.begin(), y.begin() + static_cast<long>(headRate / 2))), 0.01);
    EXPECT_LT(gs::peakOf(y, static_cast<size_t>(headRate * 9.5)), 1e-9); // -180 dBFS
}

TEST(SloPreampStages, GridDrawsCurrentOnlyAboveTheCathode)
{
    SloPreamp p(headRate);
    for (const SloCathodeStage* s : {&p.getStage1(), &p.getStage2(), &p.getStage4A(), &p.getStage4B()})
    {
        const double vk = s->restVk;
        const double T = 1.0 / headRate;
        for (double x : {-50.0, -1.0, 0.0, vk - 1e-9})
        {
            const SloCathodeStage::Step below = s->step(x, vk, T);
            EXPECT_EQ(below.grid, x);
            EXPECT_EQ(below.gridCurrent, 0.0);
        }
        // At the cathode voltage the grid follows the input within a few microvolts.
        EXPECT_NEAR(s->step(vk, vk, T).grid, vk, 3e-6);
        double lastGrid = vk;
        for (double above : {0.5, 1.0, 5.0, 20.0, 100.0})
        {
            const SloCathodeStage::Step st = s->step(vk + above, vk, T);
            EXPECT_GT(st.gridCurrent, 0.0) << above;
            EXPECT_GT(st.grid, lastGrid) << above;         // still rising,
            EXPECT_LT(st.grid - vk, 0.1 * above) << above; // but far more slowly than the input
            lastGrid = st.grid;
        }
    }
    // Stage 1: 1 V above the cathode puts the grid about 0.034 V above it, 20 V about 0.67 V.
    const SloCathodeStage& s1 = p.getStage1();
    EXPECT_NEAR(s1.step(s1.restVk + 1.0, s1.restVk, 1.0 / headRate).grid - s1.restVk, 0.034, 0.002);
    EXPECT_NEAR(s1.step(s1.restVk + 20.0, s1.restVk, 1.0 / headRate).grid - s1.restVk, 0.67, 0.02);
}

TEST(SloPreampStages, StageOnePlateCurrentTailsAndLastSegment)
{
    SloPreamp p(headRate);
    const SloCathodeStage& s1 = p.getStage1();
    // A grid far below the cathode: the lower tail's constant current.
    for (double x : {-15.699999999999962 + s1.restVk - 1e-9, -20.0, -1e6})
        EXPECT_EQ(s1.step(x, s1.restVk, 1.0 / headRate).plateCurrent, 5.963112e-19) << x;

    const ValveCurve& P = Tables::preamp(Tables::Preamp::stage1Plate);
    EXPECT_EQ(P.evaluate(-15.699999999999962), 5.963112e-19);
    for (double v : {59.10000000000057, 60.0, 500.0})
        EXPECT_EQ(P.evaluate(v), 0.00196309995238866 + -7.9096133294e-06 * v) << v;
    // Between the last knot (59.1) and the upper threshold: the last segment.
    const double v = 59.1000000000003;
    ASSERT_GT(v, P.hi());
    ASSERT_LT(v, P.upperLimit);
    const double* r = P.rows + 4 * (P.segments - 1);
    const double t = (v - P.knot(P.segments - 1)) * P.scale;
    EXPECT_EQ(P.evaluate(v), ((r[3] * t + r[2]) * t + r[1]) * t + r[0]);
}

TEST(SloPreampModes, EachModeResumesFromWhereItWasLeftAndHalfSelectsModeB)
{
    EXPECT_TRUE(SloPreamp::selectsModeB(0.5f));
    EXPECT_FALSE(SloPreamp::selectsModeB(0.49999997f));
    EXPECT_FALSE(SloPreamp::selectsModeB(std::numeric_limits<float>::quiet_NaN()));

    SloPreamp p(headRate);
    prepared(p);
    const std::vector<double> x = gs::guitarPhrase(headRate, 0.3, 0.2);
    std::vector<double> y(x.size());
    p.process(const_cast<double*>(x.data()), y.data(), 4000);
    const SloStageRecord a = p.getStage4A().record;
    const SloStageRecord restB = p.getStage4B().record;
    EXPECT_NE(a.vk, p.getStage4A().restVk);

    p.setParameter(SloPreamp::stage4Mode, 0.5f);
    p.process(const_cast<double*>(x.data()) + 4000, y.data() + 4000, 4000);
    // Mode A stood still while mode B ran.
    EXPECT_EQ(p.getStage4A().record.vk, a.vk);
    EXPECT_EQ(p.getStage4A().record.x1, a.x1);
    EXPECT_EQ(p.getStage4A().record.y1, a.y1);
    EXPECT_NE(p.getStage4B().record.vk, restB.vk);
    const SloStageRecord b = p.getStage4B().record;

    p.setParameter(SloPreamp::stage4Mode, 0.25f);
    p.process(const_cast<double*>(x.data()) + 8000, y.data() + 8000, 4000);
    EXPECT_EQ(p.getStage4B().record.vk, b.vk);
    EXPECT_NE(p.getStage4A().record.vk, a.vk);
}

TEST(SloPreampStatus, HalfIsActiveBelowPassesTheInputThrough)
{
    SloPreamp p(headRate);
    prepared(p);
    const std::vector<double> x = gs::guitarPhrase(headRate, 0.3, 0.05);
    p.setParameter(SloPreamp::processingStatus, 0.49f);
    EXPECT_EQ(p.getStatus(), AudioProcessor::bypassed);
    const SloStageRecord before = p.getStage1().record;
    std::vector<double> y = gs::render(p, x, 1000);
    EXPECT_EQ(y, x);
    EXPECT_EQ(p.getStage1().record.vk, before.vk);

    p.setParameter(SloPreamp::processingStatus, 0.5f);
    EXPECT_EQ(p.getStatus(), AudioProcessor::active);
    y = gs::render(p, x, 1000);
    EXPECT_NE(y, x);
}

TEST(SloPreampReset, ResetReturnsToRestAndKeepsTheGlide)
{
    SloPreamp p(headRate);
    prepared(p);
    p.setParameter(SloPreamp::gain, 1.0f);
    p.setParameter(SloPreamp::treble, 0.0f);
    const std::vector<double> x = gs::guitarPhrase(headRate, 0.3, 0.005);
    gs::render(p, x, 512);
    ASSERT_TRUE(p.getGainSmoother().isSmoothing());
    const float gainPosition = p.getGainSmoother().getFilter().getParameter(0);

    p.reset();
    EXPECT_TRUE(p.getGainSmoother().isSmoothing());
    EXPECT_EQ(p.getGainSmoother().getTarget(0), 1.0f);
    EXPECT_EQ(p.getToneStackSmoother().getTarget(2), 0.0f);
    EXPECT_EQ(p.getGainSmoother().getFilter().getParameter(0), gainPosition);
    for (const SloCathodeStage* s : {&p.getStage1(), &p.getStage2(), &p.getStage4A(), &p.getStage4B()})
    {
        EXPECT_EQ(s->record.vk, s->restVk);
        EXPECT_EQ(s->record.x1, s->restX1);
        EXPECT_EQ(s->record.y1, 0.0);
    }
    // At rest again, with the glide still going: silence stays silent.
    std::vector<double> silence(256, 0.0);
    p.process(silence.data(), silence.data(), 256);
    EXPECT_EQ(gs::peakOf(silence), 0.0);
    EXPECT_TRUE(p.getGainSmoother().isSmoothing());
}

TEST(SloPreampRate, RateChangeRederivesTheCouplingAndKeepsTheState)
{
    SloPreamp p(44100.0f);
    prepared(p);
    const std::vector<double> x = gs::guitarPhrase(44100.0, 0.3, 0.05);
    gs::render(p, x, 256);
    const SloStageRecord before = p.getStage2().record;
    p.setSampleRate(352800.0f);
    const SloStageRecord after = p.getStage2().record;
    EXPECT_EQ(after.vk, before.vk);
    EXPECT_EQ(after.x1, before.x1);
    EXPECT_EQ(after.y1, before.y1);
    EXPECT_EQ(after.a, reference::couplingCoefficient(352800.0));
    EXPECT_EQ(after.T, 1.0 / 352800.0);
    EXPECT_EQ(p.getFilter3().getSampleRate(), 352800.0f);
    EXPECT_EQ(p.getToneStackSmoother().getSampleRate(), 352800.0f);
    EXPECT_EQ(p.getGainSmoother().getUpdateInterval(), 8);
}

using Scenario = BlockLoopScenario<SloPreamp, reference::Preamp>;

TEST(SloPreampBlockLoop, EqualsTheStageAfterStageReferenceToTheBit)
{
    Scenario s(headRate, 0.4, 4.0);
    // The construction's glides, blocks shorter than the loop's eleven
    // stations, odd lengths and long ones.
    for (int n : {1, 2, 9, 10, 11, 12, 17, 333, 2048, 4097})
        s.run(n);
    // Knob glides started between blocks, mid-glide changes, mode switches.
    s.set(SloPreamp::gain, 1.0f);
    s.run(700);
    s.set(SloPreamp::bass, 0.0f);
    s.set(SloPreamp::treble, 1.0f);
    s.run(3001);
    s.set(SloPreamp::stage4Mode, 1.0f);
    s.run(5000);
    s.set(SloPreamp::gain, 0.2f);
    s.set(SloPreamp::stage4Mode, 0.0f);
    for (int i = 0; i < 40; ++i)
        s.run(37 * (i % 7) + 3);
    s.set(SloPreamp::mids, 0.9f);
    s.set(SloPreamp::volume, 0.1f);
    s.set(SloPreamp::stage4Mode, 0.5f);
    s.run(20000);
    // A reset mid-glide, then a bypassed stretch.
    s.set(SloPreamp::gain, 0.8f);
    s.run(100);
    s.reset();
    s.run(6000);
    s.set(SloPreamp::processingStatus, 0.0f);
    s.run(1000);
    s.set(SloPreamp::processingStatus, 1.0f);
    s.run(30000);
    // The loud part, where every stage draws grid current.
    s.set(SloPreamp::gain, 1.0f);
    while (s.at < s.x.size())
        s.run(8192);
}

TEST(SloPreampBlockLoop, EqualsTheReferenceAfterARateChange)
{
    Scenario s(44100.0f, 0.4, 4.0);
    s.run(3000);
    s.model.setSampleRate(352800.0f);
    s.ref.setRate(352800.0f);
    s.set(SloPreamp::gain, 0.9f);
    for (int i = 0; i < 30; ++i)
        s.run(1500);
}

TEST(SloPreampFailure, ANaNSampleDoesNotOutliveAReset)
{
    SloPreamp p(headRate);
    prepared(p);
    std::vector<double> x = gs::guitarPhrase(headRate, 0.3, 0.1);
    x[1000] = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> y = gs::render(p, x, 2048);
    EXPECT_TRUE(std::isnan(y[1010]));

    p.reset();
    x[1000] = 0.0;
    y = gs::render(p, x, 2048);
    for (double v : y)
        ASSERT_TRUE(std::isfinite(v));

    // Infinite input and knob values from outside keep every index in range.
    x[500] = std::numeric_limits<double>::infinity();
    x[600] = -std::numeric_limits<double>::infinity();
    for (float v : {std::numeric_limits<float>::quiet_NaN(), 1e30f, -5.0f})
        for (int i = 0; i < SloPreamp::numParameters; ++i)
            p.setParameter(i, v);
    gs::render(p, x, 2048);
    p.reset();
    x[500] = x[600] = 0.0;
    y = gs::render(p, x, 2048);
    for (double v : y)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(SloPreampSound, DistortionGrowsWithTheGainAndHasEvenHarmonics)
{
    // A quiet 1 kHz note (-60 dBFS, soft picking): the preamplifier saturates
    // so early that louder ones are near a square wave at every gain.
    double last = 0.0;
    for (float gain : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
    {
        SloPreamp p(headRate);
        prepared(p);
        p.setParameter(SloPreamp::gain, gain);
        const std::vector<double> y = gs::render(p, gs::sine(headRate, 1000.0, 0.001, 0.5), 2048);
        const double distortion = gs::thd(y, headRate, 1000.0, 0.2);
        EXPECT_GT(distortion, last * 1.3) << gain;
        last = distortion;
        // Asymmetric valves: a second harmonic at every gain (about -64 dB
        // at gain 0 on a note this quiet); a symmetric stage leaves none.
        const double h2 = gs::harmonic(y, headRate, 1000.0, 2, 0.2) / gs::harmonic(y, headRate, 1000.0, 1, 0.2);
        EXPECT_GT(h2, 0.0003) << gain;
    }
    EXPECT_GT(last, 0.2); // full gain: heavily distorted
}

#ifdef QUARNET_COUNTS_ALLOCATIONS
TEST(SloPreampAudioThread, ProcessingAllocatesNothing)
{
    SloPreamp p(headRate);
    prepared(p, 8192);
    p.setParameter(SloPreamp::gain, 1.0f);
    std::vector<double> x = gs::guitarPhrase(headRate, 0.3, 0.1);
    quarnet_test::AllocationCounter counter;
    for (size_t at = 0; at + 8192 <= x.size(); at += 8192)
        p.process(x.data() + at, x.data() + at, 8192);
    p.setParameter(SloPreamp::stage4Mode, 1.0f);
    p.process(x.data(), x.data(), 100);
    EXPECT_EQ(counter.count(), 0);
}
#endif

} // namespace
