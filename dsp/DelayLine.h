#pragma once

#include "core/RelaxedAtomic.h"

#include <atomic>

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
//
// Buffers can be sized for the delays actually asked: a line made with
// Buffer::onDemand holds no buffer for its construction delay, and a delay
// asked later gets one, grown on the control side (reserve) and installed by
// the audio side when it sets that delay. Until then the line reads silence as
// its delayed sample, which is what a buffered line reads during the first
// `delay` samples after construction or a reset.
template <>
class DelayLine<float>
{
public:
    using SampleFunction = float (*)(DelayLine&, float);

    enum class Buffer
    {
        allocated, // a buffer of twice the construction delay
        onDemand   // none until a delay is asked
    };

    // maximumDelay below 1 counts as 1.
    DelayLine(int maximumDelay, float sampleRate, Buffer buffer = Buffer::allocated);
    virtual ~DelayLine();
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
    // doubling, contents dropped) unless mayGrow is false. Without growth a
    // buffer reserved for the delay is installed (contents dropped, as when
    // growing); without one the delay is held at the longest the buffer allows.
    void setDelay(int samples, bool mayGrow = true);

    // Control side, while the audio side may process: makes sure that a
    // later setDelay of that many samples on the audio side finds a buffer
    // (allocated here, handed over without a lock). Frees the buffers the
    // audio side has given up since the last call.
    void reserve(int samples);
    // The delay in samples that parameter 0 (milliseconds) or 1 (samples)
    // with that value would set at the line's rate; 0 for other indices.
    int delayForParameter(int index, float value) const;

    float processSample(float x) { return processFunction(*this, x); }
    // The block form runs the mixing delay inline (no indirect call per
    // sample) unless another per-sample function has been installed.
    void process(const float* input, float* output, int count);

    float getSampleRate() const { return sampleRate; }
    int getBufferSize() const { return bufferSize; }
    // Audio side: true while the delay has no buffer behind it.
    bool readsSilence() const { return delay >= bufferSize; }
    // Audio side: true while process gives every sample back (no buffer
    // behind the line and nothing of it mixed in; a negative zero comes back
    // positive), so a caller may leave the call out.
    bool passesInput() const { return processFunction == &DelayLine::silentDelay && mix.load() == 0.0f; }
    int getDelay() const { return delay; }
    float getDelayInMilliseconds() const { return delayMilliseconds; }
    float getMix() const { return mix.load(); }
    int getReadPosition() const { return readPosition; }
    int getWritePosition() const { return writePosition; }

    // Longest delay a line may be given (about six minutes at 48 kHz).
    static constexpr int maximumDelaySamples = 1 << 24;

private:
    // A buffer handed from the control side to the audio side, or given back.
    struct Storage
    {
        float* samples;
        int size;
        Storage* next;
    };

    static float mixingDelay(DelayLine& line, float x);
    static float silentDelay(DelayLine& line, float x);
    void processMixingDelay(const float* input, float* output, int count);
    int samplesForMilliseconds(float ms) const;
    // Replaces the buffer by a zeroed one of newSize samples (contents dropped).
    void installBuffer(float* samples, int newSize, int newDelay);
    void freeRetired();
    static int grownSize(int size, int delay);

    RelaxedAtomic<float> sampleRate;
    float* buffer = nullptr;
    int bufferSize = 0;
    int readPosition = 0;
    int writePosition = 0;
    int delay = 0;
    // Written by control threads while the audio thread reads it.
    RelaxedAtomic<float> mix{1.0f};
    float delayMilliseconds = 0.0f;
    SampleFunction processFunction = &DelayLine::mixingDelay;
    // Control side: the size of the buffer the line has or will be handed.
    RelaxedAtomic<int> reservedSize{0};
    std::atomic<Storage*> incoming{nullptr};
    std::atomic<Storage*> retired{nullptr};
};

} // namespace Vantor
