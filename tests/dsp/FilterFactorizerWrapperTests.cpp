/*
 * Checks a wrapper that factors a fourth-order analog prototype into a cascade of first- and
 * second-order sections, and the polynomial-root helpers the factoring relies on. Other tests
 * cover each section type's difference equation, gain and magnitude figures, state copies and
 * transfer-function text. The cascade is checked against a double-precision analog design warped
 * by the bilinear transform, measured from its impulse response by a DFT. It is also checked bit
 * for bit against its own sections run one sample at a time with `processSample`. Further tests
 * cover rate changes and new prototypes: the wrapper either rebuilds its sections in place,
 * carrying their state, or crossfades from the old cascade. A prototype published during a fade
 * waits until the fade ends. Several tests run two wrappers side by side through different call
 * paths and require identical output, so the block-wise evaluation cannot drift from the
 * per-section one.
 */
#include "dsp/FilterFactorizerWrapper.h"
#include "dsp/TBaseFilter.h"

#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Vantor;
using Factorizer = FilterFactorizerWrapper<float, IIRFilter<float, 4, TDFII, 0>, 4>;

namespace
{
constexpr double pi = 3.14159265358979323846;

// The loudspeaker-resonance prototype in double precision (index = power of s).
const double resonanceDenominator[5] = {-450228.51684929966, -2426.259410312306, -5.113368535823665,
                                        -0.008161523760950525, -3.2965550730270195e-07};
const double resonanceNumerator[5] = {-380933.882858662, -3345.4420106879443, -8.127164004165037, -0.008201245504436263,
                                      -6.546327052622022e-07};

std::complex<double> polynomialAt(const double* c, int degree, std::complex<double> s)
{
    // Horner's rule: start from the highest coefficient and repeatedly multiply by s and add the
    // next lower one. Example: c = {1, 0, 1} at s = i gives 1 → i → i·i + 1 = 0.
    std::complex<double> p = c[degree];
    for (int k = degree - 1; k >= 0; --k)
        p = p * s + c[k];
    return p;
}

// The analog design warped by the bilinear transform (no prewarping), in
// double precision: H(s) at s = 2·fs·j·tan(ω/2).
double warpedAnalogDecibels(double hz, double rate)
{
    // With ω = 2π·hz/rate, tan(ω/2) = tan(π·hz/rate). Example: at hz = rate/4, tan(π/4) = 1, so s
    // = 2·rate·j.
    const std::complex<double> s(0.0, 2.0 * rate * std::tan(pi * hz / rate));
    return 20 * std::log10(std::abs(polynomialAt(resonanceNumerator, 4, s) / polynomialAt(resonanceDenominator, 4, s)));
}

// Response of a cascade measured from its impulse response.
std::vector<float> impulseResponse(Factorizer& f, int n)
{
    std::vector<float> x(static_cast<size_t>(n), 0.0f), y(static_cast<size_t>(n));
    // A unit impulse makes the output the cascade's impulse response over n samples.
    x[0] = 1.0f;
    f.process(x.data(), y.data(), n);
    return y;
}

double decibelsAt(const std::vector<float>& h, double hz, double rate)
{
    const std::vector<double> response(h.begin(), h.end());
    // The frequency is given to the DFT as a fraction of the rate, and the complex result's
    // magnitude is converted to decibels.
    return 20 * std::log10(std::abs(signal_analysis::dft(response, hz / rate)));
}

std::unique_ptr<Factorizer> makeResonance(float rate)
{
    // The 1000 passed here is the value the far-moved-roots test calls the 1000 rad/s threshold.
    return std::make_unique<Factorizer>(std::make_unique<SpeakerResonanceFilter<float>>(rate), 1000.0f);
}

Factorizer::Coefficients prototypeOf(IIRFilter<float, 4, TDFII, 0>& f)
{
    Factorizer::Coefficients c;
    // A fourth-order prototype has five coefficients each for numerator and denominator, copied
    // index by index (index = power of s).
    std::copy(f.analogNumerator, f.analogNumerator + 5, c.numerator);
    std::copy(f.analogDenominator, f.analogDenominator + 5, c.denominator);
    return c;
}

// Sorted (re, im) pairs for comparing root sets.
std::vector<std::pair<float, float>> rootSet(const float* roots, int count)
{
    // Roots are stored as interleaved (re, im) floats. Sorting the pairs makes two sets comparable
    // whatever order the finder returned them in.
    std::vector<std::pair<float, float>> v;
    for (int i = 0; i < count; ++i)
        v.emplace_back(roots[2 * i], roots[2 * i + 1]);
    std::sort(v.begin(), v.end());
    return v;
}
} // namespace

// ---- root finder -----------------------------------------------------------

TEST(RootFinder, SmallCasesFromTheirFormulas)
{
    float roots[8] = {};
    // s² + 1: coefficients run from the constant term up. The roots ±i are expected with −i first.
    float unitCircle[3] = {1, 0, 1};
    EXPECT_EQ(2, findPolynomialRoots(unitCircle, roots, 2));
    EXPECT_EQ(0.0f, roots[0]);
    EXPECT_EQ(-1.0f, roots[1]);
    EXPECT_EQ(0.0f, roots[2]);
    EXPECT_EQ(1.0f, roots[3]);

    // s² − 3s + 2 has real roots 2 and 1, expected in that order.
    float twoReal[3] = {2, -3, 1};
    EXPECT_EQ(2, findPolynomialRoots(twoReal, roots, 2));
    EXPECT_EQ(2.0f, roots[0]);
    EXPECT_EQ(1.0f, roots[2]);

    float linear[2] = {0, 2};
    // Filling with 9 shows which entries the finder writes. For 2s the single root 0 must be
    // written with a zero imaginary part.
    std::fill(roots, roots + 8, 9.0f);
    EXPECT_EQ(1, findPolynomialRoots(linear, roots, 1));
    EXPECT_EQ(0.0f, roots[0]);
    EXPECT_EQ(0.0f, roots[1]);

    float constant[4] = {3, 0, 0, 0};
    std::fill(roots, roots + 8, 9.0f);
    // A constant has no roots: the count is 0 and `roots` is left unwritten.
    EXPECT_EQ(0, findPolynomialRoots(constant, roots, 3));
    EXPECT_EQ(9.0f, roots[0]);

    // Leading zeros are dropped: 0·s³ + s² − 1.
    float leading[4] = {-1, 0, 1, 0};
    EXPECT_EQ(2, findPolynomialRoots(leading, roots, 3));
}

struct RootCase
{
    std::vector<std::pair<float, float>> roots; // expected, any order
};

class RootFinderHighDegree : public ::testing::TestWithParam<RootCase>
{
};

// Polynomials built from known roots: the finder returns the same set.
TEST_P(RootFinderHighDegree, FindsKnownRoots)
{
    const auto expected = GetParam().roots;
    const int degree = int(expected.size());
    // Up to eight roots fit as (re, im) pairs; the cases here use at most five.
    float flat[16];
    for (int i = 0; i < degree; ++i)
    {
        flat[2 * i] = expected[size_t(i)].first;
        flat[2 * i + 1] = expected[size_t(i)].second;
    }
    float re[9], im[9];
    // The polynomial comes back as separate real and imaginary coefficient arrays. Because the
    // roots come in conjugate pairs or are real, the imaginary parts must be near zero before `re`
    // alone is passed to the finder.
    polynomialFromRoots(re, im, flat, degree);
    for (int k = 0; k <= degree; ++k)
        ASSERT_NEAR(0.0f, im[k], 1e-3f);
    float found[16] = {};
    ASSERT_EQ(degree, findPolynomialRoots(re, found, degree));
    const auto got = rootSet(found, degree);
    auto want = expected;
    std::sort(want.begin(), want.end());
    for (int i = 0; i < degree; ++i)
    {
        // The tolerance grows with root magnitude. Example: a root at −50 allows 2e-3 · 51 ≈ 0.1.
        const float scale = 1.0f + std::abs(std::complex<float>(want[size_t(i)].first, want[size_t(i)].second));
        EXPECT_NEAR(want[size_t(i)].first, got[size_t(i)].first, 2e-3f * scale) << i;
        EXPECT_NEAR(want[size_t(i)].second, got[size_t(i)].second, 2e-3f * scale) << i;
    }
}

// Cases cover all-real roots, conjugate pairs mixed with real ones, two pairs, a root at zero, and
// widely spaced real roots reaching 50.
INSTANTIATE_TEST_SUITE_P(Cases, RootFinderHighDegree,
                         ::testing::Values(RootCase{{{-1, 0}, {-2, 0}, {-3, 0}}},
                                           RootCase{{{-1, 2}, {-1, -2}, {0.5f, 0}}},
                                           RootCase{{{-1, 2}, {-1, -2}, {0, 1}, {0, -1}}},
                                           RootCase{{{-4, 0}, {3, 0}, {-0.5f, 0.25f}, {-0.5f, -0.25f}}},
                                           RootCase{{{0, 0}, {-2, 0}, {1, 1}, {1, -1}}},
                                           RootCase{{{-10, 0}, {-20, 0}, {-30, 0}, {-40, 0}, {-50, 0}}}));

TEST(RootFinder, RestartPointsDrawFromFifteenBitRange)
{
    seedRootFinderRandom(1);
    int low = 32767, high = 0;
    std::vector<int> first;
    for (int i = 0; i < 100000; ++i)
    {
        const int r = nextRootFinderRandom();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
        low = std::min(low, r);
        high = std::max(high, r);
        if (i < 5)
            first.push_back(r);
    }
    // Over 100000 draws the values must come within 10 of both ends of 0..32767.
    EXPECT_LT(low, 10);
    EXPECT_GT(high, 32757);
    // Reproducible from a seed, and independent of the C library's rand.
    seedRootFinderRandom(1);
    // Reseeding, then disturbing the C library's generator, must not change the sequence, so the
    // finder's generator keeps its own state.
    std::srand(12345);
    (void)std::rand();
    for (int v : first)
        EXPECT_EQ(v, nextRootFinderRandom());
}

TEST(RootHelpers, SortPolynomialAndConjugate)
{
    // The pairs are (3,0), (1,−1), (1,1), (−0.5,0), with magnitudes 3, √2, √2 and 0.5. Ascending
    // order puts −0.5 first and 3 last, with the two √2 roots kept in their input order.
    float roots[8] = {3, 0, 1, -1, 1, 1, -0.5f, 0};
    sortRootsByMagnitude(roots, 4, true);
    const float ascending[8] = {-0.5f, 0, 1, -1, 1, 1, 3, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ascending[i], roots[i]) << i;
    // With `false` the order is descending: 3 first, −0.5 last.
    sortRootsByMagnitude(roots, 4, false);
    EXPECT_EQ(3.0f, roots[0]);
    EXPECT_EQ(-0.5f, roots[6]);

    float re[3], im[3];
    const float pair[4] = {1, 1, 1, -1}; // (s − 1 − i)(s − 1 + i) = s² − 2s + 2
    polynomialFromRoots(re, im, pair, 2);
    EXPECT_EQ(2.0f, re[0]);
    EXPECT_EQ(-2.0f, re[1]);
    EXPECT_EQ(1.0f, re[2]);
    for (float v : im)
        EXPECT_EQ(0.0f, v);

    // The pairs are (1,−1), (2,0), (1,−1), (1,1). For (1,1) the expected index is 2, though pair 0
    // holds the same value. For the real root (2,0) the expected result is −1, even though (2,0)
    // appears at index 1.
    const float list[8] = {1, -1, 2, 0, 1, -1, 1, 1};
    const float root[2] = {1, 1};
    EXPECT_EQ(2, findConjugateRoot(root, list, 4));
    const float real[2] = {2, 0};
    EXPECT_EQ(-1, findConjugateRoot(real, list, 4));
}

// ---- sections --------------------------------------------------------------

TEST(FilterSections, IdentitySectionPassesAndResetClears)
{
    TBiquadraticFilter<float> s;
    // Only b0 and a0 are set to 1; with the other coefficients as constructed, output must equal
    // input.
    s.digitalNumerator[0] = 1;
    s.digitalDenominator[0] = 1;
    std::vector<float> x = {1, -2, 3.5f, 4, 0.25f}, y(5);
    s.processBlock(x.data(), y.data(), 5);
    EXPECT_EQ(x, y);
    // Entry 1 of the input history holds the newest input, the last sample of the block, 0.25.
    EXPECT_EQ(0.25f, s.getInputHistory()[1]);
    s.reset();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(0.0f, s.getInputHistory()[i]);
        EXPECT_EQ(0.0f, s.getOutputHistory()[i]);
    }
    // A zero count must process nothing and not fail.
    s.processBlock(x.data(), y.data(), 0); // nothing
}

TEST(FilterSections, DifferenceEquations)
{
    TBiquadraticFilter<float> two;
    const float b[3] = {0.5f, 0.25f, -0.125f}, a[3] = {1.0f, -0.5f, 0.25f};
    std::copy(b, b + 3, two.digitalNumerator.get());
    std::copy(a, a + 3, two.digitalDenominator.get());
    TBilinearFilterExtended<float> one;
    one.digitalNumerator[0] = 0.3f;
    one.digitalNumerator[1] = 0.2f;
    one.digitalDenominator[0] = 1.0f;
    one.digitalDenominator[1] = -0.4f;
    // Reference state in double: x1 and x2 are the previous two inputs and y1 and y2 the previous
    // two outputs of the biquad. u1 and v1 are the previous input and output of the first-order
    // section.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0, u1 = 0, v1 = 0;
    for (int i = 0; i < 50; ++i)
    {
        const float x = float((i * 7) % 5) - 2.0f;
        // a0 is 1 in this test, so the direct-form recurrence needs no division.
        const double y = b[0] * x + b[1] * x1 + b[2] * x2 - a[1] * y1 - a[2] * y2;
        const double v = 0.3f * x + 0.2f * u1 - (-0.4f) * v1;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        u1 = x;
        v1 = v;
        ASSERT_NEAR(y, two.processSample(x), 1e-5) << i;
        ASSERT_NEAR(v, one.processSample(x), 1e-5) << i;
    }
    TZeroOrderFilter<float> gain;
    gain.digitalNumerator[0] = -3.0f;
    // The zero-order section only scales: 2 · −3 = −6, and its gain is that same coefficient.
    EXPECT_EQ(-6.0f, gain.processSample(2.0f));
    EXPECT_EQ(-3.0f, gain.gain());
}

// Each section's block form (as the cascade calls it, through the base and in
// place) runs exactly its own per-sample rule.
TEST(FilterSections, BlockFormEqualsSampleRuleInPlace)
{
    TBiquadraticFilter<float> two, twoRef;
    TBilinearFilterExtended<float> one, oneRef;
    TZeroOrderFilter<float> zero, zeroRef;
    const float b[3] = {0.5f, 0.25f, -0.125f}, a[3] = {1.0f, -0.5f, 0.25f};
    // All six sections get the same coefficients. The loop stops at each one's order, so a
    // first-order section takes b0, b1, a0, a1 and a zero-order one only b0 and a0.
    for (TBaseFilter<float>* s : {static_cast<TBaseFilter<float>*>(&two), static_cast<TBaseFilter<float>*>(&twoRef),
                                  static_cast<TBaseFilter<float>*>(&one), static_cast<TBaseFilter<float>*>(&oneRef),
                                  static_cast<TBaseFilter<float>*>(&zero), static_cast<TBaseFilter<float>*>(&zeroRef)})
    {
        for (int k = 0; k <= s->order; ++k)
        {
            s->digitalNumerator[k] = b[k];
            s->digitalDenominator[k] = a[k];
        }
    }
    std::vector<float> x(37);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float((i * 5) % 7) - 3.0f;

    const std::pair<TBaseFilter<float>*, TBaseFilter<float>*> pairs[] = {
        {&two, &twoRef}, {&one, &oneRef}, {&zero, &zeroRef}};
    for (const auto& p : pairs)
    {
        std::vector<float> y(x);
        // Each block runs in place through the base-class pointer, and every sample must equal
        // what the twin section gives one sample at a time.
        p.first->processBlock(y.data(), y.data(), int(y.size()));
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ(p.second->processSample(x[i]), y[i]) << "order " << p.first->order << " sample " << i;
    }
}

TEST(FilterSections, GainFigures)
{
    TBiquadraticFilter<float> plain;
    const float num[3] = {6, 0, 0}, den[3] = {3, 1, 1};
    std::copy(num, num + 3, plain.analogNumerator.get());
    std::copy(den, den + 3, plain.analogDenominator.get());
    EXPECT_EQ(2.0f, plain.gain());

    // Zeros at ±2i over poles at −1 ± i: ratio |2i|/|−1 ± i| = √2 each, times
    // the leading numerator coefficient 3.
    TBiquadraticFilter<float> roots;
    const float n2[3] = {12, 0, 3}, d2[3] = {2, 2, 1};
    std::copy(n2, n2 + 3, roots.analogNumerator.get());
    std::copy(d2, d2 + 3, roots.analogDenominator.get());
    EXPECT_NEAR(2.0f * 3.0f, roots.gain(), 1e-5f);

    TBilinearFilterExtended<float> first;
    first.analogNumerator[0] = 1;
    first.analogNumerator[1] = -4;
    first.analogDenominator[0] = 2;
    first.analogDenominator[1] = 2;
    EXPECT_EQ(-2.0f, first.gain());
}

TEST(FilterSections, MagnitudeAtZeroFrequency)
{
    TBiquadraticFilter<float> s;
    const float b[3] = {0.2f, 0.3f, 0.1f}, a[3] = {2.0f, -0.5f, 0.3f};
    std::copy(b, b + 3, s.digitalNumerator.get());
    std::copy(a, a + 3, s.digitalDenominator.get());
    // At ω = 0, z = 1, so the magnitude is sum(b)/sum(a) = 0.6 / 1.8. a0 = 2 is left unnormalised,
    // so the section must divide by the full sum.
    const float expected = std::fabs((0.2f + 0.3f + 0.1f) / (2.0f - 0.5f + 0.3f));
    EXPECT_NEAR(expected, s.getMagnitude(0.0f, false), 1e-6f);
    EXPECT_NEAR(20 * std::log10(expected), s.getMagnitude(0.0f, true), 1e-4f);
    // And against the transfer function at another frequency.
    const double w = 1.1;
    // z1 is z⁻¹ = e^{−jω} on the unit circle.
    const std::complex<double> z1 = std::polar(1.0, -w);
    const double m = std::abs((double(b[0]) + double(b[1]) * z1 + double(b[2]) * z1 * z1) /
                              (double(a[0]) + double(a[1]) * z1 + double(a[2]) * z1 * z1));
    EXPECT_NEAR(m, s.getMagnitude(float(w), false), 1e-5);

    TBilinearFilterExtended<float> f;
    f.digitalNumerator[0] = 0.5f;
    f.digitalNumerator[1] = 0.5f;
    f.digitalDenominator[0] = 1.0f;
    f.digitalDenominator[1] = -0.25f;
    // (0.5 + 0.5) / (1 − 0.25) = 1 / 0.75.
    EXPECT_NEAR(1.0f / 0.75f, f.getMagnitude(0.0f, false), 1e-6f);
}

TEST(FilterSections, StateCopiesBetweenOrders)
{
    TBilinearFilterExtended<float> one;
    TBiquadraticFilter<float> two;
    two.digitalNumerator[0] = 1;
    two.digitalDenominator[0] = 1;
    // An identity biquad fed 1 then 2 holds newest input and output 2 at entry 1 and the older
    // value 1 at entry 2. These carry over to the first-order section.
    two.processSample(1.0f);
    two.processSample(2.0f);
    one.copyStateFrom(two);
    EXPECT_EQ(2.0f, one.getInputHistory()[1]);
    EXPECT_EQ(1.0f, one.getInputHistory()[2]);
    EXPECT_EQ(2.0f, one.getOutputHistory()[1]);
    TBiquadraticFilter<float> back;
    back.copyStateFrom(one);
    // Copying back from the first-order section keeps entry 2, so the first-order section keeps
    // that older entry as well.
    EXPECT_EQ(1.0f, back.getOutputHistory()[2]);
}

// ---- factoriser ------------------------------------------------------------

TEST(FilterFactorizer, ResonancePrototypeSplitsIntoThreeSections)
{
    auto f = makeResonance(44100.0f);
    // At 44.1 kHz the resonance prototype must split into sections of order 1, 2 and 1, in that
    // order.
    ASSERT_EQ(3, f->getSectionCount());
    auto& s0 = f->getSection(0);
    auto& s1 = f->getSection(1);
    auto& s2 = f->getSection(2);
    ASSERT_EQ(1, s0.order);
    ASSERT_EQ(2, s1.order);
    ASSERT_EQ(1, s2.order);
    // A first-order factor c0 + c1·s has its root at −c0/c1. For c0 + c1·s + c2·s², √(c0/c2) is
    // the magnitude of its root pair. Values are in rad/s.
    EXPECT_NEAR(-175.8, -s0.analogNumerator[0] / s0.analogNumerator[1], 0.1);
    EXPECT_NEAR(-276.3, -s0.analogDenominator[0] / s0.analogDenominator[1], 0.1);
    EXPECT_NEAR(536.8, std::sqrt(s1.analogNumerator[0] / s1.analogNumerator[2]), 0.1);
    EXPECT_NEAR(452.6, std::sqrt(s1.analogDenominator[0] / s1.analogDenominator[2]), 0.1);
    EXPECT_NEAR(-11485, -s2.analogNumerator[0] / s2.analogNumerator[1], 2);
    EXPECT_NEAR(-24127, -s2.analogDenominator[0] / s2.analogDenominator[1], 2);
}

class FactorizedResonance : public ::testing::TestWithParam<float>
{
};

// The cascade follows the double-precision analog design warped by the
// bilinear transform. Its single-precision sections stay within a few
// hundredths of a dB at the lowest frequencies (poles close to z = 1), where
// the single-precision fourth-order direct form is off by decibels or unstable.
TEST_P(FactorizedResonance, MatchesWarpedAnalogDesign)
{
    const float rate = GetParam();
    auto f = makeResonance(rate);
    const auto h = impulseResponse(*f, 32768);
    for (double hz : {5.0, 20.0, 50.0, 70.5, 100.0, 200.0, 475.0, 1000.0, 3000.0, 8000.0, 15000.0, 20000.0})
        EXPECT_NEAR(warpedAnalogDecibels(hz, rate), decibelsAt(h, hz, rate), hz < 1000.0 ? 0.06 : 0.002)
            << hz << " Hz at " << rate;
}

INSTANTIATE_TEST_SUITE_P(Rates, FactorizedResonance, ::testing::Values(44100.0f, 48000.0f, 96000.0f));

TEST(FilterFactorizer, RatePublicationRediscretisesWithoutFade)
{
    auto f = makeResonance(44100.0f);
    std::vector<float> x(300);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(std::sin(0.01 * double(i)));
    std::vector<float> y(x.size());
    f->process(x.data(), y.data(), int(x.size()));

    std::vector<std::vector<float>> histories;
    for (int i = 0; i < f->getSectionCount(); ++i)
        histories.emplace_back(f->getSection(i).getOutputHistory(), f->getSection(i).getOutputHistory() + 3);

    // Both the inner filter and the wrapper learn the new rate. The fade length follows it: 441 at
    // 44.1 kHz and 480 at 48 kHz, one hundredth of the rate in both cases.
    f->getFilter().setSampleRate(48000.0f);
    f->setSampleRate(48000.0f);
    EXPECT_EQ(480, f->getFadeLength());
    // The analog prototype itself is unchanged and only its discretisation moves, so no fade is
    // expected; the new sections replace the old ones at once.
    f->publishPrototype(prototypeOf(f->getFilter()));
    float one = 0.0f, out = 0.0f;
    f->process(&one, &out, 1);
    EXPECT_FALSE(f->isFading());
    ASSERT_EQ(3, f->getSectionCount());

    // Each new section started from the state of the old one in its place:
    // with a zero input the first output is the old state through the new
    // coefficients.
    for (int i = 0; i < f->getSectionCount(); ++i)
    {
        const float* hist = f->getSection(i).getOutputHistory();
        // After one more sample the old newest output moved to entry 2.
        EXPECT_EQ(histories[size_t(i)][1], hist[2]) << i;
    }
    // And the new cascade has the new rate's response.
    auto fresh = makeResonance(48000.0f);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k <= f->getSection(i).order; ++k)
        {
            // The rebuilt sections must have exactly the coefficients of a cascade built at 48 kHz
            // from the start.
            EXPECT_EQ(fresh->getSection(i).digitalNumerator[k], f->getSection(i).digitalNumerator[k]);
            EXPECT_EQ(fresh->getSection(i).digitalDenominator[k], f->getSection(i).digitalDenominator[k]);
        }
}

TEST(FilterFactorizer, FarMovedRootsCrossfadeLinearly)
{
    auto f = makeResonance(44100.0f);
    EXPECT_EQ(441, f->getFadeLength());
    auto c = prototypeOf(f->getFilter());
    // Scaling s by 4 moves every root to four times its magnitude (far over
    // the 1000 rad/s threshold for the high ones).
    for (int k = 0; k <= 4; ++k)
    {
        // Dividing coefficient k by 4^k substitutes s/4 for s, so a root of magnitude r moves to
        // 4r, a move of 3r.
        c.numerator[k] = float(c.numerator[k] / std::pow(4.0, k));
        c.denominator[k] = float(c.denominator[k] / std::pow(4.0, k));
    }
    f->publishPrototype(c);
    std::vector<float> x(100, 0.5f), y(100);
    f->process(x.data(), y.data(), 100);
    EXPECT_TRUE(f->isFading());
    // 100 of the 441 fade samples have run: position 100/441 ≈ 0.227.
    EXPECT_NEAR(100.0f / 441.0f, f->getFadePosition(), 1e-4f);
    // A value published during the fade waits until it ends.
    f->publishPrototype(prototypeOf(f->getFilter()));
    f->process(x.data(), y.data(), 100);
    f->process(x.data(), y.data(), 100);
    f->process(x.data(), y.data(), 100);
    EXPECT_TRUE(f->isFading());
    // 4 × 100 + 41 = 441 samples complete the fade.
    f->process(x.data(), y.data(), 41);
    EXPECT_FALSE(f->isFading()); // 441 samples
    f->process(x.data(), y.data(), 10);
    // The waiting prototype is taken up in the next block. It moves the roots back by more than
    // the threshold, so a new fade starts.
    EXPECT_TRUE(f->isFading()); // the waiting prototype moves the roots back
}

TEST(FilterFactorizer, ConstantPrototypeUsesGainSection)
{
    // The prototype 3/2 has no roots, so the wrapper builds no sections and applies the gain 1.5:
    // 1 → 1.5, 2 → 3, −4 → −6.
    auto filter = std::make_unique<IIRFilter<float, 4, TDFII, 0>>(44100.0f);
    filter->analogNumerator[0] = 3.0f;
    filter->analogDenominator[0] = 2.0f;
    filter->updateCoefficients();
    Factorizer f(std::move(filter), 1000.0f);
    EXPECT_EQ(0, f.getSectionCount());
    std::vector<float> x = {1, 2, -4}, y(3);
    f.process(x.data(), y.data(), 3);
    EXPECT_EQ(1.5f, y[0]);
    EXPECT_EQ(3.0f, y[1]);
    EXPECT_EQ(-6.0f, y[2]);
}

TEST(FilterFactorizer, InPlaceEqualsSeparateBuffers)
{
    auto a = makeResonance(44100.0f);
    auto b = makeResonance(44100.0f);
    std::vector<float> x(512);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(std::sin(0.05 * double(i)) + 0.3 * std::cos(0.7 * double(i)));
    std::vector<float> y(x.size());
    auto z = x;
    a->process(x.data(), y.data(), int(x.size()));
    // The same input in place must give bit-identical output to the separate-buffer run.
    b->process(z.data(), z.data(), int(z.size()));
    EXPECT_EQ(y, z);
}

// The wavefront keeps the running sections' histories beside their
// coefficients between blocks. Whatever comes between two blocks must see the
// histories the last block left: a reset and a rest start the next block from
// silence, as in a new stage; a new prototype (a rate publication without a
// fade, far-moved roots with one) carries the running sections' states over
// (or fades out from them) exactly as when the sections were read back after
// every block.
TEST(FilterFactorizer, BlocksAfterResetRestOrNewPrototypeSeeTheLastBlocksState)
{
    std::vector<float> x(600);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(std::sin(0.021 * double(i)) + 0.5 * std::sin(0.43 * double(i)));
    const int half = 300;
    std::vector<float> scratch(x.size());
    // Runs blocks of 50 through `processMixed` at amount 0.7. With `readBack`, each section is
    // fetched after every block, and that fetch path serves as the reference.
    const auto run = [&](Factorizer& f, size_t from, size_t to, bool readBack)
    {
        std::vector<float> y;
        for (size_t pos = from; pos < to; pos += 50)
        {
            float out[50];
            f.processMixed(x.data() + pos, out, 50, 0.7f, scratch.data());
            y.insert(y.end(), out, out + 50);
            if (readBack)
                for (int k = 0; k < f.getSectionCount(); ++k)
                    f.getSection(k);
        }
        return y;
    };
    auto farMoved = prototypeOf(makeResonance(44100.0f)->getFilter());
    for (int k = 0; k <= 4; ++k)
    {
        farMoved.numerator[k] = float(farMoved.numerator[k] / std::pow(4.0, k));
        farMoved.denominator[k] = float(farMoved.denominator[k] / std::pow(4.0, k));
    }

    for (const char* between : {"reset", "rest", "rate publication", "far-moved roots"})
    {
        const std::string what(between);
        auto tested = makeResonance(44100.0f);
        auto readingBack = makeResonance(44100.0f);
        // Both wrappers get the same first half and the same event between halves. Only
        // `readingBack` fetches its sections after each block.
        for (Factorizer* f : {tested.get(), readingBack.get()})
        {
            run(*f, 0, half, f == readingBack.get());
            if (what == "reset")
            {
                f->resetState();
            }
            else if (what == "rest")
            {
                f->rest();
            }
            else if (what == "rate publication")
            {
                f->getFilter().setSampleRate(48000.0f);
                f->setSampleRate(48000.0f);
                f->publishPrototype(prototypeOf(f->getFilter()));
            }
            else
            {
                f->publishPrototype(farMoved);
            }
        }
        const auto y = run(*tested, half, x.size(), false);
        const auto expected = run(*readingBack, half, x.size(), true);
        // The second half must match bit for bit whether or not the sections were read back
        // between blocks.
        ASSERT_EQ(expected, y) << what;
        if (what == "reset" || what == "rest")
        {
            auto fresh = makeResonance(44100.0f);
            // After a reset or a rest, the second half must equal a fresh cascade's output from
            // silence.
            EXPECT_EQ(run(*fresh, half, x.size(), false), y) << what;
        }
        else
        {
            // The state carried over: not the output of a stage started from silence.
            auto fresh = makeResonance(44100.0f);
            if (what == "rate publication")
            {
                fresh->getFilter().setSampleRate(48000.0f);
                fresh->setSampleRate(48000.0f);
                fresh->publishPrototype(prototypeOf(fresh->getFilter()));
            }
            else
            {
                fresh->publishPrototype(farMoved);
            }
            // After a rate publication or far-moved roots, the carried state must make the output
            // differ from a cascade started from silence under the same change.
            EXPECT_NE(run(*fresh, half, x.size(), false), y) << what;
        }
    }
}

// ---- transfer-function text --------------------------------------------------

TEST(TransferFunctionText, AnalogSecondOrderWithGain)
{
    TBiquadraticFilter<float> s;
    const float num[3] = {1, 2, 3}, den[3] = {4, 5, 6};
    std::copy(num, num + 3, s.analogNumerator.get());
    std::copy(den, den + 3, s.analogDenominator.get());
    // The numerator is indented by the 19 characters of "Analog Filter TF = ". The bar is 36
    // dashes, the length of "1.000000 + 2.000000*s + 3.000000*s^2", and is followed by " Gain = "
    // and the given text.
    const std::string expected = "\n" + std::string(19, ' ') + "1.000000 + 2.000000*s + 3.000000*s^2\n" +
                                 "Analog Filter TF = " + std::string(36, '-') + " Gain = 0.500000\n" +
                                 std::string(19, ' ') + "4.000000 + 5.000000*s + 6.000000*s^2\n";
    EXPECT_EQ(expected, std::string(s.getAnalogTransferFunctionText(String("0.500000")).getBytes()));

    // Without a gain text the bar ends the line.
    const std::string plain = "\n" + std::string(19, ' ') + "1.000000 + 2.000000*s + 3.000000*s^2\n" +
                              "Analog Filter TF = " + std::string(36, '-') + "\n" + std::string(19, ' ') +
                              "4.000000 + 5.000000*s + 6.000000*s^2\n";
    // The base-class call without a gain text ends the bar line with no gain.
    EXPECT_EQ(plain, std::string(s.TFilterCoefficients<float>::getAnalogTransferFunctionText().getBytes()));
}

TEST(TransferFunctionText, DigitalFirstOrderAndNumberForms)
{
    TBilinearFilterExtended<float> f;
    f.digitalNumerator[0] = 0.5f;
    f.digitalNumerator[1] = 0.5f;
    f.digitalDenominator[0] = 1.0f;
    f.digitalDenominator[1] = -0.25f;
    const std::string expected = "\n" + std::string(20, ' ') + "0.500000 + 0.500000*z^-1\n" +
                                 "Digital Filter TF = " + std::string(25, '-') + "\n" + std::string(20, ' ') +
                                 "1.000000 + -0.250000*z^-1\n";
    EXPECT_EQ(expected, std::string(f.getDigitalTransferFunctionText().getBytes()));

    // The section's own gain figure as the gain text; zero prints as "0" and
    // large magnitudes in exponent form.
    f.analogNumerator[0] = 0.0f;
    f.analogNumerator[1] = 2.0e6f;
    f.analogDenominator[0] = 1.0f;
    f.analogDenominator[1] = 1.0f;
    const std::string text(f.getAnalogTransferFunctionText().getBytes());
    EXPECT_NE(std::string::npos, text.find("0 + 2.000000e+06*s\n")) << text;
    EXPECT_NE(std::string::npos, text.find(" Gain = 2.000000e+06\n")) << text;
}

// ---- wavefront ---------------------------------------------------------------

namespace
{
std::unique_ptr<Factorizer> makeFactorizer(const double* numerator, const double* denominator, float rate)
{
    // The double prototype is narrowed to float, and `updateCoefficients` runs before the filter
    // is handed to the wrapper.
    auto filter = std::make_unique<IIRFilter<float, 4, TDFII, 0>>(rate);
    for (int k = 0; k <= 4; ++k)
    {
        filter->analogNumerator[k] = float(numerator[k]);
        filter->analogDenominator[k] = float(denominator[k]);
    }
    filter->updateCoefficients();
    return std::make_unique<Factorizer>(std::move(filter), 1000.0f);
}

// Polynomial coefficients (index = power of s) of a product of factors.
std::vector<double> multiply(const std::vector<double>& a, const std::vector<double>& b)
{
    // Coefficient lists are convolved. Example: (1 + s)(2 + s) = {1, 1} × {2, 1} = {2, 3, 1}.
    std::vector<double> p(a.size() + b.size() - 1, 0.0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            p[i + j] += a[i] * b[j];
    return p;
}

std::vector<double> complexPair(double hz, double zeta)
{
    const double w = 2 * pi * hz;
    // s² + 2ζω·s + ω² with ω = 2π·hz, listed from the constant term up.
    return {w * w, 2 * zeta * w, 1.0};
}

std::vector<double> realRoot(double hz)
{
    // s + ω, a single real root at −ω.
    return {2 * pi * hz, 1.0};
}

struct Cascade
{
    const char* name;
    std::vector<double> numerator;
    std::vector<double> denominator;
};

std::vector<Cascade> cascades()
{
    const std::vector<double> resonanceNum(resonanceNumerator, resonanceNumerator + 5);
    const std::vector<double> resonanceDen(resonanceDenominator, resonanceDenominator + 5);
    // Denominators range over the resonance prototype, two pairs, four real roots, one pair and
    // one real root. The cascades therefore differ in how many sections of each order they have.
    return {
        {"resonance", resonanceNum, resonanceDen},
        {"two pairs", {4.0e9, 0, 0, 0, 0}, multiply(complexPair(100, 0.2), complexPair(3000, 0.5))},
        {"four real",
         {0, 0, 3.0e7, 0, 0},
         multiply(multiply(realRoot(50), realRoot(500)), multiply(realRoot(2000), realRoot(8000)))},
        {"one pair", {0, 0, 1, 0, 0}, {complexPair(700, 0.3)[0], complexPair(700, 0.3)[1], 1, 0, 0}},
        {"one real", {0, 1, 0, 0, 0}, {2 * pi * 40, 1, 0, 0, 0}},
    };
}
} // namespace

// Each sample through every section before the next gives, bit for bit, what
// the sections give one after another through their own per-sample rule, with
// the blend of the cabinet's resonance stage, and leaves the same histories.
TEST(FilterFactorizer, WavefrontEqualsSectionBySection)
{
    for (const Cascade& c : cascades())
        for (float rate : {44100.0f, 96000.0f})
        {
            std::vector<double> num(c.numerator), den(c.denominator);
            // Padding to five coefficients fits the fourth-order wrapper; unused high powers are
            // zero.
            num.resize(5, 0.0);
            den.resize(5, 0.0);
            auto tested = makeFactorizer(num.data(), den.data(), rate);
            auto reference = makeFactorizer(num.data(), den.data(), rate);
            ASSERT_GE(tested->getSectionCount(), 1) << c.name;

            std::vector<float> x(2000);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = float(std::sin(0.013 * double(i)) + 0.4 * std::sin(0.31 * double(i))) *
                       (i % 500 == 0 ? 4.0f : 0.5f);
            std::vector<float> y(x.size()), scratch(x.size());
            const float amounts[] = {0.0f, 0.4f, 1.0f};
            size_t pos = 0;
            int call = 0;
            // The block sizes add up to exactly 2000, and single-sample and odd sizes are
            // included.
            for (int block : {1, 7, 128, 300, 64, 500, 1000})
            {
                const int n = std::min(block, int(x.size() - pos));
                const float amount = amounts[call % 3];
                // Every fourth call (call 3) uses plain `process`. The rest use `processMixed`,
                // with amounts cycling 0, 0.4, 1 by call number.
                if (call % 4 == 3)
                    tested->process(x.data() + pos, y.data() + pos, n);
                else
                    tested->processMixed(x.data() + pos, y.data() + pos, n, amount, scratch.data());
                for (int i = 0; i < n; ++i)
                {
                    const float in = x[pos + size_t(i)];
                    float v = in;
                    for (int k = 0; k < reference->getSectionCount(); ++k)
                        v = reference->getSection(k).processSample(v);
                    // The blend is computed in float as (1 − amount)·in + amount·v. The wrapper
                    // must form it the same way to match bit for bit.
                    const float expected = call % 4 == 3 ? v : (1.0f - amount) * in + amount * v;
                    ASSERT_EQ(expected, y[pos + size_t(i)]) << c.name << " " << rate << " at " << pos + size_t(i);
                }
                pos += size_t(n);
                ++call;
            }
            for (int k = 0; k < tested->getSectionCount(); ++k)
                for (int h = 0; h <= 2; ++h)
                {
                    // After all blocks, both histories of every section must match the per-sample
                    // reference exactly.
                    EXPECT_EQ(reference->getSection(k).getInputHistory()[h],
                              tested->getSection(k).getInputHistory()[h]);
                    EXPECT_EQ(reference->getSection(k).getOutputHistory()[h],
                              tested->getSection(k).getOutputHistory()[h]);
                }
        }
}

TEST(FilterFactorizer, MixedFormDuringAFadeBlendsTheFade)
{
    // While two cascades fade, the blend is taken from the faded output.
    auto tested = makeResonance(44100.0f);
    auto reference = makeResonance(44100.0f);
    auto c = prototypeOf(tested->getFilter());
    for (int k = 0; k <= 4; ++k)
    {
        c.numerator[k] = float(c.numerator[k] / std::pow(4.0, k));
        c.denominator[k] = float(c.denominator[k] / std::pow(4.0, k));
    }
    tested->publishPrototype(c);
    reference->publishPrototype(c);
    // A constant 0.25 input with a unit start sample; the four 150-sample blocks total 600, longer
    // than the 441-sample fade.
    std::vector<float> x(600, 0.25f), y(600), scratch(600), r(600);
    x[0] = 1.0f;
    for (int pos = 0; pos < 600; pos += 150)
    {
        tested->processMixed(x.data() + pos, y.data() + pos, 150, 0.3f, scratch.data());
        reference->process(x.data() + pos, r.data() + pos, 150);
    }
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(0.7f * x[i] + 0.3f * r[i], y[i]) << i;
    EXPECT_FALSE(tested->isFading());
}
