#pragma once

#include "core/Array.h"
#include "core/PointersArray.h"
#include "core/ReferenceCountedObject.h"
#include "dsp/PolyphaseIIROversamplingCascade.h"
#include "framework/SpecializedAudioProcessor.h"

namespace Vantor
{

// Runs other processors at a raised sample rate: the block is up-sampled by
// the current factor through the half-band cascade, handed to the owned
// processors (entry 0: mono path and left channel, entry 1: right channel) and
// brought back down. It keeps the processors' rate at its own rate times the
// factor and forwards block size, reset and tempo to them.
template <typename T, int N>
class PolyphaseIIROversamplerWrapper : public SpecializedAudioProcessor<T>, private Uncopyable
{
public:
    using Cascade = PolyphaseIIROversamplingCascade<T, N>;

    // Every prototype becomes one 2x stage (prototype 0 runs next to the base
    // rate); the factor starts at the maximum. The array is only read.
    PolyphaseIIROversamplerWrapper(const Array<PolyphaseIIRPrototype<T>>& prototypes, float sampleRate);
    ~PolyphaseIIROversamplerWrapper() override = default;

    int getOversamplingFactor() const { return cascade.getOversamplingFactor(); }
    int getMaxOversamplingFactor() const { return cascade.getMaxOversamplingFactor(); }
    int getStageCount() const { return cascade.getStageCount(); }

    // log2 of the current factor: how many stages run (derived, never stored apart).
    int getOversamplingFactorLog2() const
    {
        int stages = 0;
        while ((2 << stages) <= getOversamplingFactor())
            ++stages;
        return stages;
    }

    // Clamped to a power of two from 1 to the maximum. A change re-rates every
    // processor; the stages start from silence at the next block.
    void setOversamplingFactor(int factor);

    // The factor a normalised 0..1 choice selects (2, 4, 8... up to the
    // maximum); NaN, negative and out-of-range values are clamped.
    void setOversamplingFactorFromNormalisedValue(float value)
    {
        setOversamplingFactor(
            PolyphaseIIROversamplingCascade<T, N>::factorForNormalisedValue(value, getMaxOversamplingFactor()));
    }

    PolyphaseIIROversamplingCascade<T, N>& getCascade() { return cascade; }

    // The owner appends its processors after setting each one's rate to the
    // factor times this wrapper's rate; they are deleted with the wrapper.
    OwnedPointersArray<SpecializedAudioProcessor<T>, ObjectAllocator> processors;

protected:
    using SpecializedAudioProcessor<T>::processActive;
    using SpecializedAudioProcessor<T>::processStereoActive;

    void updateSampleRate(float newRate) override;
    void updateBlockSize(int newSize) override;
    void resetState() override;
    float computeLatency() override;
    void tempoChanged(float tempo) override;
    void processActive(T* input, T* output, int numSamples) override;
    void processStereoActive(T* input1, T* input2, T* output1, T* output2, int numSamples) override;

private:
    // Runs processor `channel` on one piece at the raised rate; without that
    // processor the piece passes unchanged.
    void runProcessor(int channel, const T* input, T* output, int numSamples);

    PolyphaseIIROversamplingCascade<T, N> cascade;
};

extern template class PolyphaseIIROversamplerWrapper<double, 1>;

} // namespace Vantor
