/*
 * Tests IIR filters built from analog prototypes: coefficients written into analogDenominator and
 * analogNumerator (index equals the power of s) are turned into digital ones by updateCoefficients
 * or designBilinear, then run through processSample or processBlock in the TDFII form. The results
 * are checked against two independent references in this file: evalAnalog for the analog response
 * and directForm for the time-domain output. Further tests cover sample-rate changes, impulse
 * responses, coefficient listeners, the parameter handling of ParametricIIRFilter, redesign from
 * another thread, and the SpeakerResonanceFilter coefficients.
 */
#include "dsp/IIRFilter.h"
#include "SignalAnalysis.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <limits>
#include <thread>
#include <vector>

namespace
{

using namespace Vantor;
using cplx = std::complex<double>;
using signal_analysis::dft;
using signal_analysis::pi;

template <int N>
using Filter = IIRFilter<double, N, TDFII, 0>;

// Analog polynomial (index = power of s) at s.
template <typename T>
cplx evalAnalog(const T* c, int order, cplx s)
{
    // Horner's rule from the highest power down: for order 2 it forms (c2 s + c1) s + c0 with one
    // multiply per step.
    cplx sum(0.0, 0.0);
    for (int k = order; k >= 0; --k)
        sum = sum * s + static_cast<double>(c[k]);
    return sum;
}

// Direct (non-transposed) difference equation, as an independent reference.
std::vector<double> directForm(const double* a, const double* b, int order, const std::vector<double>& x)
{
    // Assumes a[0] is 1, which holds because the design normalises the denominator (checked at the
    // updateCoefficients calls). Terms that reach before sample 0 are skipped, so the reference
    // starts from zero state, like a freshly designed filter.
    std::vector<double> y(x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
    {
        double acc = 0.0;
        for (int k = 0; k <= order; ++k)
            if (n >= static_cast<size_t>(k))
                acc += b[k] * x[n - static_cast<size_t>(k)];
        for (int k = 1; k <= order; ++k)
            if (n >= static_cast<size_t>(k))
                acc -= a[k] * y[n - static_cast<size_t>(k)];
        y[n] = acc;
    }
    return y;
}

// With rate 1 the transform constant is K = 2 fs = 2, so 1/(1+s) becomes (1 + z^-1) / ((1 + z^-1)
// + 2(1 - z^-1)) = (1 + z^-1) / (3 - z^-1); dividing through by 3 gives a = {1, -1/3} and b =
// {1/3, 1/3}.
TEST(BilinearDesign, FirstOrderWorkedExample)
{
    Filter<1> f(1.0f);
    f.analogDenominator[0] = 1.0;
    f.analogDenominator[1] = 1.0;
    f.analogNumerator[0] = 1.0;
    f.updateCoefficients();
    EXPECT_DOUBLE_EQ(f.digitalDenominator[0], 1.0);
    EXPECT_DOUBLE_EQ(f.digitalDenominator[1], -1.0 / 3.0);
    EXPECT_DOUBLE_EQ(f.digitalNumerator[0], 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(f.digitalNumerator[1], 1.0 / 3.0);
}

// den and num each hold order + 1 coefficients, index equal to the power of s.
struct Prototype
{
    int order;
    std::vector<double> den, num;
};

// Low-pass, band-pass, high-shelf-like and a fifth-order prototype.
const Prototype kPrototypes[] = {
    {2, {1.0, 1.0 / (0.7 * 2 * pi * 1000), 1.0 / std::pow(2 * pi * 1000, 2)}, {1.0, 0.0, 0.0}},
    {2, {1.0, 1.0 / (4.0 * 2 * pi * 300), 1.0 / std::pow(2 * pi * 300, 2)}, {0.0, 1.0 / (4.0 * 2 * pi * 300), 0.0}},
    {3, {1.0, 3e-4, 2e-8, 1e-12}, {2.0, 1e-4, 5e-8, 3e-12}},
    {5, {1.0, 2e-4, 3e-8, 2e-12, 1e-16, 1e-21}, {0.5, 1e-4, 1e-8, 1e-12, 2e-17, 1e-21}},
};

// The impulse response is 32768 samples long, so the response of every prototype here has died
// away before the DFT truncates it.
template <int N>
void checkMatchesAnalogAtWarpedFrequency(const Prototype& p, float rate)
{
    Filter<N> f(rate);
    for (int k = 0; k <= N; ++k)
    {
        f.analogDenominator[k] = p.den[static_cast<size_t>(k)];
        f.analogNumerator[k] = p.num[static_cast<size_t>(k)];
    }
    f.updateCoefficients();
    // Exact equality: the design divides every coefficient by the z^0 denominator term, which
    // leaves exactly 1.
    EXPECT_EQ(f.digitalDenominator[0], 1.0);

    std::vector<double> h(1 << 15);
    f.getImpulseResponse(h.data(), static_cast<int>(h.size()), rate);

    // No prewarping: digital frequency f maps to the analog frequency 2 fs tan(pi f / fs).
    for (double hz : {20.0, 300.0, 1000.0, 5000.0, 15000.0})
    {
        // At 44100 Hz and 1000 Hz this gives 88200 · tan(0.0712), about 6294 rad/s, against 6283
        // rad/s for 2 pi 1000, so the match only holds at the warped point.
        const double warped = 2.0 * rate * std::tan(pi * hz / rate);
        const cplx s(0.0, warped);
        const cplx analog = evalAnalog(p.num.data(), N, s) / evalAnalog(p.den.data(), N, s);
        const cplx digital = dft(h, hz / rate);
        // The tolerance is relative once the analog magnitude exceeds 1 and absolute below that,
        // so large gains are not held to an absolute 1e-6.
        EXPECT_NEAR(std::abs(digital - analog), 0.0, 1e-6 * std::max(1.0, std::abs(analog))) << N << " at " << hz;
    }
}

TEST(BilinearDesign, DigitalResponseEqualsAnalogAtWarpedFrequency)
{
    for (float rate : {44100.0f, 96000.0f})
    {
        checkMatchesAnalogAtWarpedFrequency<2>(kPrototypes[0], rate);
        checkMatchesAnalogAtWarpedFrequency<2>(kPrototypes[1], rate);
        checkMatchesAnalogAtWarpedFrequency<3>(kPrototypes[2], rate);
        checkMatchesAnalogAtWarpedFrequency<5>(kPrototypes[3], rate);
    }
}

TEST(BilinearDesign, EdgesOfTheTransformAreDcAndNyquist)
{
    // z^0 coefficient is sum c[k] K^k, z^-N coefficient sum c[k] (-K)^k, before normalisation.
    const double den[] = {2.0, 3.0, 5.0}, num[] = {7.0, 11.0, 13.0};
    double dd[3], dn[3];
    designBilinear<double, 2>(den, num, 10.0f, dd, dn);
    // K is 2 fs, here 2 · 10.
    const double k = 20.0;
    const double a0 = 2.0 + 3.0 * k + 5.0 * k * k;
    EXPECT_DOUBLE_EQ(dn[0], (7.0 + 11.0 * k + 13.0 * k * k) / a0);
    EXPECT_DOUBLE_EQ(dd[2], (2.0 - 3.0 * k + 5.0 * k * k) / a0);
    EXPECT_DOUBLE_EQ(dn[2], (7.0 - 11.0 * k + 13.0 * k * k) / a0);
    // DC gain is preserved: sum b / sum a = num[0] / den[0].
    EXPECT_NEAR((dn[0] + dn[1] + dn[2]) / (dd[0] + dd[1] + dd[2]), 3.5, 1e-12);
}

// Uses the second-order band-pass prototype at 48 kHz; the input is a sine with a unit impulse
// added at sample 17, so a transient is present as well as a steady tone.
struct SecondOrderFixture : ::testing::Test
{
    Filter<2> filter{48000.0f};
    std::vector<double> input;

    void SetUp() override
    {
        const auto& p = kPrototypes[1];
        for (int k = 0; k <= 2; ++k)
        {
            filter.analogDenominator[k] = p.den[static_cast<size_t>(k)];
            filter.analogNumerator[k] = p.num[static_cast<size_t>(k)];
        }
        filter.updateCoefficients();
        for (int i = 0; i < 200; ++i)
            input.push_back(std::sin(0.3 * i) + (i == 17 ? 1.0 : 0.0));
    }

    std::vector<double> run(const std::vector<double>& x)
    {
        std::vector<double> y(x.size());
        for (size_t i = 0; i < x.size(); ++i)
            y[i] = filter.processSample(x[i]);
        return y;
    }
};

TEST_F(SecondOrderFixture, TransposedFormEqualsDirectForm)
{
    // Copies the designed coefficients so that directForm computes the same equation without the
    // transposed state.
    const double a[3] = {filter.digitalDenominator[0], filter.digitalDenominator[1], filter.digitalDenominator[2]};
    const double b[3] = {filter.digitalNumerator[0], filter.digitalNumerator[1], filter.digitalNumerator[2]};
    const auto expected = directForm(a, b, 2, input);
    const auto y = run(input);
    for (size_t i = 0; i < y.size(); ++i)
        EXPECT_NEAR(y[i], expected[i], 1e-12) << i;
}

TEST_F(SecondOrderFixture, BlockInPlaceEqualsSamplesAndResetClearsState)
{
    const auto expected = run(input);
    filter.reset();
    auto buffer = input;
    // Calls the block form through the base-class reference, with the same buffer as input and
    // output.
    BaseIIRFilter<double>& base = filter;
    base.processBlock(buffer.data(), buffer.data(), static_cast<int>(buffer.size()));
    EXPECT_EQ(buffer, expected);

    // After reset, per-sample processing must repeat the first run exactly, which shows that reset
    // returns to the initial zero state.
    filter.reset();
    EXPECT_EQ(run(input), expected);
}

TEST_F(SecondOrderFixture, SampleRateChangeRedesignsAndKeepsState)
{
    run(input);

    // Equal rate: nothing changes, the running output continues seamlessly.
    Filter<2> twin(48000.0f);
    std::copy(std::begin(filter.analogDenominator), std::end(filter.analogDenominator), twin.analogDenominator);
    std::copy(std::begin(filter.analogNumerator), std::end(filter.analogNumerator), twin.analogNumerator);
    twin.updateCoefficients();
    for (double x : input)
        twin.processSample(x);

    filter.setSampleRate(48000.0f);
    EXPECT_EQ(filter.processSample(0.25), twin.processSample(0.25));

    filter.setSampleRate(96000.0f);
    EXPECT_EQ(filter.getSampleRate(), 96000.0f);
    double expectedDen[3], expectedNum[3];
    // The redesign at the new rate must equal designBilinear applied to the unchanged analog
    // prototype.
    designBilinear<double, 2>(filter.analogDenominator, filter.analogNumerator, 96000.0f, expectedDen, expectedNum);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(filter.digitalNumerator[i], expectedNum[i]);
    // The state is kept: the next output is not that of a fresh filter.
    Filter<2> fresh(96000.0f);
    std::copy(std::begin(filter.analogDenominator), std::end(filter.analogDenominator), fresh.analogDenominator);
    std::copy(std::begin(filter.analogNumerator), std::end(filter.analogNumerator), fresh.analogNumerator);
    fresh.updateCoefficients();
    EXPECT_NE(filter.processSample(0.0), fresh.processSample(0.0));
}

// The impulse response must ignore the filter's leftover state: at its own rate it equals a
// freshly designed filter fed a unit impulse.
TEST_F(SecondOrderFixture, ImpulseResponseAtOwnAndOtherRate)
{
    run(input); // leave some state behind
    std::vector<double> atOwnRate(64);
    filter.getImpulseResponse(atOwnRate.data(), 64, 48000.0f);

    Filter<2> fresh(48000.0f);
    std::copy(std::begin(filter.analogDenominator), std::end(filter.analogDenominator), fresh.analogDenominator);
    std::copy(std::begin(filter.analogNumerator), std::end(filter.analogNumerator), fresh.analogNumerator);
    fresh.updateCoefficients();
    std::vector<double> impulse(64, 0.0);
    impulse[0] = 1.0;
    std::vector<double> direct(64);
    for (size_t i = 0; i < 64; ++i)
        direct[i] = fresh.processSample(impulse[i]);
    EXPECT_EQ(atOwnRate, direct);

    // At another rate: the prototype's design at that rate; the filter is untouched.
    const double nextBefore = Filter<2>(filter).processSample(0.5);
    std::vector<double> atOtherRate(64);
    filter.getImpulseResponse(atOtherRate.data(), 64, 44100.0f);
    fresh.setSampleRate(44100.0f);
    fresh.reset();
    for (size_t i = 0; i < 64; ++i)
        EXPECT_EQ(atOtherRate[i], fresh.processSample(impulse[i]));
    EXPECT_EQ(filter.getSampleRate(), 48000.0f);
    EXPECT_EQ(filter.processSample(0.5), nextBefore);
}

// Records what each notification carries; n is the order, so the numerator has n + 1 entries.
// order, when set, is shared between listeners to record the sequence of calls by id.
struct RecordingListener : BaseIIRFilter<double>::CoefficentsChangeListener
{
    std::vector<std::vector<double>> numerators;
    BaseIIRFilter<double>* lastFilter = nullptr;
    int lastOrder = 0;
    std::vector<int>* order = nullptr;
    int id = 0;

    void coefficientsChanged(BaseIIRFilter<double>* filter, const double* aDen, const double*, const double* dDen,
                             const double* dNum, int n) override
    {
        lastFilter = filter;
        lastOrder = n;
        // Both the analog and the digital denominator must arrive normalised to a leading 1.
        EXPECT_EQ(dDen[0], 1.0);
        EXPECT_EQ(aDen[0], 1.0);
        numerators.emplace_back(dNum, dNum + n + 1);
        if (order != nullptr)
            order->push_back(id);
    }
};

TEST_F(SecondOrderFixture, ListenersHearEveryDesignInOrderButNotImpulseResponses)
{
    std::vector<int> calls;
    RecordingListener first, second;
    first.order = second.order = &calls;
    first.id = 1;
    second.id = 2;
    filter.addCoefficientsListener(&first);
    filter.addCoefficientsListener(&second);

    filter.updateCoefficients();
    filter.setSampleRate(96000.0f);
    filter.setSampleRate(96000.0f); // equal rate: no design
    std::vector<double> h(8);
    filter.getImpulseResponse(h.data(), 8, 44100.0f);

    // updateCoefficients and the first setSampleRate each notify both listeners in the order they
    // were added; the equal-rate call and the impulse response at 44100 add nothing, so four calls
    // in all.
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(first.lastFilter, &filter);
    EXPECT_EQ(first.lastOrder, 2);
    ASSERT_EQ(first.numerators.size(), 2u);
    EXPECT_EQ(first.numerators[1], std::vector<double>(filter.digitalNumerator, filter.digitalNumerator + 3));

    // Once removed, first gets no further calls while second still hears the redesign.
    filter.removeCoefficientsListener(&first);
    filter.updateCoefficients();
    EXPECT_EQ(calls.back(), 2);
    EXPECT_EQ(first.numerators.size(), 2u);
}

// The block form reads coefficients and state once per block; its output must
// be that of the per-sample form to the bit, at every order, for any split of
// the signal into blocks, in place or not, and the state must carry over.
template <int N>
void checkBlockFormEqualsSampleForm()
{
    Filter<N> bySample(48000.0f), byBlock(48000.0f);
    // Real poles (stable at any order) from 300 Hz up, numerator of the same order.
    double den[N + 1] = {1.0};
    for (int p = 0; p < N; ++p)
        for (int k = p + 1; k >= 1; --k)
            den[k] += den[k - 1] / (2 * pi * (300.0 + 900.0 * p));
    for (int k = 0; k <= N; ++k)
    {
        bySample.analogDenominator[k] = byBlock.analogDenominator[k] = den[k];
        // The numerator scales each denominator coefficient by 0.3 + 0.1 k, so it has full order
        // and exercises every b tap.
        bySample.analogNumerator[k] = byBlock.analogNumerator[k] = den[k] * (0.3 + 0.1 * k);
    }
    bySample.updateCoefficients();
    byBlock.updateCoefficients();

    std::vector<double> x(3000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(0.37 * i) + 0.5 * std::sin(0.011 * i) + (i % 97 == 0 ? 2.0 : 0.0);
    std::vector<double> expected(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        expected[i] = bySample.processSample(x[i]);

    std::vector<double> inPlace = x, separate(x.size());
    size_t start = 0;
    // Block sizes run 1, 6, 31, 156, 160, 180, ..., giving many different split points.
    for (int block = 1; start < x.size(); block = block * 5 % 311 + 1)
    {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), x.size() - start));
        // Odd sizes run in place; even sizes write to a separate buffer and are copied back, so
        // inPlace ends up holding the whole output either way.
        if (block % 2)
            byBlock.processBlock(inPlace.data() + start, inPlace.data() + start, n);
        else
        {
            byBlock.processBlock(x.data() + start, separate.data() + start, n);
            std::copy(separate.begin() + static_cast<long>(start), separate.begin() + static_cast<long>(start) + n,
                      inPlace.begin() + static_cast<long>(start));
        }
        start += static_cast<size_t>(n);
    }
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(inPlace[i], expected[i]) << "order " << N << " sample " << i;
    // A sample after the blocks continues from their state.
    EXPECT_EQ(byBlock.processSample(0.25), bySample.processSample(0.25));
}

TEST(TransposedForm, BlockFormEqualsSampleFormToTheBit)
{
    checkBlockFormEqualsSampleForm<1>();
    checkBlockFormEqualsSampleForm<2>();
    checkBlockFormEqualsSampleForm<3>();
    checkBlockFormEqualsSampleForm<4>();
    checkBlockFormEqualsSampleForm<5>();
}

TEST(TransposedForm, FirstOrderRunsOnlyTheLastStep)
{
    const double a[] = {1.0, -0.5}, b[] = {0.25, 0.75};
    double s[1] = {0.0};
    EXPECT_EQ((TDFII<double>::step<1>(1.0, a, b, s)), 0.25);
    EXPECT_EQ(s[0], 0.75 + 0.5 * 0.25);
    EXPECT_EQ((TDFII<double>::step<1>(0.0, a, b, s)), 0.875);
}

// Order 2 with two parameters; the constructor sends one parameterChanging per parameter and then
// one design, which is why a fresh instance has designs 1 and changing 2.
struct TwoParameterFilter final : ParametricIIRFilter<double, 2, 2, TDFII, 0>
{
    int designs = 0;
    int changing = 0;

    TwoParameterFilter() : ParametricIIRFilter(44100.0f)
    {
        for (int i = 0; i < 2; ++i)
            parameterChanging(i, parameters[i]);
        parametersChanged();
    }

    // Only counts calls; the test at setParameter shows the two calls made there add one to this
    // count between them.
    void parameterChanging(int, float) override { ++changing; }

    void parametersChanged() override
    {
        ++designs;
        // Low-pass whose corner follows parameter 0, gain parameter 1.
        const double w = 2 * pi * (100.0 + 10000.0 * parameters[0]);
        analogDenominator[0] = 1.0;
        analogDenominator[1] = std::sqrt(2.0) / w;
        analogDenominator[2] = 1.0 / (w * w);
        // The denominator's constant term is 1, so the DC gain equals parameters[1].
        analogNumerator[0] = parameters[1];
        updateCoefficients();
    }
};

TEST(ParametricFilter, StartsAtHalfAndRedesignsOnlyWhenAsked)
{
    TwoParameterFilter f;
    EXPECT_EQ(f.getParameter(0), 0.5f);
    EXPECT_EQ(f.getParameter(1), 0.5f);
    EXPECT_EQ(f.designs, 1);
    EXPECT_EQ(f.changing, 2);
    const double b0 = f.digitalNumerator[0];

    // With the redesign flag false the value is stored but the coefficients stay as they were; the
    // later redesign of parameter 0 picks up this stored 1.0, which sets the DC gain checked
    // below.
    f.setParameter(1, 1.0f, false);
    EXPECT_EQ(f.getParameter(1), 1.0f);
    EXPECT_EQ(f.designs, 1);
    EXPECT_EQ(f.digitalNumerator[0], b0);

    f.setParameter(0, 0.2f, true);
    EXPECT_EQ(f.designs, 2);
    EXPECT_EQ(f.changing, 3);
    EXPECT_NE(f.digitalNumerator[0], b0);
    // DC gain follows parameter 1.
    double sb = 0, sa = 0;
    for (int i = 0; i < 3; ++i)
    {
        sb += f.digitalNumerator[i];
        sa += f.digitalDenominator[i];
    }
    EXPECT_NEAR(sb / sa, 1.0, 1e-12);
}

TEST(ParametricFilter, ValuesThatAreNotFiniteAndIndicesOutsideTheListAreIgnored)
{
    TwoParameterFilter f;
    f.setParameter(0, 0.25f, true);
    const double b0 = f.digitalNumerator[0];
    const int designs = f.designs;
    // Each non-finite value is offered to both parameters, with and without a redesign; none may
    // be stored or cause a design.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()})
    {
        f.setParameter(0, bad, true);
        f.setParameter(1, bad, false);
    }
    // Indices -1 and 2 lie outside the two parameters and must change nothing.
    f.setParameter(-1, 0.9f, true);
    f.setParameter(2, 0.9f, true);
    EXPECT_EQ(f.getParameter(0), 0.25f);
    EXPECT_EQ(f.getParameter(1), 0.5f);
    EXPECT_EQ(f.designs, designs);
    EXPECT_EQ(f.digitalNumerator[0], b0);
    // Finite values outside 0..1 are the filter's to judge: they are stored.
    f.setParameter(1, 3.0f, false);
    EXPECT_EQ(f.getParameter(1), 3.0f);
}

// A filter driven directly is redesigned on the thread that delivers
// parameter changes while the audio thread runs it: each coefficient is read
// whole, old or new, and once the changes stop the last design runs. (Blocks
// run during the changes may mix designs; their output is not checked.)
TEST(ParametricFilter, RedesignFromAnotherThreadWhileProcessing)
{
    TwoParameterFilter f;
    std::atomic<bool> processing{false}, done{false};
    // The control thread waits until the first block has started, so the redesigns really overlap
    // processing.
    std::thread control(
        [&]
        {
            while (!processing)
                std::this_thread::yield();
            for (int k = 0; k <= 2000; ++k)
                f.setParameter(0, float(k % 11) / 10.0f, true);
            done = true;
        });
    std::vector<double> block(64);
    // Keeps processing until the control thread is done, and for at least 10 blocks.
    for (int blocks = 0; !done || blocks < 10; ++blocks)
    {
        processing = true;
        std::fill(block.begin(), block.end(), 1.0);
        f.processBlock(block.data(), block.data(), 64);
    }
    control.join();

    TwoParameterFilter reference;
    // The last value set was k = 2000, and 2000 % 11 is 9, so the final design uses parameter 0 =
    // 0.9.
    reference.setParameter(0, float(2000 % 11) / 10.0f, true);
    for (int i = 0; i < 3; ++i)
    {
        // Compared exactly: the last design must win whatever the audio thread was doing during
        // the changes.
        EXPECT_EQ(double(reference.digitalNumerator[i]), double(f.digitalNumerator[i])) << i;
        EXPECT_EQ(double(reference.digitalDenominator[i]), double(f.digitalDenominator[i])) << i;
    }
    // From rest, the last design's DC gain (parameter 1) after the transient.
    f.reset();
    // 6400 samples of constant 1 let the transient decay, so the last output is the DC gain, 0.5
    // from the default parameter 1.
    for (int b = 0; b < 100; ++b)
    {
        std::fill(block.begin(), block.end(), 1.0);
        f.processBlock(block.data(), block.data(), 64);
    }
    EXPECT_NEAR(0.5, block.back(), 1e-9);
}

TEST(SpeakerResonance, DoubleDesignHasTheCheckCoefficients)
{
    struct Case
    {
        float rate;
        double den[5];
        double num[5];
    };
    const Case cases[] = {
        {44100.0f,
         {1, -3.556063, 4.674507, -2.680759, 0.5623144},
         {1.770523, -6.632343, 9.283909, -5.752791, 1.330701}},
        {48000.0f,
         {1, -3.585126, 4.760803, -2.766174, 0.5904977},
         {1.784432, -6.717697, 9.455103, -5.894770, 1.372932}},
    };
    for (const auto& c : cases)
    {
        // The coefficients come from the constructor alone; each is compared with its tabulated
        // value at each of the two rates.
        SpeakerResonanceFilter<double> f(c.rate);
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_NEAR(f.digitalDenominator[i], c.den[i], 5e-6) << c.rate << " a" << i;
            EXPECT_NEAR(f.digitalNumerator[i], c.num[i], 5e-6) << c.rate << " b" << i;
        }
        // DC gain is the analog one at every rate.
        double sb = 0, sa = 0;
        for (int i = 0; i < 5; ++i)
        {
            sb += f.digitalNumerator[i];
            sa += f.digitalDenominator[i];
        }
        EXPECT_NEAR(sb / sa, -380933.882858662 / -450228.51684929966, 1e-6);
    }
}

TEST(SpeakerResonance, AnalogCurveHasItsResonanceAndRise)
{
    SpeakerResonanceFilter<double> f(44100.0f);
    auto gainDb = [&f](double hz)
    {
        // Evaluated on the unwarped j omega axis from the analog coefficients only, so these
        // levels describe the prototype and not the digital filter.
        const cplx s(0.0, 2 * pi * hz);
        return 20.0 * std::log10(std::abs(evalAnalog(f.analogNumerator, 4, s) / evalAnalog(f.analogDenominator, 4, s)));
    };
    EXPECT_NEAR(gainDb(0.0), -1.45, 0.01);
    EXPECT_NEAR(gainDb(70.5), 6.73, 0.02);
    EXPECT_NEAR(gainDb(475.0), -0.07, 0.01);
    EXPECT_NEAR(gainDb(20000.0), 5.84, 0.01);
}

TEST(SpeakerResonance, FloatCoefficientsFollowTheDoubleDesign)
{
    // One fourth-order section is badly conditioned in single precision: its
    // coefficients are close to the double design, its response is not
    // (the cabinet runs it factorised), so only the coefficients are compared.
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
    {
        SpeakerResonanceFilter<float> single(rate);
        SpeakerResonanceFilter<double> reference(rate);
        for (int i = 0; i < 5; ++i)
        {
            // The tolerance is relative above magnitude 1 and absolute below, because these
            // coefficients range from below 1 to about 9.
            EXPECT_NEAR(single.digitalDenominator[i], reference.digitalDenominator[i],
                        1e-6 * std::max(1.0, std::abs(reference.digitalDenominator[i])))
                << rate << " a" << i;
            EXPECT_NEAR(single.digitalNumerator[i], reference.digitalNumerator[i],
                        1e-6 * std::max(1.0, std::abs(reference.digitalNumerator[i])))
                << rate << " b" << i;
        }
    }
}

} // namespace
