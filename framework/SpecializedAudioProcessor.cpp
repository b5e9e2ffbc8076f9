/*
 * Provides aligned, zeroed sample buffers, float/double conversion and in-place gain, and
 * implements processors that compute in one precision T while serving calls made in the other.
 * BaseSpecializedAudioProcessor owns one scratch buffer per input and output channel. setBlockSize
 * grows those buffers to a power-of-two capacity, and the channel-count hooks add entries for
 * channels that appear later. SpecializedAudioProcessor's U entry points cut each call into
 * pieces: each piece is converted into scratch, run through the T entry loaded from an atomic
 * table, and converted back. Until scratch and a block size exist, these entry points write
 * silence.
 */
#include "framework/SpecializedAudioProcessor.h"

#include "core/platform/AlignedMemory.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Vantor
{

namespace
{

// The new buffer is allocated before the old one is freed, so a throw leaves *slot unchanged. The
// whole rounded size is zeroed, not just n elements, and an n of zero or less frees the old buffer
// and leaves null.
template <typename T>
void allocateAligned(T** slot, std::int64_t n)
{
    T* fresh = nullptr;
    if (n > 0)
    {
        const std::size_t rounded = Platform::roundToAlignment(static_cast<std::size_t>(n) * sizeof(T));
        fresh = static_cast<T*>(Platform::allocateAligned(rounded));
        if (fresh == nullptr)
            throw std::bad_alloc();
        std::memset(fresh, 0, rounded);
    }
    Platform::freeAligned(*slot);
    *slot = fresh;
}

// These overloads let the templated adapters pick the conversion direction from the argument types
// alone, in either direction of T and U.
void convertSamples(float* destination, const double* source, std::int64_t n)
{
    convertToFloat(destination, source, n);
}

void convertSamples(double* destination, const float* source, std::int64_t n)
{
    convertToDouble(destination, source, n);
}

// Writes the silence the adapters output when they cannot run; a count of zero or less writes
// nothing.
template <typename U>
void zeroSamples(U* buffer, int n)
{
    if (n > 0)
        std::memset(buffer, 0, static_cast<std::size_t>(n) * sizeof(U));
}

// The smallest power of two not below size, at most the given limit.
int scratchSizeFor(int size, int limit)
{
    // Doubles p until it reaches size or the limit. For example, size 600 gives 1, 2, …, 512,
    // 1024, so the result is 1024, and size 1 gives 1. With a power-of-two limit such as
    // maximumScratchCapacity, the result never exceeds that limit.
    int p = 1;
    while (p < size && p < limit)
        p <<= 1;
    return p;
}

// The longest piece an adapter hands to the kernels: the prepared block size,
// which the kernels size their own state for, and never more than the scratch
// buffers hold; 0 (silence) before a block size is set.
int pieceLengthFor(int blockSize, int capacity)
{
    // For example, block size 600 with capacity 1024 gives pieces of 600, while block size 1<<25
    // with capacity 1<<24 gives pieces of 1<<24.
    if (blockSize < 1 || capacity < 1)
        return 0;
    return blockSize < capacity ? blockSize : capacity;
}

template <typename T>
void freeBuffers(T** buffers, int count)
{
    // Count must be the number of entries the array holds; a null array frees nothing.
    for (int i = 0; i < count && buffers != nullptr; ++i)
        Platform::freeAligned(buffers[i]);
}

} // namespace

void allocateAlignedBuffer(float** slot, std::int64_t n)
{
    allocateAligned(slot, n);
}

void allocateAlignedBuffer(double** slot, std::int64_t n)
{
    allocateAligned(slot, n);
}

namespace
{
// Conversions in runs of 8 with a fixed count, which the compiler vectorises.
template <typename To, typename From>
void convertInRuns(To* destination, const From* source, std::int64_t n)
{
    // For example, with n = 19 the two runs of 8 cover indices 0 to 15, and the tail loop handles
    // 16 to 18.
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k)
            destination[i + k] = static_cast<To>(source[i + k]);
    for (; i < n; ++i)
        destination[i] = static_cast<To>(source[i]);
}
} // namespace

void convertToFloat(float* destination, const double* source, std::int64_t n)
{
    convertInRuns(destination, source, n);
}

void convertToDouble(double* destination, const float* source, std::int64_t n)
{
    convertInRuns(destination, source, n);
}

namespace
{
#if defined(__SSE2__)
// Single- and double-precision lanes: the same multiply per lane as the scalar tail.
struct GainLanesFloat
{
    // Number of floats in one 128-bit register.
    static constexpr int width = 4;
    static __m128 splat(float x) { return _mm_set1_ps(x); }
    // Uses unaligned load and store, so the buffer pointer needs no 16-byte alignment.
    static void scale(float* p, __m128 g) { _mm_storeu_ps(p, _mm_mul_ps(_mm_loadu_ps(p), g)); }
};

struct GainLanesDouble
{
    static constexpr int width = 2;
    static __m128d splat(double x) { return _mm_set1_pd(x); }
    static void scale(double* p, __m128d g) { _mm_storeu_pd(p, _mm_mul_pd(_mm_loadu_pd(p), g)); }
};
#endif

template <typename T>
void applyGainKernel(T gain, T* buffer, int n)
{
    if (n < 1)
        return;

    // For float (w = 4) and n = 27, runs of 16 leave i = 16, one run of 8 leaves i = 24, and the
    // scalar loop handles 24 to 26. For double (w = 2), the runs are 8 and 4 samples long.
    int i = 0;
#if defined(__SSE2__)
    // Runs of four vectors, then of two, then a scalar tail.
    using L = typename std::conditional<std::is_same<T, float>::value, GainLanesFloat, GainLanesDouble>::type;
    constexpr int w = L::width;
    const auto g = L::splat(gain);
    for (; i + 4 * w <= n; i += 4 * w)
        for (int j = 0; j < 4 * w; j += w)
            L::scale(buffer + i + j, g);
    for (; i + 2 * w <= n; i += 2 * w)
        for (int j = 0; j < 2 * w; j += w)
            L::scale(buffer + i + j, g);
#endif
    for (; i < n; ++i)
        buffer[i] = buffer[i] * gain;
}
} // namespace

void applyGain(float gain, float* buffer, int n)
{
    applyGainKernel(gain, buffer, n);
}

void applyGain(double gain, double* buffer, int n)
{
    applyGainKernel(gain, buffer, n);
}

// Provided only for float.
void applyGainUnlessUnity(float gain, float* buffer, int n)
{
    if (gain != 1.0f)
        applyGainKernel(gain, buffer, n);
}

// ---------------------------------------------------------------------------

template <typename T>
BaseSpecializedAudioProcessor<T>::BaseSpecializedAudioProcessor(int inputs, int outputs, float rate)
    : AudioProcessor(inputs, outputs, rate)
{
    // Both pointer arrays start with null entries, and negative counts become 0, which leaves the
    // array null. setBlockSize allocates the buffers later.
    resizePointerArray(&inputScratch, 0, inputs > 0 ? inputs : 0);
    resizePointerArray(&outputScratch, 0, outputs > 0 ? outputs : 0);
    inputScratchCount = inputs > 0 ? inputs : 0;
    outputScratchCount = outputs > 0 ? outputs : 0;
}

template <typename T>
BaseSpecializedAudioProcessor<T>::~BaseSpecializedAudioProcessor()
{
    // Every entry, including ones the channel-count hooks added.
    freeBuffers(inputScratch, inputScratchCount);
    freeBuffers(outputScratch, outputScratchCount);
    // The arrays are deleted only after the buffers they point to have been freed.
    delete[] inputScratch;
    delete[] outputScratch;
}

template <typename T>
void BaseSpecializedAudioProcessor<T>::setBlockSize(int size)
{
    if (size < 1)
        return;
    const int capacity = scratchSizeFor(size, maximumScratchCapacity);
    // Buffers are reallocated only when the capacity grows. Reallocation replaces every existing
    // buffer with a zeroed one, so earlier scratch contents are lost.
    if (capacity > scratchCapacity)
    {
        for (int i = 0; i < inputScratchCount; ++i)
            allocateAlignedBuffer(&inputScratch[i], capacity);
        for (int i = 0; i < outputScratchCount; ++i)
            allocateAlignedBuffer(&outputScratch[i], capacity);
        scratchCapacity = capacity;
    }
    // The scratch is sized first, then the base class stores the block size that pieceLengthFor
    // reads.
    AudioProcessor::setBlockSize(size);
}

template <typename T>
void BaseSpecializedAudioProcessor<T>::inputChannelCountChanged(int count)
{
    // A lower count keeps the extra entries, so the destructor still frees every buffer ever
    // allocated.
    if (count <= inputScratchCount)
        return;
    resizePointerArray(&inputScratch, inputScratchCount, count);
    for (int i = inputScratchCount; i < count; ++i)
        allocateAlignedBuffer(&inputScratch[i], scratchCapacity);
    inputScratchCount = count;
}

template <typename T>
void BaseSpecializedAudioProcessor<T>::outputChannelCountChanged(int count)
{
    if (count <= outputScratchCount)
        return;
    // Same growth rule as for inputs.
    resizePointerArray(&outputScratch, outputScratchCount, count);
    for (int i = outputScratchCount; i < count; ++i)
        allocateAlignedBuffer(&outputScratch[i], scratchCapacity);
    outputScratchCount = count;
}

// ---------------------------------------------------------------------------

template <typename T>
void SpecializedAudioProcessor<T>::process(U* input, U* output, int numSamples)
{
    // Only the first input and output channels are used here.
    T* const inScratch = this->inputScratchCount >= 1 ? this->inputScratch[0] : nullptr;
    T* const outScratch = this->outputScratchCount >= 1 ? this->outputScratch[0] : nullptr;
    const int piece = pieceLengthFor(this->blockSize, this->scratchCapacity);
    if (inScratch == nullptr || outScratch == nullptr || piece < 1)
    {
        zeroSamples(output, numSamples);
        return;
    }
    // The null T* only selects, by overload, the entry table of this precision.
    auto& entry = this->entriesFor(static_cast<T*>(nullptr)).process;
    for (int done = 0; done < numSamples;)
    {
        // For example, 1500 samples with pieces of 600 are processed as 600, 600 and 300.
        const int n = numSamples - done < piece ? numSamples - done : piece;
        convertSamples(inScratch, input + done, n);
        // The entry is reloaded for every piece, so a state change between pieces takes effect
        // from the next piece on.
        entry.load(std::memory_order_relaxed)(*this, inScratch, outScratch, n);
        convertSamples(output + done, outScratch, n);
        done += n;
    }
}

template <typename T>
void SpecializedAudioProcessor<T>::adaptOneToTwo(std::atomic<Entry1>& entry, U* input, U* output1, U* output2,
                                                 int numSamples)
{
    T* const inScratch = this->inputScratchCount >= 1 ? this->inputScratch[0] : nullptr;
    // Needs at least two output scratch buffers; otherwise both outputs are silenced.
    T* const outScratch1 = this->outputScratchCount >= 2 ? this->outputScratch[0] : nullptr;
    T* const outScratch2 = this->outputScratchCount >= 2 ? this->outputScratch[1] : nullptr;
    const int piece = pieceLengthFor(this->blockSize, this->scratchCapacity);
    if (inScratch == nullptr || outScratch1 == nullptr || outScratch2 == nullptr || piece < 1)
    {
        zeroSamples(output1, numSamples);
        zeroSamples(output2, numSamples);
        return;
    }
    for (int done = 0; done < numSamples;)
    {
        const int n = numSamples - done < piece ? numSamples - done : piece;
        convertSamples(inScratch, input + done, n);
        entry.load(std::memory_order_relaxed)(*this, inScratch, outScratch1, outScratch2, n);
        convertSamples(output1 + done, outScratch1, n);
        convertSamples(output2 + done, outScratch2, n);
        done += n;
    }
}

template <typename T>
void SpecializedAudioProcessor<T>::adaptTwoToTwo(std::atomic<Entry2>& entry, U* input1, U* input2, U* output1,
                                                 U* output2, int numSamples)
{
    T* const inScratch1 = this->inputScratchCount >= 2 ? this->inputScratch[0] : nullptr;
    T* const inScratch2 = this->inputScratchCount >= 2 ? this->inputScratch[1] : nullptr;
    T* const outScratch1 = this->outputScratchCount >= 2 ? this->outputScratch[0] : nullptr;
    T* const outScratch2 = this->outputScratchCount >= 2 ? this->outputScratch[1] : nullptr;
    const int piece = pieceLengthFor(this->blockSize, this->scratchCapacity);
    if (inScratch1 == nullptr || inScratch2 == nullptr || outScratch1 == nullptr || outScratch2 == nullptr || piece < 1)
    {
        zeroSamples(output1, numSamples);
        zeroSamples(output2, numSamples);
        return;
    }
    for (int done = 0; done < numSamples;)
    {
        const int n = numSamples - done < piece ? numSamples - done : piece;
        // Both inputs are taken before either output is written, so any of the
        // buffers may be the same.
        convertSamples(inScratch1, input1 + done, n);
        convertSamples(inScratch2, input2 + done, n);
        entry.load(std::memory_order_relaxed)(*this, inScratch1, inScratch2, outScratch1, outScratch2, n);
        // The outputs are written only after the kernel has consumed both input scratches.
        convertSamples(output1 + done, outScratch1, n);
        convertSamples(output2 + done, outScratch2, n);
        done += n;
    }
}

template <typename T>
void SpecializedAudioProcessor<T>::processOneToTwo(U* input, U* output1, U* output2, int numSamples)
{
    // processOneToTwo and processMonoToStereo share this adapter and differ only in which table
    // entry they pass.
    adaptOneToTwo(this->entriesFor(static_cast<T*>(nullptr)).oneToTwo, input, output1, output2, numSamples);
}

template <typename T>
void SpecializedAudioProcessor<T>::processMonoToStereo(U* input, U* left, U* right, int numSamples)
{
    adaptOneToTwo(this->entriesFor(static_cast<T*>(nullptr)).monoToStereo, input, left, right, numSamples);
}

template <typename T>
void SpecializedAudioProcessor<T>::processStereo(U* input1, U* input2, U* output1, U* output2, int numSamples)
{
    // processStereo and processTwoToTwo likewise differ only in their table entry.
    adaptTwoToTwo(this->entriesFor(static_cast<T*>(nullptr)).stereo, input1, input2, output1, output2, numSamples);
}

template <typename T>
void SpecializedAudioProcessor<T>::processTwoToTwo(U* input1, U* input2, U* output1, U* output2, int numSamples)
{
    adaptTwoToTwo(this->entriesFor(static_cast<T*>(nullptr)).twoToTwo, input1, input2, output1, output2, numSamples);
}

// These explicit instantiations match the extern declarations in the header, so float and double
// are the only precisions provided.
template class BaseSpecializedAudioProcessor<float>;
template class BaseSpecializedAudioProcessor<double>;
template class SpecializedAudioProcessor<float>;
template class SpecializedAudioProcessor<double>;

} // namespace Vantor
