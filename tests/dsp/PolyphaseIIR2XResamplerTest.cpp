#include "dsp/PolyphaseIIR2XResampler.h"
#include "PolyphaseIIRReference.h"
#include "SignalAnalysis.h"
#include "dsp/KernelDispatch.h"
#include "dsp/Polynomial.h"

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
using Up = PolyphaseIIR2XUpsampler<double, 1>;
using Down = PolyphaseIIR2XDownsampler<double, 1>;
using cplx = std::complex<double>;

using signal_analysis::dft;
using signal_analysis::pi;

// Nome q of the elliptic design for a transition band, straight from the
// closed form, and the stop-band attenuation a design of order 4n + 1 reaches.
double nomeFor(double tb)
{
    const double t = std::tan((1.0 - 2.0 * tb) * pi / 4.0);
    const double k = t * t;
    const double r = std::pow(1.0 - k * k, 0.25);
    const double e = (1.0 - r) * 0.5 / (r + 1.0);
    const double e4 = e * e * e * e;
    return ((((e4 * 150.0 + 15.0) * e4 + 2.0) * e4 + 1.0) * e);
}

double attenuationForOrder(double tb, double order)
{
    const double a = 4.0 * std::pow(nomeFor(tb), order / 2.0);
    return -10.0 * std::log10(a / (1.0 + a));
}

// Allpass branch response at normalised frequency f of the higher rate.
cplx branchResponse(const std::vector<double>& c, cplx z2inv)
{
    cplx r(1.0, 0.0);
    for (double a : c)
        r *= (a + z2inv) / (1.0 + a * z2inv);
    return r;
}

cplx halfBandResponse(const PolyphaseIIRBranches& d, double f)
{
    const cplx z1 = std::polar(1.0, -2.0 * pi * f);
    return 0.5 * (branchResponse(d.branchA, z1 * z1) + z1 * branchResponse(d.branchB, z1 * z1));
}

struct Stage
{
    double tb;
    int count;
};
const Stage kChainStages[] = {{0.01, 8}, {0.025, 4}, {0.05, 2}};

TEST(HalfBandDesign, ReproducesTheEllipticCoefficients)
{
    const auto d = designPolyphaseIIRBranches(0.05, 0.0, 2);
    ASSERT_EQ(d.getSectionCount(), 2);
    EXPECT_NEAR(d.branchA[0], 0.120732117517, 1e-12);
    EXPECT_NEAR(d.branchA[1], 0.663202022419, 1e-12);
    EXPECT_NEAR(d.branchB[0], 0.390362187235, 1e-12);
    EXPECT_NEAR(d.branchB[1], 0.890786832653, 1e-12);

    const PolyphaseIIRPrototype<double> prototype{0.05, 0.0, 2};
    EXPECT_EQ(designPolyphaseIIRBranches(prototype).branchB, d.branchB);
}

TEST(HalfBandDesign, ChainPrototypesGiveIncreasingCoefficientsInsideTheUnitInterval)
{
    for (const auto& s : kChainStages)
    {
        const auto d = designPolyphaseIIRBranches(s.tb, 0.0, s.count);
        ASSERT_EQ(d.getSectionCount(), s.count);
        std::vector<double> interleaved;
        for (int i = 0; i < s.count; ++i)
        {
            interleaved.push_back(d.branchA[static_cast<size_t>(i)]);
            interleaved.push_back(d.branchB[static_cast<size_t>(i)]);
        }
        for (size_t i = 0; i < interleaved.size(); ++i)
        {
            EXPECT_GT(interleaved[i], 0.0);
            EXPECT_LT(interleaved[i], 1.0);
            if (i > 0)
            {
                EXPECT_GT(interleaved[i], interleaved[i - 1]) << s.tb << " " << i;
            }
        }
    }
}

TEST(HalfBandDesign, EveryStageMeetsItsPassAndStopBand)
{
    for (const auto& s : kChainStages)
    {
        const auto d = designPolyphaseIIRBranches(s.tb, 0.0, s.count);
        const double attenuation = attenuationForOrder(s.tb, 4 * s.count + 1);
        const double stopGain = std::pow(10.0, -attenuation / 20.0);
        // The nome series behind the closed-form attenuation is truncated, so
        // allow 0.05 dB. An elliptic half-band filter is power complementary:
        // |H(f)|^2 + |H(0.5 - f)|^2 = 1, which bounds the pass-band loss.
        const double passLoss = 1.0 - std::sqrt(1.0 - stopGain * stopGain);

        for (double f = 0.25 + s.tb / 2.0; f <= 0.5; f += 1.0 / 8192.0)
            EXPECT_LE(std::abs(halfBandResponse(d, f)), stopGain * 1.006) << s.tb << " " << f;
        for (double f = 0.0; f <= 0.25 - s.tb / 2.0; f += 1.0 / 8192.0)
            EXPECT_GE(std::abs(halfBandResponse(d, f)), 1.0 - passLoss - 1e-9) << s.tb << " " << f;
        EXPECT_NEAR(std::abs(halfBandResponse(d, 0.25)), std::sqrt(0.5), 1e-9); // half power at the middle
    }
    EXPECT_GT(attenuationForOrder(0.01, 33), 139.0);
    EXPECT_GT(attenuationForOrder(0.05, 9), 53.0);
}

TEST(HalfBandDesign, SectionCountDerivedFromAttenuation)
{
    // Attenuations whose exact order lands at 1.5, 7.5 and 11.5 (truncated to 1, 7, 11).
    const double tb = 0.05;
    const double q = nomeFor(tb);
    auto attenuationForExactOrder = [q](double order)
    {
        const double a = 4.0 * std::pow(q, order / 2.0);
        return -10.0 * std::log10(a / (1.0 + a));
    };
    EXPECT_EQ(computePolyphaseIIRSectionCount(tb, attenuationForExactOrder(1.5), 0), 2);
    EXPECT_EQ(computePolyphaseIIRSectionCount(tb, attenuationForExactOrder(7.5), 0), 2);
    EXPECT_EQ(computePolyphaseIIRSectionCount(tb, attenuationForExactOrder(11.5), 0), 4);
    EXPECT_EQ(computePolyphaseIIRSectionCount(tb, attenuationForExactOrder(9.5), 0), 2);  // m = 4, n = 2
    EXPECT_EQ(computePolyphaseIIRSectionCount(tb, attenuationForExactOrder(13.5), 0), 4); // m = 6, n = 3 -> 4
    // An even order is raised to the next odd one: 8 -> 9.
    EXPECT_EQ(computePolyphaseIIRSectionCount(tb, attenuationForExactOrder(8.2), 0), 2);
    // A tiny attenuation needs only the smallest design.
    EXPECT_EQ(computePolyphaseIIRSectionCount(tb, 0.1, 0), 2);

    // The derived design meets the attenuation it was asked for.
    const auto d = designPolyphaseIIRBranches(0.02, 96.0, 0);
    ASSERT_TRUE(d.isValid());
    for (double f = 0.26; f <= 0.5; f += 1.0 / 4096.0)
        EXPECT_LE(20.0 * std::log10(std::abs(halfBandResponse(d, f))), -96.0) << f;
}

TEST(HalfBandDesign, InvalidInputIsRefusedNeverNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double tb, attenuation;
        int count;
    };
    const Case refused[] = {
        {0.0, 0.0, 2},
        {0.5, 0.0, 2},
        {-0.1, 0.0, 2},
        {0.7, 0.0, 2},
        {nan, 0.0, 2},
        {0.05, 0.0, 0},
        {0.05, -10.0, 0},
        {0.05, nan, 0},
        {0.05, inf, 0},
        {0.05, 0.0, -1},
        {0.05, 0.0, maxPolyphaseIIRSections + 1},
        {0.001, 1e6, 0}, // would need an absurd number of sections
    };
    for (const auto& c : refused)
    {
        EXPECT_EQ(computePolyphaseIIRSectionCount(c.tb, c.attenuation, c.count), 0)
            << c.tb << " " << c.attenuation << " " << c.count;
        EXPECT_FALSE(designPolyphaseIIRBranches(c.tb, c.attenuation, c.count).isValid());
    }

    // Near the ends of the valid range the design still gives finite coefficients.
    for (double tb : {1e-6, 0.001, 0.49, 0.499})
    {
        const auto d = designPolyphaseIIRBranches(tb, 0.0, 3);
        ASSERT_TRUE(d.isValid()) << tb;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_TRUE(std::isfinite(d.branchA[static_cast<size_t>(i)])) << tb;
            EXPECT_TRUE(std::isfinite(d.branchB[static_cast<size_t>(i)])) << tb;
        }
    }
}

struct StageFixture : ::testing::TestWithParam<Stage>
{
    PolyphaseIIRBranches design = designPolyphaseIIRBranches(GetParam().tb, 0.0, GetParam().count);
    Up up{design.branchA.data(), design.branchB.data(), design.getSectionCount()};
    Down down{design.branchA.data(), design.branchB.data(), design.getSectionCount()};

    std::vector<double> upsample(const std::vector<double>& in, int channel = 0)
    {
        std::vector<double> out(2 * in.size());
        up.process(in.data(), out.data(), static_cast<int>(in.size()), up.getInputState(channel),
                   up.getOutputState(channel));
        return out;
    }

    std::vector<double> downsample(std::vector<double> in, int channel = 0)
    {
        std::vector<double> out(in.size() / 2);
        down.process(in.data(), out.data(), static_cast<int>(in.size()), down.getInputState(channel),
                     down.getOutputState(channel));
        return out;
    }
};

TEST_P(StageFixture, UpsamplerImplementsTwiceTheHalfBandFilter)
{
    std::vector<double> impulse(8192, 0.0);
    impulse[0] = 1.0;
    const auto h = upsample(impulse);
    for (double f : {0.0, 0.05, 0.2, 0.24, 0.25, 0.27, 0.4, 0.5})
    {
        const cplx expected = 2.0 * halfBandResponse(design, f);
        EXPECT_NEAR(std::abs(dft(h, f) - expected), 0.0, 1e-9) << f;
    }
}

TEST_P(StageFixture, DownsamplerFiltersThenKeepsEvenSamples)
{
    // An impulse at an even input position passes through branch A, one at an
    // odd position through branch B delayed by one output sample; both halved.
    for (int position : {0, 1})
    {
        up.clearBuffers();
        down.clearBuffers();
        std::vector<double> x(16384, 0.0);
        x[static_cast<size_t>(position)] = 1.0;
        const auto y = downsample(x);
        for (double f : {0.0, 0.1, 0.3, 0.5})
        {
            const cplx zinv = std::polar(1.0, -2.0 * pi * f);
            const cplx expected = position == 0 ? 0.5 * branchResponse(design.branchA, zinv)
                                                : 0.5 * zinv * branchResponse(design.branchB, zinv);
            EXPECT_NEAR(std::abs(dft(y, f) - expected), 0.0, 1e-9) << position << " " << f;
        }
    }
}

TEST_P(StageFixture, UnityGainAtDcInBothDirections)
{
    const std::vector<double> ones(4000, 0.75);
    const auto u = upsample(ones);
    for (size_t i = u.size() - 64; i < u.size(); ++i)
        EXPECT_NEAR(u[i], 0.75, 1e-9);
    const auto d = downsample(std::vector<double>(8000, 0.75));
    for (size_t i = d.size() - 64; i < d.size(); ++i)
        EXPECT_NEAR(d[i], 0.75, 1e-9);
}

TEST_P(StageFixture, GroupDelayMatchesThePhaseSlopeAndTheRoundTrip)
{
    EXPECT_EQ(up.getGroupDelay(), down.getGroupDelay());
    // Phase slope of the analytic response near DC.
    const double df = 1e-5;
    const double slope =
        -(std::arg(halfBandResponse(design, df)) - std::arg(halfBandResponse(design, 0.0))) / (2.0 * pi * df);
    EXPECT_NEAR(up.getGroupDelay(), slope, 1e-3);
    EXPECT_GT(up.getGroupDelay(), 0.0f);

    // Up then down delays a slow sine by groupDelay samples of the lower rate
    // (half of it in each direction, at the higher rate).
    const double f = 0.002;
    std::vector<double> x(6000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(2.0 * pi * f * static_cast<double>(i));
    const auto y = downsample(upsample(x));
    const double delay = up.getGroupDelay();
    for (size_t i = 5000; i < 5100; ++i)
        EXPECT_NEAR(y[i], std::sin(2.0 * pi * f * (static_cast<double>(i) - delay)), 1e-4) << i;
}

TEST_P(StageFixture, SplitBlocksEqualOneBlock)
{
    std::vector<double> x(600);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(0.37 * static_cast<double>(i)) + 0.2 * std::cos(1.9 * static_cast<double>(i));

    const auto whole = upsample(x);
    const auto wholeDown = downsample(whole);

    up.clearBuffers();
    down.clearBuffers();
    std::vector<double> pieces, piecesDown;
    size_t at = 0;
    for (size_t len : {1u, 7u, 64u, 2u, 300u, 226u})
    {
        const std::vector<double> part(x.begin() + static_cast<long>(at), x.begin() + static_cast<long>(at + len));
        const auto u = upsample(part);
        pieces.insert(pieces.end(), u.begin(), u.end());
        const auto dd = downsample(u);
        piecesDown.insert(piecesDown.end(), dd.begin(), dd.end());
        at += len;
    }
    ASSERT_EQ(at, x.size());
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(piecesDown, wholeDown);
}

TEST_P(StageFixture, ChannelsKeepSeparateStateAndClearBuffersSilences)
{
    std::vector<double> x(100);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(0.1 * static_cast<double>(i));
    const auto left = upsample(x, 0);
    const auto right = upsample(std::vector<double>(100, 0.0), 1);
    for (double v : right)
        EXPECT_EQ(v, 0.0);

    up.clearBuffers();
    down.clearBuffers();
    EXPECT_EQ(upsample(x, 1), left);
    up.clearBuffers();
    for (double v : upsample(std::vector<double>(50, 0.0), 0))
        EXPECT_EQ(v, 0.0);
    for (double v : downsample(std::vector<double>(50, 0.0), 0))
        EXPECT_EQ(v, 0.0);
}

TEST_P(StageFixture, DownsamplerWorksInPlace)
{
    std::vector<double> x(256);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::cos(0.05 * static_cast<double>(i * i % 97));
    const auto separate = downsample(x);
    down.clearBuffers();
    down.process(x.data(), x.data(), 256, down.getInputState(0), down.getOutputState(0));
    EXPECT_EQ(std::vector<double>(x.begin(), x.begin() + 128), separate);
}

// Straightforward sample-major scalar form of the allpass rule
// y = (u - yPrev) c + uPrev; the stages must match it bit for bit.
struct ScalarAllpassChain
{
    std::vector<double> c, uPrev, yPrev;
    explicit ScalarAllpassChain(const std::vector<double>& coefficients)
        : c(coefficients), uPrev(coefficients.size(), 0.0), yPrev(coefficients.size(), 0.0)
    {
    }

    double run(double u)
    {
        for (size_t s = 0; s < c.size(); ++s)
        {
            const double y = (u - yPrev[s]) * c[s] + uPrev[s];
            uPrev[s] = u;
            yPrev[s] = y;
            u = y;
        }
        return u;
    }
};

TEST_P(StageFixture, VectorKernelsEqualTheScalarRuleExactly)
{
    std::vector<double> x(333);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(0.7 * static_cast<double>(i)) * std::cos(0.013 * static_cast<double>(i * i));

    ScalarAllpassChain a(design.branchA), b(design.branchB);
    const auto y = upsample(x);
    for (size_t i = 0; i < x.size(); ++i)
    {
        EXPECT_EQ(y[2 * i], a.run(x[i])) << i;
        EXPECT_EQ(y[2 * i + 1], b.run(x[i])) << i;
    }

    ScalarAllpassChain da(design.branchA), db(design.branchB);
    std::vector<double> twice(x.begin(), x.begin() + 332);
    const auto d = downsample(twice);
    double carried = 0.0;
    for (size_t j = 0; j < d.size(); ++j)
    {
        const double halfA = da.run(twice[2 * j]) * 0.5;
        EXPECT_EQ(d[j], carried + halfA) << j;
        carried = db.run(twice[2 * j + 1]) * 0.5;
    }
}

INSTANTIATE_TEST_SUITE_P(ChainStages, StageFixture, ::testing::ValuesIn(kChainStages));

// Index of the first value whose bits differ, or -1 (so -0.0 against 0.0 counts).
long firstBitDifference(const double* a, const double* b, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (std::memcmp(a + i, b + i, sizeof(double)) != 0)
            return static_cast<long>(i);
    return -1;
}

long firstBitDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size())
        return 0;
    return firstBitDifference(a.data(), b.data(), a.size());
}

// The same for a stage's section states of one channel.
template <typename Stage>
long firstStateDifference(Stage& stage, int channel, const polyphase_reference::Stage& reference)
{
    const size_t count = reference.uPrev.size();
    const long input = firstBitDifference(stage.getInputState(channel), reference.uPrev.data(), count);
    return input >= 0 ? input : firstBitDifference(stage.getOutputState(channel), reference.yPrev.data(), count);
}

// The vectors are the kernel build's (two lanes in the baseline one, four in
// the x86-64-v3 one where the group and the call length allow); CTest runs
// these tests on both.
std::string buildName()
{
    return Vantor::useX86_64_v3Kernels() ? "x86-64-v3 build" : "baseline build";
}

// The kernels run sections in groups, as a wavefront that fills and drains
// within every call, and choose the group size from the section count and the
// call length (and, in the x86-64-v3 build, two or four lanes by the call
// length). Whatever they choose, every output value and every state value
// after every call must have the bits of the plain section-by-section form:
// section counts below, at and above a group, odd and even; call lengths
// shorter than a group, odd, and long; both channels; the down-sampler also
// in place; a clear in the middle.
TEST(HalfBandKernels, MatchThePlainFormBitForBit)
{
    const int sectionCounts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 16, 17};
    const int callLengths[] = {1, 2, 3, 5, 7, 8, 9, 16, 17, 31, 1, 64, 127, 128, 129, 6, 300};
    std::vector<double> signal(300);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = std::sin(0.9 * static_cast<double>(i)) + 0.3 * std::cos(0.031 * static_cast<double>(i * i));

    for (int n : sectionCounts)
    {
        const auto design = designPolyphaseIIRBranches(0.04, 0.0, n);
        ASSERT_TRUE(design.isValid()) << n;
        Up up(design.branchA.data(), design.branchB.data(), n);
        Down down(design.branchA.data(), design.branchB.data(), n);
        polyphase_reference::Stage upReference[] = {{up.getCoefficients(), n}, {up.getCoefficients(), n}};
        polyphase_reference::Stage downReference[] = {{down.getCoefficients(), n}, {down.getCoefficients(), n}};

        int call = 0;
        for (int pass = 0; pass < 2; ++pass)
        {
            for (int length : callLengths)
            {
                const int channel = call % 3 == 2 ? 1 : 0;
                const bool inPlace = call % 2 == 1;
                const std::string where = buildName() + ", " + std::to_string(n) + " sections, call " +
                                          std::to_string(call) + " of " + std::to_string(length);
                ++call;

                std::vector<double> x(signal.begin(), signal.begin() + length);
                if (pass == 1)
                    for (double& v : x)
                        v = -v * 0.5;

                std::vector<double> raised(static_cast<size_t>(2 * length));
                up.process(x.data(), raised.data(), length, up.getInputState(channel), up.getOutputState(channel));
                const auto raisedReference = upReference[channel].upsample(x.data(), length);
                ASSERT_EQ(firstBitDifference(raised, raisedReference), -1) << "up, " << where;
                ASSERT_EQ(firstStateDifference(up, channel, upReference[channel]), -1) << "up state, " << where;

                const auto loweredReference = downReference[channel].downsample(raised.data(), 2 * length);
                std::vector<double> lowered(static_cast<size_t>(length));
                if (inPlace)
                {
                    down.process(raised.data(), raised.data(), 2 * length, down.getInputState(channel),
                                 down.getOutputState(channel));
                    lowered.assign(raised.begin(), raised.begin() + length);
                }
                else
                {
                    down.process(raised.data(), lowered.data(), 2 * length, down.getInputState(channel),
                                 down.getOutputState(channel));
                }
                ASSERT_EQ(firstBitDifference(lowered, loweredReference), -1) << "down, " << where;
                ASSERT_EQ(firstStateDifference(down, channel, downReference[channel]), -1) << "down state, " << where;
            }

            // A clear between the passes: both start again from silence.
            up.clearBuffers();
            down.clearBuffers();
            for (auto* r : {&upReference[0], &upReference[1], &downReference[0], &downReference[1]})
                r->clear();
        }
    }
}

// Wide kernels over extreme values: what one lane computes never leaks into
// another, and infinities and NaN travel as the plain form has them.
TEST(HalfBandKernels, ExtremeValuesStayInTheirOwnLanes)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> x = {0.0, 1e300, -1e300, 1e-310, 0.0, 0.0, inf, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    const auto design = designPolyphaseIIRBranches(0.01, 0.0, 8);
    Up up(design.branchA.data(), design.branchB.data(), 8);
    polyphase_reference::Stage reference(up.getCoefficients(), 8);
    std::vector<double> y(2 * x.size());
    up.process(x.data(), y.data(), static_cast<int>(x.size()), up.getInputState(1), up.getOutputState(1));
    EXPECT_EQ(firstBitDifference(y, reference.upsample(x.data(), static_cast<int>(x.size()))), -1) << buildName();
    // Channel 0 never ran.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(up.getOutputState(0)[i], 0.0);
}

TEST(HalfBandStage, ZeroCoefficientsMakeEachSectionAOneSampleDelay)
{
    const auto d = designPolyphaseIIRBranches(0.05, 0.0, 2);
    Up up(d.branchA.data(), d.branchB.data(), 2);
    up.clearCoefficients();
    const double x[] = {1.0, 2.0, 3.0, 4.0, 5.0};
    double y[10];
    up.process(x, y, 5, up.getInputState(0), up.getOutputState(0));
    // Two sections per lane: each lane is the input delayed by two samples.
    const double expected[] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(y[i], expected[i]) << i;
}

TEST(PolynomialOps, ProductIsConvolutionAndSumKeepsTheHigherDegree)
{
    const double p[] = {1.0, 2.0, 3.0};
    const double q[] = {4.0, 0.0, -1.0, 0.5, 2.0, -7.0};
    const Polynomial<double> a(p, 2), b(q, 5);

    const auto product = a * b;
    ASSERT_EQ(product.getDegree(), 7);
    for (int k = 0; k <= 7; ++k)
    {
        double expected = 0.0;
        for (int i = 0; i <= 2; ++i)
            if (k - i >= 0 && k - i <= 5)
                expected += p[i] * q[k - i];
        EXPECT_EQ(product[k], expected) << k;
    }

    const auto sum = a + b;
    ASSERT_EQ(sum.getDegree(), 5);
    EXPECT_EQ(sum[0], 5.0);
    EXPECT_EQ(sum[2], 2.0);
    EXPECT_EQ(sum[5], -7.0);
    EXPECT_EQ((b + a)[1], 2.0);

    // A cancelled leading coefficient stays.
    const double r[] = {0.0, 0.0, 0.0, 0.0, 0.0, 7.0};
    const auto cancelled = b + Polynomial<double>(r, 5);
    EXPECT_EQ(cancelled.getDegree(), 5);
    EXPECT_EQ(cancelled[5], 0.0);

    EXPECT_EQ(Polynomial<double>::one().getDegree(), 0);
    EXPECT_EQ(Polynomial<double>::one()[0], 1.0);
    EXPECT_EQ((Polynomial<double>::one() * b)[4], 2.0);
}

} // namespace
