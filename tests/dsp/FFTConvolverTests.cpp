#include "dsp/FFTConvolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using Convolver = Vantor::FFTConvolver<float, 1>;

namespace
{
std::vector<float> randomVector(size_t n, unsigned seed, float scale = 1.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-scale, scale);
    std::vector<float> v(n);
    for (auto& x : v)
        x = d(rng);
    return v;
}

// y[t] = Σ h[j]·x[t − j] in double: zero latency, causal.
std::vector<double> directConvolution(const std::vector<float>& x, const float* h, int length)
{
    std::vector<double> y(x.size(), 0.0);
    for (size_t t = 0; t < x.size(); ++t)
        for (int j = 0; j < length && size_t(j) <= t; ++j)
            y[t] += double(h[j]) * double(x[t - size_t(j)]);
    return y;
}

std::vector<float> runInCalls(Convolver& c, const std::vector<float>& x, int callSize)
{
    std::vector<float> y(x.size(), -1234.0f);
    for (size_t pos = 0; pos < x.size(); pos += size_t(callSize))
    {
        const int n = int(std::min(size_t(callSize), x.size() - pos));
        c.process(x.data() + pos, y.data() + pos, n);
    }
    return y;
}

// Single-sample calls where a block starts, ends and hands over to the next
// (and through the whole block for small partitions), one call for the middle
// of a large block: every call still re-transforms the partial block, so the
// single-sample path is checked at both ends of every block without paying a
// full transform per sample across thousands of samples.
std::vector<float> runSingleSampleCallsAtBlockEdges(Convolver& c, const std::vector<float>& x, int partition)
{
    constexpr int edge = 40;
    std::vector<float> y(x.size(), -1234.0f);
    for (size_t pos = 0; pos < x.size();)
    {
        const int fill = int(pos % size_t(partition));
        int n = 1;
        if (fill >= edge && partition - fill > edge)
            n = partition - fill - edge;
        n = int(std::min(size_t(n), x.size() - pos));
        c.process(x.data() + pos, y.data() + pos, n);
        pos += size_t(n);
    }
    return y;
}

double sumOfMagnitudes(const float* h, int n)
{
    double s = 0;
    for (int i = 0; i < n; ++i)
        s += std::fabs(h[i]);
    return s;
}
} // namespace

struct ConvolutionCase
{
    int responseLength;
    int blockSize;
};

class ConvolverMatchesDirect : public ::testing::TestWithParam<ConvolutionCase>
{
};

// Whatever the call sizes, the output is the direct linear convolution with
// the kept response, with zero latency.
TEST_P(ConvolverMatchesDirect, ForEveryCallSize)
{
    const auto c = GetParam();
    const auto h = randomVector(size_t(c.responseLength), unsigned(c.responseLength * 31 + c.blockSize), 0.5f);
    const auto x = randomVector(1500, 99);
    Convolver conv;
    conv.init(h.data(), c.responseLength, c.blockSize, 0.0f);
    ASSERT_EQ(c.responseLength, conv.getImpulseResponseLength());
    const auto ref = directConvolution(x, h.data(), c.responseLength);
    const double tol = 2e-6 * (1.0 + sumOfMagnitudes(h.data(), c.responseLength));

    const int b = conv.getPartitionSize();
    for (int callSize : {1, 7, b, 3 * b + 5, 1500})
    {
        conv.init(h.data(), c.responseLength, c.blockSize, 0.0f);
        const auto y = callSize == 1 ? runSingleSampleCallsAtBlockEdges(conv, x, b) : runInCalls(conv, x, callSize);
        for (size_t t = 0; t < x.size(); ++t)
            ASSERT_NEAR(ref[t], y[t], tol) << "call " << callSize << " t " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ConvolverMatchesDirect,
                         ::testing::Values(ConvolutionCase{1, 64}, ConvolutionCase{5, 1}, ConvolutionCase{64, 64},
                                           ConvolutionCase{65, 64}, ConvolutionCase{100, 16}, ConvolutionCase{128, 100},
                                           ConvolutionCase{129, 128}, ConvolutionCase{700, 2},
                                           ConvolutionCase{1000, 32}, ConvolutionCase{2048, 512},
                                           ConvolutionCase{3000, 256}, ConvolutionCase{300, 1024}));

TEST(ConvolverBasics, NewConvolverPassesInputWithoutDelay)
{
    Convolver conv;
    EXPECT_EQ(64, conv.getPartitionSize());
    EXPECT_EQ(64, conv.getImpulseResponseLength());
    const auto x = randomVector(500, 3);
    for (int callSize : {1, 13, 64, 200})
    {
        Convolver fresh;
        const auto y = runInCalls(fresh, x, callSize);
        for (size_t t = 0; t < x.size(); ++t)
            ASSERT_NEAR(x[t], y[t], 1e-6) << t;
    }
}

TEST(ConvolverBasics, PartitionAndSegmentCounts)
{
    std::vector<float> h(300, 0.1f);
    Convolver conv;
    struct Case
    {
        int length, block, partition, segments;
    };
    for (const Case c : {Case{64, 64, 64, 1}, Case{64, 100, 128, 1}, Case{1, 64, 64, 1}, Case{65, 64, 64, 2},
                         Case{300, 1, 1, 300}, Case{128, 128, 128, 1}, Case{129, 128, 128, 2}})
    {
        conv.init(h.data(), c.length, c.block, 0.0f);
        EXPECT_EQ(c.partition, conv.getPartitionSize()) << c.length << "/" << c.block;
        EXPECT_EQ(c.segments, conv.getSegmentCount()) << c.length << "/" << c.block;
        EXPECT_EQ(c.partition, Convolver::partitionSizeFor(c.block)) << c.block;
    }

    // Block sizes from outside stay inside the range init can allocate.
    struct Size
    {
        int block, partition;
    };
    for (const Size c : {Size{0, 1}, Size{-7, 1}, Size{2, 2}, Size{3, 4}, Size{513, 1024},
                         Size{Convolver::largestBlockSize, Convolver::largestBlockSize},
                         Size{Convolver::largestBlockSize + 1, Convolver::largestBlockSize},
                         Size{std::numeric_limits<int>::max(), Convolver::largestBlockSize}})
        EXPECT_EQ(c.partition, Convolver::partitionSizeFor(c.block)) << c.block;
}

TEST(ConvolverBasics, TrimsQuietTailButNeverBelow64)
{
    Convolver conv;
    std::vector<float> h(1000, 0.5f);
    std::fill(h.begin() + 800, h.end(), 1e-7f);
    conv.init(h.data(), 1000, 64, 1e-6f);
    EXPECT_EQ(800, conv.getImpulseResponseLength());

    conv.init(h.data(), 1000, 64, -1e-6f); // the magnitude of the threshold counts
    EXPECT_EQ(800, conv.getImpulseResponseLength());

    std::vector<float> shortTail(500, 0.0f);
    shortTail[0] = 1.0f;
    conv.init(shortTail.data(), 500, 64, 1e-6f);
    EXPECT_EQ(64, conv.getImpulseResponseLength());

    std::vector<float> tiny(50, 0.0f);
    conv.init(tiny.data(), 50, 64, 1.0f);
    EXPECT_EQ(50, conv.getImpulseResponseLength());

    conv.init(h.data(), 1000, 64, 0.0f);
    EXPECT_EQ(1000, conv.getImpulseResponseLength());

    std::vector<float> withNan(200, 0.0f);
    withNan[150] = std::nanf("");
    conv.init(withNan.data(), 200, 64, 1e-6f);
    EXPECT_EQ(151, conv.getImpulseResponseLength());
}

TEST(ConvolverBasics, InPlaceEqualsSeparateBuffers)
{
    const auto h = randomVector(333, 8, 0.3f);
    const auto x = randomVector(1000, 9);
    Convolver a, b;
    a.init(h.data(), 333, 64, 0.0f);
    b.init(h.data(), 333, 64, 0.0f);
    const auto separate = runInCalls(a, x, 45);
    auto inPlace = x;
    for (size_t pos = 0; pos < inPlace.size(); pos += 45)
    {
        const int n = int(std::min(size_t(45), inPlace.size() - pos));
        b.process(inPlace.data() + pos, inPlace.data() + pos, n);
    }
    EXPECT_EQ(separate, inPlace);
}

TEST(ConvolverBasics, InitDiscardsPreviousTail)
{
    std::vector<float> longResponse(512, 0.9f);
    Convolver conv;
    conv.init(longResponse.data(), 512, 64, 0.0f);
    const auto x = randomVector(300, 4);
    runInCalls(conv, x, 50);
    conv.init(longResponse.data(), 512, 64, 0.0f);
    std::vector<float> silence(600, 0.0f), y(600, 1.0f);
    conv.process(silence.data(), y.data(), 600);
    for (float v : y)
        ASSERT_EQ(0.0f, v);
}

TEST(ConvolverBasics, ReinitFromOwnKeptResponse)
{
    const auto h = randomVector(200, 21, 0.5f);
    Convolver conv;
    conv.init(h.data(), 200, 64, 0.0f);
    conv.init(conv.getImpulseResponse(), conv.getImpulseResponseLength(), 32, 0.0f);
    EXPECT_EQ(32, conv.getPartitionSize());
    const auto x = randomVector(400, 22);
    const auto y = runInCalls(conv, x, 17);
    const auto ref = directConvolution(x, h.data(), 200);
    for (size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR(ref[t], y[t], 1e-4) << t;
}

TEST(ConvolverEdgeCases, BlockSizeBelowOneCountsAsOne)
{
    const auto h = randomVector(10, 1);
    const auto x = randomVector(100, 2);
    const auto ref = directConvolution(x, h.data(), 10);
    for (int block : {0, -5})
    {
        Convolver conv;
        conv.init(h.data(), 10, block, 0.0f);
        EXPECT_EQ(1, conv.getPartitionSize());
        const auto y = runInCalls(conv, x, 9);
        for (size_t t = 0; t < x.size(); ++t)
            ASSERT_NEAR(ref[t], y[t], 1e-5) << t;
    }
}

TEST(ConvolverEdgeCases, EmptyResponseGivesSilence)
{
    const auto x = randomVector(200, 2);
    for (int length : {0, -3})
    {
        Convolver conv;
        conv.init(x.data(), length, 64, 0.0f);
        const auto y = runInCalls(conv, x, 50);
        for (float v : y)
            ASSERT_EQ(0.0f, v);
    }
    Convolver conv;
    conv.init(nullptr, 100, 64, 0.0f);
    const auto y = runInCalls(conv, x, 70);
    for (float v : y)
        ASSERT_EQ(0.0f, v);
}

TEST(ConvolverEdgeCases, NonPositiveCountsDoNothing)
{
    Convolver conv;
    float in[4] = {1, 2, 3, 4}, out[4] = {7, 7, 7, 7};
    conv.process(in, out, 0);
    conv.process(in, out, -4);
    EXPECT_EQ(7.0f, out[0]);
    // And the state is untouched: the next sample still comes out undelayed.
    conv.process(in, out, 1);
    EXPECT_NEAR(1.0f, out[0], 1e-6);
}

TEST(ComplexMultiplyAccumulate, VectorAndScalarPathsAgree)
{
    const int n = 37;
    Vantor::SplitComplexBuffer acc, a, b;
    acc.resize(n);
    a.resize(n);
    b.resize(n);
    const auto r = randomVector(5 * n, 77);
    for (int i = 0; i < n; ++i)
    {
        acc.real.data[i] = r[size_t(i)];
        acc.imag.data[i] = r[size_t(n + i)];
        a.real.data[i] = r[size_t(2 * n + i)];
        a.imag.data[i] = r[size_t(3 * n + i)];
        b.real.data[i] = r[size_t(4 * n + i)];
        b.imag.data[i] = r[size_t(i)] * 0.5f;
    }
    std::vector<float> expectRe(static_cast<size_t>(n)), expectIm(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const float pr = a.real.data[i] * b.real.data[i];
        const float qr = a.imag.data[i] * b.imag.data[i];
        const float pi = a.real.data[i] * b.imag.data[i];
        const float qi = a.imag.data[i] * b.real.data[i];
        expectRe[size_t(i)] = acc.real.data[i] + (pr - qr);
        expectIm[size_t(i)] = acc.imag.data[i] + (pi + qi);
    }
    Vantor::complexMultiplyAccumulate(acc.real.data, acc.imag.data, a.real.data, a.imag.data, b.real.data, b.imag.data,
                                      n);
    for (int i = 0; i < n; ++i)
    {
        ASSERT_EQ(expectRe[size_t(i)], acc.real.data[i]) << i;
        ASSERT_EQ(expectIm[size_t(i)], acc.imag.data[i]) << i;
    }
}

TEST(SplitComplexBufferTest, ResizeKeepsLeadingValuesAndZeroFills)
{
    Vantor::SplitComplexBuffer s;
    EXPECT_EQ(0, s.size);
    s.resize(3);
    s.real.data[0] = 1;
    s.imag.data[2] = 2;
    s.resize(9);
    EXPECT_EQ(9, s.size);
    EXPECT_EQ(1.0f, s.real.data[0]);
    EXPECT_EQ(2.0f, s.imag.data[2]);
    for (int i = 3; i < 9; ++i)
    {
        EXPECT_EQ(0.0f, s.real.data[i]);
        EXPECT_EQ(0.0f, s.imag.data[i]);
    }
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(s.real.data) % 16);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(s.imag.data) % 16);
}

TEST(ConvolverBasics, ResetForgetsAllPastInput)
{
    std::vector<float> h(700, 0.25f);
    Convolver conv;
    conv.init(h.data(), 700, 64, 0.0f);
    auto x = randomVector(300, 12);
    x[100] = std::nanf("");
    std::vector<float> y(300);
    conv.process(x.data(), y.data(), 300);
    conv.reset();
    EXPECT_EQ(700, conv.getImpulseResponseLength());
    std::vector<float> silence(900, 0.0f), out(900, 1.0f);
    conv.process(silence.data(), out.data(), 900);
    for (float v : out)
        ASSERT_EQ(0.0f, v);
}
