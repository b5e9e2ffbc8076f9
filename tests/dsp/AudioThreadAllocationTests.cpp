// The audio-side calls of the convolver, the delay crossfader and the filter
// factoriser (including a re-factorisation) must not allocate. Counted in
// the normal build; the sanitizer builds have their own allocators and skip
// these tests.

#include "dsp/FFTConvolver.h"
#include "dsp/FilterFactorizerWrapper.h"
#include "dsp/ProcessorCrossfader.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/AllocationCounter.h"

#ifdef QUARNET_COUNTS_ALLOCATIONS

using quarnet_test::AllocationCounter;
using namespace Vantor;

TEST (AudioThreadAllocation, ConvolverProcessAllocatesNothing)
{
    std::vector<float> response (3000, 0.01f), audio (4096, 0.5f);
    FFTConvolver<float, 1> convolver;
    convolver.init (response.data(), 3000, 128, 0.0f);
    AllocationCounter counter;
    for (int call : { 1, 7, 128, 500, 2000 })
        convolver.process (audio.data(), audio.data(), call);
    EXPECT_EQ (0, counter.count());
}

TEST (AudioThreadAllocation, CrossfaderFadeAllocatesNothing)
{
    ProcessorCrossfader<DelayMixer<float>, float> fader (std::make_unique<DelayLine<float>> (44100, 44100.0f),
                                                         std::make_unique<DelayLine<float>> (44100, 44100.0f));
    fader.addCrossfadedParameter (0);
    fader.addCrossfadedParameter (1);
    fader.prepareScratch (256);
    std::vector<float> audio (256, 0.25f);
    AllocationCounter counter;
    fader.setParameter (0, 20.0f);
    fader.setParameter (0, 5000.0f); // beyond the buffer: held, never grown here
    for (int block = 0; block < 10; ++block)
        fader.process (audio.data(), audio.data(), 256);
    EXPECT_EQ (0, counter.count());
}

TEST (AudioThreadAllocation, RefactorisationAllocatesNothing)
{
    FilterFactorizerWrapper<float, IIRFilter<float, 4, TDFII, 0>, 4> f (
        std::make_unique<SpeakerResonanceFilter<float>> (44100.0f), 1000.0f);
    f.getFilter().setSampleRate (48000.0f);
    f.setSampleRate (48000.0f);
    FilterFactorizerWrapper<float, IIRFilter<float, 4, TDFII, 0>, 4>::Coefficients c;
    for (int k = 0; k <= 4; ++k)
    {
        c.numerator[k] = f.getFilter().analogNumerator[k];
        c.denominator[k] = f.getFilter().analogDenominator[k];
    }
    std::vector<float> audio (512, 0.25f);
    AllocationCounter counter;
    f.publishPrototype (c);
    f.process (audio.data(), audio.data(), 512);
    EXPECT_EQ (0, counter.count());
    EXPECT_EQ (3, f.getSectionCount());
}

#endif
