/*
 * Checks the one-shot conversion of CDSPResampler24: every test builds a converter from a source
 * rate, a target rate and a maximum input length, converts a whole signal with oneshot, and
 * compares the output with an expectation. The helpers either wrap that call or measure a result:
 * the index of the largest magnitude, the amplitude of one tone fitted by least squares, and the
 * root mean square over a range. The tests cover alignment, filled length, passband and stop-band
 * levels, refused arguments, small input limits, explicit sample types, concurrent calls on one
 * const converter, and reuse.
 */
#include "dsp/r8b/CDSPResampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

using Vantor::r8b::CDSPResampler24;

namespace
{
constexpr double pi = 3.14159265358979323846;

// The output is prefilled with -1 so unwritten samples stand out, the maximum input length is the
// whole input's length, and the returned count must equal the requested length.
std::vector<float> convert(const std::vector<float>& in, double from, double to, int outLength)
{
    CDSPResampler24 resampler(from, to, static_cast<int>(in.size()));
    std::vector<float> out(static_cast<size_t>(outLength), -1.0f);
    EXPECT_EQ(outLength, resampler.oneshot(in.data(), static_cast<int>(in.size()), out.data(), outLength));
    return out;
}

// std::max_element keeps the first of equal magnitudes, so ties give the earliest index.
int peakIndex(const std::vector<float>& v)
{
    return static_cast<int>(
        std::max_element(v.begin(), v.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }) - v.begin());
}

// Amplitude of the component at `frequency` (cycles per sample) over [begin, end),
// by least squares against a sine and a cosine.
double amplitudeAt(const std::vector<double>& v, double frequency, size_t begin, size_t end)
{
    double ss = 0, cc = 0, sc = 0, vs = 0, vc = 0;
    for (size_t i = begin; i < end; ++i)
    {
        const double s = std::sin(2 * pi * frequency * double(i));
        const double c = std::cos(2 * pi * frequency * double(i));
        ss += s * s;
        cc += c * c;
        sc += s * c;
        vs += v[i] * s;
        vc += v[i] * c;
    }
    // Solves the 2×2 normal equations for v ≈ a·sin + b·cos by Cramer's rule and returns √(a² +
    // b²); a frequency of 0 makes every sine zero, so det is 0 and the result is NaN.
    const double det = ss * cc - sc * sc;
    const double a = (vs * cc - vc * sc) / det;
    const double b = (vc * ss - vs * sc) / det;
    return std::sqrt(a * a + b * b);
}

double rms(const std::vector<double>& v, size_t begin, size_t end)
{
    double sum = 0;
    for (size_t i = begin; i < end; ++i)
        sum += v[i] * v[i];
    // The range must not be empty, or this divides by zero.
    return std::sqrt(sum / double(end - begin));
}
} // namespace

struct RateCase
{
    double from, to;
    int impulseAt;
};

class ResamplerAlignment : public ::testing::TestWithParam<RateCase>
{
};

TEST_P(ResamplerAlignment, ImpulsePeaksAtScaledPosition)
{
    const RateCase c = GetParam();
    const double ratio = c.to / c.from;
    std::vector<float> in(400, 0.0f);
    in[static_cast<size_t>(c.impulseAt)] = 1.0f;
    // For 48000 to 44100 the ratio is 0.91875: 400 samples give ceil(367.5) = 368 outputs, and an
    // impulse at 200 is expected at lround(183.75) = 184.
    const int outLength = static_cast<int>(std::ceil(400 * ratio));
    const auto out = convert(in, c.from, c.to, outLength);
    EXPECT_EQ(std::lround(c.impulseAt * ratio), peakIndex(out));
    // A linear-phase conversion keeps the impulse symmetric about its peak
    // when the position maps onto a whole output sample.
    const double exact = c.impulseAt * ratio;
    // Only whole positions take the symmetry check: 201 at 48000 to 96000 maps to 402 and 100 at
    // 96000 to 48000 to 50, while 183.75 skips it.
    if (exact == std::floor(exact))
    {
        const int p = static_cast<int>(exact);
        // d stops at 19 and at p, so p − d never falls below index 0.
        for (int d = 1; d < 20 && d <= p; ++d)
            EXPECT_NEAR(out[size_t(p - d)], out[size_t(p + d)], 1e-6) << d;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, ResamplerAlignment,
                         ::testing::Values(RateCase{48000, 96000, 50}, RateCase{48000, 96000, 201},
                                           RateCase{96000, 48000, 100}, RateCase{48000, 44100, 200},
                                           RateCase{44100, 48000, 100}, RateCase{44100, 88200, 30},
                                           RateCase{44100, 192000, 60}));

struct LengthCase
{
    double from, to;
    int inLength, outLength;
};

class ResamplerLength : public ::testing::TestWithParam<LengthCase>
{
};

// The output is filled to its last sample: it equals the start of a conversion
// of the same signal followed by plenty of silence.
TEST_P(ResamplerLength, FillsRequestedLengthCompletely)
{
    const LengthCase c = GetParam();
    std::vector<float> in(static_cast<size_t>(c.inLength));
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(0.5 * std::sin(0.05 * double(i)) + 0.25 * std::cos(0.31 * double(i)));
    const auto out = convert(in, c.from, c.to, c.outLength);

    std::vector<float> padded(in);
    // The reference converts the signal followed by three times its length in silence into four
    // times the output, so its first outLength samples serve as the complete conversion to compare
    // with.
    padded.resize(in.size() * 4, 0.0f);
    const auto reference = convert(padded, c.from, c.to, c.outLength * 4);

    for (int i = 0; i < c.outLength; ++i)
        ASSERT_NEAR(reference[size_t(i)], out[size_t(i)], 1e-6) << i;
    // The tail is the decaying end of the signal, not zeros left unwritten.
    EXPECT_GT(std::fabs(out[size_t(c.outLength - 1)]), 1e-4);
}

// Output lengths are the input length times the ratio rounded up, or one past it when that product
// is whole: 200 × 2 = 400 asks 401, 960 × 0.91875 = 882 asks 883, 1000 × 48000/44100 ≈ 1088.4 asks
// 1089.
INSTANTIATE_TEST_SUITE_P(Lengths, ResamplerLength,
                         ::testing::Values(LengthCase{48000, 96000, 200, 401}, LengthCase{48000, 44100, 960, 883},
                                           LengthCase{44100, 48000, 1000, 1089}, LengthCase{96000, 44100, 2048, 941}));

TEST(Resampler, PassbandIsFlat)
{
    const double from = 48000, to = 96000;
    const size_t n = 8192;
    for (double hz : {100.0, 1000.0, 10000.0, 20000.0, 22000.0})
    {
        std::vector<double> in(n);
        for (size_t i = 0; i < n; ++i)
            in[i] = std::sin(2 * pi * hz / from * double(i));
        std::vector<double> out(2 * n);
        CDSPResampler24 resampler(from, to, int(n));
        ASSERT_EQ(int(out.size()), resampler.oneshot(in.data(), int(n), out.data(), int(out.size())));
        // The fit skips 2000 samples at each end and takes the tone at hz/to cycles per output
        // sample, such as 1000/96000 for 1 kHz; 0.001 dB is a gain error of about 0.0115%.
        const double gain = amplitudeAt(out, hz / to, 2000, 2 * n - 2000);
        EXPECT_NEAR(0.0, 20 * std::log10(gain), 0.001) << hz;
    }
}

TEST(Resampler, StopBandIsFarDown)
{
    // Down-sampling: everything above the new Nyquist frequency must vanish.
    const double from = 96000, to = 48000;
    const size_t n = 16384;
    // Every tone lies above 24000 Hz, the Nyquist frequency of the 48000 Hz output.
    for (double hz : {25000.0, 30000.0, 40000.0, 47000.0})
    {
        std::vector<double> in(n);
        for (size_t i = 0; i < n; ++i)
            in[i] = std::sin(2 * pi * hz / from * double(i));
        std::vector<double> out(n / 2);
        CDSPResampler24 resampler(from, to, int(n));
        ASSERT_EQ(int(out.size()), resampler.oneshot(in.data(), int(n), out.data(), int(out.size())));
        // √2 turns a sine's RMS into its peak amplitude, and 1e-300 keeps the logarithm finite if
        // the output is exactly zero.
        const double level = rms(out, 2000, n / 2 - 2000) * std::sqrt(2.0);
        EXPECT_LT(20 * std::log10(level + 1e-300), -170.0) << hz;
    }
}

TEST(Resampler, EqualRatesPassSignal)
{
    std::vector<float> in(300);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(std::sin(0.1 * double(i)));
    const auto out = convert(in, 44100, 44100, 300);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(in[i], out[i], 1e-5) << i;
}

TEST(Resampler, RefusesUnusableArgumentsWithSilence)
{
    std::vector<float> in(64, 1.0f), out(64, 5.0f);
    CDSPResampler24 zeroRate(0.0, 48000, 64);
    // A zero rate returns 0 and zeroes all 64 outputs; the NaN rate below is checked at one
    // sample.
    EXPECT_EQ(0, zeroRate.oneshot(in.data(), 64, out.data(), 64));
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));

    CDSPResampler24 nanRate(std::nan(""), 48000, 64);
    std::fill(out.begin(), out.end(), 5.0f);
    EXPECT_EQ(0, nanRate.oneshot(in.data(), 64, out.data(), 64));
    EXPECT_EQ(0.0f, out[10]);

    CDSPResampler24 fine(44100, 48000, 64);
    // A zero output length returns 0, yet a zero input length below still fills all 64 requested
    // samples with silence.
    EXPECT_EQ(0, fine.oneshot(in.data(), 64, out.data(), 0));
    // No input at all converts silence.
    std::fill(out.begin(), out.end(), 5.0f);
    EXPECT_EQ(64, fine.oneshot(in.data(), 0, out.data(), 64));
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
}

TEST(Resampler, SmallMaximumInputLengthGivesSameResult)
{
    std::vector<float> in(1000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(std::sin(0.07 * double(i)));
    const auto whole = convert(in, 44100, 48000, 1089);
    // A maximum input length of 37, far below the 1000 samples passed, must still match the
    // conversion with a limit of 1000 to 1e-6.
    CDSPResampler24 pieces(44100, 48000, 37);
    std::vector<float> out(1089);
    ASSERT_EQ(1089, pieces.oneshot(in.data(), 1000, out.data(), 1089));
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(whole[i], out[i], 1e-6) << i;
}

TEST(Resampler, NamedSampleTypesCallTheSameConversion)
{
    std::vector<float> in(200, 0.0f);
    in[50] = 1.0f;
    CDSPResampler24 r(48000, 96000, 200);
    std::vector<float> plain(401), named(401);
    ASSERT_EQ(401, r.oneshot(in.data(), 200, plain.data(), 401));
    // Explicit float types must give exactly the 401 samples of the deduced call on the same
    // converter.
    const int written = r.oneshot<float, float>(in.data(), 200, named.data(), 401);
    ASSERT_EQ(401, written);
    EXPECT_EQ(plain, named);
}

TEST(Resampler, SafeFromSeveralThreadsAtOnce)
{
    std::vector<float> in(4096);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(std::sin(0.013 * double(i)) * std::cos(0.0007 * double(i)));
    const int outLength = 4459;
    const auto reference = convert(in, 44100, 48000, outLength);

    // Eight threads convert the same input three times each through one const converter, and every
    // result must equal, exactly, the output of a separate converter.
    const CDSPResampler24 shared(44100, 48000, 4096);
    std::vector<std::vector<float>> results(8, std::vector<float>(outLength));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 3; ++round)
                    shared.oneshot(in.data(), 4096, results[t].data(), outLength);
            });
    for (auto& th : threads)
        th.join();
    for (const auto& r : results)
        EXPECT_EQ(reference, r);
}

TEST(Resampler, ReusedConverterConvertsAsANewOne)
{
    // Rates no other test uses: the first call designs a converter, later
    // calls with the same settings take it back cleared. Their results must
    // be those of the new one, whatever it converted in between.
    std::vector<float> a(500), b(300, 0.0f);
    for (size_t i = 0; i < a.size(); ++i)
        a[i] = static_cast<float>(std::sin(0.05 * double(i)) * std::exp(-0.004 * double(i)));
    b[7] = 1.0f;
    CDSPResampler24 r(37000, 51000, 500);
    // The ratio is 51000/37000: 500 samples give about 689.2, requested as 690, and 300 give
    // 413.5, requested as 414.
    std::vector<float> first(690), between(414), again(690);
    ASSERT_EQ(690, r.oneshot(a.data(), 500, first.data(), 690));
    ASSERT_EQ(414, r.oneshot(b.data(), 300, between.data(), 414));
    ASSERT_EQ(690, r.oneshot(a.data(), 500, again.data(), 690));
    EXPECT_EQ(first, again);

    // The double results are only compared with each other, not with the float ones.
    std::vector<double> ad(a.begin(), a.end()), firstDouble(690), againDouble(690);
    ASSERT_EQ(690, r.oneshot(ad.data(), 500, firstDouble.data(), 690));
    ASSERT_EQ(690, r.oneshot(ad.data(), 500, againDouble.data(), 690));
    EXPECT_EQ(firstDouble, againDouble);
}
