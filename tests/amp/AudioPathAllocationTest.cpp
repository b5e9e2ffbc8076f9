// The amplifier models' audio-side calls allocate nothing: block processing of
// the gate and the overdrive (in both precisions), and the glide steps of the
// preamplifier's and power amplifier's filters, whose redesign runs on the
// audio thread. Counted in the normal build; the sanitizer builds have their
// own allocators and skip these tests.

#include "amp/gate/NoiseGate.h"
#include "amp/overdrive/DuskmawODModel.h"
#include "amp/poweramp/KRV1Filter.h"
#include "amp/preamp/SloFilter.h"
#include "amp/preamp/SloTonestack.h"
#include "dsp/FilterParameterChangeSmoother.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/AllocationCounter.h"

#ifdef QUARNET_COUNTS_ALLOCATIONS

using quarnet_test::AllocationCounter;
using namespace Vantor;

TEST(AmpAudioPathAllocation, GateAndPedalBlocksAllocateNothing)
{
    NoiseGate gate("Noise Gate", 44100.0f);
    DuskmawODModel pedal("Duskmaw", 44100.0f);
    gate.setBlockSize(256);
    pedal.setBlockSize(256);
    pedal.setSampleRate(176400.0f);
    std::vector<float> single(256, 0.3f);
    std::vector<double> wide(256, 0.3);

    AllocationCounter counter;
    for (int n : {1, 17, 256})
    {
        gate.process(single.data(), single.data(), n);
        gate.process(wide.data(), wide.data(), n);
        pedal.process(single.data(), single.data(), n);
        pedal.process(wide.data(), wide.data(), n);
    }
    EXPECT_EQ(0, counter.count());
}

template <typename Filter>
void expectGlideAllocatesNothing(Filter* filter)
{
    using Base = ParametricIIRFilter<double, Filter::order, Filter::numParameters, TDFII, 0>;
    FilterParameterChangeSmoother<double, Base> smoother(filter, 352800.0f);
    smoother.setSampleRate(352800.0f);
    std::vector<double> audio(512, 0.1);

    AllocationCounter counter;
    for (int i = 0; i < Filter::numParameters; ++i)
        smoother.setTarget(i, 0.9f);
    for (int block = 0; block < 200 && smoother.isSmoothing(); ++block)
        smoother.processBlock(audio.data(), audio.data(), 512);
    filter->parametersChanged();
    EXPECT_EQ(0, counter.count());
    EXPECT_FALSE(smoother.isSmoothing());
}

TEST(AmpAudioPathAllocation, FilterGlidesAllocateNothing)
{
    expectGlideAllocatesNothing(new SloFilter2(44100.0f, 48672.566371681416));
    expectGlideAllocatesNothing(new SloTonestack(44100.0f, 2887.243546690913));
    expectGlideAllocatesNothing(new KRV1Filter(44100.0f));
}

#endif
