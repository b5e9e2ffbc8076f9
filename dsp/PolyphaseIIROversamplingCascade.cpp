/*
 * Builds the stages from the prototypes and holds the factor logic: clamping, the normalised
 * mapping, the deferred state clear, buffer sizing and the latency sum. The constructor sizes the
 * per-stage vectors from the stage count, and setBlockSize then fills those buffers and tells each
 * resampler its length. setOversamplingFactor only raises a flag, and beginBlock clears the stages
 * on the processing thread.
 */
#include "dsp/PolyphaseIIROversamplingCascade.h"

#include <climits>
#include <cstdint>

namespace Vantor
{

template <typename T, int N>
PolyphaseIIROversamplingCascade<T, N>::PolyphaseIIROversamplingCascade(const PolyphaseIIRPrototype<T>* prototypes,
                                                                       int count)
{
    for (int i = 0; i < count && i < maxStages; ++i)
    {
        const auto design = designPolyphaseIIRBranches(prototypes[i]);
        // A refused design ends the loop, so stageCount counts only the leading valid prototypes
        // and the stage indices stay contiguous.
        if (!design.isValid())
            break;

        const int n = design.getSectionCount();
        std::vector<T> a(design.branchA.begin(), design.branchA.end());
        std::vector<T> b(design.branchB.begin(), design.branchB.end());
        upsamplers.push_back(std::make_unique<Upsampler>(a.data(), b.data(), n));
        downsamplers.push_back(std::make_unique<Downsampler>(a.data(), b.data(), n));
    }

    stageCount = static_cast<int>(upsamplers.size());
    // With 3 stages, for example, the maximum is 8, and the factor starts there.
    maxOversamplingFactor = 1 << stageCount;
    oversamplingFactor.store(maxOversamplingFactor, std::memory_order_relaxed);
    upsampled0.resize(static_cast<size_t>(stageCount));
    upsampled1.resize(static_cast<size_t>(stageCount));
    processed0.resize(static_cast<size_t>(stageCount));
    processed1.resize(static_cast<size_t>(stageCount));
}

template <typename T, int N>
int PolyphaseIIROversamplingCascade<T, N>::clampFactor(int factor, int maxFactor)
{
    if (factor <= 1 || maxFactor <= 1)
        return 1;
    if (factor >= maxFactor)
        return maxFactor;
    int result = 1;
    while (result * 2 <= factor)
        result *= 2;
    return result;
}

template <typename T, int N>
int PolyphaseIIROversamplingCascade<T, N>::factorForNormalisedValue(float value, int maxFactor)
{
    int levels = 0;
    // levels is log2 of maxFactor rounded down, e.g. 3 for 8.
    while (levels < 30 && (2 << levels) <= maxFactor)
        ++levels;
    if (levels == 0)
        return 1;

    if (!(value > 0.0f))
        value = 0.0f;
    if (value > 1.0f)
        value = 1.0f;

    // With 3 levels: 0.5 gives s = 1 and factor 4; 1.0 gives s = 3, which is held at 2 for factor
    // 8; 0 gives factor 2, so this mapping never selects 1.
    int s = static_cast<int>(static_cast<float>(levels) * value);
    if (s >= levels)
        s = levels - 1;
    return 2 << s;
}

template <typename T, int N>
bool PolyphaseIIROversamplingCascade<T, N>::setOversamplingFactor(int factor)
{
    const int clamped = clampFactor(factor, maxOversamplingFactor);
    if (oversamplingFactor.exchange(clamped, std::memory_order_relaxed) == clamped)
        return false;
    // The release pairs with the acquire exchange in beginBlock, so a processing thread that takes
    // the flag also sees the factor stored before it.
    clearPending.store(true, std::memory_order_release);
    return true;
}

template <typename T, int N>
void PolyphaseIIROversamplingCascade<T, N>::setBlockSize(int numSamples)
{
    if (numSamples < 1)
        return;
    if (numSamples > bufferCapacity)
    {
        // Stage k holds 2^(k+1) blocks; refuse sizes whose buffers would not fit an int count.
        if (static_cast<std::int64_t>(numSamples) << stageCount > INT_MAX)
            return;

        for (int k = 0; k < stageCount; ++k)
        {
            const size_t i = static_cast<size_t>(k);
            for (auto* buffers : {&upsampled0, &upsampled1, &processed0, &processed1})
            {
                (*buffers)[i].release();
                (*buffers)[i].resize(numSamples << (k + 1));
            }
        }
        // Capacity rises only after every buffer has been resized; stage k holds numSamples <<
        // (k+1), e.g. 256 with 3 stages gives 512, 1024 and 2048.
        bufferCapacity = numSamples;
    }

    blockSize = numSamples;
    for (int k = 0; k < stageCount; ++k)
    {
        upsamplers[static_cast<size_t>(k)]->setBlockSize(numSamples << k);
        downsamplers[static_cast<size_t>(k)]->setBlockSize(numSamples << k);
    }
}

template <typename T, int N>
void PolyphaseIIROversamplingCascade<T, N>::clearBuffers()
{
    for (int k = 0; k < stageCount; ++k)
    {
        upsamplers[static_cast<size_t>(k)]->clearBuffers();
        downsamplers[static_cast<size_t>(k)]->clearBuffers();
    }
}

template <typename T, int N>
float PolyphaseIIROversamplingCascade<T, N>::computeLatency(int factor) const
{
    float sum = 0.0f;
    int m = 2;
    // Only stages below the factor run: factor 4 sums stages 0 and 1, with m = 2 and 4. Each
    // stage's two group delays are divided by its m.
    for (int k = 0; k < stageCount && m <= factor; ++k, m *= 2)
    {
        const float stageRate = static_cast<float>(m);
        sum = (upsamplers[static_cast<size_t>(k)]->getGroupDelay() / stageRate + sum) +
              downsamplers[static_cast<size_t>(k)]->getGroupDelay() / stageRate;
    }
    return sum;
}

template class PolyphaseIIROversamplingCascade<double, 1>;

} // namespace Vantor
