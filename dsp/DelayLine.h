#pragma once

#include "core/RelaxedAtomic.h"

#include <memory>

namespace Vantor
{

// Names the kind of processor a ProcessorCrossfader holds: mixing delay lines.
template <typename T>
struct DelayMixer
{
};

template <typename T>
class DelayLine;

// Circular-buffer delay with a dry/delayed mix: out = (1 − mix)·x + mix·x[t − delay].
// Parameters: 0 the delay in milliseconds (rounded to whole samples), 1 the
// delay in samples, 2 the mix.
template <>
class DelayLine<float>
{
public:
    using SampleFunction = float (*)(DelayLine&, float);

    // maximumDelay below 1 counts as 1: a line always has a buffer.
    DelayLine(int maximumDelay, float sampleRate);
    virtual ~DelayLine() = default;
    DelayLine(const DelayLine&) = delete;
    DelayLine& operator=(const DelayLine&) = delete;

    // Zeroes the buffer; write position = delay, read position = 0.
    virtual void reset();
    // Takes the other line's positions and buffer; only between lines of the
    // same buffer size (otherwise nothing happens).
    virtual void copyStateFrom(const DelayLine& other);

    // Non-finite values and unknown indices are ignored. With mayGrow false
    // (the audio thread) a delay beyond the buffer is held at the longest
    // delay the buffer allows instead of growing it.
    void setParameter(int index, float value, bool mayGrow = true);
    // The parameter's value as the line reports it: 0 the delay in ms,
    // 1 the delay in samples derived from it, 2 the mix, others 0.
    float getParameter(int index) const;

    // Keeps the delay in milliseconds: the delay in samples is rescaled.
    void setSampleRate(float rate);
    // Negative delays count as 0; delays beyond the buffer grow it (by
    // doubling, contents dropped) unless mayGrow is false.
    void setDelay(int samples, bool mayGrow = true);

    float processSample(float x) { return processFunction(*this, x); }
    // The block form runs the mixing delay inline (no indirect call per
    // sample) unless another per-sample function has been installed.
    void process(const float* input, float* output, int count);

    float getSampleRate() const { return sampleRate; }
    int getBufferSize() const { return bufferSize; }
    int getDelay() const { return delay; }
    float getDelayInMilliseconds() const { return delayMilliseconds; }
    float getMix() const { return mix.load(); }
    int getReadPosition() const { return readPosition; }
    int getWritePosition() const { return writePosition; }

    // Longest delay a line may be given (about six minutes at 48 kHz).
    static constexpr int maximumDelaySamples = 1 << 24;

private:
    static float mixingDelay(DelayLine& line, float x);
    int samplesForMilliseconds(float ms) const;

    float sampleRate;
    std::unique_ptr<float[]> buffer;
    int bufferSize = 0;
    int readPosition = 0;
    int writePosition = 0;
    int delay = 0;
    // Written by control threads while the audio thread reads it.
    RelaxedAtomic<float> mix{1.0f};
    float delayMilliseconds = 0.0f;
    SampleFunction processFunction = &DelayLine::mixingDelay;
};

} // namespace Vantor
