/*
 * Checks a single-channel float convolver that splits its impulse response into a directly applied
 * head and power-of-two partitions. Its output is compared with a double-precision direct
 * convolution across many response lengths and patterns of call sizes. Other tests cover the
 * partition layout, quiet-tail trimming, re-init, reset, in-place use and empty or non-positive
 * inputs. Helpers draw seeded random signals, compute the reference and feed a signal through
 * `process` in calls of varying size. The kernel tests rebuild each sum in the order the kernels
 * promise and require the dispatched and baseline builds to match it bit for bit.
 */
#include "dsp/FFTConvolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using Convolver = Vantor::FFTConvolver<float, 1>;
using Vantor::RealFFT;

namespace
{
// The fixed seed gives the same values on every run, so a failing case reproduces; values are
// uniform in [-scale, scale].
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
    // Summing in double keeps the reference's own rounding far below the tolerance applied to the
    // float output. The `j <= t` bound treats samples before the start as zero, which matches a
    // convolver starting from silence.
    std::vector<double> y(x.size(), 0.0);
    for (size_t t = 0; t < x.size(); ++t)
        for (int j = 0; j < length && size_t(j) <= t; ++j)
            y[t] += double(h[j]) * double(x[t - size_t(j)]);
    return y;
}

// Calls of the sizes in `pattern`, repeated until the signal is used up.
std::vector<float> runInCalls(Convolver& c, const std::vector<float>& x, std::vector<int> pattern)
{
    // The sentinel makes any sample the convolver leaves unwritten show up as a mismatch, where a
    // zero-filled buffer could hide it behind a near-zero expected value.
    std::vector<float> y(x.size(), -1234.0f);
    size_t pos = 0;
    for (size_t call = 0; pos < x.size(); ++call)
    {
        // Pattern entries are taken in turn by call index, and the last call is clipped to what is
        // left. For example, 1500 samples in calls of 513 run as 513, 513, 474.
        const int n = int(std::min(size_t(pattern[call % pattern.size()]), x.size() - pos));
        c.process(x.data() + pos, y.data() + pos, n);
        pos += size_t(n);
    }
    return y;
}

std::vector<float> runInCalls(Convolver& c, const std::vector<float>& x, int callSize)
{
    return runInCalls(c, x, std::vector<int>{callSize});
}

// The sum of |h| bounds how far per-tap float rounding can move one output, so the tolerance grows
// with it.
double sumOfMagnitudes(const float* h, int n)
{
    double s = 0;
    for (int i = 0; i < n; ++i)
        s += std::fabs(h[i]);
    return s;
}
} // namespace

class ConvolverMatchesDirect : public ::testing::TestWithParam<int>
{
};

// Whatever the call sizes (single samples, odd sizes, sizes that straddle
// every partition's blocks, one call for everything), the output is the
// direct linear convolution with the kept response, with zero latency. The
// signal outlasts every partition's history several times over.
TEST_P(ConvolverMatchesDirect, ForEveryCallSize)
{
    // Response lengths sit on both sides of 64 and of powers of two, and reach several thousand
    // samples, so head-only responses, one-partition responses and long multi-stage ones are all
    // covered.
    const int length = GetParam();
    const auto h = randomVector(size_t(length), unsigned(length * 31), 0.5f);
    // At least three response lengths of signal, so most outputs draw on the whole response, and
    // at least 1500 samples even for short responses.
    const auto x = randomVector(size_t(std::max(3 * length, 1500)), 99);
    Convolver conv;
    conv.init(h.data(), length, 0.0f);
    ASSERT_EQ(length, conv.getImpulseResponseLength());
    const auto ref = directConvolution(x, h.data(), length);
    // Example: length 1 with h[0] = 0.3 gives 2e-6 · 1.3 = 2.6e-6.
    const double tol = 2e-6 * (1.0 + sumOfMagnitudes(h.data(), length));

    const std::vector<std::vector<int>> patterns = {
        {1}, {7}, {32}, {64}, {100}, {513}, {4096}, {int(x.size())}, {1, 63, 2, 200, 31, 1000, 5}};
    for (const auto& pattern : patterns)
    {
        // Re-initialising before each pattern starts every run from silence, so the history left
        // by the previous pattern cannot leak into this one.
        conv.init(h.data(), length, 0.0f);
        const auto y = runInCalls(conv, x, pattern);
        for (size_t t = 0; t < x.size(); ++t)
            ASSERT_NEAR(ref[t], y[t], tol) << "calls of " << pattern[0] << ", t " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(ResponseLengths, ConvolverMatchesDirect,
                         ::testing::Values(1, 5, 63, 64, 65, 100, 128, 129, 576, 700, 1000, 2048, 3000, 5000));

TEST(ConvolverBasics, NewConvolverPassesInputWithoutDelay)
{
    Convolver conv;
    // A default-constructed convolver reports length 64 and is expected to pass its input through
    // unchanged, with no delay, at every call size.
    EXPECT_EQ(64, conv.getImpulseResponseLength());
    const auto x = randomVector(500, 3);
    for (int callSize : {1, 13, 64, 200})
    {
        // A fresh convolver per call size keeps each run independent of the last.
        Convolver fresh;
        const auto y = runInCalls(fresh, x, callSize);
        for (size_t t = 0; t < x.size(); ++t)
            ASSERT_NEAR(x[t], y[t], 1e-6) << t;
    }
}

// The partitions cover the response after the directly applied head exactly
// once, each size a power of two starting no earlier than its own length into
// the response (else its output would come late), sizes growing along it.
TEST(ConvolverLayout, PartitionsCoverTheResponseInTime)
{
    // Constant 0.1 with threshold 0 trims nothing, so each tested length is kept exactly and the
    // layout depends on length alone.
    std::vector<float> h(70000, 0.1f);
    for (int length : {1, 64, 65, 127, 128, 129, 500, 576, 1000, 2048, 4097, 10000, 48000, 70000})
    {
        Convolver conv;
        conv.init(h.data(), length, 0.0f);
        // The head applies the first min(length, headLength) samples directly, so the first
        // partition must begin exactly there.
        int covered = std::min(length, Convolver::headLength);
        int previousSize = 0;
        ASSERT_LE(conv.getStageCount(), Convolver::maxStages);
        for (int k = 0; k < conv.getStageCount(); ++k)
        {
            const Convolver::Layout l = conv.getStageLayout(k);
            EXPECT_EQ(covered, l.offset) << length << " stage " << k;
            // A partition of size N can start no earlier than N samples into the response, because
            // a block of N inputs must be gathered before its contribution is due.
            EXPECT_GE(l.offset, l.size) << length << " stage " << k;
            EXPECT_GT(l.size, previousSize) << length << " stage " << k;
            EXPECT_EQ(0, l.size & (l.size - 1)) << length << " stage " << k;
            EXPECT_LE(l.size, Convolver::largestPartitionSize);
            EXPECT_GE(l.segments, 1);
            // No segment lies wholly past the response.
            EXPECT_LT(l.offset + (l.segments - 1) * l.size, length) << length << " stage " << k;
            // The next stage must start where this one ends, so stages neither overlap nor leave
            // gaps. Example: offset 64, size 64 and 3 segments put the next stage at 256.
            covered = l.offset + l.segments * l.size;
            previousSize = l.size;
        }
        EXPECT_GE(covered, length) << length;
        if (length <= Convolver::headLength)
        {
            EXPECT_EQ(0, conv.getStageCount()) << length;
        }
    }
}

TEST(ConvolverBasics, TrimsQuietTailButNeverBelow64)
{
    Convolver conv;
    std::vector<float> h(1000, 0.5f);
    // Tail values of 1e-7 fall below the 1e-6 threshold and are cut, leaving the first 800
    // samples.
    std::fill(h.begin() + 800, h.end(), 1e-7f);
    conv.init(h.data(), 1000, 1e-6f);
    EXPECT_EQ(800, conv.getImpulseResponseLength());

    conv.init(h.data(), 1000, -1e-6f); // the magnitude of the threshold counts
    EXPECT_EQ(800, conv.getImpulseResponseLength());

    std::vector<float> shortTail(500, 0.0f);
    shortTail[0] = 1.0f;
    conv.init(shortTail.data(), 500, 1e-6f);
    // Only sample 0 is above the threshold, but the kept length does not fall below 64.
    EXPECT_EQ(64, conv.getImpulseResponseLength());

    std::vector<float> tiny(50, 0.0f);
    conv.init(tiny.data(), 50, 1.0f);
    // A 50-sample response shorter than the floor keeps all 50 samples even though none exceeds
    // the threshold.
    EXPECT_EQ(50, conv.getImpulseResponseLength());

    conv.init(h.data(), 1000, 0.0f);
    EXPECT_EQ(1000, conv.getImpulseResponseLength());

    std::vector<float> withNan(200, 0.0f);
    withNan[150] = std::nanf("");
    conv.init(withNan.data(), 200, 1e-6f);
    // The NaN at index 150 is not treated as quiet, so trimming stops just after it: 151 samples.
    EXPECT_EQ(151, conv.getImpulseResponseLength());
}

TEST(ConvolverBasics, InPlaceEqualsSeparateBuffers)
{
    const auto h = randomVector(333, 8, 0.3f);
    const auto x = randomVector(1000, 9);
    Convolver a, b;
    a.init(h.data(), 333, 0.0f);
    b.init(h.data(), 333, 0.0f);
    const auto separate = runInCalls(a, x, 45);
    auto inPlace = x;
    for (size_t pos = 0; pos < inPlace.size(); pos += 45)
    {
        const int n = int(std::min(size_t(45), inPlace.size() - pos));
        // The same pointer serves as input and output, in the same 45-sample calls used for `a`.
        b.process(inPlace.data() + pos, inPlace.data() + pos, n);
    }
    // Exact equality: working in place may not change a single rounding.
    EXPECT_EQ(separate, inPlace);
}

TEST(ConvolverBasics, InitDiscardsPreviousTail)
{
    std::vector<float> longResponse(512, 0.9f);
    Convolver conv;
    conv.init(longResponse.data(), 512, 0.0f);
    const auto x = randomVector(300, 4);
    runInCalls(conv, x, 50);
    // After 300 samples have filled the history, re-init must drop it, so silence afterwards has
    // to give exact zeros, not the decaying tail of the earlier input.
    conv.init(longResponse.data(), 512, 0.0f);
    std::vector<float> silence(600, 0.0f), y(600, 1.0f);
    conv.process(silence.data(), y.data(), 600);
    for (float v : y)
        ASSERT_EQ(0.0f, v);
}

TEST(ConvolverBasics, ReinitFromOwnKeptResponse)
{
    const auto h = randomVector(200, 21, 0.5f);
    Convolver conv;
    conv.init(h.data(), 200, 0.0f);
    // The response is read back from the convolver's own kept copy, and the output must still
    // match a convolution with the original `h`.
    conv.init(conv.getImpulseResponse(), conv.getImpulseResponseLength(), 0.0f);
    const auto x = randomVector(400, 22);
    const auto y = runInCalls(conv, x, 17);
    const auto ref = directConvolution(x, h.data(), 200);
    for (size_t t = 0; t < x.size(); ++t)
        ASSERT_NEAR(ref[t], y[t], 1e-4) << t;
}

TEST(ConvolverEdgeCases, EmptyResponseGivesSilence)
{
    const auto x = randomVector(200, 2);
    // Zero and negative lengths are both expected to act as an empty response.
    for (int length : {0, -3})
    {
        Convolver conv;
        conv.init(x.data(), length, 0.0f);
        const auto y = runInCalls(conv, x, 50);
        for (float v : y)
            ASSERT_EQ(0.0f, v);
    }
    Convolver conv;
    // A null response with a positive length also gives silence.
    conv.init(nullptr, 100, 0.0f);
    const auto y = runInCalls(conv, x, 70);
    for (float v : y)
        ASSERT_EQ(0.0f, v);
}

TEST(ConvolverEdgeCases, NonPositiveCountsDoNothing)
{
    Convolver conv;
    float in[4] = {1, 2, 3, 4}, out[4] = {7, 7, 7, 7};
    // Counts of 0 and -4 must leave `out` untouched.
    conv.process(in, out, 0);
    conv.process(in, out, -4);
    EXPECT_EQ(7.0f, out[0]);
    // And the state is untouched: the next sample still comes out undelayed.
    conv.process(in, out, 1);
    EXPECT_NEAR(1.0f, out[0], 1e-6);
}

// The kernels against their sums written out in the order they promise, to
// the bit, in the build the dispatch chose and in the baseline one.
TEST(ConvolverKernels, SpectraAccumulateInSegmentOrder)
{
    // `count` (40) is below `stride` (48), so only the first 40 entries of each segment are summed
    // and compared.
    const int stride = 48, count = 40, segments = 5;
    const auto history = randomVector(size_t(segments * stride), 5);
    const auto responses = randomVector(size_t(2 * segments * stride), 6);
    RealFFT::Buffer h(segments * stride), r(2 * segments * stride);
    std::copy(history.begin(), history.end(), h.data());
    std::copy(responses.begin(), responses.end(), r.data());
    for (int newest = 0; newest < segments; ++newest)
    {
        std::vector<float> expected(size_t(count), 0.0f);
        for (int i = 0; i < count; ++i)
        {
            float total = 0.0f;
            for (int s = 0; s < segments; ++s)
            {
                // History segments form a ring: term s reads segment (newest + s) mod segments.
                // Example: newest 3 with 5 segments visits 3, 4, 0, 1, 2.
                const float* x = h.data() + ((newest + s) % segments) * stride;
                // Each response segment is two stride-long arrays, `plain` then `crossed`;
                // `crossed` multiplies the neighbour `i ^ 1` of entry i (0↔1, 2↔3, …).
                const float* plain = r.data() + 2 * s * stride;
                const float* crossed = plain + stride;
                const float swapped = x[i ^ 1];
                // Float addition is not associative, so the terms are added in segment order here
                // and the kernels must add them in that same order to match to the bit.
                total += x[i] * plain[i] + swapped * crossed[i];
            }
            expected[size_t(i)] = total;
        }
        for (auto entry : {VANTOR_KERNEL(accumulateSpectra), &Vantor::baseline::accumulateSpectra})
        {
            // A new accumulator for each kernel entry keeps the two builds' results apart.
            RealFFT::Buffer acc(stride);
            entry(acc.data(), h.data(), r.data(), stride, segments, newest, count);
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(expected[size_t(i)], acc.data()[i]) << "newest " << newest << " i " << i;
        }
    }
}

// Every output's sum in one fixed order, whether the kernel reaches it one
// output at a time or eight or sixteen side by side (counts that take each
// way and their mixes), in both builds.
TEST(ConvolverKernels, HeadSumsInItsFixedOrder)
{
    // Tap counts are multiples of 16. Output counts of 1, 8, 21 and 64 make the kernel work one
    // output at a time, in groups of eight or sixteen, and in mixes of these.
    for (int taps : {32, 64})
        for (int count : {1, 8, 21, 64})
        {
            const auto window = randomVector(size_t(taps + count), 7);
            const auto tapValues = randomVector(size_t(taps), 8);
            const auto pending = randomVector(size_t(count), 9);
            RealFFT::Buffer reversed(taps);
            std::copy(tapValues.begin(), tapValues.end(), reversed.data());
            std::vector<float> expected(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i)
            {
                // Each of the eight lanes keeps two partial sums: `a` over the first eight taps of
                // every 16-tap chunk and `b` over the second eight. The two are added only at the
                // end.
                float lanes[8];
                for (int l = 0; l < 8; ++l)
                {
                    float a = 0.0f, b = 0.0f;
                    for (int j = 0; j < taps; j += 16)
                    {
                        // Output i is the dot product of window[i .. i + taps) with the stored
                        // taps, which are kept reversed, so the kernel slides the window without
                        // reversing the taps itself.
                        a += window[size_t(i + j + l)] * reversed.data()[j + l];
                        b += window[size_t(i + j + 8 + l)] * reversed.data()[j + 8 + l];
                    }
                    lanes[l] = a + b;
                }
                // The lanes are combined as a fixed tree ((0+4)+(2+6)) + ((1+5)+(3+7)), then added
                // to the pending value for that output.
                const float sum =
                    ((lanes[0] + lanes[4]) + (lanes[2] + lanes[6])) + ((lanes[1] + lanes[5]) + (lanes[3] + lanes[7]));
                expected[size_t(i)] = pending[size_t(i)] + sum;
            }
            for (auto entry : {VANTOR_KERNEL(convolveHead), &Vantor::baseline::convolveHead})
            {
                std::vector<float> out(static_cast<size_t>(count));
                std::vector<float> consumed = pending;
                entry(window.data(), reversed.data(), taps, consumed.data(), out.data(), count);
                EXPECT_EQ(expected, out) << taps << " taps, " << count << " outputs";
                // The kernel must also zero each pending entry it has consumed.
                EXPECT_EQ(std::vector<float>(consumed.size(), 0.0f), consumed);
            }
        }
}

TEST(ConvolverBasics, ResetForgetsAllPastInput)
{
    std::vector<float> h(700, 0.25f);
    Convolver conv;
    conv.init(h.data(), 700, 0.0f);
    auto x = randomVector(300, 12);
    // A NaN in the input would poison every later output if any trace of it stayed in the history.
    x[100] = std::nanf("");
    std::vector<float> y(300);
    conv.process(x.data(), y.data(), 300);
    // After reset, 900 samples of silence (more than the 700-sample response) must give exact
    // zeros, while the kept response and its length stay as they were.
    conv.reset();
    EXPECT_EQ(700, conv.getImpulseResponseLength());
    std::vector<float> silence(900, 0.0f), out(900, 1.0f);
    conv.process(silence.data(), out.data(), 900);
    for (float v : out)
        ASSERT_EQ(0.0f, v);
}
