/*
 * Checks the power-amp feedback filter's analog prototype against stored reference rows, along
 * with its clamping of knob values, its digital response and its behaviour on a rate change.
 * powerAmpFilter sets volume, depth, presence and feedback in that order, with only the last call
 * passing true, and returns the filter by value. Both prototype rows are compared after dividing
 * by the denominator's constant term d0.
 */
#include "amp/poweramp/KRV1Filter.h"
#include "amp/FilterChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

using namespace Vantor;
using filter_checks::expectDigitalMatchesAnalog;
using filter_checks::expectFiniteDesign;
using filter_checks::expectNormalisedRow;
using filter_checks::expectSamePrototype;

KRV1Filter powerAmpFilter(float volume, float depth, float presence, float feedback, float rate = 44100.0f)
{
    KRV1Filter f(rate);
    f.setParameter(KRV1Filter::volume, volume, false);
    f.setParameter(KRV1Filter::depth, depth, false);
    f.setParameter(KRV1Filter::presence, presence, false);
    f.setParameter(KRV1Filter::feedback, feedback, true);
    return f;
}

TEST(KRV1FilterPrototype, ReferenceRows)
{
    struct Row
    {
        float knobs[4];
        std::vector<double> den, num;
    };
    // Each den row holds D1 to D4 over D0, leaving out D0/D0 = 1, and each num row holds N0 to N4
    // over D0. The first num entry is therefore the DC gain, about −3.21 with all knobs in the
    // middle.
    const Row rows[] = {
        {{0.5f, 0.5f, 0.5f, 0.5f},
         {0.000893596059102, 1.23316437505e-07, 4.22918921767e-13, 6.40867068764e-20},
         {-3.21360302229, -0.0028922791679, -3.6290645492e-07, -5.51728900296e-14, 3.83810835368e-22}},
        {{0.5f, 0.5f, 0.5f, 1.0f},
         {0.00107086664482, 1.57939697768e-07, 5.08180118628e-13, 7.77455836203e-20},
         {-2.83277641993, -0.00324025808308, -4.28052117035e-07, -6.52875913631e-14, 5.74026739086e-22}},
        {{0.0f, 0.0f, 0.0f, 0.0f},
         {0.00101870960689, 2.11745428701e-08, 7.98206240534e-15, 7.37692835547e-22},
         {-0.125063476316, -0.000127374768447, -2.61796245706e-09, -3.92857182812e-16, 1.1935996981e-24}},
        {{1.0f, 1.0f, 1.0f, 1.0f},
         {0.000664714307517, 7.12273977015e-08, 3.15549952284e-14, 3.19695869579e-21},
         {-19.9723677519, -0.013898838923, -1.75903990942e-06, -2.65656602185e-13, 8.23396526222e-22}},
    };
    for (const Row& row : rows)
    {
        const KRV1Filter f = powerAmpFilter(row.knobs[0], row.knobs[1], row.knobs[2], row.knobs[3]);
        SCOPED_TRACE(::testing::Message()
                     << row.knobs[0] << " " << row.knobs[1] << " " << row.knobs[2] << " " << row.knobs[3]);
        const double d0 = f.analogDenominator[0];
        expectNormalisedRow(f.analogDenominator, d0, 1, row.den, "D");
        expectNormalisedRow(f.analogNumerator, d0, 0, row.num, "N");
    }
}

TEST(KRV1FilterPrototype, ConstructedAtTheMiddleOfEveryKnob)
{
    KRV1Filter f(48000.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.getParameter(i), 0.5f);
    EXPECT_EQ(f.Rx, 1000.0);
    // A filter built without knob calls must match one set to 0.5 on every knob.
    expectSamePrototype(f, powerAmpFilter(0.5f, 0.5f, 0.5f, 0.5f, 48000.0f), "constructed");
}

TEST(KRV1FilterPrototype, InvertingDcGainGrowsWithTheVolume)
{
    double previous = 0.0;
    // N0/D0 is negative and grows in magnitude with volume, from about −0.125 with all knobs at 0
    // to −20 with all at 1.
    for (float volume : {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f})
    {
        const KRV1Filter f = powerAmpFilter(volume, 0.5f, 0.5f, 0.5f);
        const double dc = f.analogNumerator[0] / f.analogDenominator[0];
        EXPECT_LT(dc, previous) << volume;
        previous = dc;
    }
    EXPECT_NEAR(powerAmpFilter(0, 0, 0, 0).analogNumerator[0] / powerAmpFilter(0, 0, 0, 0).analogDenominator[0], -0.125,
                0.001);
    EXPECT_NEAR(powerAmpFilter(1, 1, 1, 1).analogNumerator[0] / powerAmpFilter(1, 1, 1, 1).analogDenominator[0], -20.0,
                0.05);
}

TEST(KRV1FilterPrototype, KnobsOutsideTheRangeGiveTheEndPrototypes)
{
    const KRV1Filter low = powerAmpFilter(0, 0, 0, 0);
    const KRV1Filter high = powerAmpFilter(1, 1, 1, 1);
    expectFiniteDesign(low, "low");
    expectFiniteDesign(high, "high");
    // The volume knob never silences the network: the numerator is RvA times a
    // sum of positive terms, and the clamp keeps RvA at 2500 ohms or more.
    EXPECT_NE(low.analogNumerator[0], 0.0);

    // Knob values below 0 or above 1, including ±1e30, give the same prototypes as the ends.
    expectSamePrototype(powerAmpFilter(-1.0f, -1e30f, -0.5f, -2.0f), low, "below");
    expectSamePrototype(powerAmpFilter(1.2f, 1.3f, 2.0f, 1e30f), high, "above");

    KRV1Filter f = powerAmpFilter(1, 1, 1, 1);
    f.parameters[KRV1Filter::volume] = std::numeric_limits<float>::quiet_NaN();
    // The parameter is written directly and parametersChanged then recomputes the design; a NaN
    // volume gives the volume-0 prototype with the other knobs kept at 1.
    f.parametersChanged();
    expectFiniteDesign(f, "NaN");
    expectSamePrototype(f, powerAmpFilter(0, 1, 1, 1), "NaN");
}

TEST(KRV1FilterResponse, DigitalResponseFollowsThePrototype)
{
    for (float rate : {44100.0f, 352800.0f})
        for (float knobs : {0.0f, 0.5f, 1.0f})
        {
            // Depth runs opposite to volume and presence, while feedback stays at the middle.
            KRV1Filter f = powerAmpFilter(knobs, 1.0f - knobs, knobs, 0.5f, rate);
            SCOPED_TRACE(knobs);
            expectDigitalMatchesAnalog(f, {40.0, 120.0, 1000.0, 4000.0, 15000.0});
        }
}

TEST(KRV1FilterResponse, DepthLiftsTheLowsPresenceTheHighs)
{
    auto sweep = [](int knob, double hz)
    {
        float low[4] = {0.5f, 0.5f, 0.5f, 0.5f}, high[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        low[knob] = 0.0f;
        high[knob] = 1.0f;
        // Returns the gain difference in dB at hz between the knob at 1 and at 0, with the other
        // three knobs at 0.5.
        return filter_checks::analogGainDb(powerAmpFilter(high[0], high[1], high[2], high[3]), hz) -
               filter_checks::analogGainDb(powerAmpFilter(low[0], low[1], low[2], low[3]), hz);
    };
    // A gentle feedback network: each control moves its band by one to two dB.
    EXPECT_GT(sweep(KRV1Filter::depth, 40.0), 1.0);
    EXPECT_NEAR(sweep(KRV1Filter::depth, 5000.0), 0.0, 0.2);
    EXPECT_GT(sweep(KRV1Filter::presence, 5000.0), 1.5);
    EXPECT_NEAR(sweep(KRV1Filter::presence, 80.0), 0.0, 0.2);
    // More feedback, less gain at the middle of the band.
    EXPECT_LT(sweep(KRV1Filter::feedback, 1000.0), 0.0);
}

TEST(KRV1FilterResponse, RateChangeKeepsPrototypeAndParameters)
{
    KRV1Filter f = powerAmpFilter(0.1f, 0.9f, 0.3f, 0.7f);
    const KRV1Filter before = f;
    f.setSampleRate(88200.0f);
    expectSamePrototype(f, before, "rate change");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.getParameter(i), before.getParameter(i));
    const KRV1Filter fresh = powerAmpFilter(0.1f, 0.9f, 0.3f, 0.7f, 88200.0f);
    // After setSampleRate, all five digital denominator coefficients must equal, bit for bit,
    // those of a filter built at 88200 from the start.
    for (int k = 0; k <= 4; ++k)
        EXPECT_EQ(double(f.digitalDenominator[k]), double(fresh.digitalDenominator[k]));
}

} // namespace
