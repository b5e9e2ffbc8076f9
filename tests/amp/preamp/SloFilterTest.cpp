/*
 * Checks the preamplifier's four filter networks: the gain network (SloFilter2) against reference
 * prototypes, its knob taper and its handling of out-of-range or non-finite knobs, and the fixed
 * networks 1, 3 and 4 against their circuit polynomials, DC behaviour and rate changes. Each test
 * builds a filter from a sample rate and the output resistance of the stage driving it, sets knobs
 * through setParameter(index, value, true), then reads the analog and digital coefficient arrays.
 * The shared checks from FilterChecks compare those designs with each other and with the analog
 * response.
 */
#include "amp/preamp/SloFilter.h"
#include "amp/FilterChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

namespace
{

using namespace Vantor;
using filter_checks::expectDigitalMatchesAnalog;
using filter_checks::expectFiniteDesign;
using filter_checks::expectNormalisedRow;
using filter_checks::expectSamePrototype;

// Output resistances of the stages that drive each network in the preamplifier.
constexpr double sourceOfFilter1 = 5000.0;
constexpr double stage1Output = 48672.566371681416;
constexpr double stage2Output = 38461.53846153846;
constexpr double stage3Output = 97416.43457637278;

// The digital design is compared with the analog prototype at these points, from 40 Hz to 15 kHz.
const std::vector<double> checkFrequencies = {40.0, 200.0, 1000.0, 5000.0, 15000.0};

TEST(SloGainFilter, ReferencePrototypesAtGainZeroHalfAndFull)
{
    struct Row
    {
        float gain;
        std::vector<double> den, num;
    };
    // Each row holds five values per polynomial; they are checked from index 1 upward, with the
    // filter's own D0 passed to expectNormalisedRow.
    const Row rows[] = {
        {0.0f,
         {0.0158534730826, 2.40229770499e-05, 1.0712683397e-08, 9.3018930523e-13, 1.90745457819e-17},
         {3.28630697604e-05, 7.50469922746e-08, 5.53425793809e-11, 1.30073189003e-14, 1.20009319086e-21}},
        {0.5f,
         {0.0158280108333, 2.39890650385e-05, 1.10179107055e-08, 1.20019775539e-12, 3.53448574677e-17},
         {0.000657261419692, 1.46971998344e-06, 1.05108889152e-09, 2.35312896265e-13, 2.17102293488e-20}},
        {1.0f,
         {0.0154895634043, 2.02434358621e-05, 7.58754273638e-09, 4.8001778413e-13, 1.14325349068e-18},
         {0.00653975105983, 1.16971750775e-05, 5.23116483812e-09, 1.34849318911e-14, 1.2000920788e-21}},
    };
    for (const Row& row : rows)
    {
        SloFilter2 f(44100.0f, stage1Output);
        f.setParameter(0, row.gain, true);
        const double d0 = f.analogDenominator[0];
        SCOPED_TRACE(row.gain);
        expectNormalisedRow(f.analogDenominator, d0, 1, row.den, "D");
        expectNormalisedRow(f.analogNumerator, d0, 1, row.num, "N");
        EXPECT_EQ(f.analogNumerator[0], 0.0); // blocks DC
    }
}

TEST(SloGainFilter, ConstructedAtHalfGainWithItsDesign)
{
    // Comparing against a filter explicitly set to 0.5 shows the constructor already ran the
    // design at that knob position, not just stored the value.
    SloFilter2 f(96000.0f, stage1Output);
    EXPECT_EQ(f.getParameter(0), 0.5f);
    EXPECT_EQ(f.sourceResistance, stage1Output);
    SloFilter2 set(96000.0f, stage1Output);
    set.setParameter(0, 0.5f, true);
    expectSamePrototype(f, set, "constructed");
    for (int k = 0; k <= 5; ++k)
        EXPECT_EQ(double(f.digitalNumerator[k]), double(set.digitalNumerator[k]));
}

TEST(SloGainFilter, TaperIsContinuousAtTheMiddleAndNineTimesSteeperAbove)
{
    // Below the middle t = 0.2 g, above it t = 0.1 + 1.8 (g - 0.5): N1 is
    // proportional to RA = 500000 t.
    auto n1 = [](float g)
    {
        SloFilter2 f(44100.0f, stage1Output);
        f.setParameter(0, g, true);
        return f.analogNumerator[1];
    };
    // Worked through: at g = 0.25, t = 0.05, so N1(0.25)/0.05 is N1 per unit of t. Both branches
    // give t = 0.1 at g = 0.5, which is the continuity check. Across 0.05 of knob, t moves 0.01
    // below the middle and 0.09 above it, a ratio of 9.
    const double perUnitOfT = n1(0.25f) / (0.2 * 0.25);
    EXPECT_NEAR(n1(0.5f), perUnitOfT * 0.1, 1e-6 * n1(0.5f));
    const double below = n1(0.5f) - n1(0.45f);
    const double above = n1(0.55f) - n1(0.5f);
    EXPECT_NEAR(above / below, 9.0, 1e-4);
}

TEST(SloGainFilter, KnobsOutsideTheRangeGiveTheEndPrototypes)
{
    SloFilter2 top(44100.0f, stage1Output), bottom(44100.0f, stage1Output);
    top.setParameter(0, 1.0f, true);
    bottom.setParameter(0, 0.0f, true);

    struct Case
    {
        float gain;
        const SloFilter2* same;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Knob values above 1 must give the full-gain prototype and values below 0 the zero-gain one.
    // The 1e30 cases check that the taper's arithmetic stays finite.
    const Case cases[] = {{1.5f, &top}, {3.0f, &top}, {1e30f, &top}, {-0.2f, &bottom}, {-1e30f, &bottom}};
    for (const Case& c : cases)
    {
        SloFilter2 f(44100.0f, stage1Output);
        f.setParameter(0, c.gain, true);
        expectFiniteDesign(f, "outside");
        expectSamePrototype(f, *c.same, "outside");
    }

    // Written straight into the field, a NaN reads as 0; through setParameter
    // a value that is not finite is ignored.
    SloFilter2 f(44100.0f, stage1Output);
    // Writing the field directly skips setParameter's finiteness check, so parametersChanged has
    // to cope with the NaN itself.
    f.parameters[0] = std::numeric_limits<float>::quiet_NaN();
    f.parametersChanged();
    expectFiniteDesign(f, "NaN");
    expectSamePrototype(f, bottom, "NaN");
    // Starting from the top prototype makes an ignored bad value visible: if one were taken as 0,
    // the bottom prototype would appear instead.
    f.setParameter(0, 1.0f, true);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), inf, -inf})
    {
        f.setParameter(0, bad, true);
        EXPECT_EQ(f.getParameter(0), 1.0f);
        expectSamePrototype(f, top, "ignored");
    }
}

TEST(SloGainFilter, DigitalResponseFollowsThePrototype)
{
    // A base rate and the four-times-oversampled rate, with gains on both sides of the taper's
    // middle.
    for (float rate : {44100.0f, 176400.0f})
        for (float gain : {0.0f, 0.3f, 0.8f})
        {
            SloFilter2 f(rate, stage1Output);
            f.setParameter(0, gain, true);
            SCOPED_TRACE(gain);
            expectDigitalMatchesAnalog(f, checkFrequencies);
        }
}

// The fixed networks, restated from the circuit's polynomials in the source
// resistance; the filter must hold exactly these prototypes.
struct FixedCase
{
    const char* name;
    std::vector<double> den, num;
};

// The source resistance enters only the denominator's s and s² terms; the numerator does not
// depend on it.
FixedCase filter1Case(double Rs)
{
    return {"filter 1",
            {400534047830.3708, 428.092011888067 * Rs + 390170926.41605, 0.072095619345234 * Rs + 4628.98223789251},
            {398541341144.575, 387592291.959425, 41.2502367792091}};
}

FixedCase filter3Case(double Rs)
{
    // A zero constant numerator term means no output at DC. A zero top numerator term drops the
    // order of the numerator by one.
    return {"filter 3",
            {4107346.45719516, 0.0903616220582936 * Rs + 133159.194461596, 7.20738103077967e-06 * Rs + 9.98396821590579,
             1.57919742434664e-11 * Rs + 7.42222805234896e-06},
            {0.0, 90361.6229619098, 6.59578124235447, 0.0}};
}

FixedCase filter4Case(double Rs)
{
    return {"filter 4",
            {465763.567159161, 0.0107125620446607 * Rs + 3476.56974360528, 1.52726201935282e-05 * Rs + 3.33575152506629,
             4.41927338962244e-09 * Rs + 0.000135141403381616, 1.35141403381616e-13 * Rs},
            {0.0, 2940.38563224514, 3.21101985135028, 3.74996940685148e-07, 0.0}};
}

// Walks indices 0..Filter::order, so each case must list order + 1 coefficients. EXPECT_DOUBLE_EQ
// allows a few units in the last place, not bit equality.
template <typename Filter>
void expectFixedFilter(Filter& f, const FixedCase& c)
{
    SCOPED_TRACE(c.name);
    for (int k = 0; k <= Filter::order; ++k)
    {
        EXPECT_DOUBLE_EQ(f.analogDenominator[k], c.den[static_cast<size_t>(k)]) << k;
        EXPECT_DOUBLE_EQ(f.analogNumerator[k], c.num[static_cast<size_t>(k)]) << k;
    }
    expectFiniteDesign(f, c.name);
    expectDigitalMatchesAnalog(f, checkFrequencies);
}

TEST(SloFixedFilters, PrototypesAndResponsesWithTheirSourceResistances)
{
    // The prototypes are checked at two rates because the analog design must not depend on the
    // rate.
    for (float rate : {44100.0f, 352800.0f})
    {
        SloFilter1 f1(rate, sourceOfFilter1);
        SloFilter3 f3(rate, stage2Output);
        SloFilter4 f4(rate, stage3Output);
        expectFixedFilter(f1, filter1Case(sourceOfFilter1));
        expectFixedFilter(f3, filter3Case(stage2Output));
        expectFixedFilter(f4, filter4Case(stage3Output));
        EXPECT_EQ(f4.sourceResistance, stage3Output);
    }
}

TEST(SloFixedFilters, FirstPassesDcTheOthersBlockIt)
{
    // DC gain of a bilinear design: sum b / sum a.
    auto dcGain = [](const auto& f)
    {
        // At z = 1 a digital transfer function reduces to the ratio of its coefficient sums.
        double sb = 0.0, sa = 0.0;
        for (int k = 0; k <= std::remove_reference_t<decltype(f)>::order; ++k)
        {
            sb += f.digitalNumerator[k];
            sa += f.digitalDenominator[k];
        }
        return sb / sa;
    };
    SloFilter1 f1(88200.0f, sourceOfFilter1);
    SloFilter3 f3(88200.0f, stage2Output);
    SloFilter4 f4(88200.0f, stage3Output);
    // Filter 1's DC gain is N0/D0 of its prototype, about 0.995. Filters 3 and 4 have N0 = 0.
    EXPECT_NEAR(dcGain(f1), 398541341144.575 / 400534047830.3708, 1e-12);
    EXPECT_NEAR(dcGain(f3), 0.0, 1e-9);
    EXPECT_NEAR(dcGain(f4), 0.0, 1e-9);

    // A constant input settles to that gain.
    std::vector<double> ones(20000, 1.0);
    // 20000 samples at 88.2 kHz is about 0.23 s, processed in place; the last sample is taken as
    // settled.
    f1.processBlock(ones.data(), ones.data(), static_cast<int>(ones.size()));
    EXPECT_NEAR(ones.back(), 398541341144.575 / 400534047830.3708, 1e-9);
}

TEST(SloFixedFilters, RateChangeRebuildsOnlyTheDigitalDesign)
{
    SloFilter3 f(44100.0f, stage2Output);
    std::vector<double> x(64, 0.5);
    f.processBlock(x.data(), x.data(), 64);
    // D2 holds the source-resistance term, so it must survive a rate change untouched.
    const double before = f.analogDenominator[2];

    f.setSampleRate(96000.0f);
    SloFilter3 fresh(96000.0f, stage2Output);
    expectSamePrototype(f, fresh, "rate change");
    EXPECT_EQ(f.analogDenominator[2], before);
    for (int k = 0; k <= 3; ++k)
        EXPECT_EQ(double(f.digitalDenominator[k]), double(fresh.digitalDenominator[k]));
    // The state is kept: the next output is not that of a fresh filter.
    EXPECT_NE(f.processSample(0.0), fresh.processSample(0.0));
}

} // namespace
