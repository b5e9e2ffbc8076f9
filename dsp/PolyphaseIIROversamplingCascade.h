#pragma once

#include "core/AlignedBuffer.h"
#include "core/Array.h"
#include "dsp/PolyphaseIIR2XResampler.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace Vantor
{

// The half-band cascade behind oversampled processing: one up-sampler and one
// down-sampler per prototype (stage k runs between 2^k and 2^(k+1) times the
// base rate), the per-stage work buffers and the current factor. A block is
// raised by the current factor, handed to a kernel at the raised rate and
// brought back down; the kernel is any callable
//     kernel (int channel, const T* input, T* output, int numSamples)
// called once per channel and piece, never per sample.
template <typename T, int N>
class PolyphaseIIROversamplingCascade
{
public:
    using Upsampler = PolyphaseIIR2XUpsampler<T, N>;
    using Downsampler = PolyphaseIIR2XDownsampler<T, N>;

    // More stages than this would overflow the factor; prototypes beyond it are ignored.
    static constexpr int maxStages = 16;

    // Designs one stage per prototype, in order. A refused prototype ends the
    // cascade there: the stages above it could never run.
    PolyphaseIIROversamplingCascade(const PolyphaseIIRPrototype<T>* prototypes, int count);

    // The prototype array is only read; the caller may free it afterwards.
    explicit PolyphaseIIROversamplingCascade(const Array<PolyphaseIIRPrototype<T>>& prototypes)
        : PolyphaseIIROversamplingCascade(prototypes.getData(), prototypes.getSize())
    {
    }

    int getStageCount() const { return stageCount; }
    int getMaxOversamplingFactor() const { return maxOversamplingFactor; }
    int getOversamplingFactor() const { return oversamplingFactor.load(std::memory_order_relaxed); }
    int getBlockCapacity() const { return bufferCapacity; }
    // The latest block size: calls are processed in pieces of at most this many samples.
    int getBlockSize() const { return blockSize; }

    Upsampler& getUpsampler(int stage) { return *upsamplers[static_cast<size_t>(stage)]; }
    Downsampler& getDownsampler(int stage) { return *downsamplers[static_cast<size_t>(stage)]; }

    // Nearest valid factor: a power of two from 1 to the maximum (rounded down).
    static int clampFactor(int factor, int maxFactor);

    // The factor a normalised choice 0..1 selects: 2^(s+1) with
    // s = trunc(L v) kept below L = log2(maxFactor). A NaN or negative value
    // counts as 0 and a value above 1 as 1; without stages the factor is 1.
    static int factorForNormalisedValue(float value, int maxFactor);

    // Sets the factor (clamped); returns whether it changed. Safe to call from
    // another thread than the one processing: the stage states are cleared by
    // the processing side at the start of its next block.
    bool setOversamplingFactor(int factor);

    // Prepares for blocks of up to numSamples base-rate samples: the work
    // buffers grow when needed (they never shrink), and longer calls are cut
    // into pieces of this size, since whatever runs at the raised rate was
    // prepared for this size times the factor. Sizes below 1, or too large to
    // be buffered, are ignored. Not to be called while a block is processed.
    void setBlockSize(int numSamples);

    // Zeroes the section state of every stage, active or not.
    void clearBuffers();

    // Delay of the active stages at the given factor, in base-rate samples.
    float computeLatency(int factor) const;

    template <typename Kernel>
    void process(const T* input, T* output, int numSamples, Kernel&& kernel)
    {
        const int factor = beginBlock();
        forEachPiece(numSamples, output, nullptr,
                     [&](int offset, int length)
                     { processOversampled(input + offset, output + offset, length, factor, 0, kernel); });
    }

    template <typename Kernel>
    void processStereo(const T* inputLeft, const T* inputRight, T* outputLeft, T* outputRight, int numSamples,
                       Kernel&& kernel)
    {
        const int factor = beginBlock();
        forEachPiece(numSamples, outputLeft, outputRight,
                     [&](int offset, int length)
                     {
                         processOversampledStereo(inputLeft + offset, inputRight + offset, outputLeft + offset,
                                                  outputRight + offset, length, factor, 0, kernel);
                     });
    }

    // One piece (numSamples up to the block size) at the given factor,
    // starting at the given stage.
    template <typename Kernel>
    void processOversampled(const T* input, T* output, int numSamples, int factor, int stage, Kernel& kernel)
    {
        if (factor <= 1)
        {
            kernel(0, input, output, numSamples);
            return;
        }

        const size_t k = static_cast<size_t>(stage);
        T* up = upsampled0[k].data;
        T* processed = processed0[k].data;
        Upsampler& u = *upsamplers[k];
        Downsampler& d = *downsamplers[k];

        u.process(input, up, numSamples, u.getInputState(0), u.getOutputState(0));
        if (factor == 2)
            kernel(0, up, processed, 2 * numSamples);
        else
            processOversampled(up, processed, 2 * numSamples, factor / 2, stage + 1, kernel);
        d.process(processed, output, 2 * numSamples, d.getInputState(0), d.getOutputState(0));
    }

    template <typename Kernel>
    void processOversampledStereo(const T* inputLeft, const T* inputRight, T* outputLeft, T* outputRight,
                                  int numSamples, int factor, int stage, Kernel& kernel)
    {
        if (factor <= 1)
        {
            kernel(0, inputLeft, outputLeft, numSamples);
            kernel(1, inputRight, outputRight, numSamples);
            return;
        }

        const size_t k = static_cast<size_t>(stage);
        Upsampler& u = *upsamplers[k];
        Downsampler& d = *downsamplers[k];

        u.process(inputLeft, upsampled0[k].data, numSamples, u.getInputState(0), u.getOutputState(0));
        u.process(inputRight, upsampled1[k].data, numSamples, u.getInputState(1), u.getOutputState(1));
        if (factor == 2)
        {
            kernel(0, upsampled0[k].data, processed0[k].data, 2 * numSamples);
            kernel(1, upsampled1[k].data, processed1[k].data, 2 * numSamples);
        }
        else
        {
            processOversampledStereo(upsampled0[k].data, upsampled1[k].data, processed0[k].data, processed1[k].data,
                                     2 * numSamples, factor / 2, stage + 1, kernel);
        }
        d.process(processed0[k].data, outputLeft, 2 * numSamples, d.getInputState(0), d.getOutputState(0));
        d.process(processed1[k].data, outputRight, 2 * numSamples, d.getInputState(1), d.getOutputState(1));
    }

    // Two cascades' blocks side by side (two channels): each channel raised
    // and brought back by its own cascade, stage after stage as process does,
    // with one call per piece at the raised rate of the pair kernel
    //     kernel (const T* inputA, const T* inputB, T* outputA, T* outputB, int numSamples)
    // so that the work at the raised rate can run both channels in one loop.
    // False, with nothing processed, where the two run at different factors
    // or block sizes this block (each then processes on its own).
    template <typename PairKernel>
    static bool processPair(PolyphaseIIROversamplingCascade& a, PolyphaseIIROversamplingCascade& b, const T* inputA,
                            const T* inputB, T* outputA, T* outputB, int numSamples, PairKernel&& kernel)
    {
        const int factor = a.beginBlock();
        if (b.beginBlock() != factor || a.blockSize != b.blockSize || a.blockSize < 1 || numSamples < 1)
            return false;
        for (int offset = 0; offset < numSamples; offset += a.blockSize)
            processOversampledPair(a, b, inputA + offset, inputB + offset, outputA + offset, outputB + offset,
                                   std::min(a.blockSize, numSamples - offset), factor, 0, kernel);
        return true;
    }

private:
    template <typename PairKernel>
    static void processOversampledPair(PolyphaseIIROversamplingCascade& a, PolyphaseIIROversamplingCascade& b,
                                       const T* inputA, const T* inputB, T* outputA, T* outputB, int numSamples,
                                       int factor, int stage, PairKernel& kernel)
    {
        if (factor <= 1)
        {
            kernel(inputA, inputB, outputA, outputB, numSamples);
            return;
        }

        const size_t k = static_cast<size_t>(stage);
        T* upA = a.upsampled0[k].data;
        T* upB = b.upsampled0[k].data;
        T* processedA = a.processed0[k].data;
        T* processedB = b.processed0[k].data;
        Upsampler& ua = *a.upsamplers[k];
        Upsampler& ub = *b.upsamplers[k];
        Downsampler& da = *a.downsamplers[k];
        Downsampler& db = *b.downsamplers[k];

        ua.process(inputA, upA, numSamples, ua.getInputState(0), ua.getOutputState(0));
        ub.process(inputB, upB, numSamples, ub.getInputState(0), ub.getOutputState(0));
        if (factor == 2)
            kernel(upA, upB, processedA, processedB, 2 * numSamples);
        else
            processOversampledPair(a, b, upA, upB, processedA, processedB, 2 * numSamples, factor / 2, stage + 1,
                                   kernel);
        da.process(processedA, outputA, 2 * numSamples, da.getInputState(0), da.getOutputState(0));
        db.process(processedB, outputB, 2 * numSamples, db.getInputState(0), db.getOutputState(0));
    }

    // Takes up a factor change published by another thread; returns the factor of this block.
    int beginBlock()
    {
        // A plain load first: the exchange locks the bus, which every block
        // would pay though a factor change is rare.
        if (clearPending.load(std::memory_order_relaxed) && clearPending.exchange(false, std::memory_order_acquire))
            clearBuffers();
        return oversamplingFactor.load(std::memory_order_relaxed);
    }

    // Splits a call into pieces of the latest block size. Without a block
    // size yet the output is silent.
    template <typename PieceFunction>
    void forEachPiece(int numSamples, T* output0, T* output1, PieceFunction&& piece)
    {
        if (numSamples < 1)
            return;
        if (blockSize < 1)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                output0[i] = T(0);
                if (output1 != nullptr)
                    output1[i] = T(0);
            }
            return;
        }
        for (int offset = 0; offset < numSamples; offset += blockSize)
            piece(offset, std::min(blockSize, numSamples - offset));
    }

    std::vector<std::unique_ptr<Upsampler>> upsamplers;
    std::vector<std::unique_ptr<Downsampler>> downsamplers;
    int stageCount = 0;
    int maxOversamplingFactor = 1;
    std::atomic<int> oversamplingFactor{1};
    std::atomic<bool> clearPending{false};
    int bufferCapacity = 0; // block size the work buffers hold
    int blockSize = 0;      // latest block size, never above bufferCapacity
    std::vector<AlignedBuffer<T>> upsampled0, upsampled1, processed0, processed1;
};

extern template class PolyphaseIIROversamplingCascade<double, 1>;

} // namespace Vantor
