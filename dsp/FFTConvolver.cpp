#include "dsp/FFTConvolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Vantor
{

namespace
{
int nextPowerOfTwo(int n)
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

void zero(const RealFFT::Buffer& b)
{
    if (b.size() > 0)
        std::memset(b.data(), 0, sizeof(float) * size_t(b.size()));
}

// The few samples of a live-sized call moved four at a time: the string
// instructions the compiler makes of a memcpy of unknown length start up
// slower than such short copies take.
typedef float FourSamples __attribute__((vector_size(16), aligned(4), may_alias));

void copyTwice(const float* source, float* first, float* second, int n)
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const FourSamples x = *reinterpret_cast<const FourSamples*>(source + i);
        *reinterpret_cast<FourSamples*>(first + i) = x;
        *reinterpret_cast<FourSamples*>(second + i) = x;
    }
    for (; i < n; ++i)
    {
        first[i] = source[i];
        second[i] = source[i];
    }
}
} // namespace

FFTConvolver<float, 1>::FFTConvolver()
{
    float unitImpulse[64] = {1.0f};
    init(unitImpulse, 64, 0.0f);
}

namespace
{
using Layout = FFTConvolver<float, 1>::Layout;

// Estimated cost, in nanoseconds as measured on an x86-64 server core, of what
// a partition size does per block: its transforms (a forward and an inverse
// FFT of twice its size), its multiply-accumulate per block and bin, and
// moving its blocks in and out. Only their ratios matter: they choose the
// layout.
constexpr double costPerTransformStep = 0.3; // per n·log2(n) of one pair
constexpr double costPerBinProduct = 0.7;
constexpr double costPerBlockSample = 0.2;
constexpr double costPerBlock = 40.0;

double stageCost(int size, int segments)
{
    const double n = 2.0 * size;
    const double perBlock = costPerTransformStep * n * std::log2(n) + costPerBinProduct * segments * (size + 1) +
                            costPerBlockSample * size + costPerBlock;
    return perBlock / size;
}

// The cheapest way to cover the response from `offset` on with partitions of
// `size` and then larger ones; a size may start no earlier than its own
// length into the response.
double cheapestFrom(int size, int offset, int length, int largest, Layout* chosen, int& count)
{
    const int finishing = (length - offset + size - 1) / size;
    double best = stageCost(size, finishing);
    Layout bestLayouts[FFTConvolver<float, 1>::maxStages];
    bestLayouts[0] = {size, offset, finishing};
    int bestCount = 1;
    for (int next = 2 * size; next <= largest; next *= 2)
    {
        const int segments = std::max(1, (next - offset + size - 1) / size);
        const int end = offset + segments * size;
        if (end >= length)
            break;
        Layout rest[FFTConvolver<float, 1>::maxStages];
        int restCount = 0;
        const double cost = stageCost(size, segments) + cheapestFrom(next, end, length, largest, rest, restCount);
        if (cost < best)
        {
            best = cost;
            bestLayouts[0] = {size, offset, segments};
            std::copy(rest, rest + restCount, bestLayouts + 1);
            bestCount = 1 + restCount;
        }
    }
    std::copy(bestLayouts, bestLayouts + bestCount, chosen);
    count = bestCount;
    return best;
}
} // namespace

int FFTConvolver<float, 1>::planLayouts(int length, Layout* layouts)
{
    // A partition of size B may start no earlier than B samples into the
    // response: its block is complete only B samples after it began, which is
    // when its output falls due. Sizes double at most seven times from the
    // head's length, so there are at most maxStages of them.
    static_assert(largestPartitionSize <= headLength << (maxStages - 1), "one layout per size");
    if (length <= headLength)
        return 0;
    int count = 0;
    cheapestFrom(headLength, headLength, length, largestPartitionSize, layouts, count);
    return count;
}

FFTConvolver<float, 1>::Layout FFTConvolver<float, 1>::getStageLayout(int index) const
{
    if (index < 0 || index >= stageCount)
        return {0, 0, 0};
    return stages[index].layout;
}

void FFTConvolver<float, 1>::init(const float* impulseResponse, int length, float threshold)
{
    // Until the rebuild completes, process() does nothing (an allocation
    // failure part-way leaves a convolver that stays silent, not a broken one).
    ready = false;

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
    const float* h = keptResponse.get();

    reversedHead = RealFFT::Buffer(headLength);
    for (int j = 0; j < std::min(length, headLength); ++j)
        reversedHead.data()[headLength - 1 - j] = h[j];

    Layout layouts[maxStages];
    const int count = planLayouts(length, layouts);
    int largest = headLength;
    int reach = headLength;
    for (int k = 0; k < count; ++k)
    {
        largest = std::max(largest, layouts[k].size);
        reach = std::max(reach, layouts[k].offset + layouts[k].size);
    }
    transform = RealFFT::Buffer(2 * largest);
    sum = RealFFT::Buffer(RealFFT::spectrumStride(2 * largest));

    for (int k = 0; k < count; ++k)
    {
        Stage& s = stages[k];
        const Layout l = layouts[k];
        s.layout = l;
        s.stride = RealFFT::spectrumStride(2 * l.size);
        s.newest = 0;
        s.fft.setSize(2 * l.size);
        s.history = RealFFT::Buffer(l.segments * s.stride);
        s.responses = RealFFT::Buffer(2 * l.segments * s.stride);
        // The inverse transform leaves out its 1/n: the responses carry it.
        const float scale = 1.0f / float(2 * l.size);
        for (int segment = 0; segment < l.segments; ++segment)
        {
            const int first = l.offset + segment * l.size;
            const int n = std::min(length - first, l.size);
            zero(transform);
            std::copy(h + first, h + first + n, transform.data());
            s.fft.forward(transform.data(), sum.data());
            float* plain = s.responses.data() + size_t(2 * segment) * size_t(s.stride);
            float* crossed = plain + s.stride;
            for (int bin = 0; bin <= l.size; ++bin)
            {
                const float re = sum.data()[2 * bin] * scale;
                const float im = sum.data()[2 * bin + 1] * scale;
                plain[2 * bin] = re;
                plain[2 * bin + 1] = re;
                crossed[2 * bin] = -im;
                crossed[2 * bin + 1] = im;
            }
        }
    }
    for (int k = count; k < maxStages; ++k)
        stages[k] = Stage();
    stageCount = count;

    inputSize = nextPowerOfTwo(std::max(2 * headLength, largest));
    input = RealFFT::Buffer(2 * inputSize);
    pendingSize = nextPowerOfTwo(reach);
    pending = RealFFT::Buffer(pendingSize);
    zero(transform);
    clock = 0;
    ready = true;
}

void FFTConvolver<float, 1>::process(const float* source, float* output, int count)
{
    if (count <= 0 || !ready)
        return;
    constexpr std::uint32_t headMask = headLength - 1;
    float* in = input.data();
    float* due = pending.data();
    int pos = 0;
    while (pos < count)
    {
        // Pieces end where a headLength block ends, where partitions may complete.
        const int n = std::min(count - pos, headLength - int(clock & headMask));
        const int p = int(clock & std::uint32_t(inputSize - 1));
        // Copied before any output is written: input and output may be one buffer.
        copyTwice(source + pos, in + p, in + p + inputSize, n);
        float* d = due + (clock & std::uint32_t(pendingSize - 1));
        VANTOR_KERNEL(convolveHead)(in + p + inputSize - headLength + 1, reversedHead.data(), headLength, d,
                                    output + pos, n);
        clock += std::uint32_t(n);
        pos += n;
        if ((clock & headMask) == 0)
            runCompletedStages();
    }
}

void FFTConvolver<float, 1>::runCompletedStages()
{
    float* in = input.data();
    float* due = pending.data();
    const std::uint32_t dueMask = std::uint32_t(pendingSize - 1);
    for (int k = 0; k < stageCount; ++k)
    {
        Stage& s = stages[k];
        const int b = s.layout.size;
        if ((clock & std::uint32_t(b - 1)) != 0)
            continue;
        // The block of the last b samples, zero-padded to the transform's size.
        const int q = int(clock & std::uint32_t(inputSize - 1));
        std::memcpy(transform.data(), in + q + inputSize - b, sizeof(float) * size_t(b));
        std::memset(transform.data() + b, 0, sizeof(float) * size_t(b));
        s.fft.forward(transform.data(), s.history.data() + size_t(s.newest) * size_t(s.stride));
        VANTOR_KERNEL(accumulateSpectra)(sum.data(), s.history.data(), s.responses.data(), s.stride,
                                         s.layout.segments, s.newest, s.stride);
        s.fft.inverse(sum.data(), transform.data());

        // The block began b samples ago; its response share starts at offset ≥ b.
        const std::uint32_t start = (clock - std::uint32_t(b) + std::uint32_t(s.layout.offset)) & dueMask;
        const float* r = transform.data();
        const int first = std::min(2 * b, pendingSize - int(start));
        float* d = due + start;
        for (int i = 0; i < first; ++i)
            d[i] += r[i];
        for (int i = first; i < 2 * b; ++i)
            due[i - first] += r[i];
        // Stepping backwards makes slot (newest + j) mod S the block of j blocks ago.
        s.newest = s.newest == 0 ? s.layout.segments - 1 : s.newest - 1;
    }
}

void FFTConvolver<float, 1>::reset()
{
    zero(input);
    zero(pending);
    for (int k = 0; k < stageCount; ++k)
    {
        zero(stages[k].history);
        stages[k].newest = 0;
    }
    clock = 0;
}

} // namespace Vantor
