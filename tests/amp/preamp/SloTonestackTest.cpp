#include "amp/preamp/SloTonestack.h"
#include "amp/FilterChecks.h"
#include "dsp/FilterParameterChangeSmoother.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace
{

using namespace Vantor;
using filter_checks::cplx;
using filter_checks::evaluate;
using filter_checks::expectDigitalMatchesAnalog;
using filter_checks::expectFiniteDesign;
using filter_checks::expectNormalisedRow;
using filter_checks::expectSamePrototype;

constexpr double stage4Output = 2887.243546690913;

SloTonestack tonestack(float bass, float middle, float treble, float volume, float rate = 44100.0f)
{
    SloTonestack f(rate, stage4Output);
    f.setParameter(SloTonestack::bass, bass, false);
    f.setParameter(SloTonestack::middle, middle, false);
    f.setParameter(SloTonestack::treble, treble, false);
    f.setParameter(SloTonestack::volume, volume, true);
    return f;
}

TEST(SloTonestackPrototype, ReferenceRows)
{
    struct Row
    {
        float knobs;
        std::vector<double> den, num;
    };
    const Row rows[] = {
        {0.5f,
         {0.00567390820244, 4.65481440798e-06, 4.34773974914e-10},
         {0.00041649984163, 1.73957010849e-07, 3.47172375497e-11}},
        {0.0f,
         {0.00295261095252, 1.0449470307e-06, 8.10988352733e-11},
         {3.18794109482e-06, 5.18084374215e-10, 3.06617979614e-15}},
        {1.0f,
         {0.0124044419954, 1.67891696472e-05, 1.28975349705e-09},
         {0.00663339785578, 4.54843334708e-06, 1.2148034333e-09}},
    };
    for (const Row& row : rows)
    {
        const SloTonestack f = tonestack(row.knobs, row.knobs, row.knobs, row.knobs);
        SCOPED_TRACE(row.knobs);
        const double d0 = f.analogDenominator[0];
        expectNormalisedRow(f.analogDenominator, d0, 1, row.den, "D");
        expectNormalisedRow(f.analogNumerator, d0, 1, row.num, "N");
        EXPECT_EQ(f.analogNumerator[0], 0.0);
    }
}

// The network solved numerically at one complex frequency: nodal analysis of
// the tone stack with a 1 V source behind the source resistance, the volume
// wiper's voltage returned. Independent of the closed form.
cplx solveNetwork(double t, double m, double b, double v, cplx s)
{
    enum Node
    {
        I,
        T,
        N,
        B,
        J,
        M,
        count
    };
    std::array<std::array<cplx, count + 1>, count> y{};
    auto stamp = [&y](int a, int c, cplx admittance)
    {
        y[a][a] += admittance;
        if (c >= 0)
        {
            y[c][c] += admittance;
            y[a][c] -= admittance;
            y[c][a] -= admittance;
        }
    };
    const double Rv1 = v * 1e6, Rv2 = (1.0 - v) * 1e6;
    stamp(I, -1, 1.0 / stage4Output);
    y[I][count] = 1.0 / stage4Output;
    stamp(I, T, s * 4.7e-10);
    stamp(T, N, 1.0 / ((1.0 - t) * 250000.0));
    stamp(N, B, 1.0 / (t * 250000.0));
    stamp(I, J, 1.0 / 47000.01);
    stamp(J, B, s * 2.2e-8);
    stamp(B, M, 1.0 / (b * 1e6 + (1.0 - m) * 25000.0));
    stamp(J, M, s * 2.2e-8);
    stamp(M, -1, 1.0 / (m * 25000.0));
    stamp(N, -1, 1.0 / 1000000.01);
    stamp(N, -1, 1.0 / (Rv1 + Rv2));

    // Gaussian elimination with partial pivoting.
    for (int col = 0; col < count; ++col)
    {
        int pivot = col;
        for (int r = col + 1; r < count; ++r)
            if (std::abs(y[r][col]) > std::abs(y[pivot][col]))
                pivot = r;
        std::swap(y[col], y[pivot]);
        for (int r = col + 1; r < count; ++r)
        {
            const cplx f = y[r][col] / y[col][col];
            for (int c = col; c <= count; ++c)
                y[r][c] -= f * y[col][c];
        }
    }
    std::array<cplx, count> x{};
    for (int r = count - 1; r >= 0; --r)
    {
        cplx sum = y[r][count];
        for (int c = r + 1; c < count; ++c)
            sum -= y[r][c] * x[c];
        x[r] = sum / y[r][r];
    }
    return x[N] * Rv1 / (Rv1 + Rv2);
}

TEST(SloTonestackPrototype, EqualsTheNetworkSolvedNumerically)
{
    // Positions chosen inside the clamp, so each resistance is known exactly
    // from the knob; bass and volume through their logarithmic taper.
    const float settings[][4] = {{0.5f, 0.5f, 0.5f, 0.5f},
                                 {0.1f, 0.9f, 0.3f, 0.7f},
                                 {0.95f, 0.05f, 0.8f, 0.2f},
                                 {0.3f, 0.2f, 0.99f, 0.98f},
                                 {0.7f, 0.6f, 0.02f, 0.4f}};
    for (const auto& k : settings)
    {
        const SloTonestack f = tonestack(k[0], k[1], k[2], k[3]);
        const double b = static_cast<double>(k[0] / (5.5f - 4.5f * k[0]));
        const double v = static_cast<double>(k[3] / (5.5f - 4.5f * k[3]));
        for (double hz : {10.0, 100.0, 400.0, 1000.0, 3000.0, 12000.0})
        {
            const cplx s(0.0, 2.0 * signal_analysis::pi * hz);
            const cplx closedForm = evaluate(f.analogNumerator, 3, s) / evaluate(f.analogDenominator, 3, s);
            const cplx network = solveNetwork(k[2], k[1], b, v, s);
            EXPECT_NEAR(std::abs(closedForm - network), 0.0, 1e-10 * std::abs(network))
                << k[0] << " " << k[1] << " " << k[2] << " " << k[3] << " at " << hz;
        }
    }
}

TEST(SloTonestackPrototype, MiddleKnobActsOnBothPartsOfItsPotentiometer)
{
    // The middle wiper splits 25 kOhm: lower part to ground, upper part in
    // series with the bass pot. At DC the network is open (N0 = 0), so D0 is
    // the resistive divider load: it depends on Rb + Rm, in which the middle
    // knob cancels, while N1 depends on the middle knob through both parts.
    const SloTonestack low = tonestack(0.5f, 0.2f, 0.5f, 0.5f);
    const SloTonestack high = tonestack(0.5f, 0.8f, 0.5f, 0.5f);
    EXPECT_DOUBLE_EQ(low.analogDenominator[0], high.analogDenominator[0]);
    EXPECT_NE(low.analogNumerator[1], high.analogNumerator[1]);
}

TEST(SloTonestackPrototype, KnobsAtTheEndsUseTheClampedPositions)
{
    // The clamp acts after the taper for bass and volume: a knob at 0 gives
    // the track fraction 0.005, not the taper of 0.005.
    const SloTonestack atEnds = tonestack(0.0f, 1.0f, 0.0f, 1.0f);
    const double bassAt = 0.005f, volumeAt = 0.995f;
    // Knob positions whose taper gives those fractions give the same prototype.
    auto inverseTaper = [](double y) { return static_cast<float>(5.5 * y / (1.0 + 4.5 * y)); };
    const SloTonestack inside = tonestack(inverseTaper(bassAt), 0.995f, 0.005f, inverseTaper(volumeAt));
    for (int k = 0; k <= 3; ++k)
    {
        EXPECT_NEAR(atEnds.analogDenominator[k], inside.analogDenominator[k], 1e-6 * atEnds.analogDenominator[k]);
        EXPECT_NEAR(atEnds.analogNumerator[k], inside.analogNumerator[k], 1e-6 * std::abs(atEnds.analogNumerator[k]));
    }
    expectFiniteDesign(atEnds, "ends");

    // Outside 0..1 the ends hold; a NaN written into the field reads as 0;
    // through setParameter a value that is not finite is ignored.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    expectSamePrototype(tonestack(-3.0f, 7.0f, -1e30f, 2.0f), atEnds, "outside");
    SloTonestack f = tonestack(0.0f, 1.0f, 0.0f, 1.0f);
    f.parameters[SloTonestack::middle] = nan;
    f.parametersChanged();
    expectFiniteDesign(f, "NaN");
    expectSamePrototype(f, tonestack(0.0f, 0.0f, 0.0f, 1.0f), "NaN");
    for (float bad : {nan, inf, -inf})
    {
        SloTonestack g = tonestack(0.0f, 1.0f, 0.0f, 1.0f);
        g.setParameter(SloTonestack::bass, bad, true);
        expectSamePrototype(g, atEnds, "ignored");
    }
}

TEST(SloTonestackResponse, DigitalResponseFollowsThePrototype)
{
    for (float rate : {44100.0f, 352800.0f})
        for (float knobs : {0.0f, 0.35f, 1.0f})
        {
            SloTonestack f = tonestack(knobs, 1.0f - knobs, knobs, 0.7f, rate);
            SCOPED_TRACE(knobs);
            expectDigitalMatchesAnalog(f, {40.0, 250.0, 800.0, 4000.0, 16000.0});
        }
}

TEST(SloTonestackResponse, ControlsActWhereAToneStackDoes)
{
    using filter_checks::analogGainDb;
    auto sweep = [](int knob, double hz)
    {
        float low[4] = {0.5f, 0.5f, 0.5f, 1.0f}, high[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        low[knob] = 0.0f;
        high[knob] = 1.0f;
        return analogGainDb(tonestack(high[0], high[1], high[2], high[3]), hz) -
               analogGainDb(tonestack(low[0], low[1], low[2], low[3]), hz);
    };
    // Bass turned from 0 to 1 lifts the lows and leaves the highs; treble the
    // reverse; middle lifts the middle most.
    EXPECT_GT(sweep(SloTonestack::bass, 40.0), 10.0);
    EXPECT_NEAR(sweep(SloTonestack::bass, 8000.0), 0.0, 0.1);
    EXPECT_GT(sweep(SloTonestack::treble, 8000.0), 10.0);
    EXPECT_LT(sweep(SloTonestack::treble, 40.0), 0.0);
    const double middleAt700 = sweep(SloTonestack::middle, 700.0);
    EXPECT_GT(middleAt700, 6.0);
    EXPECT_GT(middleAt700, sweep(SloTonestack::middle, 40.0) + 3.0);
    EXPECT_GT(middleAt700, sweep(SloTonestack::middle, 8000.0) + 3.0);

    const SloTonestack flat = tonestack(0.5f, 0.5f, 0.5f, 1.0f);
    // Volume scales the whole response without changing its shape.
    const SloTonestack quieter = tonestack(0.5f, 0.5f, 0.5f, 0.5f);
    const double drop = analogGainDb(flat, 1000.0) - analogGainDb(quieter, 1000.0);
    EXPECT_GT(drop, 6.0);
    EXPECT_NEAR(analogGainDb(flat, 100.0) - analogGainDb(quieter, 100.0), drop, 1e-9);
}

TEST(SloTonestackResponse, RateChangeKeepsPrototypeAndParameters)
{
    SloTonestack f = tonestack(0.2f, 0.4f, 0.6f, 0.8f);
    const SloTonestack before = f;
    f.setSampleRate(192000.0f);
    expectSamePrototype(f, before, "rate change");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.getParameter(i), before.getParameter(i));
    const SloTonestack fresh = tonestack(0.2f, 0.4f, 0.6f, 0.8f, 192000.0f);
    for (int k = 0; k <= 3; ++k)
        EXPECT_EQ(double(f.digitalNumerator[k]), double(fresh.digitalNumerator[k]));
}

TEST(SloTonestackGlide, TargetThatIsNotANumberNeverSilencesTheStack)
{
    using Smoother = FilterParameterChangeSmoother<double, ParametricIIRFilter<double, 3, 4, TDFII, 0>>;
    auto* stack = new SloTonestack(176400.0f, stage4Output);
    Smoother smoother(stack, 176400.0f);
    std::vector<double> x(4096);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(0.02 * static_cast<double>(i));

    // The volume's target is a NaN: the glide stops, the stack keeps sounding.
    smoother.setTarget(SloTonestack::volume, std::numeric_limits<float>::quiet_NaN());
    std::vector<double> y = x;
    smoother.processBlock(y.data(), y.data(), static_cast<int>(y.size()));
    EXPECT_FALSE(smoother.isSmoothing());
    EXPECT_EQ(stack->getParameter(SloTonestack::volume), 0.5f);
    double energy = 0.0;
    for (double v : y)
    {
        ASSERT_TRUE(std::isfinite(v));
        energy += v * v;
    }
    EXPECT_GT(energy, 1.0);

    // A later target glides there as if the NaN had never come.
    smoother.setTarget(SloTonestack::volume, 0.2f);
    for (int block = 0; block < 100 && smoother.isSmoothing(); ++block)
        smoother.processBlock(y.data(), y.data(), static_cast<int>(y.size()));
    EXPECT_NEAR(stack->getParameter(SloTonestack::volume), 0.2f, 0.001f);
    filter_checks::expectFiniteDesign(*stack, "after the glide");
}

} // namespace
