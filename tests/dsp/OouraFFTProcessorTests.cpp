/*
 * Checks OouraFFTProcessor's real forward and inverse transforms against a direct DFT computed in
 * long double. directDft gives each bin's cosine and sine sums. The split forward form must return
 * re = cosine sum and im = −sine sum, while the packed forms, out of place or in place in n + 2
 * values, interleave the cosine sum with +sine sum. setSize comes before forward or inverse; an
 * invalid size leaves a size-0 processor whose calls write nothing.
 */
#include "dsp/OouraFFTProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using Vantor::OouraFFTProcessor;

namespace
{
constexpr long double twoPi = 6.283185307179586476925286766559L;

struct Spectrum
{
    std::vector<double> cosSum, sinSum; // n/2 + 1 bins each
};

// Direct DFT in long double with exact twiddles (index j·k mod n).
Spectrum directDft(const std::vector<double>& x)
{
    const size_t n = x.size();
    std::vector<long double> c(n), s(n);
    for (size_t i = 0; i < n; ++i)
    {
        // The cos and sin of 2πi/n are tabulated once. Each bin then indexes the tables with j·k
        // mod n, so no angle grows large enough to lose precision.
        c[i] = std::cos(twoPi * (long double)i / (long double)n);
        s[i] = std::sin(twoPi * (long double)i / (long double)n);
    }
    Spectrum out;
    out.cosSum.resize(n / 2 + 1);
    out.sinSum.resize(n / 2 + 1);
    // Raw pointers in the O(n^2) loop: unoptimised sanitizer builds would
    // otherwise make a call per element access.
    const double* xp = x.data();
    const long double* cp = c.data();
    const long double* sp = s.data();
    for (size_t k = 0; k <= n / 2; ++k)
    {
        long double re = 0, im = 0;
        size_t idx = 0;
        for (size_t j = 0; j < n; ++j)
        {
            re += xp[j] * cp[idx];
            im += xp[j] * sp[idx];
            // Since k ≤ n/2 < n, idx stays below 2n after adding k, and one subtraction brings it
            // back into range.
            idx += k;
            if (idx >= n)
                idx -= n;
        }
        out.cosSum[k] = (double)re;
        out.sinSum[k] = (double)im;
    }
    return out;
}

std::vector<double> randomSignal(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<double> x(n);
    for (auto& v : x)
        v = (double)(float)d(rng); // representable in float too
    return x;
}
} // namespace

class FFTAgainstDft : public ::testing::TestWithParam<int>
{
};

// Every power-of-two size 2 .. 8192 (2 and 4 take their own paths), all layouts
// and both precisions, against the direct DFT.
TEST_P(FFTAgainstDft, AllLayoutsMatchDirectTransform)
{
    // Parameters 1..13 give n = 2..8192. The seed equals n, so each size gets its own signal.
    const size_t n = size_t(1) << GetParam();
    const auto x = randomSignal(n, unsigned(n));
    const auto ref = directDft(x);
    const size_t bins = n / 2 + 1;
    const double tolD = 1e-13 * double(n) + 1e-14;
    // The double tolerance grows linearly with n and the float one with √n·log2(2n); for n = 1024
    // the float bound is 2e-6·32·11 ≈ 7.0e-4.
    const double tolF = 2e-6 * std::sqrt(double(n)) * std::log2(double(n) * 2);

    OouraFFTProcessor fft;
    fft.setSize(n);

    // Double split: imag = −sin sum.
    std::vector<double> re(bins, 99), im(bins, 99);
    fft.forward(x.data(), re.data(), im.data());
    for (size_t k = 0; k < bins; ++k)
    {
        ASSERT_NEAR(ref.cosSum[k], re[k], tolD) << "n=" << n << " k=" << k;
        ASSERT_NEAR(-ref.sinSum[k], im[k], tolD) << "n=" << n << " k=" << k;
    }
    EXPECT_EQ(0.0, im[0]);
    EXPECT_EQ(0.0, im[n / 2]);

    // Double packed, out of place and in place: + sin sum.
    std::vector<double> packed(n + 2, 99);
    fft.forward(x.data(), packed.data());
    std::vector<double> inPlace(x);
    // The in-place form takes n inputs in a buffer of n + 2. The two extra slots, set to 77, must
    // be overwritten by the Nyquist bin.
    inPlace.resize(n + 2, 77);
    fft.forward(inPlace.data());
    for (size_t k = 0; k < bins; ++k)
    {
        ASSERT_NEAR(ref.cosSum[k], packed[2 * k], tolD) << "n=" << n << " k=" << k;
        ASSERT_NEAR(ref.sinSum[k], packed[2 * k + 1], tolD) << "n=" << n << " k=" << k;
    }
    EXPECT_EQ(0.0, packed[1]);
    EXPECT_EQ(0.0, packed[n + 1]);
    EXPECT_EQ(packed, inPlace);

    // Float forms: computed in double, rounded on the way out.
    std::vector<float> xf(x.begin(), x.end());
    std::vector<float> ref32(bins), imf(bins), packedf(n + 2);
    fft.forward(xf.data(), ref32.data(), imf.data());
    fft.forward(xf.data(), packedf.data());
    std::vector<float> inPlacef(xf);
    inPlacef.resize(n + 2);
    fft.forward(inPlacef.data());
    for (size_t k = 0; k < bins; ++k)
    {
        ASSERT_NEAR(ref.cosSum[k], ref32[k], tolF) << "n=" << n << " k=" << k;
        ASSERT_NEAR(-ref.sinSum[k], imf[k], tolF) << "n=" << n << " k=" << k;
        // Bit equality with the rounded double results, not just closeness, ties the float path to
        // the double one.
        ASSERT_EQ((float)re[k], ref32[k]);
        ASSERT_EQ((float)packed[2 * k + 1], packedf[2 * k + 1]);
    }
    EXPECT_EQ(packedf, inPlacef);

    // Inverse of the split spectrum returns the signal (1/n included).
    std::vector<double> back(n);
    fft.inverse(back.data(), re.data(), im.data());
    for (size_t j = 0; j < n; ++j)
        ASSERT_NEAR(x[j], back[j], 1e-14 * double(n) + 1e-15) << "n=" << n << " j=" << j;
    std::vector<float> backf(n);
    fft.inverse(backf.data(), ref32.data(), imf.data());
    for (size_t j = 0; j < n; ++j)
        ASSERT_NEAR(xf[j], backf[j], 1e-6 * std::log2(double(n) * 2)) << "n=" << n << " j=" << j;
}

// Range excludes its end, so exponents run from 1 to 13.
INSTANTIATE_TEST_SUITE_P(PowersOfTwo, FFTAgainstDft, ::testing::Range(1, 14));

TEST(FFTInverse, MatchesDirectInverseOfArbitrarySpectrum)
{
    // An arbitrary conjugate-symmetric spectrum (imag of DC and Nyquist ignored).
    for (size_t n : {size_t(2), size_t(4), size_t(8), size_t(64), size_t(1024)})
    {
        const auto re = randomSignal(n / 2 + 1, 11);
        auto im = randomSignal(n / 2 + 1, 12);
        OouraFFTProcessor fft;
        fft.setSize(n);
        std::vector<double> out(n);
        fft.inverse(out.data(), re.data(), im.data());
        for (size_t j = 0; j < n; ++j)
        {
            // The inverse uses conjugate symmetry: DC once, Nyquist once with alternating sign,
            // and bins 1..n/2−1 twice as 2(re·cos − im·sin). Dividing by n matches the 1/n that
            // inverse applies, and the imaginary parts of DC and Nyquist never enter.
            long double sum = re[0] + ((j % 2) ? -1.0L : 1.0L) * re[n / 2];
            for (size_t k = 1; k < n / 2; ++k)
            {
                const long double a = twoPi * (long double)((j * k) % n) / (long double)n;
                sum += 2.0L * (re[k] * std::cos(a) - im[k] * std::sin(a));
            }
            ASSERT_NEAR((double)(sum / n), out[j], 1e-13) << "n=" << n << " j=" << j;
        }
    }
}

TEST(FFTKnownSignals, ImpulseConstantAlternatingAndSine)
{
    const size_t n = 32;
    OouraFFTProcessor fft;
    fft.setSize(n);
    std::vector<double> re(n / 2 + 1), im(n / 2 + 1), x(n, 0.0);

    // A unit impulse gives a flat spectrum of 1 in every bin, with no imaginary part.
    x[0] = 1;
    fft.forward(x.data(), re.data(), im.data());
    for (size_t k = 0; k <= n / 2; ++k)
    {
        EXPECT_NEAR(1.0, re[k], 1e-15);
        EXPECT_NEAR(0.0, im[k], 1e-15);
    }

    std::fill(x.begin(), x.end(), 1.0);
    fft.forward(x.data(), re.data(), im.data());
    EXPECT_NEAR(double(n), re[0], 1e-12);
    for (size_t k = 1; k <= n / 2; ++k)
        EXPECT_NEAR(0.0, re[k], 1e-12);

    // The alternating ±1 signal puts all its energy, n, in the Nyquist bin.
    for (size_t j = 0; j < n; ++j)
        x[j] = (j % 2) ? -1.0 : 1.0;
    fft.forward(x.data(), re.data(), im.data());
    EXPECT_NEAR(double(n), re[n / 2], 1e-12);
    EXPECT_NEAR(0.0, re[0], 1e-12);

    for (size_t j = 0; j < n; ++j)
        x[j] = std::sin(2 * 3.14159265358979323846 * double(j) / double(n));
    fft.forward(x.data(), re.data(), im.data());
    // One sine cycle puts n/2 into bin 1's sine sum, −n/2 in the split form and +n/2 at packed
    // index 2·1+1 = 3.
    EXPECT_NEAR(-double(n) / 2, im[1], 1e-12);
    std::vector<double> packed(n + 2);
    fft.forward(x.data(), packed.data());
    EXPECT_NEAR(double(n) / 2, packed[3], 1e-12);
}

TEST(FFTSize, SameSizeKeepsTablesNewSizeReplacesThem)
{
    OouraFFTProcessor fft;
    EXPECT_EQ(0u, fft.getSize());
    // An unsized processor reports scale 0. Sized to 8 it reports 0.25 and sized to 16 it reports
    // 0.125, so the scale is 2/n.
    EXPECT_EQ(0.0f, fft.getInverseScale());
    fft.setSize(8);
    EXPECT_EQ(0.25f, fft.getInverseScale());
    fft.setSize(8);
    EXPECT_EQ(8u, fft.getSize());
    fft.setSize(16);
    EXPECT_EQ(16u, fft.getSize());
    EXPECT_EQ(0.125f, fft.getInverseScale());

    // Re-sizing back and forth gives the same transform as a fresh processor.
    fft.setSize(64);
    const auto x = randomSignal(64, 5);
    std::vector<double> a(33), b(33), c(33), d(33);
    fft.forward(x.data(), a.data(), b.data());
    OouraFFTProcessor fresh;
    fresh.setSize(64);
    fresh.forward(x.data(), c.data(), d.data());
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, d);
}

TEST(FFTSize, InvalidSizesLeaveAnEmptyProcessorThatDoesNothing)
{
    // Size 0, size 1 and non-powers of two reset a processor sized 16 to size 0. forward and
    // inverse must then leave re and x as they were, which is why 4-element buffers are enough
    // here.
    for (size_t n : {size_t(0), size_t(1), size_t(3), size_t(12), size_t(1000)})
    {
        OouraFFTProcessor fft;
        fft.setSize(16);
        fft.setSize(n);
        EXPECT_EQ(0u, fft.getSize()) << n;
        std::vector<double> x(4, 1.0), re(4, 7.0), im(4, 7.0);
        fft.forward(x.data(), re.data(), im.data());
        fft.inverse(x.data(), re.data(), im.data());
        EXPECT_EQ(7.0, re[0]);
        EXPECT_EQ(1.0, x[0]);
    }
}
