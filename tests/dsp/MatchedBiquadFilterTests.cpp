/*
 * Checks MatchedBiquadFilter against analog prototypes, against its own difference equation and
 * against a per-sample reference section. makeSection sets every public setting and calls
 * computeCoefficients, and the tests then read b0..b2, a1 and a2 directly. digitalMagnitude
 * evaluates the transfer function those coefficients describe on the unit circle, while
 * measuredGain runs a sine through process() so the audio path is checked too. Later tests require
 * processPair and processTwoPairs to match sections run one after another bit for bit, and the
 * last two require each block to take one whole design into blockCoefficients, even while another
 * thread rewrites the design.
 */
#include "dsp/MatchedBiquadFilter.h"

#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <thread>
#include <vector>

using Vantor::MatchedBiquadFilter;

namespace
{
constexpr double pi = 3.14159265358979323846;

// The section is returned by value, so each test owns an independent section. computeCoefficients
// runs last because the tests read the coefficients straight after construction.
MatchedBiquadFilter makeSection(int type, float rate, float hz, float q, float gain = 1.0f)
{
    MatchedBiquadFilter f;
    f.sampleRate = rate;
    f.frequency = hz;
    f.q = q;
    f.gain = gain;
    f.outputGain = 1.0f;
    f.mix = 1.0f;
    f.type = type;
    f.computeCoefficients();
    return f;
}

double digitalMagnitude(const MatchedBiquadFilter& f, double hz)
{
    // z1 is z^-1 at the test frequency, e^(−jωT); for 1000 Hz at 44100 Hz the angle is about
    // −0.1425 rad. Numerator and denominator follow H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1
    // + a2 z^-2), so a1 and a2 carry the sign used by y = … − a1·y1 − a2·y2.
    const std::complex<double> z1 = std::polar(1.0, -2 * pi * hz / f.sampleRate);
    const double b0 = f.b0, b1 = f.b1, b2 = f.b2, a1 = f.a1, a2 = f.a2;
    const auto num = b0 + b1 * z1 + b2 * z1 * z1;
    const auto den = 1.0 + a1 * z1 + a2 * z1 * z1;
    return std::abs(num / den);
}

// Analog prototypes with s normalised to the centre frequency.
double analogMagnitude(int type, double hz, double centre, double q, double gain)
{
    // With s = j·hz/centre, the centre frequency is s = j. There types 0 and 1 give exactly q,
    // type 2 gives 1, and the default (qd = q·√gain) gives gain, since (j·gain/qd)/(j/qd) = gain.
    const std::complex<double> s(0.0, hz / centre);
    switch (type)
    {
        case 0:
            return std::abs(1.0 / (s * s + s / q + 1.0));
        case 1:
            return std::abs(s * s / (s * s + s / q + 1.0));
        case 2:
            return std::abs((s / q) / (s * s + s / q + 1.0));
        default:
        {
            const double qd = q * std::sqrt(gain);
            return std::abs((s * s + s * gain / qd + 1.0) / (s * s + s / qd + 1.0));
        }
    }
}

// Measured by running a sine through process().
double measuredGain(MatchedBiquadFilter f, double hz)
{
    // The peak is taken only over the second half of 48000 samples, so the filter's start-up
    // transient has died away before it is measured.
    const int n = 48000;
    std::vector<float> x(n), y(n);
    for (int i = 0; i < n; ++i)
        x[size_t(i)] = float(std::sin(2 * pi * hz / f.sampleRate * i));
    // f is a copy, so clearing its history and processing here leave the caller's section
    // untouched.
    f.clearHistory();
    f.process(x.data(), y.data(), n);
    double peak = 0;
    for (int i = n / 2; i < n; ++i)
        peak = std::max(peak, double(std::fabs(y[size_t(i)])));
    return peak;
}
} // namespace

TEST(MatchedBiquad, CornerOfButterworthSectionsIsMinus3dB)
{
    // Q = √2/2 is the Butterworth value. The analog low-pass and high-pass then have magnitude q
    // at the corner, and 20·log10(0.7071) = −3.0103 dB.
    const float q = float(std::sqrt(2.0) * 0.5);
    for (int type : {0, 1})
        for (float hz : {100.0f, 1000.0f, 5000.0f})
        {
            const auto f = makeSection(type, 44100.0f, hz, q);
            // The coefficient check is tight. The measured one allows 0.01 dB because it goes
            // through float buffers and a sampled peak.
            EXPECT_NEAR(-3.0103, 20 * std::log10(digitalMagnitude(f, hz)), 0.001) << type << " " << hz;
            EXPECT_NEAR(-3.0103, 20 * std::log10(measuredGain(f, hz)), 0.01) << type << " " << hz;
        }
}

TEST(MatchedBiquad, MatchesAnalogMagnitudeAtCentre)
{
    // For every type, Q and gain, the digital magnitude at the centre frequency must equal the
    // analog prototype there to a relative 1e-6. This includes 15000 Hz at 48000 Hz.
    for (int type : {0, 1, 2, 3})
        for (float hz : {50.0f, 1000.0f, 8000.0f, 15000.0f})
            for (float q : {0.3f, 0.5f, 0.7071f, 2.0f})
                for (float gain : {0.5f, 2.0f})
                {
                    const auto f = makeSection(type, 48000.0f, hz, q, gain);
                    const double expected = analogMagnitude(type, hz, hz, q, gain);
                    EXPECT_NEAR(expected, digitalMagnitude(f, hz), 1e-6 * expected)
                        << "type " << type << " hz " << hz << " q " << q << " g " << gain;
                }
}

TEST(MatchedBiquad, MatchesAnalogAtZeroHertz)
{
    for (float hz : {30.0f, 3000.0f, 20000.0f})
    {
        // At 0 Hz z1 = 1, so digitalMagnitude reduces to the DC gain (b0+b1+b2)/(1+a1+a2). The
        // first-order shelves differ at DC: type 4 passes 1 and type 5 passes its gain of 4.
        EXPECT_NEAR(1.0, digitalMagnitude(makeSection(0, 44100.0f, hz, 0.7071f), 0.0), 1e-12);
        EXPECT_NEAR(0.0, digitalMagnitude(makeSection(1, 44100.0f, hz, 0.7071f), 0.0), 1e-12);
        EXPECT_NEAR(0.0, digitalMagnitude(makeSection(2, 44100.0f, hz, 1.0f), 0.0), 1e-12);
        EXPECT_NEAR(1.0, digitalMagnitude(makeSection(3, 44100.0f, hz, 1.0f, 3.0f), 0.0), 1e-9);
        EXPECT_NEAR(1.0, digitalMagnitude(makeSection(4, 44100.0f, hz, 1.0f, 4.0f), 0.0), 1e-12);
        EXPECT_NEAR(4.0, digitalMagnitude(makeSection(5, 44100.0f, hz, 1.0f, 4.0f), 0.0), 1e-12);
    }
    // Type 0 keeps b2 = 0; type 1 sums to zero so a constant decays away.
    const auto lp = makeSection(0, 44100.0f, 1000.0f, 0.7071f);
    EXPECT_EQ(0.0, lp.b2);
    const auto hp = makeSection(1, 44100.0f, 10.0f, 0.7071f);
    EXPECT_NEAR(0.0, hp.b0 + hp.b1 + hp.b2, 1e-15);
}

TEST(MatchedBiquad, ShelvesReachTheirGainAtTheOtherEnd)
{
    // First-order shelves: the high shelf rises from 1 towards the gain, the
    // low shelf falls from the gain towards 1.
    const auto high = makeSection(4, 96000.0f, 500.0f, 1.0f, 4.0f);
    // 40000 Hz at 96000 Hz lies far above the 500 Hz corner. There the high shelf has almost
    // reached its gain and the low shelf has almost settled at 1, hence the loose tolerances.
    EXPECT_NEAR(4.0, digitalMagnitude(high, 40000.0), 0.1);
    const auto low = makeSection(5, 96000.0f, 500.0f, 1.0f, 4.0f);
    EXPECT_NEAR(1.0, digitalMagnitude(low, 40000.0), 0.03);
    // Exact zeros here confirm each shelf is first order: the high shelf has no second pole term
    // and the low shelf no second zero term.
    EXPECT_EQ(0.0, high.a2);
    EXPECT_EQ(0.0, low.b2);
}

TEST(MatchedBiquad, PolesSitWhereAnalogPolesMapByImpulseInvariance)
{
    const float rate = 44100.0f;
    for (float q : {0.2f, 0.45f, 0.5f, 0.7071f, 5.0f})
    {
        const float hz = 2000.0f;
        const auto f = makeSection(0, rate, hz, q);
        // An analog pole pair ω0(−ζ ± √(ζ²−1)) maps to z = e^(s) when ω0 is in radians per sample.
        // Since 1 + a1 z^-1 + a2 z^-2 = (1 − p1 z^-1)(1 − p2 z^-1), it follows that a1 = −(p1+p2)
        // and a2 = p1·p2.
        const double w0 = 2 * pi * double(hz / rate); // radians per sample
        const double zeta = 1.0 / (2.0 * q);
        // The root is taken in complex arithmetic because ζ²−1 is negative for q above 0.5, giving
        // conjugate poles. For q = 0.2 or 0.45 the root is real and both poles are real, and at q
        // = 0.5 they coincide.
        const std::complex<double> root = std::sqrt(std::complex<double>(zeta * zeta - 1.0, 0.0));
        const auto p1 = std::exp(w0 * (-zeta + root));
        const auto p2 = std::exp(w0 * (-zeta - root));
        EXPECT_NEAR(-(p1 + p2).real(), f.a1, 1e-12) << q;
        EXPECT_NEAR((p1 * p2).real(), f.a2, 1e-12) << q;
    }
}

TEST(MatchedBiquad, FrequencyAboveSevenTenthsIsCapped)
{
    // Frequencies above the cap, up to 1e9 Hz, must still give finite coefficients.
    for (float hz : {22000.0f, 40000.0f, 1e9f})
    {
        const auto f = makeSection(0, 44100.0f, hz, 0.7071f);
        for (double c : {f.a1, f.a2, f.b0, f.b1, f.b2})
            EXPECT_TRUE(std::isfinite(c)) << hz;
    }
    // Exact equality with a section designed at 0.7 × 44100 (about 30870 Hz) shows the frequency
    // is clamped to that value before the design.
    const auto capped = makeSection(0, 44100.0f, 40000.0f, 0.7071f);
    const auto atCap = makeSection(0, 44100.0f, 44100.0f * 0.7f, 0.7071f);
    EXPECT_EQ(capped.a1, atCap.a1);
    EXPECT_EQ(capped.b0, atCap.b0);
}

TEST(MatchedBiquad, OutputGainScalesNumerator)
{
    auto f = makeSection(0, 44100.0f, 1000.0f, 0.7071f);
    auto g = f;
    g.outputGain = 2.0f;
    g.computeCoefficients();
    // outputGain multiplies only the numerator, exactly. The poles stay put, so the response keeps
    // its shape and the measured sine gain doubles.
    EXPECT_EQ(2 * f.b0, g.b0);
    EXPECT_EQ(2 * f.b1, g.b1);
    EXPECT_EQ(2 * f.b2, g.b2);
    EXPECT_EQ(f.a1, g.a1);
    EXPECT_NEAR(2 * measuredGain(f, 300.0), measuredGain(g, 300.0), 1e-5);
}

TEST(MatchedBiquad, MixBlendsDryAndFiltered)
{
    std::vector<float> x(256);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(std::sin(0.3 * double(i)) + 0.1);

    auto dry = makeSection(1, 44100.0f, 5000.0f, 0.7071f);
    // mix = 0 must hand back the input bit for bit, because EXPECT_EQ compares the whole vectors.
    dry.mix = 0.0f;
    std::vector<float> y(x.size());
    dry.process(x.data(), y.data(), int(x.size()));
    EXPECT_EQ(x, y);

    // Half mix: half the input plus half the fully filtered signal.
    auto wet = makeSection(1, 44100.0f, 5000.0f, 0.7071f);
    // half is copied from wet before either runs, so both start from identical coefficients and
    // empty history.
    auto half = wet;
    half.mix = 0.5f;
    std::vector<float> full(x.size()), mixed(x.size());
    wet.process(x.data(), full.data(), int(x.size()));
    half.process(x.data(), mixed.data(), int(x.size()));
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(0.5 * x[i] + 0.5 * full[i], mixed[i], 1e-6) << i;

    // In place gives the same as separate buffers.
    auto inPlace = makeSection(1, 44100.0f, 5000.0f, 0.7071f);
    auto buffer = x;
    // In place, process must read each input sample before it writes the output at the same index,
    // or the result would differ from full.
    inPlace.process(buffer.data(), buffer.data(), int(buffer.size()));
    EXPECT_EQ(full, buffer);
}

TEST(MatchedBiquad, DirectFormMatchesDifferenceEquation)
{
    // A band-pass with Q 1.5 runs over a repeating −3..3 ramp. g does the processing, so f's
    // coefficients stay available to the reference loop below.
    auto f = makeSection(2, 44100.0f, 700.0f, 1.5f);
    std::vector<float> x(100);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(i % 7) - 3.0f;
    std::vector<float> y(x.size());
    auto g = f;
    g.process(x.data(), y.data(), int(x.size()));
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        // The reference accumulates in double, keeps its output history unrounded and rounds only
        // when comparing. ASSERT_EQ demands bit equality, so process must keep y1 and y2 in double
        // as well.
        const double out = f.b0 * x[i] + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
        x2 = x1;
        x1 = x[i];
        y2 = y1;
        y1 = out;
        ASSERT_EQ(float(out), y[i]) << i;
    }
}

TEST(MatchedBiquad, SettingsThatDescribeNoFilterKeepCoefficients)
{
    const auto good = makeSection(0, 44100.0f, 1000.0f, 0.7071f);
    struct Bad
    {
        float rate, hz, q, gain;
        int type;
    };
    // The bad settings are zero rate, zero, negative or NaN frequency, zero Q, zero gain for type
    // 3, negative gain for type 5 and the unknown type 9. Each must leave a1, b0 and b1 exactly as
    // the good design set them.
    for (const Bad b : {Bad{0.0f, 1000.0f, 0.7f, 1.0f, 0}, Bad{44100.0f, 0.0f, 0.7f, 1.0f, 1},
                        Bad{44100.0f, -5.0f, 0.7f, 1.0f, 0}, Bad{44100.0f, NAN, 0.7f, 1.0f, 0},
                        Bad{44100.0f, 1000.0f, 0.0f, 1.0f, 0}, Bad{44100.0f, 1000.0f, 0.7f, 0.0f, 3},
                        Bad{44100.0f, 1000.0f, 0.7f, -1.0f, 5}, Bad{44100.0f, 1000.0f, 0.7f, 1.0f, 9}})
    {
        auto f = good;
        f.sampleRate = b.rate;
        f.frequency = b.hz;
        f.q = b.q;
        f.gain = b.gain;
        f.type = b.type;
        f.computeCoefficients();
        EXPECT_EQ(good.a1, f.a1);
        EXPECT_EQ(good.b0, f.b0);
        EXPECT_EQ(good.b1, f.b1);
    }
}

// Both sections in one pass give, bit for bit, the section rule applied by
// one section after the other: y = b0·x + b1·x1 + b2·x2 − a1·y1 − a2·y2 in
// double, out = (1 − mix)·x + mix·y rounded to float.
TEST(MatchedBiquadFilter, PairInOnePassEqualsOneSectionAfterTheOther)
{
    using Reference = signal_analysis::ReferenceBiquad;
    // High-pass mixes of 1, 0.5 and 0 and low-pass mixes of 1 and 0.25 cover wet, blended and dry
    // sections in each position of the pair.
    for (float mixA : {1.0f, 0.5f, 0.0f})
        for (float mixB : {1.0f, 0.25f})
        {
            MatchedBiquadFilter hp = makeSection(MatchedBiquadFilter::highPass, 48000.0f, 260.0f, 0.70710677f);
            MatchedBiquadFilter lp = makeSection(MatchedBiquadFilter::lowPass, 48000.0f, 6250.0f, 0.70710677f);
            hp.mix = mixA;
            lp.mix = mixB;
            // Each reference holds a copy of one section's coefficients. rb.step(ra.step(x)) is
            // the high-pass followed by the low-pass, one sample at a time.
            Reference ra{hp.b0, hp.b1, hp.b2, hp.a1, hp.a2};
            Reference rb{lp.b0, lp.b1, lp.b2, lp.a1, lp.a2};
            ra.mix = mixA;
            rb.mix = mixB;
            std::vector<float> x(3000);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = float(std::sin(0.002 * double(i)) + 0.3 * std::sin(1.9 * double(i)));
            auto y = x;
            // The bounds split the 3000 samples into blocks of 1, 127, 872 and 2000, so history
            // must carry across every block edge, including after a single-sample block.
            const int bounds[] = {0, 1, 128, 1000, 3000}; // in place, blocks of several sizes
            for (int b = 0; b + 1 < 5; ++b)
                MatchedBiquadFilter::processPair(hp, lp, y.data() + bounds[b], y.data() + bounds[b],
                                                 bounds[b + 1] - bounds[b]);
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_EQ(rb.step(ra.step(x[i])), y[i]) << mixA << " " << mixB << " " << i;
            // The sections' histories must also match the reference, so a later block would
            // continue identically.
            EXPECT_EQ(ra.y1, hp.y1);
            EXPECT_EQ(rb.y2, lp.y2);
            EXPECT_EQ(rb.x1, lp.x1);

            // One section alone follows the same rule.
            MatchedBiquadFilter single = makeSection(MatchedBiquadFilter::lowPass, 48000.0f, 6250.0f, 0.70710677f);
            single.mix = mixA;
            Reference rs{single.b0, single.b1, single.b2, single.a1, single.a2};
            rs.mix = mixA;
            auto z = x;
            single.process(z.data(), z.data(), 3000);
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_EQ(rs.step(x[i]), z[i]) << mixA << " " << i;
        }
}

// Two channels' pairs in the lanes of one loop give each channel, bit for
// bit, what its pair gives alone: channels with their own tunings, mixes
// (one wet only, one blended; a lane whose sections are all wet beside one
// that is not) and signals, in place and not, over blocks of several sizes.
TEST(MatchedBiquadFilter, TwoPairsSideBySideEqualEachPairAlone)
{
    struct Tuning
    {
        float highPass, lowPass, mixHigh, mixLow;
    };
    // The cases give each channel its own corners. They include identical channels, a low-pass at
    // 22000 Hz near the 24000 Hz Nyquist, one channel blended beside one wet, and dry or partial
    // mixes on both.
    const Tuning cases[][2] = {
        {{10.0f, 22000.0f, 1.0f, 1.0f}, {10.0f, 22000.0f, 1.0f, 1.0f}},
        {{45.0f, 6500.0f, 1.0f, 1.0f}, {120.0f, 6000.0f, 1.0f, 1.0f}},
        {{260.0f, 3000.0f, 1.0f, 1.0f}, {60.0f, 9000.0f, 0.5f, 1.0f}},
        {{20.0f, 1000.0f, 0.0f, 0.25f}, {500.0f, 22000.0f, 1.0f, 0.75f}},
    };
    for (const auto& c : cases)
        for (bool inPlace : {true, false})
        {
            MatchedBiquadFilter sections[2][2], alone[2][2];
            for (int ch = 0; ch < 2; ++ch)
            {
                for (MatchedBiquadFilter* s : {sections[ch], alone[ch]})
                {
                    s[0] = makeSection(MatchedBiquadFilter::highPass, 48000.0f, c[ch].highPass, 0.70710677f);
                    s[1] = makeSection(MatchedBiquadFilter::lowPass, 48000.0f, c[ch].lowPass, 0.70710677f);
                    s[0].mix = c[ch].mixHigh;
                    s[1].mix = c[ch].mixLow;
                }
            }
            std::vector<float> x[2], y[2], expected[2];
            for (int ch = 0; ch < 2; ++ch)
            {
                x[ch].resize(3000);
                for (size_t i = 0; i < x[ch].size(); ++i)
                    x[ch][i] = float(std::sin((0.002 + 0.001 * ch) * double(i)) + 0.3 * std::sin(1.9 * double(i)) +
                                     (i == 17 ? 1.0 : 0.0));
                y[ch] = inPlace ? x[ch] : std::vector<float>(x[ch].size());
                expected[ch] = x[ch];
                // The expected output is processPair on the alone copies in one 3000-sample block.
                // processTwoPairs must match it when split into blocks of 1, 4, 123, 872 and 2000.
                MatchedBiquadFilter::processPair(alone[ch][0], alone[ch][1], expected[ch].data(),
                                                 expected[ch].data(), 3000);
            }
            // In place, the inputs point into y, so each block reads and writes the same buffer.
            const float* in[2] = {inPlace ? y[0].data() : x[0].data(), inPlace ? y[1].data() : x[1].data()};
            const int bounds[] = {0, 1, 5, 128, 1000, 3000};
            for (int b = 0; b + 1 < 6; ++b)
                MatchedBiquadFilter::processTwoPairs(sections[0][0], sections[0][1], sections[1][0], sections[1][1],
                                                     in[0] + bounds[b], in[1] + bounds[b], y[0].data() + bounds[b],
                                                     y[1].data() + bounds[b], bounds[b + 1] - bounds[b]);
            for (int ch = 0; ch < 2; ++ch)
            {
                for (size_t i = 0; i < x[ch].size(); ++i)
                    ASSERT_EQ(expected[ch][i], y[ch][i]) << "channel " << ch << " sample " << i;
                for (int k = 0; k < 2; ++k)
                {
                    EXPECT_EQ(alone[ch][k].x1, sections[ch][k].x1);
                    EXPECT_EQ(alone[ch][k].x2, sections[ch][k].x2);
                    EXPECT_EQ(alone[ch][k].y1, sections[ch][k].y1);
                    EXPECT_EQ(alone[ch][k].y2, sections[ch][k].y2);
                }
            }
        }
}

// A section's first block that comes while a retune is being written takes
// the design complete before it, not the pass-through it was made with.
TEST(MatchedBiquadFilter, AFirstBlockDuringARetuneTakesTheLastWholeDesign)
{
    const MatchedBiquadFilter designed = makeSection(MatchedBiquadFilter::highPass, 48000.0f, 500.0f, 0.70710677f);
    MatchedBiquadFilter section = designed;
    // A writer in the middle of its next design, as another thread leaves it.
    section.coefficientVersion = section.coefficientVersion.load() + 1u;
    section.b0 = 0.25;
    section.a1 = 0.5;
    float sample = 1.0f;
    section.process(&sample, &sample, 1);
    const double expected[5] = {designed.b0, designed.b1, designed.b2, designed.a1, designed.a2};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(section.blockCoefficients[k], expected[k]) << "coefficient " << k;
}

// A section retuned from another thread while blocks run: every block takes
// one complete design, never a mix of two.
TEST(MatchedBiquadFilter, BlocksTakeWholeDesignsWhileRetuned)
{
    // shared starts at the 20 Hz design. The control thread alternates 500 Hz and 20 Hz designs,
    // so every complete design equals either low or high.
    MatchedBiquadFilter shared = makeSection(MatchedBiquadFilter::highPass, 48000.0f, 20.0f, 0.70710677f);
    const MatchedBiquadFilter low = makeSection(MatchedBiquadFilter::highPass, 48000.0f, 20.0f, 0.70710677f);
    const MatchedBiquadFilter high = makeSection(MatchedBiquadFilter::highPass, 48000.0f, 500.0f, 0.70710677f);
    auto isDesign = [](const double* c, const MatchedBiquadFilter& f)
    { return c[0] == f.b0 && c[1] == f.b1 && c[2] == f.b2 && c[3] == f.a1 && c[4] == f.a2; };
    std::atomic<bool> done{false};
    std::thread control(
        [&]
        {
            for (int k = 0; k < 200000; ++k)
            {
                shared.frequency = k % 2 == 0 ? 500.0f : 20.0f;
                shared.computeCoefficients();
            }
            done = true;
        });
    float sample = 0.0f;
    int blocks = 0;
    bool whole = true;
    // The loop runs until the writer finishes and at least 1000 blocks have run. It stops at the
    // first block whose coefficients match neither design.
    while ((!done.load() || blocks < 1000) && whole)
    {
        shared.process(&sample, &sample, 1);
        whole = isDesign(shared.blockCoefficients, low) || isDesign(shared.blockCoefficients, high);
        ++blocks;
    }
    control.join();
    EXPECT_TRUE(whole) << "after " << blocks << " blocks";
}
