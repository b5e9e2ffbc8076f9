/*
 * Tests the oversampling cascade, which builds a chain of 2x up/down stage pairs from prototypes.
 * Its process call raises the rate through the active stages, runs the kernel once per block-sized
 * piece at that rate, then brings the result back down through the same stages in reverse. The
 * tests cover construction, factor clamping, kernel call lengths, latency measured against a sine,
 * stop-band rejection, splitting calls into pieces, in-place and stereo use, and state resets. The
 * last test checks bit equality with the plain reference stages. setBlockSize must come before
 * process, since an unprepared cascade outputs silence.
 */
#include "dsp/PolyphaseIIROversamplingCascade.h"
#include "PolyphaseIIRReference.h"
#include "SignalAnalysis.h"
#include "dsp/KernelDispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{

using namespace Vantor;
using Cascade = PolyphaseIIROversamplingCascade<double, 1>;
using signal_analysis::measuredDelay;
using signal_analysis::pi;
using signal_analysis::sine;

// Three prototypes give three 2x stages, so the top factor is 2^3 = 8. The third field matches
// each stage's coefficient count checked below (8, 4, 2).
const PolyphaseIIRPrototype<double> kChain[] = {{0.01, 0.0, 8}, {0.025, 0.0, 4}, {0.05, 0.0, 2}};

// Identity kernel that records what it was given.
struct RecordingKernel
{
    // One entry per kernel call, so the lists show how process cut the block and at what rate the
    // kernel ran.
    std::vector<int> channels, lengths;
    // Copies input to output, so the cascade does a pure up/down round trip around it.
    void operator()(int channel, const double* in, double* out, int n)
    {
        channels.push_back(channel);
        lengths.push_back(n);
        for (int i = 0; i < n; ++i)
            out[i] = in[i];
    }
};

TEST(OversamplingCascade, BuiltFromTheChainPrototypes)
{
    Cascade c(kChain, 3);
    EXPECT_EQ(c.getStageCount(), 3);
    EXPECT_EQ(c.getMaxOversamplingFactor(), 8);
    EXPECT_EQ(c.getOversamplingFactor(), 8);
    EXPECT_EQ(c.getUpsampler(0).getCoefficientCount(), 8);
    EXPECT_EQ(c.getUpsampler(1).getCoefficientCount(), 4);
    EXPECT_EQ(c.getDownsampler(2).getCoefficientCount(), 2);
    // Capacity stays 0 until setBlockSize. The factor starts at the maximum.
    EXPECT_EQ(c.getBlockCapacity(), 0);
}

TEST(OversamplingCascade, BuiltFromAPrototypeArray)
{
    Array<PolyphaseIIRPrototype<double>> prototypes;
    prototypes.add({0.01, 0.0, 8});
    prototypes.add({0.025, 0.0, 4});
    Cascade c(prototypes);
    EXPECT_EQ(c.getStageCount(), 2);
    EXPECT_EQ(c.getMaxOversamplingFactor(), 4);
    EXPECT_EQ(c.getUpsampler(1).getCoefficientCount(), 4);

    // An empty prototype array leaves no stages, so the only factor is 1.
    Cascade none{Array<PolyphaseIIRPrototype<double>>()};
    EXPECT_EQ(none.getMaxOversamplingFactor(), 1);
}

TEST(OversamplingCascade, RefusedPrototypeEndsTheCascadeAndNoPrototypeMeansDirect)
{
    // The middle prototype is refused. Building stops there, so the valid third prototype after it
    // is dropped as well.
    const PolyphaseIIRPrototype<double> withBad[] = {{0.05, 0.0, 2}, {0.7, 0.0, 2}, {0.05, 0.0, 2}};
    Cascade c(withBad, 3);
    EXPECT_EQ(c.getStageCount(), 1);
    EXPECT_EQ(c.getMaxOversamplingFactor(), 2);

    // Null with count 0 gives no stages. process hands the whole block to the kernel once at the
    // base rate, and the latency is 0.
    Cascade empty(nullptr, 0);
    EXPECT_EQ(empty.getMaxOversamplingFactor(), 1);
    empty.setBlockSize(16);
    RecordingKernel k;
    const auto x = sine(16, 0.1);
    std::vector<double> y(16);
    empty.process(x.data(), y.data(), 16, k);
    EXPECT_EQ(y, x);
    EXPECT_EQ(k.lengths, std::vector<int>{16});
    EXPECT_EQ(empty.computeLatency(1), 0.0f);
}

TEST(OversamplingCascade, FactorsAreClampedNeverOutOfRange)
{
    struct Case
    {
        int factor, expected;
    };
    // Results are the largest power of two not above the request, kept within [1, 8]: 3 gives 2, 5
    // gives 4, 9 and 2^30 give 8, and zero, negatives and INT_MIN give 1.
    const Case cases[] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2},       {3, 2},
                          {5, 4},  {8, 8}, {9, 8}, {1 << 30, 8}, {std::numeric_limits<int>::min(), 1}};
    for (const auto& c : cases)
        EXPECT_EQ(Cascade::clampFactor(c.factor, 8), c.expected) << c.factor;

    struct Normalised
    {
        float value;
        int maxFactor;
        int expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With max 8, 0.33 stays at 2 while 0.34 reaches 4 and 0.67 reaches 8. NaN and negatives fall
    // to the lowest factor, and values above 1 and infinity go to the top. A max of 2 or 1 caps
    // the result, and 0.5 of 16 gives 8.
    const Normalised values[] = {
        {0.0f, 8, 2},  {0.5f, 8, 4}, {1.0f, 8, 8},  {0.33f, 8, 2}, {0.34f, 8, 4},
        {0.67f, 8, 8}, {nan, 8, 2},  {-1.0f, 8, 2}, {7.5f, 8, 8},  {std::numeric_limits<float>::infinity(), 8, 8},
        {0.7f, 2, 2},  {0.7f, 1, 1}, {0.5f, 16, 8},
    };
    for (const auto& v : values)
        EXPECT_EQ(Cascade::factorForNormalisedValue(v.value, v.maxFactor), v.expected)
            << v.value << " of " << v.maxFactor;

    Cascade c(kChain, 3);
    // The return value is true whenever the effective factor changes. Going from 8 to 2 returns
    // true, 64 clamps to 8 (a change from 2), and -3 clamps to 1.
    EXPECT_TRUE(c.setOversamplingFactor(2));
    EXPECT_TRUE(c.setOversamplingFactor(64));
    EXPECT_EQ(c.getOversamplingFactor(), 8);
    EXPECT_TRUE(c.setOversamplingFactor(-3));
    EXPECT_EQ(c.getOversamplingFactor(), 1);
}

TEST(OversamplingCascade, KernelRunsAtTheRaisedRateOnlyThroughTheActiveStages)
{
    for (int factor : {1, 2, 4, 8})
    {
        Cascade c(kChain, 3);
        c.setBlockSize(32);
        c.setOversamplingFactor(factor);
        RecordingKernel k;
        const auto x = sine(32, 0.01);
        std::vector<double> y(32);
        c.process(x.data(), y.data(), 32, k);
        // 32 samples fit one block, so the kernel gets exactly one call of 32 × factor. At factor
        // 1 no stage runs and the output is the input bit for bit.
        EXPECT_EQ(k.lengths, std::vector<int>{32 * factor}) << factor;
        if (factor == 1)
        {
            EXPECT_EQ(y, x);
        }
    }
}

TEST(OversamplingCascade, MeasuredDelayMatchesReportedLatency)
{
    const double f = 0.001; // 1000-sample period
    for (int factor : {2, 4, 8})
    {
        Cascade c(kChain, 3);
        c.setBlockSize(512);
        c.setOversamplingFactor(factor);
        // 40000 samples allow the delay to be measured over the last 20000, which is 20 whole
        // periods after the filters settle.
        const auto x = sine(40000, f);
        std::vector<double> y(x.size());
        RecordingKernel k;
        c.process(x.data(), y.data(), static_cast<int>(x.size()), k);

        const float latency = c.computeLatency(factor);
        // The measured phase delay must agree with computeLatency within 0.01 base-rate samples.
        EXPECT_NEAR(measuredDelay(x, y, f, 20000, 20000), latency, 0.01) << factor;
        // Unity gain in the pass band.
        double peak = 0.0;
        for (size_t i = 20000; i < y.size(); ++i)
            peak = std::max(peak, std::abs(y[i]));
        // After settling, the peak of the unit sine must come back within 1e-4 of 1.
        EXPECT_NEAR(peak, 1.0, 1e-4);
    }

    // The reported latency is the sum over the active stages of both directions.
    Cascade c(kChain, 3);
    const float d0 = c.getUpsampler(0).getGroupDelay(), d1 = c.getUpsampler(1).getGroupDelay();
    // At factor 4 stages 0 and 1 are active. Each delay is divided by its stage's rate: stage 1 at
    // 4x on the way up and down, stage 0 at 2x both ways. EXPECT_EQ on floats means this
    // bracketing must match the order in which computeLatency adds the terms.
    EXPECT_EQ(c.computeLatency(4), (d1 / 4.0f + ((d0 / 2.0f + 0.0f) + d0 / 2.0f)) + d1 / 4.0f);
    EXPECT_EQ(c.computeLatency(1), 0.0f);
    EXPECT_GT(c.computeLatency(8), c.computeLatency(4));
}

TEST(OversamplingCascade, StopBandIsRemovedOnTheWayDown)
{
    // Content the kernel creates above the base-rate Nyquist frequency must not
    // come back down: a kernel that writes a tone at 0.3 of the doubled rate.
    Cascade c(kChain, 3);
    c.setBlockSize(256);
    c.setOversamplingFactor(2);
    // The static counter keeps the tone continuous across kernel calls. 0.3 of the doubled rate is
    // 0.6 of the base rate, above the base Nyquist of 0.5.
    auto toneKernel = [](int, const double*, double* out, int n)
    {
        static long t = 0;
        for (int i = 0; i < n; ++i, ++t)
            out[i] = std::sin(2.0 * pi * 0.3 * static_cast<double>(t));
    };
    std::vector<double> x(8192, 0.0), y(8192);
    c.process(x.data(), y.data(), 8192, toneKernel);
    double peak = 0.0;
    for (size_t i = 4096; i < y.size(); ++i)
        peak = std::max(peak, std::abs(y[i]));
    // Only samples from 4096 on are checked, after the start-up transient.
    EXPECT_LT(20.0 * std::log10(peak), -139.0); // stage 0: 8 sections, transition 0.01
}

TEST(OversamplingCascade, LongBlocksRunInPiecesAndMatchShortCalls)
{
    const auto x = sine(1000, 0.013, 0.4);

    Cascade whole(kChain, 3);
    whole.setBlockSize(64);
    RecordingKernel k;
    std::vector<double> y(1000);
    whole.process(x.data(), y.data(), 1000, k);
    // No kernel piece may exceed the block size times the top factor, 64 × 8 = 512.
    for (int len : k.lengths)
        EXPECT_LE(len, 64 * 8);

    Cascade pieces(kChain, 3);
    pieces.setBlockSize(64);
    std::vector<double> z(1000);
    RecordingKernel k2;
    // 27 calls of 37 cover 999 samples, and a last call of 1 covers the rest. Equal output shows
    // that state carries across calls exactly as within one.
    for (int at = 0; at < 1000; at += 37)
    {
        const int len = std::min(37, 1000 - at);
        pieces.process(x.data() + at, z.data() + at, len, k2);
    }
    EXPECT_EQ(y, z);
}

TEST(OversamplingCascade, BlockSizeOnlyGrowsAndUnpreparedOutputIsSilent)
{
    Cascade c(kChain, 3);
    std::vector<double> x(8, 1.0), y(8, 5.0);
    RecordingKernel k;
    // Before any setBlockSize, process writes zeros over the output and never calls the kernel.
    c.process(x.data(), y.data(), 8, k);
    EXPECT_EQ(y, std::vector<double>(8, 0.0));
    EXPECT_TRUE(k.lengths.empty());

    // Capacity keeps the largest size prepared, while the block size follows the latest call.
    c.setBlockSize(512);
    c.setBlockSize(256);
    EXPECT_EQ(c.getBlockCapacity(), 512);
    EXPECT_EQ(c.getBlockSize(), 256);
    // Sizes that cannot be buffered, and sizes below 1, are ignored.
    for (int refused : {std::numeric_limits<int>::max(), 0, -4})
    {
        // INT_MAX is too large to buffer, and 0 and -4 are below 1, so none of them change
        // capacity or size.
        c.setBlockSize(refused);
        EXPECT_EQ(c.getBlockCapacity(), 512);
        EXPECT_EQ(c.getBlockSize(), 256);
    }
}

TEST(OversamplingCascade, PiecesFollowTheLatestBlockSizeAndMatchACascadePreparedForIt)
{
    const auto x = sine(700, 0.017, 0.3);
    for (int factor : {2, 8})
    {
        Cascade shrunk(kChain, 3), fresh(kChain, 3);
        shrunk.setBlockSize(512);
        // After shrinking from 512 to 100, 700 samples run as 7 pieces of 100 × factor. The output
        // is bit-identical to a cascade prepared only for 100.
        shrunk.setBlockSize(100);
        fresh.setBlockSize(100);
        std::vector<double> a(700), b(700);
        RecordingKernel ka, kb;
        for (auto* c : {&shrunk, &fresh})
            c->setOversamplingFactor(factor);
        shrunk.process(x.data(), a.data(), 700, ka);
        fresh.process(x.data(), b.data(), 700, kb);
        EXPECT_EQ(ka.lengths, std::vector<int>(7, 100 * factor)) << factor;
        EXPECT_EQ(a, b) << factor;
    }
}

TEST(OversamplingCascade, InPlaceEqualsSeparateBuffers)
{
    for (int factor : {2, 8})
    {
        const auto x = sine(300, 0.02);
        Cascade a(kChain, 3), b(kChain, 3);
        for (Cascade* c : {&a, &b})
        {
            c->setBlockSize(128);
            c->setOversamplingFactor(factor);
        }
        RecordingKernel k;
        std::vector<double> separate(300);
        a.process(x.data(), separate.data(), 300, k);
        auto buffer = x;
        // The same pointer serves as input and output, and the result must match the
        // separate-buffer run exactly.
        b.process(buffer.data(), buffer.data(), 300, k);
        EXPECT_EQ(buffer, separate);
    }
}

TEST(OversamplingCascade, FactorChangeClearsStagesOnlyWhenItChanges)
{
    Cascade c(kChain, 3);
    c.setBlockSize(64);
    c.setOversamplingFactor(4);
    RecordingKernel k;
    auto loud = sine(64, 0.05);
    std::vector<double> out(64), zeros(64, 0.0), tail(64);

    c.process(loud.data(), out.data(), 64, k);
    EXPECT_FALSE(c.setOversamplingFactor(4)); // same factor: the ringing tail stays
    c.process(zeros.data(), tail.data(), 64, k);
    // The stages' state still rings after loud input, so silence in does not give silence out.
    EXPECT_NE(tail, zeros);

    c.process(loud.data(), out.data(), 64, k);
    EXPECT_TRUE(c.setOversamplingFactor(2)); // new factor: every stage starts from silence
    c.process(zeros.data(), tail.data(), 64, k);
    EXPECT_EQ(tail, zeros);

    c.process(loud.data(), out.data(), 64, k);
    // clearBuffers resets the stage state like a factor change, so silence in gives silence out.
    c.clearBuffers();
    c.process(zeros.data(), tail.data(), 64, k);
    EXPECT_EQ(tail, zeros);
}

TEST(OversamplingCascade, StereoChannelsKeepTheirOwnStateAndOrder)
{
    Cascade stereo(kChain, 3), mono(kChain, 3);
    for (Cascade* c : {&stereo, &mono})
    {
        c->setBlockSize(100);
        c->setOversamplingFactor(4);
    }
    const auto left = sine(100, 0.03), right = sine(100, 0.11, 1.0);
    std::vector<double> outL(100), outR(100), monoOut(100);
    RecordingKernel k, km;
    // For each piece the kernel is called for channel 0 and then channel 1, each with 100 × 4 =
    // 400 samples.
    stereo.processStereo(left.data(), right.data(), outL.data(), outR.data(), 100, k);
    mono.process(left.data(), monoOut.data(), 100, km);
    EXPECT_EQ(outL, monoOut);
    EXPECT_EQ(k.channels, (std::vector<int>{0, 1}));
    EXPECT_EQ(k.lengths, (std::vector<int>{400, 400}));

    Cascade other(kChain, 3);
    other.setBlockSize(100);
    other.setOversamplingFactor(4);
    std::vector<double> rightAlone(100);
    other.process(right.data(), rightAlone.data(), 100, km);
    // The right channel matches a separate mono cascade, so neither channel's state leaks into the
    // other.
    EXPECT_EQ(outR, rightAlone);
}

// A memoryless, channel-dependent curve at the raised rate, so the result does
// not depend on how a call is cut into pieces.
struct CurveKernel
{
    // A cubic on channel 0 and a quadratic on channel 1 make any swap or mix-up of channels
    // visible in the output.
    static double curve(int channel, double x) { return channel == 0 ? x - 0.25 * x * x * x : 0.5 * x + 0.1 * x * x; }

    void operator()(int channel, const double* in, double* out, int n)
    {
        for (int i = 0; i < n; ++i)
            out[i] = curve(channel, in[i]);
    }
};

// The cascade from plain stages with the same coefficients.
struct ReferenceCascade
{
    // One stage list per channel and direction, copied from the cascade's own coefficients so both
    // compute with the same values.
    std::vector<polyphase_reference::Stage> up[2], down[2];

    explicit ReferenceCascade(Cascade& c)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int k = 0; k < c.getStageCount(); ++k)
            {
                up[channel].emplace_back(c.getUpsampler(k).getCoefficients(), c.getUpsampler(k).getCoefficientCount());
                down[channel].emplace_back(c.getDownsampler(k).getCoefficients(),
                                           c.getDownsampler(k).getCoefficientCount());
            }
    }

    void clear()
    {
        for (auto& stages : {&up[0], &up[1], &down[0], &down[1]})
            for (auto& stage : *stages)
                stage.clear();
    }

    // Each recursion level halves the factor and moves one stage deeper, so factor 8 uses stages
    // 0, 1 and 2 and applies the curve at 8x. Stage 0 raises first and lowers last, as in the
    // cascade.
    std::vector<double> process(int channel, const std::vector<double>& x, int factor, size_t stage = 0)
    {
        if (factor == 1)
        {
            std::vector<double> y(x.size());
            for (size_t i = 0; i < x.size(); ++i)
                y[i] = CurveKernel::curve(channel, x[i]);
            return y;
        }
        const auto raised = up[channel][stage].upsample(x.data(), static_cast<int>(x.size()));
        const auto processed = process(channel, raised, factor / 2, stage + 1);
        return down[channel][stage].downsample(processed.data(), static_cast<int>(processed.size()));
    }
};

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    // memcmp compares the raw bits, so -0.0 and 0.0 count as different, which == would not catch.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The whole round trip at 2x, 4x and 8x, mono and stereo, in the kernel
// build that runs (CTest runs it on both): an odd block size, calls shorter and longer than it (cut into
// pieces), a reset and a factor change on the way. Every output sample must
// have the bits of the plain stages.
TEST(OversamplingCascade, RoundTripMatchesPlainStagesBitForBit)
{
    // The lengths sum to 331 per round. They are shorter than, equal to and longer than the block
    // of 37, so calls get cut at different points.
    const int callLengths[] = {37, 1, 36, 38, 100, 5, 74, 3, 37};
    for (int factor : {2, 4, 8})
    {
        Cascade c(kChain, 3);
        c.setBlockSize(37);
        c.setOversamplingFactor(factor);
        ReferenceCascade reference(c);
        CurveKernel kernel;

        int at = 0;
        for (int round = 0; round < 3; ++round)
        {
            for (int length : callLengths)
            {
                // Phases depend on the running sample count, so each call feeds different values.
                const auto left = sine(length, 0.013, 0.1 * at), right = sine(length, 0.21, 0.7 + 0.1 * at);
                at += length;
                // The label names the factor, round and sample count, and the kernel build when
                // the x86-64-v3 kernels are selected.
                const std::string where = "factor " + std::to_string(c.getOversamplingFactor()) + ", round " +
                                          std::to_string(round) + ", sample " + std::to_string(at) +
                                          (Vantor::useX86_64_v3Kernels() ? ", x86-64-v3 build" : "");
                // Read from the cascade each time because round 2 runs at a changed factor.
                const int f = c.getOversamplingFactor();
                // Round 1 runs mono, while rounds 0 and 2 run stereo in place.
                if (round == 1)
                {
                    std::vector<double> out(static_cast<size_t>(length));
                    c.process(left.data(), out.data(), length, kernel);
                    EXPECT_TRUE(sameBits(out, reference.process(0, left, f))) << "mono, " << where;
                }
                else
                {
                    auto outLeft = left, outRight = right; // in place
                    c.processStereo(outLeft.data(), outRight.data(), outLeft.data(), outRight.data(), length, kernel);
                    EXPECT_TRUE(sameBits(outLeft, reference.process(0, left, f))) << "left, " << where;
                    EXPECT_TRUE(sameBits(outRight, reference.process(1, right, f))) << "right, " << where;
                }
            }
            // After round 0 the buffers are cleared. After round 1 the factor changes (2 to 4, 4
            // to 8, 8 to 2), which must return true. The reference keeps all three stages, so any
            // factor can be checked against it.
            if (round == 0)
            {
                c.clearBuffers();
            }
            else if (round == 1)
            {
                // Another factor: the cascade starts again from silence at the next block.
                ASSERT_TRUE(c.setOversamplingFactor(factor == 8 ? 2 : factor * 2));
            }
            // The reference starts from silence too, matching the cascade's reset after every
            // round.
            reference.clear();
        }
    }
}

} // namespace
