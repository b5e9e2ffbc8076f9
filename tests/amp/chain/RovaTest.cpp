// The amplifier chain: its parameters and where each one goes, the
// oversampling factor and when it takes effect, the order of its stages
// against a chain assembled here from separate stages, bypass, reset,
// blocks longer than prepared, and an audio side that allocates nothing.

#include "amp/chain/Rova.h"
#include "amp/ParameterTable.h"
#include "amp/head/RovaAmplifier.h"
#include "amp/simulators/SimulatorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "support/AllocationCounter.h"

using namespace Vantor;

namespace
{

// Wraps the shared test noise with its third argument fixed at 0.25, so the same n and seed always
// give the same samples within one run.
std::vector<float> noise(int n, unsigned seed)
{
    return simulator_test::noise(n, seed, 0.25f);
}

// Compares bytes, not values. This is stricter than ==: -0.0 and 0.0 differ, and NaNs with equal
// bits match. The size check comes first so memcmp never reads past the shorter vector.
bool bitEqual(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Builds the chain at 44100 Hz and then prepares it at another rate and block size, so most tests
// run stages that were constructed for one rate and prepared for another. The defaults are 48000
// Hz and 128 samples.
std::unique_ptr<Rova> preparedChain(float rate = 48000.0f, int block = 128)
{
    auto chain = std::make_unique<Rova>("Kelm Audio ROVA", 44100.0f);
    chain->setSampleRate(rate);
    chain->setBlockSize(block);
    return chain;
}

// Sum of the magnitudes of every stage's section state, up and down.
double stageStateMagnitude(Rova::Oversampler& oversampler)
{
    // Only channel 0 is read. Each up- and down-sampler holds 2 × coefficient count input and
    // output entries. A sum of exactly 0.0 means every section of every stage is at rest.
    double sum = 0.0;
    auto& cascade = oversampler.getCascade();
    for (int stage = 0; stage < cascade.getStageCount(); ++stage)
    {
        auto& u = cascade.getUpsampler(stage);
        auto& d = cascade.getDownsampler(stage);
        for (int i = 0; i < 2 * u.getCoefficientCount(); ++i)
            sum += std::abs(u.getInputState(0)[i]) + std::abs(u.getOutputState(0)[i]);
        for (int i = 0; i < 2 * d.getCoefficientCount(); ++i)
            sum += std::abs(d.getInputState(0)[i]) + std::abs(d.getOutputState(0)[i]);
    }
    return sum;
}

} // namespace

// All 36 rows are checked in both the current and the default program against the shared parameter
// table, so the two programs start identical and match the table by name, default, starting value
// and range.
TEST(RovaParameters, TableNamesDefaultsAndRanges)
{
    Rova chain("Kelm Audio ROVA", 44100.0f);
    ASSERT_EQ(chain.getNumParameters(), 36);
    for (int index = 0; index < 36; ++index)
    {
        SCOPED_TRACE(index);
        const parameter_table::Parameter row = parameter_table::chainParameter(index);
        for (Program* program : {&chain.currentProgram, &chain.defaultProgram})
        {
            const auto& p = *program->parameters[index];
            EXPECT_TRUE(p.name == String(row.name.c_str()));
            EXPECT_EQ(p.defaultValue, row.defaultValue);
            EXPECT_EQ(p.value.load(), row.defaultValue);
            // Index 12 is the only row whose range is -18..18; every other row runs 0..1.
            EXPECT_EQ(p.range.min, index == 12 ? -18.0f : 0.0f);
            EXPECT_EQ(p.range.max, index == 12 ? 18.0f : 1.0f);
            EXPECT_EQ(p.range.curve, 0);
            EXPECT_TRUE(p.range.flagA && p.range.flagB);
        }
    }
    // 0.833 is the float nearest to it.
    float inputGainDefault = chain.getParameterDefault(12);
    // The default is copied into an integer and compared bit for bit, so the check does not rest
    // on float tolerance or rounding in the comparison.
    std::uint32_t bits;
    std::memcpy(&bits, &inputGainDefault, sizeof bits);
    EXPECT_EQ(bits, 0x3F553F7Du);

    // The metadata must be a string that is empty yet not null, which tells an empty path apart
    // from a missing one.
    const Variant& irPath = chain.getMetadata("IRPath");
    ASSERT_TRUE(irPath.isString());
    EXPECT_TRUE(irPath.getString().isEmpty() && !irPath.getString().isNull());
}

TEST(RovaConstruction, ActiveAtFourTimesWithTheHeadAt176400AndNoLatency)
{
    Rova chain("Kelm Audio ROVA", 44100.0f);
    EXPECT_EQ(chain.getStatus(), AudioProcessor::active);
    // Three stages give at most 8x. The chain starts at 4x with the head as the oversampler's only
    // processor, so the head runs at 4 × 44100 = 176400 Hz.
    EXPECT_EQ(chain.getOversampler().getMaxOversamplingFactor(), 8);
    EXPECT_EQ(chain.getOversampler().getStageCount(), 3);
    EXPECT_EQ(chain.getOversampler().getOversamplingFactor(), 4);
    ASSERT_EQ(chain.getOversampler().processors.getSize(), 1);
    EXPECT_EQ(static_cast<AudioProcessor*>(chain.getOversampler().processors[0]), &chain.getHead());
    EXPECT_EQ(chain.getHead().getSampleRate(), 176400.0f);
    EXPECT_EQ(chain.getHead().name, String("Kelm Audio ROVA Amplifier"));
    EXPECT_EQ(chain.getNumInputs(), 1);
    EXPECT_EQ(chain.getNumOutputs(), 2);
    // The latency stays 0 whichever factor parameter 22 requests.
    for (float v : {0.0f, 0.5f, 1.0f})
    {
        chain.setParameter(22, v);
        EXPECT_EQ(chain.getLatency(), 0.0f);
    }
    // Every stage built for 44100 Hz.
    EXPECT_EQ(chain.getOversampler().getSampleRate(), 44100.0f);
    EXPECT_EQ(chain.getCabinetSimulator().getSampleRate(), 44100.0f);
    EXPECT_EQ(chain.getEqCurveSimulator().getSampleRate(), 44100.0f);
    EXPECT_EQ(chain.getImpedanceCurveSimulator().getSampleRate(), 44100.0f);
}

TEST(RovaConstruction, ChainBuiltForAnotherRateRunsItsStagesThere)
{
    // Built and prepared at 48000 Hz, the head runs at 4 × 48000 = 192000 Hz.
    Rova chain("Kelm Audio ROVA", 48000.0f);
    chain.setSampleRate(48000.0f);
    EXPECT_EQ(chain.getOversampler().getSampleRate(), 48000.0f);
    EXPECT_EQ(chain.getCabinetSimulator().getSampleRate(), 48000.0f);
    EXPECT_EQ(chain.getHead().getSampleRate(), 192000.0f);
}

TEST(RovaOversampling, ValuesSelectTwoFourOrEightAndNeverMore)
{
    struct Case
    {
        float value;
        int factor;
    };
    // Values below 1/3 give 2x, values from 1/3 up to below 2/3 give 4x, and 2/3 and above give
    // 8x. As floats, 0.3333f falls just below third and 0.6666f just below twoThirds. Values
    // outside 0..1 are clamped, and NaN falls to 2x.
    const float third = 1.0f / 3.0f;
    const float twoThirds = 2.0f / 3.0f;
    const Case cases[] = {{0.0f, 2},
                          {0.3333f, 2},
                          {third, 4},
                          {0.5f, 4},
                          {0.6666f, 4},
                          {twoThirds, 8},
                          {1.0f, 8},
                          // From outside: never above the three stages, never below 2x.
                          {4.0f / 3.0f, 8},
                          {2.0f, 8},
                          {1e30f, 8},
                          {std::numeric_limits<float>::infinity(), 8},
                          {-0.5f, 2},
                          {-std::numeric_limits<float>::infinity(), 2},
                          {std::numeric_limits<float>::quiet_NaN(), 2}};
    auto chain = preparedChain(48000.0f, 64);
    std::vector<float> x = noise(64, 1), y(64);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        // The requested factor changes at once. The running factor and the head's rate follow only
        // after a block has been processed.
        chain->setParameter(22, c.value);
        EXPECT_EQ(chain->getRequestedOversamplingFactor(), c.factor);
        chain->process(x.data(), y.data(), 64);
        EXPECT_EQ(chain->getOversampler().getOversamplingFactor(), c.factor);
        EXPECT_EQ(chain->getHead().getSampleRate(), 48000.0f * static_cast<float>(c.factor));
    }
}

TEST(RovaOversampling, NewFactorWaitsForTheNextBlockThenClearsEveryStage)
{
    auto chain = preparedChain(48000.0f, 128);
    // The preamplifier and power amplifier pass their input through (the
    // overdrive is off by default), so the head keeps no memory of the noise
    // and a silent block reaches the down-sampling stages as silence.
    chain->setParameter(4, 0.0f);
    chain->setParameter(11, 0.0f);
    std::vector<float> x = noise(128, 2), y(128);
    for (int i = 0; i < 8; ++i)
        chain->process(x.data(), y.data(), 128);
    // Eight noise blocks fill the stage states. The nonzero assertion is what makes the later
    // check for exactly zero meaningful.
    ASSERT_GT(stageStateMagnitude(chain->getOversampler()), 0.0);

    // A value of 1.0 requests 8x.
    chain->setParameter(22, 1.0f);
    // Recorded only: the running factor, the head's rate and the stages stay.
    EXPECT_EQ(chain->getOversampler().getOversamplingFactor(), 4);
    EXPECT_EQ(chain->getHead().getSampleRate(), 192000.0f);
    EXPECT_GT(stageStateMagnitude(chain->getOversampler()), 0.0);

    // Taken up at the next block's start: every stage starts from zero, so
    // a silent block leaves every state at zero.
    std::vector<float> silence(128, 0.0f);
    chain->process(silence.data(), y.data(), 128);
    EXPECT_EQ(chain->getOversampler().getOversamplingFactor(), 8);
    EXPECT_EQ(chain->getHead().getSampleRate(), 384000.0f);
    EXPECT_EQ(stageStateMagnitude(chain->getOversampler()), 0.0);
}

TEST(RovaOversampling, ValueOfTheRunningFactorChangesNothing)
{
    auto chain = preparedChain(48000.0f, 128);
    std::vector<float> x = noise(128, 3), y(128);
    chain->process(x.data(), y.data(), 128);
    const double before = stageStateMagnitude(chain->getOversampler());
    ASSERT_GT(before, 0.0);
    // 0.4 and 0.5 both mean 4x; a round trip through 8x that no block saw
    // changes nothing either.
    chain->setParameter(22, 0.4f);
    chain->setParameter(22, 1.0f);
    chain->setParameter(22, 0.6f);
    chain->setSampleRate(48000.0f);
    EXPECT_EQ(stageStateMagnitude(chain->getOversampler()), before);
    EXPECT_EQ(chain->getHead().getSampleRate(), 192000.0f);
}

TEST(RovaOversampling, PreparationTakesUpARecordedFactor)
{
    Rova chain("Kelm Audio ROVA", 44100.0f);
    // Preparation takes up a recorded factor without a block. setSampleRate at 8x gives 8 × 48000
    // = 384000 Hz, and setBlockSize at 2x gives 2 × 48000 = 96000 Hz.
    chain.setParameter(22, 1.0f);
    chain.setSampleRate(48000.0f);
    EXPECT_EQ(chain.getHead().getSampleRate(), 384000.0f);
    chain.setParameter(22, 0.0f);
    chain.setBlockSize(256);
    EXPECT_EQ(chain.getHead().getSampleRate(), 96000.0f);
    // A new host rate reaches the head at the running factor.
    chain.setSampleRate(96000.0f);
    // At the running 2x, the new rate gives 2 × 96000 = 192000 Hz.
    EXPECT_EQ(chain.getHead().getSampleRate(), 192000.0f);
}

TEST(RovaBinding, EachParameterReachesItsStageUnchanged)
{
    Rova chain("Kelm Audio ROVA", 44100.0f);
    struct Target
    {
        ProgrammableComponent* stage;
        int index;
    };
    // Maps a chain index to its stage and that stage's own index. Indices 1–21 go to the head
    // unchanged, 24–25 to impedance 0–1, 26–27 to EQ 0–1, and 28–35 to cabinet 0–7. For example,
    // 31 maps to cabinet index 3.
    auto targetOf = [&](int i) -> Target
    {
        if (i >= 1 && i <= 21)
            return {&chain.getHead(), i};
        if (i == 24 || i == 25)
            return {&chain.getImpedanceCurveSimulator(), i - 24};
        if (i == 26 || i == 27)
            return {&chain.getEqCurveSimulator(), i - 26};
        return {&chain.getCabinetSimulator(), i - 28};
    };
    for (int i = 1; i <= 35; ++i)
    {
        // Indices 22 and 23 belong to no stage.
        if (i == 22 || i == 23)
            continue;
        SCOPED_TRACE(i);
        const Target t = targetOf(i);
        for (float v : {0.37f, 0.0f, 1.0f, 0.62f})
        {
            chain.setParameter(i, v);
            EXPECT_EQ(t.stage->getParameterValue(t.index), v);
        }
    }
    // The head's own "Power" never follows the chain's.
    chain.setParameter(0, 0.0f);
    // The head keeps its own 1.0 while the chain's status becomes bypassed.
    EXPECT_EQ(chain.getHead().getParameterValue(0), 1.0f);
    EXPECT_EQ(chain.getStatus(), AudioProcessor::bypassed);
}

TEST(RovaBinding, ValuesFromOutsideAreHeldAtTheEndsOrIgnored)
{
    Rova chain("Kelm Audio ROVA", 44100.0f);
    chain.setParameter(25, 0.3f);
    chain.setParameter(29, 0.3f);
    chain.setParameter(20, 0.3f);
    struct Case
    {
        float value;
        float expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c : {Case{7.0f, 1.0f}, Case{-3.0f, 0.0f}, Case{nan, 0.0f}, Case{inf, 0.0f}, Case{-inf, 0.0f}})
    {
        SCOPED_TRACE(c.value);
        chain.setParameter(25, 0.3f);
        chain.setParameter(29, 0.3f);
        chain.setParameter(20, 0.3f);
        chain.setParameter(25, c.value);
        chain.setParameter(29, c.value);
        chain.setParameter(20, c.value);
        const float expected = std::isfinite(c.value) ? c.expected : 0.3f;
        EXPECT_EQ(chain.getImpedanceCurveSimulator().getParameterValue(1), expected);
        EXPECT_EQ(chain.getCabinetSimulator().getParameterValue(1), expected);
        EXPECT_EQ(chain.getHead().getParameterValue(20), expected);
    }
    // After the bad values, each simulator's model index stays within its model count.
    const int models[] = {chain.getImpedanceCurveSimulator().getModelIndex(),
                          chain.getCabinetSimulator().getModelIndex()};
    EXPECT_GE(models[0], 0);
    EXPECT_LT(models[0], ImpedanceCurveSimulator::numModels);
    EXPECT_GE(models[1], 0);
    EXPECT_LT(models[1], CabinetSimulator::numModels);
}

TEST(RovaBinding, ParameterTwentyThreeAndUnknownIndicesChangeNothing)
{
    auto chain = preparedChain();
    auto other = preparedChain();
    const std::vector<float> x = noise(1024, 4);
    // The other chain gets none of these calls. Bit-equal outputs from the same in-place input
    // show that index 23 and the rejected indices 36 and -1 reached no stage.
    chain->setParameter(23, 0.0f);
    chain->setParameter(23, 1.0f);
    EXPECT_FALSE(chain->setParameter(36, 0.2f).success);
    EXPECT_FALSE(chain->setParameter(-1, 0.2f).success);
    std::vector<float> a(x), b(x);
    chain->process(a.data(), a.data(), 1024);
    other->process(b.data(), b.data(), 1024);
    EXPECT_TRUE(bitEqual(a, b));
}

namespace
{
// The chain as separate stages in their documented order, each through its
// own double-precision entry point: the oversampler with a head of its own,
// then the impedance-curve, EQ-curve and cabinet simulators.
class StageByStage
{
public:
    // The reference runs in doubles on its own stages and its own head, built at 44100 Hz and
    // prepared like the chain.
    StageByStage(const Rova& chainToCopy, float rate, int block)
    {
        Array<PolyphaseIIRPrototype<double>> prototypes;
        // There is one prototype per stage, three in all, which matches the chain's 8x capacity.
        prototypes.add({0.01, 0.0, 8});
        prototypes.add({0.025, 0.0, 4});
        prototypes.add({0.05, 0.0, 2});
        oversampler = std::make_unique<Rova::Oversampler>(prototypes, 44100.0f);
        auto* head = new RovaAmplifier("Kelm Audio ROVA Amplifier", 44100.0f);
        Rova& chain = const_cast<Rova&>(chainToCopy);
        // Values are copied from the chain: head 1–21, impedance 24–25, EQ 26–27 and cabinet
        // 28–35. The reference must therefore be built after the chain has been voiced.
        for (int i = 1; i <= 21; ++i)
            head->setParameter(i, chain.getParameterValue(i));
        oversampler->processors.add(head);
        // The reference takes the requested factor, the one the chain adopts at its first block.
        oversampler->setOversamplingFactor(chain.getRequestedOversamplingFactor());
        for (int i = 0; i < 2; ++i)
        {
            impedance.setParameter(i, chain.getParameterValue(24 + i));
            eq.setParameter(i, chain.getParameterValue(26 + i));
        }
        for (int i = 0; i < 8; ++i)
            cabinet.setParameter(i, chain.getParameterValue(28 + i));
        for (AudioProcessor* p : std::initializer_list<AudioProcessor*>{oversampler.get(), &impedance, &eq, &cabinet})
        {
            p->setSampleRate(rate);
            p->setBlockSize(block);
        }
        // The buffers are sized to the block, so process must never be called with n above it.
        in.resize(static_cast<size_t>(block));
        left.resize(static_cast<size_t>(block));
        right.resize(static_cast<size_t>(block));
    }

    // Float input is widened to double and every stage runs in place on left. When r is null the
    // cabinet runs mono; otherwise it also fills right. Narrowing to float happens only at the
    // end, so a bit-equal match means the chain takes the same double path.
    void process(const float* x, float* l, float* r, int n)
    {
        for (int i = 0; i < n; ++i)
            in[size_t(i)] = x[i];
        oversampler->process(in.data(), left.data(), n);
        impedance.process(left.data(), left.data(), n);
        eq.process(left.data(), left.data(), n);
        if (r == nullptr)
            cabinet.process(left.data(), left.data(), n);
        else
            cabinet.processMonoToStereo(left.data(), left.data(), right.data(), n);
        for (int i = 0; i < n; ++i)
        {
            l[i] = static_cast<float>(left[size_t(i)]);
            if (r != nullptr)
                r[i] = static_cast<float>(right[size_t(i)]);
        }
    }

private:
    std::unique_ptr<Rova::Oversampler> oversampler;
    ImpedanceCurveSimulator impedance{44100.0f};
    EqCurveSimulator eq{44100.0f};
    CabinetSimulator cabinet{44100.0f};
    std::vector<double> in, left, right;
};

// Pairs are applied in order, so a later entry for the same index wins.
void voice(Rova& chain, const std::vector<std::pair<int, float>>& values)
{
    for (const auto& [index, value] : values)
        chain.setParameter(index, value);
}
} // namespace

TEST(RovaProcessing, SameSamplesAsTheStagesOneAfterAnother)
{
    // There are four voicings, the first being the untouched defaults. Each runs in mono and in
    // stereo, with a fresh chain and a fresh reference every time.
    const std::vector<std::vector<std::pair<int, float>>> voicings = {
        {},
        {{26, 1.0f}, {27, 0.4f}, {25, 0.7f}, {29, 0.55f}, {30, 0.2f}, {31, 0.6f}, {32, 0.5f}, {22, 0.0f}},
        {{26, 1.0f}, {27, 0.9f}, {29, 0.1f}, {33, 0.3f}, {34, 0.2f}, {35, 0.7f}, {22, 1.0f}, {6, 0.8f}},
        {{24, 0.0f}, {26, 0.0f}, {28, 0.0f}},
    };
    for (size_t k = 0; k < voicings.size(); ++k)
    {
        SCOPED_TRACE(k);
        for (bool stereo : {false, true})
        {
            SCOPED_TRACE(stereo);
            auto chain = preparedChain(48000.0f, 256);
            voice(*chain, voicings[k]);
            StageByStage reference(*chain, 48000.0f, 256);
            const std::vector<float> x = noise(256 * 6, 5);
            std::vector<float> l(x.size()), r(x.size()), refL(x.size()), refR(x.size());
            // Odd pieces, each at most the prepared block.
            for (size_t pos = 0; pos < x.size();)
            {
                // The piece is 256 when pos is a multiple of 3 and 77 otherwise, capped at what is
                // left. Tracing from 0: 256 then 77 reach 333, then 256 and 77 reach 666, and so
                // on until the last piece is 204 and ends at 1536.
                const int n = static_cast<int>(std::min<size_t>(pos % 3 == 0 ? 256 : 77, x.size() - pos));
                // The chain works on a copy, so nothing it does to its input buffer can reach x,
                // which the reference reads.
                std::vector<float> piece(x.begin() + long(pos), x.begin() + long(pos) + n);
                if (stereo)
                {
                    chain->processMonoToStereo(piece.data(), l.data() + pos, r.data() + pos, n);
                    reference.process(x.data() + pos, refL.data() + pos, refR.data() + pos, n);
                }
                else
                {
                    chain->process(piece.data(), l.data() + pos, n);
                    reference.process(x.data() + pos, refL.data() + pos, nullptr, n);
                }
                pos += size_t(n);
            }
            EXPECT_TRUE(bitEqual(l, refL));
            if (stereo)
            {
                EXPECT_TRUE(bitEqual(r, refR));
            }
        }
    }
}

// Two chains run as a pair (the processor's "Stereo") against two chains run
// one after the other, each channel on its own signal: the heads side by side
// where both run at one factor, each on its own where not (a new factor taken
// up by one chain only, a reset, a bypassed chain, a call longer than the
// prepared block), to the bit throughout.
TEST(RovaProcessing, PairOfChainsGivesEachChannelItsOwnOutput)
{
    // Four chains start identical. The paired two run through processPair, and their twins run
    // alone.
    auto left = preparedChain(48000.0f, 128), right = preparedChain(48000.0f, 128);
    auto leftAlone = preparedChain(48000.0f, 128), rightAlone = preparedChain(48000.0f, 128);
    const std::vector<float> x = noise(128 * 40, 11), y = noise(128 * 40, 12);
    size_t at = 0;
    // Every setting goes to both a paired chain and its twin, so each pair stays identical.
    auto set = [&](Rova& a, Rova& alone, int index, float value)
    {
        a.setParameter(index, value);
        alone.setParameter(index, value);
    };
    // Copies the next n samples of each signal, processes them in place both ways, compares the
    // results and advances at.
    auto run = [&](int n)
    {
        std::vector<float> l(x.begin() + long(at), x.begin() + long(at) + n);
        std::vector<float> r(y.begin() + long(at), y.begin() + long(at) + n);
        std::vector<float> expectedL = l, expectedR = r;
        Rova::processPair(*left, *right, l.data(), r.data(), n);
        leftAlone->process(expectedL.data(), expectedL.data(), n);
        rightAlone->process(expectedR.data(), expectedR.data(), n);
        EXPECT_TRUE(bitEqual(l, expectedL)) << "left at " << at;
        EXPECT_TRUE(bitEqual(r, expectedR)) << "right at " << at;
        at += static_cast<size_t>(n);
    };
    // Odd sizes, down to a single sample, run before any settings change.
    for (int n : {128, 1, 77, 128})
        run(n);
    // The stages side by side with settings of their own: the EQ curve on in
    // both, other models, sections and resonance on the right, then the EQ
    // curve off on the left only (that stage runs each chain on its own).
    set(*left, *leftAlone, 26, 1.0f);
    set(*right, *rightAlone, 26, 1.0f);
    for (const auto& [index, value] : std::vector<std::pair<int, float>>{
             {25, 0.7f}, {27, 0.5f}, {29, 0.55f}, {30, 0.3f}, {31, 0.4f}, {32, 0.6f}})
        set(*right, *rightAlone, index, value);
    run(128);
    run(77);
    set(*left, *leftAlone, 26, 0.0f);
    run(128);
    set(*left, *leftAlone, 26, 1.0f);
    run(128);
    set(*left, *leftAlone, 6, 0.9f);
    set(*right, *rightAlone, 18, 1.0f);
    run(128);
    // The right chain alone moves to 8x for a few blocks.
    set(*right, *rightAlone, Rova::oversamplingParameter, 1.0f);
    run(128);
    run(100);
    set(*left, *leftAlone, Rova::oversamplingParameter, 1.0f);
    run(128);
    for (Rova* chain : {left.get(), right.get(), leftAlone.get(), rightAlone.get()})
        chain->reset();
    run(128);
    set(*left, *leftAlone, 0, 0.0f);
    run(128);
    set(*left, *leftAlone, 0, 1.0f);
    // 300 exceeds the prepared 128-sample block.
    run(300);
    // The loop uses up the 40 × 128 samples in whole blocks.
    while (at + 128 <= x.size())
        run(128);
}

TEST(RovaProcessing, MonoToStereoLeftIsTheMonoOutputAndRightStartsTwentyMillisecondsLate)
{
    auto mono = preparedChain(48000.0f, 512);
    auto stereo = preparedChain(48000.0f, 512);
    const std::vector<float> x = noise(2048, 6);
    std::vector<float> m(x.size()), l(x.size()), r(x.size());
    for (size_t pos = 0; pos < x.size(); pos += 512)
    {
        std::vector<float> piece(x.begin() + long(pos), x.begin() + long(pos) + 512);
        mono->process(piece.data(), m.data() + pos, 512);
        // The input is the left output, as the processor calls it.
        stereo->processMonoToStereo(piece.data(), piece.data(), r.data() + pos, 512);
        std::copy(piece.begin(), piece.end(), l.begin() + long(pos));
    }
    EXPECT_TRUE(bitEqual(m, l));
    // Nothing before the right side's 20 ms (960 samples) but the
    // convolution's round-off, which spreads over a partition.
    for (int i = 0; i < 960; ++i)
        ASSERT_LT(std::abs(r[size_t(i)]), 1e-6f) << i;
    double energy = 0.0;
    for (size_t i = 960; i < r.size(); ++i)
        energy += double(r[i]) * r[i];
    // Nonzero energy after 960 samples shows the right channel carries signal once it starts.
    EXPECT_GT(energy, 0.0);
}

TEST(RovaProcessing, BypassedChainPassesItsInputToEveryOutput)
{
    auto chain = preparedChain(48000.0f, 128);
    // Parameter 0 below the switch point bypasses the chain.
    chain->setParameter(0, 0.2f);
    const std::vector<float> x = noise(300, 7);
    std::vector<float> y(x.size()), l(x.size()), r(x.size());
    chain->process(const_cast<float*>(x.data()), y.data(), 300);
    chain->processMonoToStereo(const_cast<float*>(x.data()), l.data(), r.data(), 300);
    EXPECT_TRUE(bitEqual(y, x));
    EXPECT_TRUE(bitEqual(l, x));
    EXPECT_TRUE(bitEqual(r, x));
}

TEST(RovaProcessing, LongCallsRunInPiecesOfThePreparedBlock)
{
    // A prepared block of 100 makes the single 1000-sample call ten blocks long.
    auto whole = preparedChain(44100.0f, 100);
    auto pieces = preparedChain(44100.0f, 100);
    const std::vector<float> x = noise(1000, 8);
    std::vector<float> a(x), b(x), r(x.size()), r2(x.size());
    whole->processMonoToStereo(a.data(), a.data(), r.data(), 1000);
    for (int pos = 0; pos < 1000; pos += 100)
        pieces->processMonoToStereo(b.data() + pos, b.data() + pos, r2.data() + pos, 100);
    // Bit-equal results on both channels show the long call runs as consecutive pieces of the
    // prepared block.
    EXPECT_TRUE(bitEqual(a, b));
    EXPECT_TRUE(bitEqual(r, r2));
}

TEST(RovaProcessing, ResetStartsTheChainOverAsNew)
{
    auto used = preparedChain(48000.0f, 256);
    auto fresh = preparedChain(48000.0f, 256);
    std::vector<float> x = noise(256, 10), y(256);
    for (int i = 0; i < 20; ++i)
        used->processMonoToStereo(x.data(), y.data(), y.data(), 256);
    used->reset();
    // A new chain's smoothed knobs first glide from their construction
    // values; silence lets them arrive while every stage stays at rest.
    std::vector<float> silence(256, 0.0f);
    for (int i = 0; i < 20; ++i)
        fresh->processMonoToStereo(silence.data(), y.data(), y.data(), 256);
    std::vector<float> a(x), b(x), ra(256), rb(256);
    // After reset, the used chain must match the fresh one bit for bit on both channels.
    used->processMonoToStereo(a.data(), a.data(), ra.data(), 256);
    fresh->processMonoToStereo(b.data(), b.data(), rb.data(), 256);
    EXPECT_TRUE(bitEqual(a, b));
    EXPECT_TRUE(bitEqual(ra, rb));
}

#ifdef QUARNET_COUNTS_ALLOCATIONS

TEST(RovaAudioThread, BlocksAndParameterSweepsAllocateNothing)
{
    auto chain = preparedChain(48000.0f, 256);
    std::vector<float> x = noise(1000, 11), l(1000), r(1000);
    // Every model's response taken up once, before counting.
    for (int k = 0; k < 22; ++k)
    {
        // The value is the midpoint of bin k of 22 equal bins: k = 0 gives 0.5/22 ≈ 0.023 and k =
        // 21 gives 21.5/22 ≈ 0.977. Selectors 25, 27 and 29 move together.
        const float v = (static_cast<float>(k) + 0.5f) / 22.0f;
        chain->setParameter(25, v);
        chain->setParameter(27, v);
        chain->setParameter(29, v);
        chain->processMonoToStereo(x.data(), l.data(), r.data(), 256);
    }

    // Counting starts only after the warm-up, so loading responses for the first time is not
    // counted.
    quarnet_test::AllocationCounter counter;
    for (int step = 0; step <= 10; ++step)
    {
        const float v = static_cast<float>(step) / 10.0f;
        for (int i = 0; i < 36; ++i)
            chain->setParameter(i, i == 0 ? 1.0f : v);
        for (int n : {1, 63, 256, 1000})
        {
            chain->process(x.data(), l.data(), n);
            chain->processMonoToStereo(x.data(), l.data(), r.data(), n);
        }
        chain->reset();
    }
    EXPECT_EQ(counter.count(), 0);
}

#endif
