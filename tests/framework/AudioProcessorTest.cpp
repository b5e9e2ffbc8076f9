/*
 * Tests AudioProcessor through ProbeProcessor, a subclass whose active kernels leave recognisable
 * values and whose hooks count their calls. Changes of sample rate and block size must run the
 * update and changed hooks only when the value really changes, and not at all when the rate is
 * refused. Status and override mode switch every process entry point between the active kernels,
 * plain copies and zeros. Channel modes route the arrays given to processChannels, and latency is
 * reported only while active. Typed tests run the entry points in float and double.
 */
#include "framework/AudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using Vantor::AudioProcessor;
using Vantor::OperationResult;

namespace
{

// A processor whose active kernels are recognisable: mono doubles and adds 1,
// stereo writes input1 + 10 and input2 + 20. It counts every hook call.
class ProbeProcessor : public AudioProcessor
{
public:
    // Defaults to two inputs, two outputs and 44100.
    ProbeProcessor(int ins = 2, int outs = 2, float rate = 44100.0f) : AudioProcessor(ins, outs, rate) {}

    void setStatusTo(int newStatus) { changeStatus(newStatus); }
    // Only stores the mode; the tests call updateProcessingFunctions before processing so the new
    // mode takes effect.
    void setOverrideModeTo(int mode) { overrideMode = mode; }
    void setChannelModeTo(int mode)
    {
        channelMode = mode;
        // Stores the mode and rebuilds the routing at once, so the next processChannels call uses
        // it.
        updateChannelsFunction();
    }
    void setInputChannel(int channel) { inputChannel = channel; }

    // Returned by computeLatency; the counters below count each call to a hook.
    float latency = 0.0f;
    int updateRateCalls = 0;
    int rateChangedCalls = 0;
    int updateBlockCalls = 0;
    int blockChangedCalls = 0;
    int resetCalls = 0;
    int channelModeCalls = 0;
    std::vector<int> statusChanges;
    bool refuseRates = false;

protected:
    // Mono kernel out = in * 2 + 1, so an input of 2 gives 5.
    template <typename T>
    void mono(T* in, T* out, int n)
    {
        for (int i = 0; i < n; ++i)
            out[i] = in[i] * 2 + 1;
    }
    // Stereo kernel adds 10 to the first channel and 20 to the second, so a swapped or copied
    // channel is easy to spot.
    template <typename T>
    void two(T* i1, T* i2, T* o1, T* o2, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            o1[i] = i1[i] + 10;
            o2[i] = i2[i] + 20;
        }
    }
    void processActive(double* in, double* out, int n) override { mono(in, out, n); }
    void processActive(float* in, float* out, int n) override { mono(in, out, n); }
    void processStereoActive(double* a, double* b, double* c, double* d, int n) override { two(a, b, c, d, n); }
    void processStereoActive(float* a, float* b, float* c, float* d, int n) override { two(a, b, c, d, n); }

    float computeLatency() override { return latency; }
    // refuseRates refuses before the base class check is reached.
    OperationResult validateSampleRate(float rate) override
    {
        if (refuseRates)
            return OperationResult(false, Vantor::String("refused"));
        return AudioProcessor::validateSampleRate(rate);
    }
    void updateSampleRate(float) override { ++updateRateCalls; }
    void sampleRateChanged(float, float) override { ++rateChangedCalls; }
    void updateBlockSize(int) override { ++updateBlockCalls; }
    void blockSizeChanged(int, int) override { ++blockChangedCalls; }
    void resetState() override { ++resetCalls; }
    void channelModeChanged(int) override { ++channelModeCalls; }
    void statusChanged(int newStatus) override { statusChanges.push_back(newStatus); }
};

template <typename T>
class AudioProcessorPrecision : public ::testing::Test
{
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AudioProcessorPrecision, Precisions);

// Values start, start + 1 and so on; ramp<T>(4, 1) gives 1, 2, 3, 4.
template <typename T>
std::vector<T> ramp(int n, T start = 1)
{
    std::vector<T> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = start + static_cast<T>(i);
    return v;
}

} // namespace

TEST(AudioProcessorConstruction, StartsActiveWithNoBlockSizeAndTheDefaultTempo)
{
    // 1.0f is included as an extreme rate the constructor still keeps.
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 1.0f})
    {
        ProbeProcessor p(1, 1, rate);
        EXPECT_EQ(p.getStatus(), AudioProcessor::active);
        EXPECT_EQ(p.getBlockSize(), 0);
        EXPECT_FLOAT_EQ(p.getTempo(), 120.0f);
        EXPECT_FLOAT_EQ(p.getSampleRate(), rate);
    }
}

TEST(AudioProcessorRates, UnchangedRateCallsNoHook)
{
    ProbeProcessor p(1, 1, 44100.0f);
    p.setSampleRate(48000.0f);
    EXPECT_EQ(p.updateRateCalls, 1);
    EXPECT_EQ(p.rateChangedCalls, 1);
    EXPECT_FLOAT_EQ(p.getSampleRate(), 48000.0f);

    // The same rate again calls no hook.
    p.setSampleRate(48000.0f);
    EXPECT_EQ(p.updateRateCalls, 1);
    EXPECT_EQ(p.rateChangedCalls, 1);
}

TEST(AudioProcessorRates, RefusedRateLeavesValueAndHooks)
{
    ProbeProcessor p(1, 1, 44100.0f);
    p.refuseRates = true;
    p.setSampleRate(88200.0f);
    EXPECT_FLOAT_EQ(p.getSampleRate(), 44100.0f);
    EXPECT_EQ(p.updateRateCalls, 0);
    EXPECT_EQ(p.rateChangedCalls, 0);
}

TEST(AudioProcessorRates, BlockSizeRunsTheSameSequence)
{
    ProbeProcessor p;
    // The second call with 512 is unchanged and calls no hook.
    p.setBlockSize(512);
    p.setBlockSize(512);
    EXPECT_EQ(p.getBlockSize(), 512);
    EXPECT_EQ(p.updateBlockCalls, 1);
    EXPECT_EQ(p.blockChangedCalls, 1);
    // reset runs the resetState hook once.
    p.reset();
    EXPECT_EQ(p.resetCalls, 1);
}

TYPED_TEST(AudioProcessorPrecision, StatesSwitchEveryEntryPoint)
{
    using T = TypeParam;
    ProbeProcessor p;
    const int n = 8;
    auto in1 = ramp<T>(n, 1);
    auto in2 = ramp<T>(n, 100);

    // Active: the derived kernels; mono-to-stereo and one-to-two copy the mono result.
    std::vector<T> out(n), left(n), right(n), o1(n), o2(n);
    // With in1 = 1..8, out starts 3, 5, 7.
    p.process(in1.data(), out.data(), n);
    p.processMonoToStereo(in1.data(), left.data(), right.data(), n);
    for (int i = 0; i < n; ++i)
    {
        EXPECT_EQ(out[i], in1[i] * 2 + 1);
        EXPECT_EQ(left[i], in1[i] * 2 + 1);
        EXPECT_EQ(right[i], in1[i] * 2 + 1);
    }
    // One-to-two gives both outputs the mono result, matching mono-to-stereo.
    p.processOneToTwo(in1.data(), o1.data(), o2.data(), n);
    EXPECT_EQ(o1, left);
    EXPECT_EQ(o2, left);

    // Bypassed: copies, each stereo input to its own output.
    p.setStatusTo(AudioProcessor::bypassed);
    p.process(in1.data(), out.data(), n);
    EXPECT_EQ(out, in1);
    p.processStereo(in1.data(), in2.data(), o1.data(), o2.data(), n);
    EXPECT_EQ(o1, in1);
    EXPECT_EQ(o2, in2);
    p.processMonoToStereo(in2.data(), left.data(), right.data(), n);
    EXPECT_EQ(left, in2);
    EXPECT_EQ(right, in2);

    // Silent, imposed by the override mode: zeros, and status changes change nothing.
    p.setOverrideModeTo(AudioProcessor::silent);
    p.updateProcessingFunctions();
    p.setStatusTo(AudioProcessor::active);
    p.processTwoToTwo(in1.data(), in2.data(), o1.data(), o2.data(), n);
    p.process(in1.data(), out.data(), n);
    for (int i = 0; i < n; ++i)
    {
        EXPECT_EQ(out[i], T(0));
        EXPECT_EQ(o1[i], T(0));
        EXPECT_EQ(o2[i], T(0));
    }

    // Back to active: the derived stereo kernel.
    p.setOverrideModeTo(AudioProcessor::active);
    p.updateProcessingFunctions();
    p.processStereo(in1.data(), in2.data(), o1.data(), o2.data(), n);
    for (int i = 0; i < n; ++i)
    {
        EXPECT_EQ(o1[i], in1[i] + 10);
        EXPECT_EQ(o2[i], in2[i] + 20);
    }
}

TYPED_TEST(AudioProcessorPrecision, InPlaceProcessingIsAllowedByEveryFamily)
{
    using T = TypeParam;
    ProbeProcessor p;
    auto buffer = ramp<T>(4, 1);
    // In place: 1, 2, 3, 4 becomes 3, 5, 7, 9, and a bypassed pass leaves the buffer as it is.
    p.process(buffer.data(), buffer.data(), 4);
    EXPECT_EQ(buffer, (std::vector<T>{3, 5, 7, 9}));
    p.setStatusTo(AudioProcessor::bypassed);
    p.process(buffer.data(), buffer.data(), 4);
    EXPECT_EQ(buffer, (std::vector<T>{3, 5, 7, 9}));
}

TEST(AudioProcessorStatus, ChangeStatusSwitchesOnlyOnAChangeAndTellsTheHook)
{
    ProbeProcessor p(1, 1, 44100.0f);
    std::vector<float> buffer{5.0f};
    // Already active, so the hook is not called.
    p.setStatusTo(AudioProcessor::active); // unchanged: no hook
    EXPECT_TRUE(p.statusChanges.empty());
    p.setStatusTo(AudioProcessor::bypassed);
    p.setStatusTo(AudioProcessor::bypassed);
    EXPECT_EQ(p.statusChanges, (std::vector<int>{AudioProcessor::bypassed}));
    EXPECT_EQ(p.getStatus(), AudioProcessor::bypassed);
    p.process(buffer.data(), buffer.data(), 1);
    EXPECT_EQ(buffer[0], 5.0f);
    p.setStatusTo(AudioProcessor::active);
    p.process(buffer.data(), buffer.data(), 1);
    // Back to active, 5 * 2 + 1 = 11.
    EXPECT_EQ(buffer[0], 11.0f);
    EXPECT_EQ(p.statusChanges, (std::vector<int>{AudioProcessor::bypassed, AudioProcessor::active}));

    // Under an imposed override mode the status is stored and told, but the
    // entries stay those of the override.
    p.setOverrideModeTo(AudioProcessor::silent);
    p.updateProcessingFunctions();
    p.setStatusTo(AudioProcessor::bypassed);
    p.process(buffer.data(), buffer.data(), 1);
    EXPECT_EQ(buffer[0], 0.0f);
    EXPECT_EQ(p.statusChanges.size(), 3u);
}

TEST(AudioProcessorChannels, ChannelModesRouteTheArrays)
{
    ProbeProcessor p(2, 2, 44100.0f);
    std::vector<double> a{1, 2}, b{3, 4}, x(2), y(2);
    double* ins[] = {a.data(), b.data()};
    double* outs[] = {x.data(), y.data()};

    // Input channel 1 is b = {3, 4}, so mono gives {7, 9}.
    p.setInputChannel(1);
    p.processChannels(ins, outs, 2, 2, 2); // mono reads the chosen input channel
    EXPECT_EQ(x, (std::vector<double>{7, 9}));

    p.setChannelModeTo(AudioProcessor::monoToStereo);
    p.processChannels(ins, outs, 2, 2, 2);
    EXPECT_EQ(x, (std::vector<double>{7, 9}));
    EXPECT_EQ(y, (std::vector<double>{7, 9}));

    p.setChannelModeTo(AudioProcessor::stereo);
    p.processChannels(ins, outs, 2, 2, 2);
    // Stereo: a + 10 = {11, 12} and b + 20 = {23, 24}.
    EXPECT_EQ(x, (std::vector<double>{11, 12}));
    EXPECT_EQ(y, (std::vector<double>{23, 24}));

    // Mode 7 is none of the named modes and writes zeros.
    p.setChannelModeTo(7);
    p.processChannels(ins, outs, 2, 2, 2);
    EXPECT_EQ(x, (std::vector<double>{0, 0}));
    EXPECT_EQ(y, (std::vector<double>{0, 0}));
}

TEST(AudioProcessorChannels, BypassedCopiesOnlyChannelsThatHaveAnInput)
{
    ProbeProcessor p(1, 2, 44100.0f);
    p.setStatusTo(AudioProcessor::bypassed);
    std::vector<float> in{1, 2}, x(2), y{7, 7};
    float* ins[] = {in.data()};
    float* outs[] = {x.data(), y.data()};
    // One input and two outputs: only x receives a copy, and y keeps its 7s.
    p.processChannels(ins, outs, 1, 2, 2);
    EXPECT_EQ(x, in);
    EXPECT_EQ(y, (std::vector<float>{7, 7}));
}

TEST(AudioProcessorLatency, ReportedOnlyWhenActive)
{
    ProbeProcessor p;
    // 12.5 is reported while active; bypassed status or a silent override gives 0.
    p.latency = 12.5f;
    EXPECT_FLOAT_EQ(p.getLatency(), 12.5f);
    p.setStatusTo(AudioProcessor::bypassed);
    EXPECT_FLOAT_EQ(p.getLatency(), 0.0f);
    p.setStatusTo(AudioProcessor::active);
    p.setOverrideModeTo(AudioProcessor::silent);
    EXPECT_FLOAT_EQ(p.getLatency(), 0.0f);
}
