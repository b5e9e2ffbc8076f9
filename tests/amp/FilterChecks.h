#pragma once

// Checks shared by the amplifier filter tests: prototypes normalised to a
// leading denominator coefficient of 1 against reference rows, and the
// digital response (impulse response through the filter, then a DFT) against
// the analog prototype at the bilinear transform's warped frequency.

#include "dsp/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace filter_checks
{

using cplx = std::complex<double>;

// Polynomial with c[k] the coefficient of s^k, at s.
inline cplx evaluate(const double* c, int order, cplx s)
{
    cplx sum(0.0, 0.0);
    for (int k = order; k >= 0; --k)
        sum = sum * s + c[k];
    return sum;
}

// The analog prototype's gain in dB at a frequency in Hz.
template <typename Filter>
double analogGainDb(const Filter& filter, double hz)
{
    const cplx s(0.0, 2.0 * signal_analysis::pi * hz);
    return 20.0 * std::log10(std::abs(evaluate(filter.analogNumerator, Filter::order, s) /
                                      evaluate(filter.analogDenominator, Filter::order, s)));
}

// Expects c[first..] / c0 to equal the expected values to a relative 1e-9.
inline void expectNormalisedRow(const double* c, double d0, int first, const std::vector<double>& expected,
                                const char* what)
{
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const double actual = c[first + static_cast<int>(i)] / d0;
        EXPECT_NEAR(actual, expected[i], 1e-9 * std::abs(expected[i])) << what << (first + static_cast<int>(i));
    }
}

// The filter's digital response at each frequency against its analog
// prototype at 2 fs tan(pi f / fs), relative to the larger of the two. A
// direct form of order 4 or 5 with poles far below the rate loses digits at
// the lowest frequencies (about 1e-5 at 100 Hz and eight times 44.1 kHz): the
// tolerance is looser above 100 kHz.
template <typename Filter>
void expectDigitalMatchesAnalog(Filter& filter, const std::vector<double>& frequencies)
{
    const double tolerance = filter.getSampleRate() > 100000.0f ? 1e-4 : 1e-6;
    constexpr int order = Filter::order;
    const double rate = filter.getSampleRate();
    std::vector<double> h(1 << 17);
    filter.getImpulseResponse(h.data(), static_cast<int>(h.size()), filter.getSampleRate());
    for (double hz : frequencies)
    {
        const cplx s(0.0, 2.0 * rate * std::tan(signal_analysis::pi * hz / rate));
        const cplx analog = evaluate(filter.analogNumerator, order, s) / evaluate(filter.analogDenominator, order, s);
        const cplx digital = signal_analysis::dft(h, hz / rate);
        EXPECT_LE(std::abs(digital - analog), tolerance * std::max(std::abs(analog), std::abs(digital)))
            << hz << " Hz at " << rate << ": analog " << std::abs(analog) << ", digital " << std::abs(digital);
    }
}

// Every analog and digital coefficient is finite and the design is normalised.
template <typename Filter>
void expectFiniteDesign(const Filter& filter, const char* what)
{
    for (int k = 0; k <= Filter::order; ++k)
    {
        EXPECT_TRUE(std::isfinite(filter.analogDenominator[k])) << what << " D" << k;
        EXPECT_TRUE(std::isfinite(filter.analogNumerator[k])) << what << " N" << k;
        EXPECT_TRUE(std::isfinite(double(filter.digitalDenominator[k]))) << what << " a" << k;
        EXPECT_TRUE(std::isfinite(double(filter.digitalNumerator[k]))) << what << " b" << k;
    }
    EXPECT_EQ(double(filter.digitalDenominator[0]), 1.0) << what;
}

// The analog prototypes of two filters are identical.
template <typename Filter>
void expectSamePrototype(const Filter& a, const Filter& b, const char* what)
{
    for (int k = 0; k <= Filter::order; ++k)
    {
        EXPECT_EQ(a.analogDenominator[k], b.analogDenominator[k]) << what << " D" << k;
        EXPECT_EQ(a.analogNumerator[k], b.analogNumerator[k]) << what << " N" << k;
    }
}

} // namespace filter_checks
