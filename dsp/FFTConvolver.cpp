#include "dsp/FFTConvolver.h"

#include "dsp/KernelDispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vantor
{

void SplitComplexBuffer::resize(int newSize)
{
    newSize = std::max(0, newSize);
    if (newSize == size)
        return;
    real.resize(newSize);
    imag.resize(newSize);
    size = newSize;
}

void SplitComplexBuffer::clear()
{
    if (size > 0)
    {
        std::memset(real.data, 0, sizeof(float) * size_t(size));
        std::memset(imag.data, 0, sizeof(float) * size_t(size));
    }
}

namespace
{
void zero(AlignedBuffer<float>& b)
{
    if (b.size > 0)
        std::memset(b.data, 0, sizeof(float) * size_t(b.size));
}

} // namespace

int FFTConvolver<float, 1>::partitionSizeFor(int blockSize)
{
    unsigned v = static_cast<unsigned>(std::clamp(blockSize, 1, FFTConvolver<float, 1>::largestBlockSize)) - 1u;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return static_cast<int>(v + 1u);
}

void complexMultiplyAccumulate(float* accReal, float* accImag, const float* aReal, const float* aImag,
                               const float* bReal, const float* bImag, int count)
{
    VANTOR_KERNEL(complexMultiplyAccumulate)(accReal, accImag, aReal, aImag, bReal, bImag, count);
}

FFTConvolver<float, 1>::FFTConvolver()
{
    float unitImpulse[64] = {1.0f};
    init(unitImpulse, 64, 64, 0.0f);
}

void FFTConvolver<float, 1>::init(const float* impulseResponse, int length, int blockSize, float threshold)
{
    const int b = partitionSizeFor(blockSize);
    // Until the rebuild completes, process() does nothing (an allocation
    // failure part-way leaves a convolver that stays silent, not a broken one).
    segmentCount = 0;

    // An empty response is a single silent sample: the convolver outputs zeros.
    const float silence = 0.0f;
    if (impulseResponse == nullptr || length < 1)
    {
        impulseResponse = &silence;
        length = 1;
    }

    const float t = std::fabs(threshold);
    while (length > 64 && std::fabs(impulseResponse[length - 1]) < t)
        --length;

    // Copy before releasing the old response: the caller may pass our own.
    std::unique_ptr<float[]> kept(new float[size_t(length)]);
    std::copy(impulseResponse, impulseResponse + length, kept.get());
    keptResponse = std::move(kept);
    keptLength = length;

    partitionSize = b;
    overlap.resize(0);
    overlap.resize(b);
    inputBuffer.resize(0);
    inputBuffer.resize(b);
    setUpSegments();
}

void FFTConvolver<float, 1>::setUpSegments()
{
    const int b = partitionSize;
    fftSize = 2 * b;
    // Whole-number form of ceil(length / B): exact for every length.
    const int segments = (keptLength + b - 1) / b;
    binCount = b + 1;

    history.reset(new SplitComplexBuffer[size_t(segments)]);
    for (int k = 0; k < segments; ++k)
        history[size_t(k)].resize(binCount);

    fft.setSize(size_t(fftSize));
    transformBuffer.resize(0);
    transformBuffer.resize(fftSize);

    responseSpectra.reset(new SplitComplexBuffer[size_t(segments)]);
    for (int k = 0; k < segments; ++k)
    {
        const int count = std::min(keptLength - k * b, b);
        zero(transformBuffer);
        std::copy(keptResponse.get() + size_t(k) * size_t(b), keptResponse.get() + size_t(k) * size_t(b) + count,
                  transformBuffer.data);
        SplitComplexBuffer& spectrum = responseSpectra[size_t(k)];
        spectrum.resize(binCount);
        fft.forward(transformBuffer.data, spectrum.real.data, spectrum.imag.data);
    }
    zero(transformBuffer);

    preSum.resize(0);
    preSum.resize(binCount);
    blockSpectrum.resize(0);
    blockSpectrum.resize(binCount);
    currentIndex = 0;
    fillPosition = 0;
    segmentCount = segments;
}

void FFTConvolver<float, 1>::process(const float* input, float* output, int count)
{
    const int b = partitionSize;
    if (count <= 0 || b <= 0 || segmentCount <= 0)
        return;

    int pos = 0;
    while (pos < count)
    {
        const bool wasEmpty = fillPosition == 0;
        const int k = std::min(count - pos, b - fillPosition);

        std::memmove(inputBuffer.data + fillPosition, input + pos, sizeof(float) * size_t(k));

        std::memcpy(transformBuffer.data, inputBuffer.data, sizeof(float) * size_t(b));
        std::memset(transformBuffer.data + b, 0, sizeof(float) * size_t(b));
        SplitComplexBuffer& current = history[size_t(currentIndex)];
        fft.forward(transformBuffer.data, current.real.data, current.imag.data);

        // The older blocks stay fixed while a block fills: sum them once.
        if (wasEmpty)
        {
            preSum.clear();
            for (int j = 1; j < segmentCount; ++j)
            {
                const SplitComplexBuffer& older = history[size_t((currentIndex + j) % segmentCount)];
                const SplitComplexBuffer& part = responseSpectra[size_t(j)];
                complexMultiplyAccumulate(preSum.real.data, preSum.imag.data, older.real.data, older.imag.data,
                                          part.real.data, part.imag.data, binCount);
            }
        }

        std::memcpy(blockSpectrum.real.data, preSum.real.data, sizeof(float) * size_t(binCount));
        std::memcpy(blockSpectrum.imag.data, preSum.imag.data, sizeof(float) * size_t(binCount));
        const SplitComplexBuffer& first = responseSpectra[0];
        complexMultiplyAccumulate(blockSpectrum.real.data, blockSpectrum.imag.data, current.real.data,
                                  current.imag.data, first.real.data, first.imag.data, binCount);

        fft.inverse(transformBuffer.data, blockSpectrum.real.data, blockSpectrum.imag.data);

        const float* result = transformBuffer.data + fillPosition;
        const float* tail = overlap.data + fillPosition;
        float* out = output + pos;
        for (int i = 0; i < k; ++i)
            out[i] = result[i] + tail[i];

        fillPosition += k;
        if (fillPosition == b)
        {
            zero(inputBuffer);
            fillPosition = 0;
            std::memcpy(overlap.data, transformBuffer.data + b, sizeof(float) * size_t(b));
            // Stepping backwards makes history[(current + j) mod S] the block of j blocks ago.
            currentIndex = currentIndex == 0 ? segmentCount - 1 : currentIndex - 1;
        }
        pos += k;
    }
}

void FFTConvolver<float, 1>::clearOverlap()
{
    zero(overlap);
}

void FFTConvolver<float, 1>::reset()
{
    zero(overlap);
    zero(inputBuffer);
    for (int k = 0; k < segmentCount; ++k)
        history[size_t(k)].clear();
    preSum.clear();
    fillPosition = 0;
    currentIndex = 0;
}

} // namespace Vantor
