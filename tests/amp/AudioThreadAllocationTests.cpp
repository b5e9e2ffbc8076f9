// The amplifier models' audio-side calls must not allocate. Counted in the
// normal build; the sanitizer builds have their own allocators and skip these
// tests. The counter replaces the global allocation functions, so this is the
// one file of the amplifier tests that includes it: add further cases here.

#include "amp/poweramp/PushPullCoupledStages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/AllocationCounter.h"

#ifdef QUARNET_COUNTS_ALLOCATIONS

using quarnet_test::AllocationCounter;
using namespace Vantor;

TEST(AudioThreadAllocation, PushPullStagesAllocateNothing)
{
    KRV1Stage holder(176400.0);
    std::vector<double> audio(4096);
    for (size_t i = 0; i < audio.size(); ++i)
        audio[i] = 80.0 * std::sin(0.01 * static_cast<double>(i));
    AllocationCounter counter;
    for (int k = 0; k < KRV1Stage::typeCount; ++k)
    {
        holder.setIndex(k);
        holder.setBias(-60.0 + 5.0 * k);
        holder.processBlock(audio.data(), audio.data(), 4096);
        PushPullStep step = holder.beginBlock();
        for (double& x : audio)
            x = step.process(x);
        holder.endBlock(step);
    }
    holder.setSampleRate(352800.0);
    holder.reset();
    EXPECT_EQ(0, counter.count());
}

#endif
