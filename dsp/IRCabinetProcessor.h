#pragma once

#include "core/AlignedBuffer.h"
#include "core/RelaxedAtomic.h"
#include "dsp/FFTConvolver.h"
#include "dsp/FilterFactorizerWrapper.h"
#include "dsp/MatchedBiquadFilter.h"
#include "dsp/ProcessorCrossfader.h"
#include "framework/SpecializedAudioProcessor.h"

#include <atomic>

namespace Vantor
{

template <typename T, int N>
class IRCabinetProcessor;

// One-channel single-precision cabinet engine around a measured impulse
// response: speaker-resonance stage blended in by a mix, a delay line whose
// delay changes are crossfaded, a gain, zero-latency convolution, a high-pass
// and a low-pass section, and an output gain.
//
// Impulse responses are built on a control thread into a convolver the audio
// thread does not use and handed over at the start of the next block. Each of
// the two convolvers is at any time either running (owned by the audio
// thread), pending (published, not yet taken) or free (owned by the control
// side); the atomic exchanges below move them between those roles, so a
// control-side rebuild never touches the running convolver, also when loads
// follow each other faster than the audio thread takes them.
template <>
class IRCabinetProcessor<float, 1> : public SpecializedAudioProcessor<float>
{
public:
    explicit IRCabinetProcessor(float sampleRate);
    // At 44100 Hz: the element constructor of the simulators' processor arrays.
    IRCabinetProcessor() : IRCabinetProcessor(44100.0f) {}
    ~IRCabinetProcessor() override = default;

    // Installs a new response (trailing samples below 1e-6 dropped, never
    // below 64); the audio side switches to it at its next block, without a
    // crossfade. The caller's buffer is not kept. Control thread.
    void loadImpulseResponse(const float* samples, int count);

    // Owners write these from their control thread.
    MatchedBiquadFilter highPass;
    MatchedBiquadFilter lowPass;
    ProcessorCrossfader<DelayMixer<float>, float> delayCrossfader;
    RelaxedAtomic<float> resonanceMix{0.0f};
    RelaxedAtomic<float> preGain{1.0f};
    RelaxedAtomic<float> outputGain{1.0f};

    // a.process(inputA, outputA) and b.process(inputB, outputB) over one
    // block, with both channels' filter sections in one loop; where either
    // does not run its active kernel (bypassed, silent), each
    // runs through its own entry. Audio thread; an output may be its own
    // input, not the other channel's.
    static void processPair(IRCabinetProcessor& a, IRCabinetProcessor& b, float* inputA, float* inputB,
                            float* outputA, float* outputB, int numSamples);

    int getWorkCapacity() const { return work.size; }
    FilterFactorizerWrapper<float, IIRFilter<float, 4, TDFII, 0>, 4>& getResonanceStage() { return factorizer; }

protected:
    void updateSampleRate(float newRate) override;
    void updateBlockSize(int newSize) override;
    void resetState() override;
    // The double kernel stays the base's precision adapter.
    using SpecializedAudioProcessor<float>::processActive;
    void processActive(float* input, float* output, int numSamples) override;

private:
    // Takes a convolver the audio thread does not use: a published one it
    // has not taken yet, or the free one. Control side.
    FFTConvolver<float, 1>* takeIdleConvolver(bool& wasPending);
    // A published response takes over at the block start.
    void takePendingResponse();
    void processPiece(const float* input, float* output, int count);
    // processPiece up to the filter sections, and from them on.
    void processPieceUpToSections(const float* input, float* output, int count);
    void applyOutputGain(float* output, int count) { applyGainUnlessUnity(outputGain.load(), output, count); }

    FilterFactorizerWrapper<float, IIRFilter<float, 4, TDFII, 0>, 4> factorizer;
    FFTConvolver<float, 1> convolvers[2];
    std::atomic<FFTConvolver<float, 1>*> active;
    std::atomic<FFTConvolver<float, 1>*> pending{nullptr};
    std::atomic<FFTConvolver<float, 1>*> spare;
    AlignedBuffer<float> work;
};

} // namespace Vantor
