// The cabinet, impedance-curve and EQ-curve simulators: parameters, model
// selection (also from values outside 0..1), bypass, the output for an
// impulse against the prepared responses and the sections, the right side's
// delay, rate and block-size changes and resets.

#include "amp/simulators/CabinetSimulator.h"
#include "amp/simulators/EqCurveSimulator.h"
#include "amp/simulators/ImpedanceCurveSimulator.h"
#include "amp/simulators/SimulatorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

using namespace Vantor;
using namespace simulator_test;
using IRs = BuiltInImpulseResponses;

namespace
{
// One expected parameter: its name, its default (a 0..1 value), and its range in real units.
struct ParameterInfo
{
    const char* name;
    float defaultValue;
    float min;
    float max;
};

// The helper checks the count, then each parameter's name, default, range and a curve of 0. It
// expects the name "Impedance Curve Simulator" for every simulator passed in.
template <typename Simulator>
void expectParameters(Simulator& s, const std::vector<ParameterInfo>& expected)
{
    ASSERT_EQ(static_cast<int>(expected.size()), s.getNumParameters());
    for (int i = 0; i < s.getNumParameters(); ++i)
    {
        const auto& p = s.getParameter(i);
        EXPECT_EQ(String(expected[size_t(i)].name), p.name) << i;
        EXPECT_EQ(expected[size_t(i)].defaultValue, p.defaultValue) << i;
        EXPECT_EQ(expected[size_t(i)].min, p.range.min) << i;
        EXPECT_EQ(expected[size_t(i)].max, p.range.max) << i;
        EXPECT_EQ(0, p.range.curve) << i;
    }
    EXPECT_EQ(String("Impedance Curve Simulator"), s.name);
}

// The chain's way: built at 44.1 kHz, then prepared for the host.
template <typename Simulator>
std::unique_ptr<Simulator> prepared(float rate, int block)
{
    // The simulator is built at 44.1 kHz, then the rate is set, then the block size.
    auto s = std::make_unique<Simulator>(44100.0f);
    s->setSampleRate(rate);
    s->setBlockSize(block);
    return s;
}
} // namespace

TEST(Simulators, ParametersNamesDefaultsAndRanges)
{
    CabinetSimulator cabinet(44100.0f);
    expectParameters(cabinet, {{"Cab Status", 1.0f, 0.0f, 1.0f},
                               {"Impedance Curve Model", 0.0f, 0.0f, 1.0f},
                               {"Cab L HPF", 0.0f, 20.0f, 500.0f},
                               {"Cab L LPF", 1.0f, 1000.0f, 22000.0f},
                               {"Cab L Resonance", 0.0f, 0.0f, 1.0f},
                               {"Cab R HPF", 0.0f, 20.0f, 500.0f},
                               {"Cab R LPF", 1.0f, 1000.0f, 22000.0f},
                               {"Cab R Resonance", 0.0f, 0.0f, 1.0f}});
    EXPECT_EQ(2, cabinet.getNumInputs());
    EXPECT_EQ(2, cabinet.getNumOutputs());
    ImpedanceCurveSimulator impedance(44100.0f);
    expectParameters(impedance,
                     {{"Impedance Curve Status", 1.0f, 0.0f, 1.0f}, {"Impedance Curve Model", 0.0f, 0.0f, 1.0f}});
    EXPECT_EQ(1, impedance.getNumInputs());
    EqCurveSimulator eq(44100.0f);
    expectParameters(eq, {{"Eq Curve Status", 1.0f, 0.0f, 1.0f}, {"Eq Curve Model", 0.0f, 0.0f, 1.0f}});
    EXPECT_EQ(2, eq.getNumOutputs());
}

// Each record must hold its own copy: the pointer differs from the table's, but every sample, the
// length and the recording rate are equal.
TEST(Simulators, RecordsHoldCopiesOfTheTables)
{
    EqCurveSimulator eq(44100.0f);
    for (int side = 0; side < 2; ++side)
        for (int m = 0; m < EqCurveSimulator::numModels; ++m)
        {
            const auto t = IRs::getTable(IRs::Set::eqCurve, side == 0 ? IRs::Side::left : IRs::Side::right, m);
            const EqCurveSimulator::BuiltInIR& r = eq.getBuiltInImpulseResponse(side, m);
            ASSERT_EQ(t.length, r.length);
            EXPECT_EQ(t.sampleRate, r.sampleRate);
            EXPECT_NE(t.samples, r.samples);
            EXPECT_TRUE(std::equal(t.samples, t.samples + t.length, r.samples));
        }
    // The right-side list points at the same record that getBuiltInImpulseResponse(1, 12) returns.
    EXPECT_EQ(eq.rightImpulseResponses[12], &eq.getBuiltInImpulseResponse(1, 12));
}

// The expectations fit value × model count, truncated and clamped to the last model. For example,
// 0.5 gives 11 of 22, 4 of 9 (from 4.5) and 6 of 13 (from 6.5). A value of 1/9 − 1e-6 gives 2.44,
// 0.9999 and 1.44, which become 2, 0 and 1.
TEST(Simulators, SelectorMapsValuesToModels)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float value;
        int cabinet;
        int impedance;
        int eq;
    };
    // -1: the value changes nothing (the model before stays).
    const Case cases[] = {
        {0.0f, 0, 0, 0},
        {1.0f / 22.0f - 1e-6f, 0, 0, 0},
        {1.0f / 9.0f - 1e-6f, 2, 0, 1},
        {0.5f, 11, 4, 6},
        {1.0f, 21, 8, 12},
        {0.2f, 4, 1, 2},
        {-0.5f, 0, 0, 0},  // held at 0
        {1.5f, 21, 8, 12}, // held at 1
        {1e30f, 21, 8, 12},
        {-1e30f, 0, 0, 0},
        {nan, -1, -1, -1},
        {inf, -1, -1, -1},
        {-inf, -1, -1, -1},
    };
    CabinetSimulator cabinet(44100.0f);
    ImpedanceCurveSimulator impedance(44100.0f);
    EqCurveSimulator eq(44100.0f);
    for (const Case& c : cases)
    {
        // Each case starts from 0.3, which selects models 6, 2 and 3. A value that is ignored
        // shows up as those models staying selected.
        cabinet.setParameter(1, 0.3f); // model 6
        impedance.setParameter(1, 0.3f);
        eq.setParameter(1, 0.3f);
        cabinet.setParameter(1, c.value);
        impedance.setParameter(1, c.value);
        eq.setParameter(1, c.value);
        EXPECT_EQ(c.cabinet < 0 ? 6 : c.cabinet, cabinet.getModelIndex()) << c.value;
        EXPECT_EQ(c.impedance < 0 ? 2 : c.impedance, impedance.getModelIndex()) << c.value;
        EXPECT_EQ(c.eq < 0 ? 3 : c.eq, eq.getModelIndex()) << c.value;
    }
    // Every value of the host's 0.01 grid selects a model in range.
    for (int i = 0; i <= 100; ++i)
    {
        // The upper end, 1.0, must land on model 21, not 22.
        cabinet.setParameter(1, static_cast<float>(i) / 100.0f);
        ASSERT_GE(cabinet.getModelIndex(), 0);
        ASSERT_LT(cabinet.getModelIndex(), 22);
    }
}

// A status below 0.5 bypasses, and exactly 0.5 already processes. NaN is ignored, so the 0.5 set
// before it keeps the simulator active.
TEST(Simulators, StatusBelowHalfPassesTheSignal)
{
    const auto x = noise(1000, 1);
    auto cabinet = prepared<CabinetSimulator>(48000.0f, 256);
    cabinet->setParameter(0, 0.49f);
    // The comparison is exact: a bypassed simulator returns the input bit for bit.
    EXPECT_EQ(x, runMono(*cabinet, x, 256));
    std::vector<float> left, right;
    runMonoToStereo(*cabinet, x, left, right, 256);
    EXPECT_EQ(x, left);
    EXPECT_EQ(x, right);
    cabinet->setParameter(0, 0.5f);
    EXPECT_NE(x, runMono(*cabinet, x, 256));
    cabinet->setParameter(0, std::numeric_limits<float>::quiet_NaN()); // ignored
    EXPECT_EQ(AudioProcessor::active, cabinet->getStatus());

    auto impedance = prepared<ImpedanceCurveSimulator>(48000.0f, 256);
    impedance->setParameter(0, 0.2f);
    EXPECT_EQ(x, runMono(*impedance, x, 256));
    auto eq = prepared<EqCurveSimulator>(48000.0f, 256);
    eq->setParameter(0, 0.0f);
    EXPECT_EQ(x, runMono(*eq, x, 256));
}

// The output for a unit impulse is each model's prepared response, then its
// sections; on the right side 20 ms later.
TEST(Simulators, CabinetImpulseGivesPreparedResponseThroughSectionsAndDelay)
{
    const float rate = 48000.0f;
    auto cabinet = prepared<CabinetSimulator>(rate, 128);
    cabinet->setParameter(2, 0.5f);  // left HPF 260 Hz
    cabinet->setParameter(3, 0.25f); // left LPF 6250 Hz
    cabinet->setParameter(5, 0.1f);  // right HPF 68 Hz
    cabinet->setParameter(6, 0.5f);  // right LPF 11500 Hz
    for (int model = 0; model < 22; ++model)
    {
        cabinet->setParameter(1, (static_cast<float>(model) + 0.5f) / 22.0f);
        ASSERT_EQ(model, cabinet->getModelIndex());
        // The reset keeps the previous model's tail out of this model's output.
        cabinet->reset();
        const auto left = prepared(IRs::Set::cabinet, 0, model, rate);
        const auto right = prepared(IRs::Set::cabinet, 1, model, rate);
        // The right side is 20 ms later, which is 960 samples at 48 kHz. The extra 512 samples let
        // the filter sections decay.
        const int n = static_cast<int>(std::max(left.size(), right.size())) + 960 + 512;
        std::vector<float> outLeft, outRight;
        runMonoToStereo(*cabinet, impulse(n), outLeft, outRight, 128);
        EXPECT_LT(largestDifference(expectedImpulseOutput(left, rate, 260.0f, 6250.0f, 0, n), outLeft), 2e-6)
            << "left " << model;
        EXPECT_LT(largestDifference(expectedImpulseOutput(right, rate, 68.0f, 11500.0f, 960, n), outRight), 2e-6)
            << "right " << model;
        cabinet->reset();
        // The mono path must give the left side's output exactly.
        EXPECT_LT(largestDifference(expectedImpulseOutput(left, rate, 260.0f, 6250.0f, 0, n),
                                    runMono(*cabinet, impulse(n), 128)),
                  2e-6)
            << "mono " << model;
    }
}

// The curve simulators have no filter parameters, so their sections stay at the processors'
// defaults of 10 Hz and 22 kHz.
TEST(Simulators, CurveSimulatorsImpulseGivesPreparedResponseAt10HzAnd22kHz)
{
    const float rate = 48000.0f;
    auto impedance = prepared<ImpedanceCurveSimulator>(rate, 128);
    for (int model = 0; model < 9; ++model)
    {
        // The value (model + 0.5) / 9 lies in the middle of the impedance model's slot, away from
        // the boundaries.
        impedance->setParameter(1, (static_cast<float>(model) + 0.5f) / 9.0f);
        const auto h = prepared(IRs::Set::impedanceCurve, 0, model, rate);
        const int n = static_cast<int>(h.size()) + 512;
        impedance->reset();
        EXPECT_LT(largestDifference(expectedImpulseOutput(h, rate, 10.0f, 22000.0f, 0, n),
                                    runMono(*impedance, impulse(n), 128)),
                  2e-6)
            << model;
    }
    auto eq = prepared<EqCurveSimulator>(rate, 128);
    for (int model = 0; model < 13; ++model)
    {
        eq->setParameter(1, (static_cast<float>(model) + 0.5f) / 13.0f);
        const auto h = prepared(IRs::Set::eqCurve, 0, model, rate);
        // The EQ's right side is delayed by 960 samples at 48 kHz, so n covers the response plus
        // that delay plus the filter tail.
        const int n = static_cast<int>(h.size()) + 960 + 512;
        eq->reset();
        std::vector<float> left, right;
        runMonoToStereo(*eq, impulse(n), left, right, 128);
        const auto expected = expectedImpulseOutput(h, rate, 10.0f, 22000.0f, 0, n);
        EXPECT_LT(largestDifference(expected, left), 2e-6) << model;
        EXPECT_LT(largestDifference(expectedImpulseOutput(h, rate, 10.0f, 22000.0f, 960, n), right), 2e-6) << model;
    }
}

// A side's filter parameters are sent to all 22 processors of that side and to none of the other
// side's.
TEST(Simulators, SectionSettingsReachEveryProcessorOfOneSide)
{
    CabinetSimulator cabinet(44100.0f);
    // Before any parameter is set the processors keep their own settings.
    for (int m = 0; m < 22; ++m)
    {
        EXPECT_EQ(10.0f, cabinet.leftProcessors[m].highPass.frequency.load());
        EXPECT_EQ(22000.0f, cabinet.rightProcessors[m].lowPass.frequency.load());
    }
    cabinet.setParameter(2, 0.5f);
    cabinet.setParameter(3, 0.5f);
    cabinet.setParameter(4, 0.3f);
    for (int m = 0; m < 22; ++m)
    {
        // The frequencies follow the linear mapping: 20 + 0.5 × 480 = 260 Hz, and 1000 + 0.5 ×
        // 21000 = 11500 Hz.
        EXPECT_EQ(260.0f, cabinet.leftProcessors[m].highPass.frequency.load());
        EXPECT_EQ(11500.0f, cabinet.leftProcessors[m].lowPass.frequency.load());
        EXPECT_EQ(0.3f, cabinet.leftProcessors[m].resonanceMix.load());
        // Once a high-pass frequency is set, its mix is expected to be full.
        EXPECT_EQ(1.0f, cabinet.leftProcessors[m].highPass.mix.load());
        EXPECT_EQ(10.0f, cabinet.rightProcessors[m].highPass.frequency.load());
        EXPECT_EQ(22000.0f, cabinet.rightProcessors[m].lowPass.frequency.load());
        EXPECT_EQ(0.0f, cabinet.rightProcessors[m].resonanceMix.load());
    }
    // The defaults move them to 20 Hz and 22000 Hz; outside values are held.
    cabinet.setParameter(5, 0.0f);
    // A value of 7.0 is held at 1, which gives 22000 Hz.
    cabinet.setParameter(6, 7.0f);
    // NaN is ignored, so the resonance stays at 0.
    cabinet.setParameter(7, std::numeric_limits<float>::quiet_NaN());
    for (int m = 0; m < 22; ++m)
    {
        EXPECT_EQ(20.0f, cabinet.rightProcessors[m].highPass.frequency.load());
        EXPECT_EQ(22000.0f, cabinet.rightProcessors[m].lowPass.frequency.load());
        EXPECT_EQ(0.0f, cabinet.rightProcessors[m].resonanceMix.load());
    }
    // Coefficients follow the frequency at the section's rate.
    MatchedBiquadFilter reference = cabinet.leftProcessors[0].highPass;
    reference.frequency = 260.0f;
    reference.computeCoefficients();
    EXPECT_EQ(reference.b0.load(), cabinet.leftProcessors[21].highPass.b0.load());
    EXPECT_EQ(reference.a1.load(), cabinet.leftProcessors[21].highPass.a1.load());
}

// Parameters 5 to 7 belong to the right side. Mono output comes from the left side only, so
// setting them far off must leave mono output bit-identical.
TEST(Simulators, RightSideParametersLeaveTheMonoPathAlone)
{
    const auto x = noise(4000, 2);
    auto a = prepared<CabinetSimulator>(48000.0f, 128);
    auto b = prepared<CabinetSimulator>(48000.0f, 128);
    b->setParameter(5, 0.9f);
    b->setParameter(6, 0.1f);
    b->setParameter(7, 1.0f);
    for (auto* s : {a.get(), b.get()})
        s->setParameter(1, 0.7f);
    EXPECT_EQ(runMono(*a, x, 128), runMono(*b, x, 128));
}

// When the left output overwrites the input in place, the right side must still see the original
// input. The outputs must equal those from separate buffers exactly.
TEST(Simulators, MonoToStereoInPlaceKeepsTheRightInput)
{
    const auto x = noise(3000, 3);
    auto a = prepared<CabinetSimulator>(48000.0f, 256);
    auto b = prepared<CabinetSimulator>(48000.0f, 256);
    std::vector<float> left, right;
    runMonoToStereo(*a, x, left, right, 256);
    // The input buffer is also the left output.
    std::vector<float> io(x), right2(x.size());
    for (size_t pos = 0; pos < x.size(); pos += 256)
    {
        const int n = static_cast<int>(std::min(size_t(256), x.size() - pos));
        b->processMonoToStereo(io.data() + pos, io.data() + pos, right2.data() + pos, n);
    }
    EXPECT_EQ(left, io);
    EXPECT_EQ(right, right2);
}

TEST(Simulators, RightEqualsLeftDelayedForMatchingSides)
{
    // Model 0 of the cabinet and every EQ curve have the same response on both
    // sides: the right output is the left one 20 ms later (960 samples at
    // 48 kHz, 882 and 1920 after a change to 44.1 and 96 kHz), from the very
    // start.
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
    {
        // The delay is 20 ms: 882 samples at 44.1 kHz, 960 at 48 kHz and 1920 at 96 kHz.
        const int delay = static_cast<int>(rate / 50.0f);
        auto cabinet = std::make_unique<CabinetSimulator>(48000.0f);
        cabinet->setSampleRate(rate);
        cabinet->setBlockSize(100);
        const auto x = noise(6000, 4);
        std::vector<float> left, right;
        runMonoToStereo(*cabinet, x, left, right, 100);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(i >= size_t(delay) ? left[i - size_t(delay)] : 0.0f, right[i], 2e-6) << rate << " " << i;
    }
}

// Settings made before a rate change must survive it, and the processors must move to the new
// rate.
TEST(Simulators, RateChangeReloadsResponsesAndKeepsSettings)
{
    auto cabinet = std::make_unique<CabinetSimulator>(44100.0f);
    cabinet->setParameter(2, 0.5f);
    cabinet->setParameter(7, 0.4f);
    cabinet->setSampleRate(96000.0f);
    cabinet->setBlockSize(64);
    for (int m = 0; m < 22; ++m)
    {
        EXPECT_EQ(96000.0f, cabinet->leftProcessors[m].highPass.sampleRate.load());
        EXPECT_EQ(260.0f, cabinet->leftProcessors[m].highPass.frequency.load());
        EXPECT_EQ(0.4f, cabinet->rightProcessors[m].resonanceMix.load());
    }
    // Model 0's 200-sample response becomes 401 samples at 96 kHz.
    cabinet->reset();
    const auto h = prepared(IRs::Set::cabinet, 0, 0, 96000.0f);
    // Following the length rule, 200 × 96000 / 48000 = 400, plus one, gives 401.
    ASSERT_EQ(401u, h.size());
    // The left high-pass is at 260 Hz from parameter 2. The low-pass stays at its 22000 Hz
    // default.
    EXPECT_LT(largestDifference(expectedImpulseOutput(h, 96000.0f, 260.0f, 22000.0f, 0, 1000),
                                runMono(*cabinet, impulse(1000), 64)),
              2e-6);
    // Refused rates change nothing.
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 5.0e6f})
    {
        cabinet->setSampleRate(bad);
        EXPECT_EQ(96000.0f, cabinet->getSampleRate());
    }
}

// Here only the block size is set. The processors and the responses stay at the 48 kHz
// construction rate.
TEST(Simulators, ProcessorsFollowTheConstructionRate)
{
    // A simulator built at 48 kHz runs its processors at 48 kHz.
    CabinetSimulator cabinet(48000.0f);
    for (int m = 0; m < 22; ++m)
        EXPECT_EQ(48000.0f, cabinet.rightProcessors[m].getSampleRate());
    cabinet.setBlockSize(128);
    const auto h = prepared(IRs::Set::cabinet, 0, 0, 48000.0f);
    EXPECT_LT(largestDifference(expectedImpulseOutput(h, 48000.0f, 10.0f, 22000.0f, 0, 800),
                                runMono(cabinet, impulse(800), 128)),
              2e-6);
}

// A NaN construction rate falls back to 44.1 kHz for the processors. A later valid setSampleRate
// still prepares correctly.
TEST(Simulators, UnusableConstructionRateLeavesProcessorsAt44100)
{
    EqCurveSimulator eq(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(44100.0f, eq.leftProcessors[0].getSampleRate());
    eq.setSampleRate(48000.0f);
    eq.setBlockSize(64);
    const auto h = prepared(IRs::Set::eqCurve, 0, 0, 48000.0f);
    EXPECT_LT(
        largestDifference(expectedImpulseOutput(h, 48000.0f, 10.0f, 22000.0f, 0, 600), runMono(eq, impulse(600), 64)),
        2e-6);
}

// The scratch starts at 512 samples, grows to the block size when that is larger, and never
// shrinks. The impedance simulator starts with none.
TEST(Simulators, BlockSizeGrowsScratchAndLongCallsRunInPieces)
{
    CabinetSimulator cabinet(48000.0f);
    EXPECT_EQ(512u, cabinet.getScratchCapacity());
    cabinet.setBlockSize(64);
    EXPECT_EQ(512u, cabinet.getScratchCapacity());
    cabinet.setBlockSize(1024);
    EXPECT_EQ(1024u, cabinet.getScratchCapacity());
    cabinet.setBlockSize(256);
    EXPECT_EQ(1024u, cabinet.getScratchCapacity());
    ImpedanceCurveSimulator impedance(48000.0f);
    EXPECT_EQ(0u, impedance.getScratchCapacity());

    // A call longer than the scratch buffer gives what shorter calls give.
    auto a = prepared<EqCurveSimulator>(48000.0f, 512);
    auto b = prepared<EqCurveSimulator>(48000.0f, 512);
    const auto x = noise(5000, 5);
    std::vector<float> l1, r1, l2, r2;
    // A single 5000-sample call must match calls of 500 to within 1e-6, not bit for bit.
    runMonoToStereo(*a, x, l1, r1, 5000);
    runMonoToStereo(*b, x, l2, r2, 500);
    EXPECT_LT(largestDifference(l1, l2), 1e-6);
    EXPECT_LT(largestDifference(r1, r2), 1e-6);
}

TEST(Simulators, ModelChangeKeepsTailsAndResetClearsThem)
{
    auto eq = prepared<EqCurveSimulator>(48000.0f, 128);
    // 0.5 × 13 = 6.5 selects model 6. That response, recorded at 48 kHz, keeps its 4097 samples at
    // this rate.
    eq->setParameter(1, 0.5f); // model 6, the 4097-sample response
    runMono(*eq, noise(1024, 6), 128);
    eq->setParameter(1, 0.0f);
    // Only 256 samples are run on model 0, far shorter than model 6's response, so model 6's state
    // still holds a tail.
    runMono(*eq, noise(256, 7), 128);
    eq->setParameter(1, 0.5f);
    // Back on model 6 its tail goes on.
    const auto tail = runMono(*eq, std::vector<float>(128, 0.0f), 128);
    EXPECT_TRUE(std::any_of(tail.begin(), tail.end(), [](float v) { return v != 0.0f; }));
    eq->reset();
    // After the reset, all 4096 zero-input samples must be exactly zero.
    const auto silence = runMono(*eq, std::vector<float>(4096, 0.0f), 128);
    EXPECT_TRUE(std::all_of(silence.begin(), silence.end(), [](float v) { return v == 0.0f; }));
}

// The cabinet's two sides run together (their filter sections in one loop)
// and give each side, bit for bit, what that side's processor gives alone:
// sides tuned apart, resonance on one of them, calls of several sizes, a
// model change while they run, in mono-to-stereo and in stereo.
TEST(Simulators, CabinetSidesTogetherEqualEachSideAlone)
{
    // The first pass runs mono-to-stereo, the second stereo.
    for (bool stereo : {false, true})
    {
        SCOPED_TRACE(stereo);
        auto together = prepared<CabinetSimulator>(48000.0f, 128);
        auto alone = prepared<CabinetSimulator>(48000.0f, 128);
        for (CabinetSimulator* c : {together.get(), alone.get()})
            for (const auto& [index, value] : std::vector<std::pair<int, float>>{
                     {1, 0.3f}, {2, 0.2f}, {3, 0.3f}, {5, 0.6f}, {6, 0.9f}, {7, 0.5f}})
                c->setParameter(index, value);
        const auto x = noise(128 * 30, 31), y = noise(128 * 30, 32);
        std::vector<float> l(x.size()), r(x.size()), expectedL(x.size()), expectedR(x.size());
        // Calls cycle through 128, 77, 1, 128 and 50 samples, so block boundaries fall at
        // irregular places.
        const int sizes[] = {128, 77, 1, 128, 50};
        for (size_t pos = 0, call = 0; pos < x.size(); ++call)
        {
            const int n = static_cast<int>(std::min(size_t(sizes[call % 5]), x.size() - pos));
            // On call 12 both simulators switch to model 17, since 0.8 × 22 = 17.6.
            if (call == 12)
                for (CabinetSimulator* c : {together.get(), alone.get()})
                    c->setParameter(1, 0.8f);
            std::vector<float> in(x.begin() + long(pos), x.begin() + long(pos) + n);
            std::vector<float> inRight(y.begin() + long(pos), y.begin() + long(pos) + n);
            // The model is read on every call, so the single-side reference follows the change at
            // the same call as the combined path.
            const int model = alone->getModelIndex();
            // The reference runs each side's processor directly. Only `together` goes through the
            // combined two-side path.
            alone->getProcessor(0, model).process(in.data(), expectedL.data() + pos, n);
            // In mono-to-stereo, the right processor gets the same mono input as the left.
            alone->getProcessor(1, model).process(stereo ? inRight.data() : in.data(), expectedR.data() + pos, n);
            if (stereo)
                together->processStereo(in.data(), inRight.data(), l.data() + pos, r.data() + pos, n);
            else
                together->processMonoToStereo(in.data(), l.data() + pos, r.data() + pos, n);
            pos += size_t(n);
        }
        for (size_t i = 0; i < x.size(); ++i)
        {
            // The combined path must equal each side alone exactly, not within a tolerance.
            ASSERT_EQ(expectedL[i], l[i]) << "left " << i;
            ASSERT_EQ(expectedR[i], r[i]) << "right " << i;
        }
    }
}
