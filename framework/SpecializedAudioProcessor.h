#pragma once

#include "framework/AudioProcessor.h"
#include "framework/ProgrammableComponent.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace Vantor
{

// Allocates a 16-byte-aligned, zeroed buffer of n elements into *slot and frees
// the buffer the slot held before; n below 1 leaves null. Throws
// std::bad_alloc when the memory cannot be had.
void allocateAlignedBuffer(float** slot, std::int64_t n);
void allocateAlignedBuffer(double** slot, std::int64_t n);

// destination[i] = source[i] rounded to float, for i below n.
void convertToFloat(float* destination, const double* source, std::int64_t n);
// destination[i] = source[i] widened to double, for i below n.
void convertToDouble(double* destination, const float* source, std::int64_t n);

// buffer[i] *= gain in place for i below n (also for a gain of 1); nothing
// when n is below 1.
void applyGain(float gain, float* buffer, int n);
void applyGain(double gain, double* buffer, int n);
// applyGain, skipped for a gain of exactly 1 (x · 1 is x: the pass would
// change no sample).
void applyGainUnlessUnity(float gain, float* buffer, int n);

// Resizes a heap array of buffer pointers to newCount entries, keeping the
// first ones and zeroing the added ones; newCount 0 frees it and stores null.
// The buffers of dropped entries are the caller's.
template <typename T>
void resizePointerArray(T*** array, std::int64_t oldCount, std::int64_t newCount)
{
    if (newCount < 1)
    {
        delete[] * array;
        *array = nullptr;
        return;
    }
    T** resized = new T*[static_cast<std::size_t>(newCount)]();
    if (*array != nullptr && oldCount > 0)
        std::memcpy(resized, *array, static_cast<std::size_t>(oldCount < newCount ? oldCount : newCount) * sizeof(T*));
    delete[] * array;
    *array = resized;
}

// A processor that computes in T (float or double) with one scratch buffer of
// T per input and output channel, sized by setBlockSize to a power of two.
template <typename T>
class BaseSpecializedAudioProcessor : public AudioProcessor
{
    static_assert(std::is_same<T, float>::value || std::is_same<T, double>::value, "float or double");

public:
    // The scratch buffers do not exist before the first setBlockSize.
    BaseSpecializedAudioProcessor(int numInputs, int numOutputs, float sampleRate);
    ~BaseSpecializedAudioProcessor() override;

    // Grows the scratch buffers to the smallest power of two not below size
    // (they never shrink), then runs the base block-size sequence. A size
    // below 1 changes nothing.
    void setBlockSize(int size) override;

    int getScratchCapacity() const noexcept { return scratchCapacity; }

    // Largest scratch capacity; a larger block size is served in pieces.
    static constexpr int maximumScratchCapacity = 1 << 24;

protected:
    void inputChannelCountChanged(int count) override;
    void outputChannelCountChanged(int count) override;

    T** inputScratch = nullptr;
    T** outputScratch = nullptr;
    int scratchCapacity = 0;
    int inputScratchCount = 0;
    int outputScratchCount = 0;
};

// Serves the entry points of the other precision by converting into T, running
// the T entry of the current state (active, bypassed or silent)
// and converting back. Calls larger than the prepared block size are served
// in pieces of that size; before any block size is set they output silence.
template <typename T>
class SpecializedAudioProcessor : public BaseSpecializedAudioProcessor<T>
{
public:
    // The other precision.
    using U = typename std::conditional<std::is_same<T, float>::value, double, float>::type;

    SpecializedAudioProcessor(int numInputs, int numOutputs, float sampleRate)
        : BaseSpecializedAudioProcessor<T>(numInputs, numOutputs, sampleRate)
    {
    }

    using AudioProcessor::process;
    using AudioProcessor::processMonoToStereo;
    using AudioProcessor::processOneToTwo;
    using AudioProcessor::processStereo;
    using AudioProcessor::processTwoToTwo;

    void process(U* input, U* output, int numSamples) override;
    void processOneToTwo(U* input, U* output1, U* output2, int numSamples) override;
    void processMonoToStereo(U* input, U* left, U* right, int numSamples) override;
    void processStereo(U* input1, U* input2, U* output1, U* output2, int numSamples) override;
    void processTwoToTwo(U* input1, U* input2, U* output1, U* output2, int numSamples) override;

private:
    using Entry1 = typename AudioProcessor::Entries<T>::OneToTwo;
    using Entry2 = typename AudioProcessor::Entries<T>::TwoToTwo;
    void adaptOneToTwo(std::atomic<Entry1>& entry, U* input, U* output1, U* output2, int numSamples);
    void adaptTwoToTwo(std::atomic<Entry2>& entry, U* input1, U* input2, U* output1, U* output2, int numSamples);
};

// The base of every model: a specialised processor with the parameter
// interface and the component's name.
template <typename T>
class ProgrammableSpecializedAudioProcessor : public SpecializedAudioProcessor<T>, public ProgrammableComponent
{
public:
    ProgrammableSpecializedAudioProcessor(int numInputs, int numOutputs, float sampleRate, const String& componentName,
                                          int numParameters)
        : SpecializedAudioProcessor<T>(numInputs, numOutputs, sampleRate),
          ProgrammableComponent(componentName, numParameters),
          name(componentName)
    {
    }

    String name;
};

extern template class BaseSpecializedAudioProcessor<float>;
extern template class BaseSpecializedAudioProcessor<double>;
extern template class SpecializedAudioProcessor<float>;
extern template class SpecializedAudioProcessor<double>;

} // namespace Vantor
