/*
 * Tests the oversampling wrapper by building it from three half-band prototypes (maximum factor 8)
 * at 44.1 kHz and hanging identity ProbeProcessor objects inside it that record every call. The
 * probes log call lengths, rate changes, resets and tempos, and report a fixed latency, so each
 * test can check how the wrapper drives them. Covered are factor changes and clamping, block
 * sizing, how long calls are cut, latency accounting, stereo, in-place processing, reset, tempo
 * forwarding and the empty-prototype case.
 */
#include "dsp/PolyphaseIIROversamplerWrapper.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace
{

using namespace Vantor;
using Wrapper = PolyphaseIIROversamplerWrapper<double, 1>;
using signal_analysis::measuredDelay;
using signal_analysis::sine;

// Identity processor that records how the wrapper drives it.
class ProbeProcessor : public SpecializedAudioProcessor<double>
{
public:
    // Mono probe (one input, one output) at the given rate; the latency argument is what
    // computeLatency reports back to the wrapper.
    explicit ProbeProcessor(float rate, float latency = 0.0f)
        : SpecializedAudioProcessor<double>(1, 1, rate), latency(latency)
    {
    }

    std::vector<int> lengths;
    // Lets tests check that the wrapper never hands a processor more samples than the block size
    // it prepared it for.
    int callsAboveBlockSize = 0; // calls longer than the block size it was prepared for
    int rateChanges = 0;
    int resets = 0;
    std::vector<float> tempos;
    float latency;
    double gain = 1.0;

    // Switches the probe to the bypassed status; the latency test expects its latency to stop
    // counting after this.
    void bypass()
    {
        status = bypassed;
        updateProcessingFunctions();
    }

protected:
    using SpecializedAudioProcessor<double>::processActive;

    // Records each call length and copies input to output scaled by gain, so a gain of -1 lets the
    // stereo test tell the channels apart.
    void processActive(double* input, double* output, int numSamples) override
    {
        lengths.push_back(numSamples);
        if (numSamples > getBlockSize())
            ++callsAboveBlockSize;
        for (int i = 0; i < numSamples; ++i)
            output[i] = input[i] * gain;
    }

    void updateSampleRate(float) override { ++rateChanges; }
    void resetState() override { ++resets; }
    float computeLatency() override { return latency; }
    void tempoChanged(float tempo) override { tempos.push_back(tempo); }
};

// Stage order matters: index 0 is the 8-section, 0.01 transition-band stage the test below reads
// first, and three stages give a maximum factor of 2^3 = 8.
Array<PolyphaseIIRPrototype<double>> chainPrototypes()
{
    Array<PolyphaseIIRPrototype<double>> prototypes;
    prototypes.add({0.01, 0.0, 8});
    prototypes.add({0.025, 0.0, 4});
    prototypes.add({0.05, 0.0, 2});
    return prototypes;
}

struct WrapperFixture : ::testing::Test
{
    Wrapper wrapper{chainPrototypes(), 44100.0f};
    ProbeProcessor* left = nullptr;
    ProbeProcessor* right = nullptr;

    // Probes start at the wrapper's current raised rate, e.g. 8 × 44100 = 352800, and only the
    // left one carries latency so the latency test isolates the first processor.
    void addProcessors(float latency = 0.0f)
    {
        const float raised = static_cast<float>(wrapper.getOversamplingFactor()) * wrapper.getSampleRate();
        left = new ProbeProcessor(raised, latency);
        right = new ProbeProcessor(raised);
        wrapper.processors.add(left);
        wrapper.processors.add(right);
    }
};

TEST_F(WrapperFixture, BuiltFromTheChainPrototypesAtTheMaximumFactor)
{
    EXPECT_EQ(wrapper.getMaxOversamplingFactor(), 8);
    EXPECT_EQ(wrapper.getOversamplingFactor(), 8);
    EXPECT_EQ(wrapper.getStageCount(), 3);
    EXPECT_EQ(wrapper.getCascade().getUpsampler(0).getCoefficientCount(), 8);
    EXPECT_EQ(wrapper.getCascade().getUpsampler(2).getCoefficientCount(), 2);
    EXPECT_EQ(wrapper.getNumInputs(), 2);
    EXPECT_EQ(wrapper.getNumOutputs(), 2);

    addProcessors();
    EXPECT_EQ(left->getSampleRate(), 8.0f * 44100.0f);
}

TEST_F(WrapperFixture, FactorChangesReRateProcessorsOnlyWhenTheFactorChanges)
{
    addProcessors();
    const int before = left->rateChanges;
    // Setting the factor already in use must not re-rate the processors.
    wrapper.setOversamplingFactor(8);
    EXPECT_EQ(left->rateChanges, before);

    wrapper.setOversamplingFactor(4);
    EXPECT_EQ(left->getSampleRate(), 4.0f * 44100.0f);
    EXPECT_EQ(right->getSampleRate(), 4.0f * 44100.0f);

    // Out-of-range requests are clamped, never an index past the stages.
    wrapper.setOversamplingFactor(1 << 20);
    EXPECT_EQ(wrapper.getOversamplingFactor(), 8);
    // In this three-stage chain a NaN normalised value lands on factor 2, 0.5 on factor 4, and
    // anything above 1 on factor 8.
    wrapper.setOversamplingFactorFromNormalisedValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(wrapper.getOversamplingFactor(), 2);
    wrapper.setOversamplingFactorFromNormalisedValue(0.5f);
    EXPECT_EQ(wrapper.getOversamplingFactor(), 4);
    wrapper.setOversamplingFactorFromNormalisedValue(40.0f);
    EXPECT_EQ(wrapper.getOversamplingFactor(), 8);
    EXPECT_EQ(left->getSampleRate(), 8.0f * 44100.0f);

    wrapper.setSampleRate(48000.0f);
    EXPECT_EQ(left->getSampleRate(), 8.0f * 48000.0f);
}

TEST_F(WrapperFixture, ProcessorsGetTheBlockAtTheMaximumFactorAndBuffersOnlyGrow)
{
    addProcessors();
    wrapper.setOversamplingFactor(2);
    // Processors are prepared for the maximum factor whatever the current one is, so 512 becomes
    // 512 × 8; shrinking to 256 re-prepares them, but the cascade's capacity stays at 512.
    wrapper.setBlockSize(512);
    EXPECT_EQ(left->getBlockSize(), 512 * 8);
    wrapper.setBlockSize(256);
    EXPECT_EQ(left->getBlockSize(), 256 * 8);
    EXPECT_EQ(right->getBlockSize(), 256 * 8);
    EXPECT_EQ(wrapper.getCascade().getBlockCapacity(), 512);
}

TEST_F(WrapperFixture, CallsAreCutByTheLatestBlockSizeNotTheLargest)
{
    addProcessors();
    wrapper.setBlockSize(512);
    wrapper.setBlockSize(256);
    struct Case
    {
        int factor, numSamples;
        std::vector<int> expected;
    };
    // The latest block size is 256, so each processor call takes at most 256 × 8 = 2048 raised
    // samples. With 600 samples at factor 8 that is 4800 = 2048 + 2048 + 704; at factor 2, 512
    // becomes 1024 = 512 + 512; at factor 1, 300 becomes 256 + 44.
    const Case cases[] = {
        {8, 512, {2048, 2048}},
        {8, 600, {2048, 2048, 704}},
        {2, 512, {512, 512}},
        {1, 300, {256, 44}},
    };
    for (const auto& c : cases)
    {
        wrapper.setOversamplingFactor(c.factor);
        left->lengths.clear();
        right->lengths.clear();
        auto l = sine(c.numSamples, 0.01), r = sine(c.numSamples, 0.02);
        wrapper.process(l.data(), l.data(), c.numSamples);
        EXPECT_EQ(left->lengths, c.expected) << c.factor << " " << c.numSamples;
        left->lengths.clear();
        wrapper.processStereo(l.data(), r.data(), l.data(), r.data(), c.numSamples);
        EXPECT_EQ(left->lengths, c.expected) << c.factor << " " << c.numSamples;
        EXPECT_EQ(right->lengths, c.expected) << c.factor << " " << c.numSamples;
    }
    EXPECT_EQ(left->callsAboveBlockSize, 0);
    EXPECT_EQ(right->callsAboveBlockSize, 0);

    // Growing again uses the larger size at once.
    wrapper.setBlockSize(1024);
    wrapper.setOversamplingFactor(4);
    left->lengths.clear();
    auto x = sine(1024, 0.01);
    wrapper.process(x.data(), x.data(), 1024);
    EXPECT_EQ(left->lengths, std::vector<int>{4096});
    EXPECT_EQ(left->callsAboveBlockSize, 0);
}

TEST_F(WrapperFixture, ProcessorRunsOnFactorTimesTheBlock)
{
    addProcessors();
    wrapper.setBlockSize(64);
    for (int factor : {1, 2, 4, 8})
    {
        wrapper.setOversamplingFactor(factor);
        left->lengths.clear();
        auto x = sine(64, 0.01);
        std::vector<double> y(64);
        wrapper.process(x.data(), y.data(), 64);
        EXPECT_EQ(left->lengths, std::vector<int>{64 * factor}) << factor;
        EXPECT_TRUE(right->lengths.empty());
        EXPECT_EQ(1 << wrapper.getOversamplingFactorLog2(), factor);
        // At factor 1 no stage runs, so the identity probe must return the input bit for bit.
        if (factor == 1)
        {
            EXPECT_EQ(y, x);
        }
    }
}

TEST_F(WrapperFixture, LatencyCountsActiveStagesAndTheFirstProcessor)
{
    addProcessors(12.0f);
    auto& c = wrapper.getCascade();
    const float d0 = c.getUpsampler(0).getGroupDelay(), d1 = c.getUpsampler(1).getGroupDelay();

    wrapper.setOversamplingFactor(4);
    // Each active stage counts its group delay twice (up and down), scaled to the base rate by the
    // rate it runs at: stage 0 at 2x gives d0/2 per direction, stage 1 at 4x gives d1/4, and the
    // probe's 12 samples at 4x give 3.
    EXPECT_FLOAT_EQ(wrapper.getLatency(), (d0 / 2 + d0 / 2) + (d1 / 4 + d1 / 4) + 12.0f / 4);

    wrapper.setOversamplingFactor(1);
    EXPECT_EQ(wrapper.getLatency(), 12.0f);
    left->bypass();
    EXPECT_EQ(wrapper.getLatency(), 0.0f);
}

TEST_F(WrapperFixture, MeasuredDelayMatchesReportedLatencyThroughTheFloatEntry)
{
    addProcessors(0.0f);
    wrapper.setBlockSize(256);
    const double f = 0.001;
    for (int factor : {2, 4, 8})
    {
        wrapper.setOversamplingFactor(factor);
        wrapper.reset();
        // 160 blocks of 256 fed as floats exercise the float entry; the measured sine delay must
        // match the reported latency to within 0.02 samples.
        const auto x = sine(160 * 256, f);
        std::vector<float> buffer(x.begin(), x.end());
        for (size_t at = 0; at < buffer.size(); at += 256)
            wrapper.process(buffer.data() + at, buffer.data() + at, 256);
        const std::vector<double> y(buffer.begin(), buffer.end());
        EXPECT_NEAR(measuredDelay(x, y, f, 20000, 20000), wrapper.getLatency(), 0.02) << factor;
    }
}

TEST_F(WrapperFixture, InPlaceEqualsSeparateAndLongBlocksArePieced)
{
    addProcessors();
    // A second wrapper with a single probe processes the same signal in place, and the result must
    // equal the separate-buffer run exactly; at block 64 no processor call may exceed 64 × 8 =
    // 512.
    Wrapper other(chainPrototypes(), 44100.0f);
    auto* otherLeft = new ProbeProcessor(8.0f * 44100.0f);
    other.processors.add(otherLeft);
    for (Wrapper* w : {&wrapper, &other})
        w->setBlockSize(64);

    auto x = sine(1000, 0.02);
    std::vector<double> separate(1000);
    wrapper.process(x.data(), separate.data(), 1000);
    other.process(x.data(), x.data(), 1000);
    EXPECT_EQ(x, separate);
    for (int len : left->lengths)
        EXPECT_LE(len, 64 * 8);
}

TEST_F(WrapperFixture, StereoRunsEachChannelThroughItsOwnProcessor)
{
    addProcessors();
    right->gain = -1.0;
    wrapper.setBlockSize(128);
    wrapper.setOversamplingFactor(2);

    // A mono wrapper with an identity probe gives the expected left output, and the right probe's
    // gain of -1 must give its exact negation.
    Wrapper mono(chainPrototypes(), 44100.0f);
    mono.processors.add(new ProbeProcessor(2.0f * 44100.0f));
    mono.setBlockSize(128);
    mono.setOversamplingFactor(2);

    auto l = sine(128, 0.01), r = sine(128, 0.01);
    std::vector<double> outL(128), outR(128), monoOut(128);
    wrapper.processStereo(l.data(), r.data(), outL.data(), outR.data(), 128);
    mono.process(l.data(), monoOut.data(), 128);
    EXPECT_EQ(outL, monoOut);
    for (size_t i = 0; i < 128; ++i)
        EXPECT_DOUBLE_EQ(outR[i], -outL[i]);
    // 128 samples at factor 2 give one call of 256 per channel.
    EXPECT_EQ(left->lengths, std::vector<int>{256});
    EXPECT_EQ(right->lengths, std::vector<int>{256});
}

TEST_F(WrapperFixture, ResetClearsStagesAndResetsEveryProcessor)
{
    addProcessors();
    wrapper.setBlockSize(64);
    auto x = sine(64, 0.05);
    std::vector<double> y(64), zeros(64, 0.0);
    wrapper.process(x.data(), y.data(), 64);
    // Reset must call resetState once on each processor and clear the stage states, so silence
    // afterwards comes out as exact zeros.
    wrapper.reset();
    EXPECT_EQ(left->resets, 1);
    EXPECT_EQ(right->resets, 1);
    std::vector<double> silence = zeros;
    wrapper.process(silence.data(), silence.data(), 64);
    EXPECT_EQ(silence, zeros);
}

TEST_F(WrapperFixture, TempoReachesProcessorsWhoseTempoDiffers)
{
    addProcessors();
    // The right probe already has tempo 90, so the wrapper forwards 90 only to the left one.
    right->setTempo(90.0f);
    right->tempos.clear();
    wrapper.setTempo(90.0f);
    EXPECT_EQ(left->tempos, std::vector<float>{90.0f});
    EXPECT_TRUE(right->tempos.empty());
    EXPECT_EQ(left->getTempo(), 90.0f);

    // NaN is never equal to the stored tempo, so every NaN call is forwarded again.
    wrapper.setTempo(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(left->tempos.size(), 2u);
    wrapper.setTempo(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(left->tempos.size(), 3u); // NaN never equals NaN
}

TEST(OversamplerWrapper, EmptyPrototypesProcessDirectly)
{
    // With no prototypes the maximum factor is 1: the processor runs at the base rate on the whole
    // call, with the input passed straight through and zero latency.
    Wrapper wrapper(Array<PolyphaseIIRPrototype<double>>(), 48000.0f);
    EXPECT_EQ(wrapper.getMaxOversamplingFactor(), 1);
    auto* p = new ProbeProcessor(48000.0f);
    wrapper.processors.add(p);
    wrapper.setBlockSize(32);
    auto x = sine(32, 0.1);
    std::vector<double> y(32);
    wrapper.process(x.data(), y.data(), 32);
    EXPECT_EQ(y, x);
    EXPECT_EQ(p->lengths, std::vector<int>{32});
    EXPECT_EQ(wrapper.getLatency(), 0.0f);
}

} // namespace
