/*
 * Forwards the wrapper's lifecycle hooks to the cascade and to the owned processors, scaling rates
 * and block sizes up to the raised rate. Mono and stereo processing both go through the cascade,
 * which calls runProcessor once per channel and piece at the raised rate. Channels 0 and 1 pick
 * the processor entry, and a piece with no processor is copied through. Latency is the cascade's
 * stage delays plus processor 0's own delay.
 */
#include "dsp/PolyphaseIIROversamplerWrapper.h"

#include <climits>
#include <cstdint>

namespace Vantor
{

template <typename T, int N>
PolyphaseIIROversamplerWrapper<T, N>::PolyphaseIIROversamplerWrapper(const Array<PolyphaseIIRPrototype<T>>& prototypes,
                                                                     float sampleRate)
    : SpecializedAudioProcessor<T>(2, 2, sampleRate), cascade(prototypes)
{
}

template <typename T, int N>
void PolyphaseIIROversamplerWrapper<T, N>::setOversamplingFactor(int factor)
{
    // Only a real change re-rates the processors; the cascade already schedules its stage clearing
    // for the next block.
    if (!cascade.setOversamplingFactor(factor))
        return;

    // The rate follows the clamped factor, not the request: asking for 6 with a maximum of 8 gives
    // 4, so at 48000 Hz the processors run at 192000 Hz.
    const float raisedRate = static_cast<float>(cascade.getOversamplingFactor()) * this->getSampleRate();
    for (int i = 0; i < processors.getSize(); ++i)
        processors[i]->setSampleRate(raisedRate);
}

template <typename T, int N>
void PolyphaseIIROversamplerWrapper<T, N>::updateSampleRate(float newRate)
{
    // The current factor is kept, so the raised rate moves with the base rate.
    const float raisedRate = static_cast<float>(cascade.getOversamplingFactor()) * newRate;
    for (int i = 0; i < processors.getSize(); ++i)
        processors[i]->setSampleRate(raisedRate);
}

template <typename T, int N>
void PolyphaseIIROversamplerWrapper<T, N>::updateBlockSize(int newSize)
{
    cascade.setBlockSize(newSize);

    // The processors are prepared for the block length at the maximum factor,
    // whatever the current one.
    const std::int64_t raised = static_cast<std::int64_t>(newSize) << cascade.getStageCount();
    // Example: 512 samples with 3 stages gives 4096. The 64-bit shift and the clamp keep a huge
    // size from wrapping to a negative int.
    const int processorBlock = raised > INT_MAX ? INT_MAX : static_cast<int>(raised);
    for (int i = 0; i < processors.getSize(); ++i)
        processors[i]->setBlockSize(processorBlock);
}

template <typename T, int N>
void PolyphaseIIROversamplerWrapper<T, N>::resetState()
{
    cascade.clearBuffers();
    for (int i = 0; i < processors.getSize(); ++i)
        processors[i]->reset();
}

template <typename T, int N>
float PolyphaseIIROversamplerWrapper<T, N>::computeLatency()
{
    const int factor = cascade.getOversamplingFactor();
    float sum = cascade.computeLatency(factor);
    if (processors.getSize() > 0)
        sum += processors[0]->getLatency() / static_cast<float>(factor);
    return sum;
}

template <typename T, int N>
void PolyphaseIIROversamplerWrapper<T, N>::tempoChanged(float tempo)
{
    for (int i = 0; i < processors.getSize(); ++i)
    {
        // A NaN on either side counts as a change.
        if (!(processors[i]->getTempo() == tempo))
            processors[i]->setTempo(tempo);
    }
}

template <typename T, int N>
void PolyphaseIIROversamplerWrapper<T, N>::runProcessor(int channel, const T* input, T* output, int numSamples)
{
    // The raised-rate buffers and the caller's input are writable; the
    // cascade hands them on as read-only only to keep its own interface tidy.
    T* in = const_cast<T*>(input);
    if (channel < processors.getSize() && processors[channel] != nullptr)
    {
        processors[channel]->process(in, output, numSamples);
    }
    else if (in != output)
    {
        for (int i = 0; i < numSamples; ++i)
            output[i] = in[i];
    }
}

template <typename T, int N>
void PolyphaseIIROversamplerWrapper<T, N>::processActive(T* input, T* output, int numSamples)
{
    cascade.process(input, output, numSamples,
                    [this](int channel, const T* in, T* out, int n) { runProcessor(channel, in, out, n); });
}

template <typename T, int N>
void PolyphaseIIROversamplerWrapper<T, N>::processStereoActive(T* input1, T* input2, T* output1, T* output2,
                                                               int numSamples)
{
    cascade.processStereo(input1, input2, output1, output2, numSamples,
                          [this](int channel, const T* in, T* out, int n) { runProcessor(channel, in, out, n); });
}

template class PolyphaseIIROversamplerWrapper<double, 1>;

} // namespace Vantor
