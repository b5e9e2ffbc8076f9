/*
 * Tests RealFFT against direct DFTs computed in long double. The forward spectrum stores bin k as
 * the pair (2k, 2k + 1) holding the cosine sum and the negated sine sum, and the inverse returns
 * the signal scaled by n. Further tests cover known signals, resizing, sizes that leave a no-op
 * transform, and aligned zeroed buffers. Thread tests check that plans made on several threads at
 * once, or alongside another FFTW user, still give identical results.
 */
#include "dsp/RealFFT.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <atomic>

#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

using Vantor::RealFFT;

namespace
{
// 2π in long double, so the reference twiddles carry more precision than the float transform under
// test.
constexpr long double twoPi = 6.283185307179586476925286766559L;

struct Spectrum
{
    // X[k] = cosSum[k] - i sinSum[k], summing x[j]·cos and x[j]·sin of 2πjk/n.
    std::vector<double> cosSum, sinSum; // n/2 + 1 bins each
};

// Direct DFT in long double with exact twiddles (index j·k mod n).
Spectrum directDft(const std::vector<double>& x)
{
    // One table of n twiddles serves every bin. The index j·k mod n is kept in a running counter,
    // so angles stay below 2π and the product never overflows.
    const size_t n = x.size();
    std::vector<long double> c(n), s(n);
    for (size_t i = 0; i < n; ++i)
    {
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
            // k ≤ n/2 < n, so one subtraction keeps idx in [0, n). For example, n = 8 and k = 3
            // step through 0, 3, 6, 1, 4, 7, 2, 5.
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

// Narrowing to float is exact because randomSignal already rounded every value through float.
RealFFT::Buffer bufferOf(const std::vector<double>& x)
{
    RealFFT::Buffer b(int(x.size()));
    for (size_t i = 0; i < x.size(); ++i)
        b.data()[i] = float(x[i]);
    return b;
}
} // namespace

class FFTAgainstDft : public ::testing::TestWithParam<int>
{
};

// Every power-of-two size 2 .. 8192 against the direct DFT, and back.
TEST_P(FFTAgainstDft, ForwardMatchesDirectTransformAndInverseReturnsTheSignal)
{
    // The parameter is log2 of the size.
    const int n = 1 << GetParam();
    const auto x = randomSignal(size_t(n), unsigned(n));
    const auto ref = directDft(x);
    // The tolerance grows with sqrt(n) · log2(2n). For n = 1024 it is 2e-6 × 32 × 11 ≈ 7e-4.
    const double tol = 2e-6 * std::sqrt(double(n)) * std::log2(double(n) * 2);

    RealFFT fft;
    fft.setSize(n);
    ASSERT_EQ(n, fft.getSize());
    const RealFFT::Buffer input = bufferOf(x);
    RealFFT::Buffer spectrum(RealFFT::spectrumStride(n)), back(n);
    // Filling with 99 makes any slot the forward transform fails to write show up as an error.
    std::fill(spectrum.data(), spectrum.data() + spectrum.size(), 99.0f);
    fft.forward(input.data(), spectrum.data());
    for (int k = 0; k <= n / 2; ++k)
    {
        ASSERT_NEAR(ref.cosSum[size_t(k)], spectrum.data()[2 * k], tol) << "n=" << n << " k=" << k;
        // The imaginary slot holds the negated sine sum, which is the sign of e^(-j2πjk/n).
        ASSERT_NEAR(-ref.sinSum[size_t(k)], spectrum.data()[2 * k + 1], tol) << "n=" << n << " k=" << k;
    }
    // The imaginary parts of DC (slot 1) and Nyquist (slot n + 1) must be exactly zero.
    EXPECT_EQ(0.0f, spectrum.data()[1]);
    EXPECT_EQ(0.0f, spectrum.data()[n + 1]);
    // The input stays as it was.
    for (int j = 0; j < n; ++j)
        ASSERT_EQ(float(x[size_t(j)]), input.data()[j]);

    // The inverse leaves out 1/n.
    fft.inverse(spectrum.data(), back.data());
    // Dividing by n undoes the unscaled inverse, with a tolerance of 1e-6 · log2(2n).
    for (int j = 0; j < n; ++j)
        ASSERT_NEAR(x[size_t(j)], back.data()[j] / double(n), 1e-6 * std::log2(double(n) * 2))
            << "n=" << n << " j=" << j;
}

// Exponents 1 to 13 give sizes 2 to 8192.
INSTANTIATE_TEST_SUITE_P(PowersOfTwo, FFTAgainstDft, ::testing::Range(1, 14));

TEST(FFTInverse, MatchesDirectInverseOfArbitrarySpectrum)
{
    // An arbitrary conjugate-symmetric spectrum (imag of DC and Nyquist ignored).
    for (int n : {2, 4, 8, 64, 1024})
    {
        // Different seeds give unrelated real and imaginary parts. The imaginary parts at DC and
        // Nyquist are nonzero, so the check shows the inverse ignores them.
        const auto re = randomSignal(size_t(n / 2 + 1), 11);
        const auto im = randomSignal(size_t(n / 2 + 1), 12);
        RealFFT fft;
        fft.setSize(n);
        RealFFT::Buffer spectrum(RealFFT::spectrumStride(n)), out(n);
        for (int k = 0; k <= n / 2; ++k)
        {
            spectrum.data()[2 * k] = float(re[size_t(k)]);
            spectrum.data()[2 * k + 1] = float(im[size_t(k)]);
        }
        fft.inverse(spectrum.data(), out.data());
        for (int j = 0; j < n; ++j)
        {
            // The reference is DC, plus Nyquist times (-1)^j, plus twice the real part of
            // X[k]·e^(+j2πjk/n) over the interior bins. (j·k) % n keeps each angle below 2π.
            long double sum = re[0] + ((j % 2) ? -1.0L : 1.0L) * re[size_t(n / 2)];
            for (int k = 1; k < n / 2; ++k)
            {
                const long double a = twoPi * (long double)((j * k) % n) / (long double)n;
                sum += 2.0L * (re[size_t(k)] * std::cos(a) - im[size_t(k)] * std::sin(a));
            }
            // The tolerance scales with n because the sum runs over all bins without the 1/n
            // factor.
            ASSERT_NEAR((double)sum, out.data()[j], 2e-6 * n) << "n=" << n << " j=" << j;
        }
    }
}

TEST(FFTKnownSignals, ImpulseConstantAlternatingAndSine)
{
    const int n = 32;
    RealFFT fft;
    fft.setSize(n);
    RealFFT::Buffer x(n), spectrum(RealFFT::spectrumStride(n));
    float* s = spectrum.data();

    // An impulse at 0 gives 1 + 0i in every bin.
    x.data()[0] = 1;
    fft.forward(x.data(), s);
    for (int k = 0; k <= n / 2; ++k)
    {
        EXPECT_NEAR(1.0, s[2 * k], 1e-6);
        EXPECT_NEAR(0.0, s[2 * k + 1], 1e-6);
    }

    // A constant 1 gives n at DC and zero real parts elsewhere.
    std::fill(x.data(), x.data() + n, 1.0f);
    fft.forward(x.data(), s);
    EXPECT_NEAR(double(n), s[0], 1e-5);
    for (int k = 1; k <= n / 2; ++k)
        EXPECT_NEAR(0.0, s[2 * k], 1e-5);

    // Alternating ±1 puts all its energy in the Nyquist bin, whose real part is at slot n.
    for (int j = 0; j < n; ++j)
        x.data()[j] = (j % 2) ? -1.0f : 1.0f;
    fft.forward(x.data(), s);
    EXPECT_NEAR(double(n), s[n], 1e-5);
    EXPECT_NEAR(0.0, s[0], 1e-5);

    // One sine period gives bin 1 an imaginary part of -n/2, found at slot 3.
    for (int j = 0; j < n; ++j)
        x.data()[j] = float(std::sin(2 * 3.14159265358979323846 * double(j) / double(n)));
    fft.forward(x.data(), s);
    EXPECT_NEAR(-double(n) / 2, s[3], 1e-5);
}

TEST(FFTSize, ResizingGivesWhatAFreshTransformGives)
{
    RealFFT fft;
    EXPECT_EQ(0, fft.getSize());
    // Setting the same size twice and then a new size must leave getSize matching the last call.
    fft.setSize(8);
    fft.setSize(8);
    EXPECT_EQ(8, fft.getSize());
    fft.setSize(16);
    EXPECT_EQ(16, fft.getSize());

    // A resized instance must give a spectrum bit-identical to a freshly sized one.
    fft.setSize(64);
    const RealFFT::Buffer x = bufferOf(randomSignal(64, 5));
    RealFFT::Buffer a(RealFFT::spectrumStride(64)), b(RealFFT::spectrumStride(64));
    fft.forward(x.data(), a.data());
    RealFFT fresh;
    fresh.setSize(64);
    fresh.forward(x.data(), b.data());
    for (int i = 0; i < a.size(); ++i)
        ASSERT_EQ(a.data()[i], b.data()[i]) << i;
}

TEST(FFTSize, InvalidSizesLeaveAnEmptyTransformThatDoesNothing)
{
    // Zero, one, non-powers of two and negatives reset the size to 0. Afterwards forward and
    // inverse leave both buffers untouched.
    for (int n : {0, 1, 3, 12, 1000, -8})
    {
        RealFFT fft;
        fft.setSize(16);
        fft.setSize(n);
        EXPECT_EQ(0, fft.getSize()) << n;
        RealFFT::Buffer x(16), spectrum(RealFFT::spectrumStride(16));
        x.data()[0] = 1.0f;
        spectrum.data()[0] = 7.0f;
        fft.forward(x.data(), spectrum.data());
        fft.inverse(spectrum.data(), x.data());
        EXPECT_EQ(7.0f, spectrum.data()[0]);
        EXPECT_EQ(1.0f, x.data()[0]);
    }
}

TEST(FFTBuffer, AlignedZeroedAndSpectraStayAligned)
{
    // Buffers of any length, odd ones included, start 64-byte aligned and zero-filled, and a
    // zero-length buffer has a null data pointer.
    for (int n : {1, 5, 16, 1000})
    {
        const RealFFT::Buffer b(n);
        EXPECT_EQ(n, b.size());
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(b.data()) % 64);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(0.0f, b.data()[i]);
    }
    EXPECT_EQ(nullptr, RealFFT::Buffer(0).data());
    for (int n : {2, 4, 64, 128, 8192})
    {
        // A stride of at least n + 2 holds the n/2 + 1 pairs. A multiple of 16 floats (64 bytes)
        // keeps spectra placed one after another aligned.
        EXPECT_GE(RealFFT::spectrumStride(n), n + 2);
        EXPECT_EQ(0, RealFFT::spectrumStride(n) % 16);
    }
}

// Instances prepared at once on several threads (plug-in instances of one
// host) share the plans; FFTW's planner must not run on two threads at once.
TEST(FFTThreads, TransformsPreparedOnSeveralThreadsAtOnceAgree)
{
    // The expected spectrum is computed on this thread before any worker starts.
    const RealFFT::Buffer x = bufferOf(randomSignal(2048, 9));
    RealFFT reference;
    reference.setSize(2048);
    RealFFT::Buffer expected(RealFFT::spectrumStride(2048));
    reference.forward(x.data(), expected.data());

    std::vector<std::thread> threads;
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 20; ++round)
                {
                    RealFFT fft;
                    // Sizes no other test makes, so the planner runs here.
                    fft.setSize(1 << (14 + (round + t) % 4));
                    fft.setSize(2048);
                    RealFFT::Buffer s(RealFFT::spectrumStride(2048));
                    fft.forward(x.data(), s.data());
                    // Counts exact float mismatches per thread, so every thread must reproduce the
                    // reference bit for bit.
                    for (int i = 0; i < s.size(); ++i)
                        mismatches[size_t(t)] += s.data()[i] != expected.data()[i];
                }
            });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(0, mismatches[size_t(t)]) << t;
}

// Another FFTW user in the process (a host, or another plug-in such as a
// convolution reverb) makes and destroys plans on its own threads while ours
// are prepared: the planner is the library's, shared by both, so our own lock
// alone cannot keep the two apart.
TEST(FFTThreads, PlansMadeWhileAnotherUserOfTheLibraryPlansAgree)
{
    const RealFFT::Buffer x = bufferOf(randomSignal(4096, 11));
    std::atomic<bool> done{false};
    // The neighbour builds and destroys r2c plans of 24 to 7200 points directly through FFTW until
    // our threads finish. Its buffers of 8192 floats and 4097 complex values cover the largest
    // size.
    std::thread neighbour(
        [&done]
        {
            std::vector<float> real(1 << 13);
            std::vector<fftwf_complex> complex((1 << 12) + 1);
            for (int round = 0; !done.load(); ++round)
            {
                // Sizes that are not powers of two: plans ours never share.
                const int n = 24 * (1 + round % 300);
                fftwf_plan p = fftwf_plan_dft_r2c_1d(n, real.data(), complex.data(), FFTW_ESTIMATE);
                fftwf_destroy_plan(p);
            }
        });
    std::vector<std::thread> ours;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t)
        ours.emplace_back(
            [&, t]
            {
                // Every power of two up to 2^20 this thread reaches first gets
                // its plans made here, against the neighbours' planning.
                for (int k = 1 + t; k <= 20; k += 4)
                {
                    // The checked transform is capped at 4096 because x holds only 4096 samples.
                    const int n = std::min(1 << k, 4096);
                    RealFFT fft;
                    fft.setSize(1 << k);
                    RealFFT check;
                    check.setSize(n);
                    RealFFT::Buffer spectrum(RealFFT::spectrumStride(n)), back(n);
                    check.forward(x.data(), spectrum.data());
                    check.inverse(spectrum.data(), back.data());
                    for (int i = 0; i < n; ++i)
                        mismatches[size_t(t)] += !(std::fabs(back.data()[i] / float(n) - x.data()[i]) < 1e-4f);
                }
            });
    for (auto& th : ours)
        th.join();
    // done is set only after our threads join, so the neighbour keeps planning the whole time ours
    // prepare.
    done = true;
    neighbour.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(0, mismatches[size_t(t)]) << t;
}
