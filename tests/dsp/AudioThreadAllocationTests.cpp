// The audio-side calls of the convolver, the delay crossfader, the filter
// factoriser (including a re-factorisation), the cabinet processor (including
// a response switch), the oversampling wrapper and the filter smoother (during
// a glide) must not allocate. Counted in
// the normal build; the sanitizer builds have their own allocators and skip
// these tests.

#include "dsp/FFTConvolver.h"
#include "dsp/FilterFactorizerWrapper.h"
#include "dsp/FilterParameterChangeSmoother.h"
#include "dsp/IRCabinetProcessor.h"
#include "dsp/PolyphaseIIROversamplerWrapper.h"
#include "dsp/ProcessorCrossfader.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/AllocationCounter.h"

#ifdef QUARNET_COUNTS_ALLOCATIONS

using quarnet_test::AllocationCounter;
using namespace Vantor;

// The counter is created after init, so only the process calls are counted; call lengths run from
// one sample to 2000, each on the front of the same 4096-sample buffer in place.
TEST(AudioThreadAllocation, ConvolverProcessAllocatesNothing)
{
    std::vector<float> response(3000, 0.01f), audio(4096, 0.5f);
    FFTConvolver<float, 1> convolver;
    convolver.init(response.data(), 3000, 0.0f);
    AllocationCounter counter;
    for (int call : {1, 7, 128, 500, 2000})
        convolver.process(audio.data(), audio.data(), call);
    EXPECT_EQ(0, counter.count());
}

TEST(AudioThreadAllocation, CrossfaderFadeAllocatesNothing)
{
    ProcessorCrossfader<DelayMixer<float>, float> fader(std::make_unique<DelayLine<float>>(44100, 44100.0f),
                                                        std::make_unique<DelayLine<float>>(44100, 44100.0f));
    fader.addCrossfadedParameter(0);
    fader.addCrossfadedParameter(1);
    fader.prepareScratch(256);
    std::vector<float> audio(256, 0.25f);
    // Control side: a delay beyond the buffer gets its buffer here...
    fader.setParameter(0, 20.0f);
    // At 44100 Hz, 5000 ms is 5000 × 44.1 = 220500 samples, five times the 44100-sample maximum
    // both lines were built with, and the value checked at the end.
    fader.setParameter(0, 5000.0f);
    // ...and the audio side only installs it.
    AllocationCounter counter;
    // Ten blocks of 256 give 2560 samples, well past the 441-sample fade a 44100 Hz crossfader
    // reports in the delay-line tests, so the final delay check runs after the fade.
    for (int block = 0; block < 10; ++block)
        fader.process(audio.data(), audio.data(), 256);
    EXPECT_EQ(0, counter.count());
    EXPECT_EQ(220500, fader.getActiveLine().getDelay());
}

TEST(AudioThreadAllocation, RefactorisationAllocatesNothing)
{
    FilterFactorizerWrapper<float, IIRFilter<float, 4, TDFII, 0>, 4> f(
        std::make_unique<SpeakerResonanceFilter<float>>(44100.0f), 1000.0f);
    // The filter and the wrapper both move to 48000 Hz before counting, so no rate change falls
    // inside the counted span.
    f.getFilter().setSampleRate(48000.0f);
    f.setSampleRate(48000.0f);
    FilterFactorizerWrapper<float, IIRFilter<float, 4, TDFII, 0>, 4>::Coefficients c;
    // Indices 0 to 4 copy five numerator and five denominator coefficients of the filter's analog
    // prototype into the set to publish.
    for (int k = 0; k <= 4; ++k)
    {
        c.numerator[k] = f.getFilter().analogNumerator[k];
        c.denominator[k] = f.getFilter().analogDenominator[k];
    }
    std::vector<float> audio(512, 0.25f);
    AllocationCounter counter;
    // Publishing and the block after it are both counted, so taking up the new prototype must not
    // allocate either.
    f.publishPrototype(c);
    f.process(audio.data(), audio.data(), 512);
    EXPECT_EQ(0, counter.count());
    EXPECT_EQ(3, f.getSectionCount());
}

TEST(AudioThreadAllocation, CabinetBlocksAndResponseSwitchAllocateNothing)
{
    IRCabinetProcessor<float, 1> cabinet(44100.0f);
    // Preparing for 128-sample blocks happens before the counter exists and is not counted.
    cabinet.setBlockSize(128);
    std::vector<float> response(2048, 0.01f), audio(1000, 0.5f);
    cabinet.resonanceMix = 0.5f;
    cabinet.loadImpulseResponse(response.data(), 2048); // switched at the next block
    cabinet.delayCrossfader.setParameter(0, 3.0f);      // a delay fade starts there too
    AllocationCounter counter;
    cabinet.process(audio.data(), audio.data(), 128);
    cabinet.process(audio.data(), audio.data(), 1000); // longer than prepared: pieces
    // A reset between blocks and a 64-sample call, half the prepared size, are counted as well.
    cabinet.reset();
    cabinet.process(audio.data(), audio.data(), 64);
    EXPECT_EQ(0, counter.count());
}

namespace
{
// Halves each sample with no allocation of its own, so any count comes from the wrapper around it.
class GainProcessor : public SpecializedAudioProcessor<double>
{
public:
    explicit GainProcessor(float rate) : SpecializedAudioProcessor<double>(1, 1, rate) {}

protected:
    using SpecializedAudioProcessor<double>::processActive;
    void processActive(double* input, double* output, int numSamples) override
    {
        for (int i = 0; i < numSamples; ++i)
            output[i] = 0.5 * input[i];
    }
};

// Its analog denominator is 1 + √2·s/w + s²/w² over a numerator of 1, a second-order low-pass
// shape whose corner w follows parameter 0.
struct OneParameterFilter final : ParametricIIRFilter<double, 2, 1, TDFII, 0>
{
    explicit OneParameterFilter(float rate) : ParametricIIRFilter(rate) { parametersChanged(); }
    void parametersChanged() override
    {
        // Parameter 0 maps linearly onto w: 0 gives 2000, 0.5 gives 12000, 1 gives 22000.
        const double w = 2000.0 + 20000.0 * parameters[0];
        analogDenominator[0] = 1.0;
        analogDenominator[1] = 1.4142135623730951 / w;
        analogDenominator[2] = 1.0 / (w * w);
        analogNumerator[0] = 1.0;
        updateCoefficients();
    }
};
} // namespace

TEST(AudioThreadAllocation, OversamplerWrapperAllocatesNothingAtAnyFactor)
{
    Array<PolyphaseIIRPrototype<double>> prototypes;
    prototypes.add({0.01, 0.0, 8});
    prototypes.add({0.025, 0.0, 4});
    prototypes.add({0.05, 0.0, 2});
    PolyphaseIIROversamplerWrapper<double, 1> wrapper(prototypes, 44100.0f);
    // The processors run at 8 × 44100 = 352800 Hz, the rate for the largest factor tried.
    wrapper.processors.add(new GainProcessor(8.0f * 44100.0f));
    wrapper.processors.add(new GainProcessor(8.0f * 44100.0f));
    wrapper.setBlockSize(256);
    std::vector<double> left(600, 0.25), right(600, -0.25);
    std::vector<float> single(600, 0.25f);
    AllocationCounter counter;
    // Every factor switch, from 8 down to 1, happens with the counter running, followed by a
    // 600-sample double call, a stereo call and a float call at that factor.
    for (int factor : {8, 4, 2, 1})
    {
        wrapper.setOversamplingFactor(factor);
        wrapper.process(left.data(), left.data(), 600); // longer than prepared: pieces
        wrapper.processStereo(left.data(), right.data(), left.data(), right.data(), 256);
        wrapper.process(single.data(), single.data(), 256);
    }
    EXPECT_EQ(0, counter.count());
}

TEST(AudioThreadAllocation, SmootherGlideAllocatesNothing)
{
    FilterParameterChangeSmoother<double, OneParameterFilter> smoother(new OneParameterFilter(44100.0f), 44100.0f);
    std::vector<double> audio(512, 0.1);
    AllocationCounter counter;
    // The target is set inside the counted span, so starting the glide is counted along with the
    // block.
    smoother.setTarget(0, 1.0f);
    smoother.processBlock(audio.data(), audio.data(), 512);
    EXPECT_EQ(0, counter.count());
    EXPECT_TRUE(smoother.isSmoothing()); // the whole block was glide steps
}

#endif
