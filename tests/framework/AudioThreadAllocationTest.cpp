// Block processing of the processor bases allocates nothing: every entry point
// in every state and both precisions and the precision adapters, also when they
// split a call longer than the prepared block size. Counted in the normal
// build; the sanitizer builds have their own allocators and skip these tests.

#include "framework/SpecializedAudioProcessor.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/AllocationCounter.h"

#ifdef QUARNET_COUNTS_ALLOCATIONS

using quarnet_test::AllocationCounter;
using Vantor::AudioProcessor;

namespace
{

class Model : public Vantor::SpecializedAudioProcessor<double>
{
public:
    Model() : SpecializedAudioProcessor<double>(2, 2, 1000.0f) {}

    void switchTo(int newStatus) { changeStatus(newStatus); }
    void routeChannels(int mode)
    {
        channelMode = mode;
        updateChannelsFunction();
    }

protected:
    void processActive(double* in, double* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = 0.5 * in[i];
    }
    void processStereoActive(double* in1, double* in2, double* out1, double* out2, int n) override
    {
        for (int i = 0; i < n; ++i)
        {
            const double a = in1[i], b = in2[i];
            out1[i] = a + b;
            out2[i] = a - b;
        }
    }
    using SpecializedAudioProcessor<double>::processActive;
    using SpecializedAudioProcessor<double>::processStereoActive;
};

// One call through every entry point of one precision.
template <typename T>
void callEveryEntry(Model& model, std::vector<T>& a, std::vector<T>& b, int n)
{
    T* channels[] = {a.data(), b.data()};
    model.process(a.data(), a.data(), n);
    model.processOneToTwo(a.data(), a.data(), b.data(), n);
    model.processMonoToStereo(a.data(), a.data(), b.data(), n);
    model.processStereo(a.data(), b.data(), a.data(), b.data(), n);
    model.processTwoToTwo(a.data(), b.data(), a.data(), b.data(), n);
    model.processChannels(channels, channels, 2, 2, n);
}

} // namespace

TEST(AudioThreadAllocation, EveryEntryPointInEveryStateAllocatesNothing)
{
    Model model;
    model.setBlockSize(64);
    model.routeChannels(AudioProcessor::stereo);
    // Longer than the block size: the float calls go through the adapters in pieces.
    std::vector<float> fa(200, 0.25f), fb(200, -0.5f);
    std::vector<double> da(64, 0.25), db(64, -0.5);

    for (int state : {AudioProcessor::active, AudioProcessor::bypassed, AudioProcessor::silent})
    {
        SCOPED_TRACE(state);
        model.switchTo(state);
        AllocationCounter counter;
        callEveryEntry(model, fa, fb, 200);
        callEveryEntry(model, da, db, 64);
        EXPECT_EQ(counter.count(), 0);
    }
}

#endif
