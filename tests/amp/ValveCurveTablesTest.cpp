// The committed valve characteristic tables: sizes, the values they must pass
// through, their joins with the tails, smoothness, shape and the resting
// points of the stages that use them.

#include "amp/ValveCurveTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using Vantor::ValveCurve;
namespace Tables = Vantor::ValveCurveTables;
using Preamp = Vantor::ValveCurveTables::Preamp;

namespace
{

struct Point
{
    double v;
    const char* value; // printed value: it must hold to half a unit of its last digit
};

// Which way the curve runs between two grid voltages.
struct MonotoneRun
{
    double from, to;
    int direction; // +1 rising, -1 falling
};

struct CurveCase
{
    const char* name;
    const ValveCurve* curve;
    int rows;
    std::vector<Point> telling;
    std::vector<MonotoneRun> runs;
    int bends; // sign changes of the curvature over the whole table
};

double halfUnit(const char* text)
{
    const char* e = std::strpbrk(text, "eE");
    const int exponent = e ? std::atoi(e + 1) : 0;
    const char* dot = std::strchr(text, '.');
    const int decimals = dot ? static_cast<int>((e ? e : text + std::strlen(text)) - dot - 1) : 0;
    return 0.5 * std::pow(10.0, exponent - decimals);
}

const double* row(const ValveCurve& c, int i)
{
    return c.rows + 4 * i;
}

double valueAt(const double* r, double t)
{
    return ((r[3] * t + r[2]) * t + r[1]) * t + r[0];
}

double slopeAt(const double* r, double t)
{
    return (3.0 * r[3] * t + 2.0 * r[2]) * t + r[1];
}

// Largest magnitude of the curve: the scale for continuity tolerances.
double magnitude(const ValveCurve& c)
{
    double m = 0.0;
    for (int i = 0; i < c.segments; ++i)
        m = std::max(m, std::fabs(row(c, i)[0]));
    return m;
}

std::vector<CurveCase> preampCases()
{
    return {
        {"stage 1 P",
         &Tables::preamp(Preamp::stage1Plate),
         748,
         {{-10, "6.62442e-12"},
          {-5, "9.28728e-06"},
          {-2, "0.000636632"},
          {0, "0.00145698"},
          {2, "0.00184684"},
          {10, "0.00184816"},
          {50, "0.00156673"}},
         // Rises to saturation; beyond it the grid takes a growing share of the current.
         {{-15.6, 3.5, +1}, {4.5, 59.0, -1}},
         3},
        {"stage 2 P",
         &Tables::preamp(Preamp::stage2Plate),
         763,
         {{-10, "1.17209e-10"},
          {-5, "3.50376e-05"},
          {-2, "0.00110272"},
          {0, "0.00234674"},
          {2, "0.0033668"},
          {10, "0.00346912"},
          {50, "0.00299468"}},
         {{-17.2, 4.5, +1}, {6.0, 59.1, -1}},
         3},
        {"stage 3 C",
         &Tables::preamp(Preamp::stage3),
         3673,
         {{-5, "346.115"},
          {-2, "341.931"},
          {0, "338.675"},
          {2, "335.301"},
          {10, "321.345"},
          {50, "249.295"},
          {100, "184.811"},
          {200, "160.448"},
          {300, "147.926"}},
         // The fixed last row turns up slightly towards the rising upper tail.
         {{-17.2, 330.0, -1}},
         3},
        {"stage 4A P",
         &Tables::preamp(Preamp::stage4APlate),
         203,
         {{-10, "1.03483e-11"}, {-5, "1.17211e-05"}, {-2, "0.000740821"}, {0, "0.00138868"}, {2, "0.00165955"}},
         // The upper tail falls slightly: the current peaks just before it.
         {{-15.8, 3.0, +1}},
         4},
        {"stage 4A V",
         &Tables::preamp(Preamp::stage4AVoltage),
         203,
         {{-5, "311.484"}, {-2, "215.582"}, {-1, "146.996"}, {0, "75.6906"}, {1, "27.5507"}, {2, "27.2032"}},
         // The resting point between -2 and -1 V bends the steep part once more
         // each way before the grid clamp's knee.
         {{-15.8, 4.5, -1}},
         5},
        {"stage 4B P",
         &Tables::preamp(Preamp::stage4BPlate),
         200,
         {{-10, "7.27577e-11"}, {-5, "2.94742e-05"}, {-2, "0.00127092"}, {0, "0.00248125"}, {2, "0.00348739"}},
         // The resting point lies 0.14 V from the -2 V value and sets the slope there.
         {{-16.7, 3.3, +1}},
         4},
        {"stage 4B V",
         &Tables::preamp(Preamp::stage4BVoltage),
         200,
         {{-5, "333.798"}, {-2, "250.26"}, {-1, "192.656"}, {0, "131.981"}, {1, "72.2431"}, {2, "37.4384"}},
         {{-16.7, 3.3, -1}},
         1},
        {"stage 5 C",
         &Tables::preamp(Preamp::stage5),
         137,
         {{-5, "291.151"}, {-2, "258.576"}, {-1, "237.186"}, {0, "201.052"}, {1, "161.005"}, {2, "125.658"}},
         // Hard clamp near 2 V: the fixed last row rises into the floor from below,
         // so the run ends before it and the clamp's corner adds bends.
         {{-11.4, 1.9, -1}},
         5},
    };
}

struct PowerCase
{
    const char* type;
    int rows[2];
    double x0;
    std::vector<Point> telling[2];
};

std::vector<PowerCase> powerCases()
{
    return {
        {"EL34",
         {4560, 4390},
         19.255715535210925,
         {{{-100, "449.998"},
           {-50, "430.15"},
           {-45, "405.362"},
           {-30, "185.004"},
           {-20, "42.722"},
           {-10, "19.1614"},
           {0, "12.226"},
           {10, "10.8136"},
           {50, "7.9761"},
           {100, "6.14961"},
           {200, "4.31911"}},
          {{-100, "449.992"},
           {-50, "418.285"},
           {-45, "386.107"},
           {-30, "165.121"},
           {-20, "42.6861"},
           {-10, "20.2444"},
           {0, "13.2494"},
           {10, "11.7101"},
           {50, "8.45726"},
           {100, "6.3845"},
           {200, "4.36089"}}}},
        {"6L6",
         {5040, 4910},
         15.31371726406286,
         {{{-100, "449.946"},
           {-50, "388.988"},
           {-45, "351.774"},
           {-30, "173.61"},
           {-20, "51.666"},
           {-10, "19.3328"},
           {0, "11.8825"},
           {10, "10.4928"},
           {50, "7.79475"},
           {100, "6.09332"},
           {200, "4.38195"}},
          {{-100, "449.849"},
           {-50, "373.962"},
           {-45, "336.461"},
           {-30, "173.647"},
           {-20, "61.6667"},
           {-10, "22.8144"},
           {0, "13.6987"},
           {10, "11.9602"},
           {50, "8.53167"},
           {100, "6.46774"},
           {200, "4.4896"}}}},
        {"KT88",
         {6140, 6120},
         19.86714931366072,
         {{{-100, "447.88"},
           {-50, "253.203"},
           {-45, "181.206"},
           {-30, "28.4066"},
           {-20, "14.3796"},
           {-10, "9.45717"},
           {0, "6.95924"},
           {10, "6.35051"},
           {50, "5.01078"},
           {100, "4.05683"},
           {200, "3.02514"}},
          {{-100, "445.946"},
           {-50, "228.005"},
           {-45, "161.339"},
           {-30, "28.4184"},
           {-20, "15.017"},
           {-10, "10.1101"},
           {0, "7.56871"},
           {10, "6.90218"},
           {50, "5.34741"},
           {100, "4.2431"},
           {200, "3.07577"}}}},
        {"KT77",
         {4450, 4270},
         9.010062313482138,
         {{{-100, "450"},
           {-50, "443.197"},
           {-45, "433.348"},
           {-30, "300.21"},
           {-20, "100.323"},
           {-10, "23.8087"},
           {0, "12.5982"},
           {10, "10.7588"},
           {50, "7.40876"},
           {100, "5.46842"},
           {200, "3.69158"}},
          {{-100, "449.998"},
           {-50, "438.322"},
           {-45, "424.338"},
           {-30, "281.215"},
           {-20, "98.9901"},
           {-10, "25.7079"},
           {0, "13.8377"},
           {10, "11.7665"},
           {50, "7.85667"},
           {100, "5.64725"},
           {200, "3.69066"}}}},
        {"EL84",
         {3680, 3430},
         0.07186118057336444,
         {{{-100, "450"},
           {-50, "449.993"},
           {-45, "449.963"},
           {-30, "445.657"},
           {-20, "383.057"},
           {-10, "142.022"},
           {0, "22.7954"},
           {10, "16.8894"},
           {50, "9.57062"},
           {100, "6.47578"},
           {200, "4.05775"}},
          {{-100, "450"},
           {-50, "449.975"},
           {-45, "449.891"},
           {-30, "442.086"},
           {-20, "364.998"},
           {-10, "136.827"},
           {0, "24.6853"},
           {10, "18.0489"},
           {50, "9.80989"},
           {100, "6.48934"},
           {200, "3.98085"}}}},
        {"6V6",
         {5740, 5690},
         8.97574585776482,
         {{{-100, "449.865"},
           {-50, "426.187"},
           {-45, "412.239"},
           {-30, "326.763"},
           {-20, "231.222"},
           {-10, "125.822"},
           {0, "61.1536"},
           {10, "49.8749"},
           {50, "31.5443"},
           {100, "22.4464"},
           {200, "14.7317"}},
          {{-100, "449.701"},
           {-50, "418.869"},
           {-45, "403.263"},
           {-30, "318.888"},
           {-20, "232.431"},
           {-10, "138.028"},
           {0, "71.8323"},
           {10, "57.911"},
           {50, "34.4003"},
           {100, "23.5058"},
           {200, "14.8804"}}}},
    };
}

// Every table, preamplifier and output valves alike, with its expected size;
// an output valve's plate voltage falls over its whole interval with a single
// bend, from the cut-off knee (concave) into saturation (convex).
std::vector<CurveCase> allCases()
{
    std::vector<CurveCase> cases = preampCases();
    static const char* names[6][2] = {{"EL34 A", "EL34 B"}, {"6L6 A", "6L6 B"},   {"KT88 A", "KT88 B"},
                                      {"KT77 A", "KT77 B"}, {"EL84 A", "EL84 B"}, {"6V6 A", "6V6 B"}};
    const std::vector<PowerCase> power = powerCases();
    for (int type = 0; type < 6; ++type)
        for (int half = 0; half < 2; ++half)
        {
            const ValveCurve& c = Tables::powerValve(type, half);
            cases.push_back(
                {names[type][half], &c, power[type].rows[half], power[type].telling[half], {{c.lo(), c.hi(), -1}}, 1});
        }
    return cases;
}

TEST(ValveCurveTables, EveryTableHoldsExactlyItsRowCount)
{
    for (const CurveCase& k : allCases())
    {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.curve->segments, k.rows);
        EXPECT_EQ(k.curve->storedRows, static_cast<std::size_t>(k.rows));
        EXPECT_DOUBLE_EQ((k.curve->hi() - k.curve->lo()) * 10.0, k.rows);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(k.curve->rows) % alignof(double), 0u);
    }
}

TEST(ValveCurveTables, CurvesPassThroughTheirTellingValues)
{
    for (const CurveCase& k : allCases())
        for (const Point& p : k.telling)
        {
            const double expected = std::strtod(p.value, nullptr);
            EXPECT_NEAR(k.curve->evaluate(p.v), expected, halfUnit(p.value)) << k.name << " at " << p.v;
        }
}

TEST(ValveCurveTables, EverySampleIsFinite)
{
    for (const CurveCase& k : allCases())
        for (int i = 0; i < 4 * k.curve->segments; ++i)
            ASSERT_TRUE(std::isfinite(k.curve->rows[i])) << k.name << " coefficient " << i;
}

TEST(ValveCurveTables, TailsJoinTheSplineAtBothThresholds)
{
    for (const CurveCase& k : allCases())
    {
        SCOPED_TRACE(k.name);
        const ValveCurve& c = *k.curve;
        const double tolerance = 1e-9 * magnitude(c);
        // The spline's own value at each threshold, against the tail there.
        for (double threshold : {c.lowerLimit, c.upperLimit})
        {
            const int i = c.segmentIndex(threshold);
            const double spline = valueAt(row(c, i), (threshold - c.knot(i)) * c.scale);
            EXPECT_NEAR(spline, c.evaluate(threshold), tolerance) << threshold;
        }
    }
}

TEST(ValveCurveTables, BeyondTheThresholdsTheTailsAreTheDesignLines)
{
    const ValveCurve& stage1 = Tables::preamp(Preamp::stage1Plate);
    for (double v : {-15.699999999999962, -16.0, -1e3})
        EXPECT_EQ(stage1.evaluate(v), 5.963112e-19) << v;
    for (double v : {59.10000000000057, 60.0, 200.0})
        EXPECT_DOUBLE_EQ(stage1.evaluate(v), 0.00196309995238866 - 7.9096133294e-06 * v) << v;
    const ValveCurve& stage3 = Tables::preamp(Preamp::stage3);
    EXPECT_DOUBLE_EQ(stage3.evaluate(400.0), 0.00806051485937859 * 400.0 + 144.3714185280659);
    const ValveCurve& stage5 = Tables::preamp(Preamp::stage5);
    EXPECT_DOUBLE_EQ(stage5.evaluate(-20.0), 291.5091667456055 - 5.857714e-09 * -20.0);
    // EL34 A: cut-off at and below lo, the saturation line at and above U.
    const ValveCurve& el34 = Tables::powerValve(0, 0);
    for (double v : {-207.0, -300.0})
        EXPECT_DOUBLE_EQ(el34.evaluate(v), 449.99999999988006 - 5.684342e-13 * v) << v;
    for (double v : {248.99999999998263, 300.0})
        EXPECT_DOUBLE_EQ(el34.evaluate(v), 6.066064988339466 - 0.00909701577477547 * v) << v;
}

TEST(ValveCurveTables, FixedEndRowsAreReproducedExactly)
{
    struct Fixed
    {
        Preamp curve;
        bool first;
        double c[4];
    };
    const Fixed fixed[] = {
        {Preamp::stage1Plate, true, {5.963112e-19, -9.254908e-20, 0, 9.254908e-20}},
        {Preamp::stage3, true, {347.0733786689727, 1.528735e-14, 0, -1.528735e-14}},
        {Preamp::stage5, true, {291.50916681238584, -5.453229e-10, 0, -4.044849e-11}},
        {Preamp::stage1Plate, false, {0.001496432765954, -7.908732e-07, -1.322172e-10, 4.407241e-11}},
        {Preamp::stage3, false, {147.1917926773539, 0.00080310591653188, 4.41835409528e-06, -1.47278469843e-06}},
        {Preamp::stage5, false, {125.65778617163653, 0.02467012735658614, -0.03700519103488827, 0.01233506367829609}},
    };
    for (const Fixed& f : fixed)
    {
        const ValveCurve& c = Tables::preamp(f.curve);
        const double* r = row(c, f.first ? 0 : c.segments - 1);
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(r[j], f.c[j]) << static_cast<int>(f.curve) << (f.first ? " first" : " last") << " c" << j;
    }
}

TEST(ValveCurveTables, ValueAndSlopeAreContinuousAcrossEveryKnot)
{
    for (const CurveCase& k : allCases())
    {
        SCOPED_TRACE(k.name);
        const ValveCurve& c = *k.curve;
        double slopeScale = 0.0;
        for (int i = 0; i < c.segments; ++i)
            slopeScale = std::max(slopeScale, std::fabs(row(c, i)[1]));
        const double valueTolerance = 1e-11 * magnitude(c);
        const double slopeTolerance = 1e-9 * std::max(slopeScale, magnitude(c));
        for (int i = 0; i + 1 < c.segments; ++i)
        {
            // Next knot in the segment's own offset (one tenth of a volt times the scale).
            const double t = (c.knot(i + 1) - c.knot(i)) * c.scale;
            ASSERT_NEAR(valueAt(row(c, i), t), row(c, i + 1)[0], valueTolerance) << "knot " << i + 1;
            ASSERT_NEAR(slopeAt(row(c, i), t), row(c, i + 1)[1], slopeTolerance) << "knot " << i + 1;
        }
    }
}

TEST(ValveCurveTables, CurvesRunOneWayBetweenTheirBends)
{
    for (const CurveCase& k : allCases())
        for (const MonotoneRun& run : k.runs)
        {
            SCOPED_TRACE(std::string(k.name) + " from " + std::to_string(run.from) + " to " + std::to_string(run.to));
            const ValveCurve& c = *k.curve;
            // Dense samples inside every segment of the run, in the evaluator's own terms.
            std::vector<double> ys;
            const int first = static_cast<int>(std::lround((run.from - c.lo()) * 10.0));
            const int last = static_cast<int>(std::lround((run.to - c.lo()) * 10.0));
            for (int i = first; i < last; ++i)
                for (int j = 0; j < 8; ++j)
                    ys.push_back(c.evaluate(c.knot(i) + 0.0125 * j));
            ys.push_back(c.evaluate(c.knot(last)));
            const double noise = 1e-12 * magnitude(c);
            for (std::size_t i = 1; i < ys.size(); ++i)
                ASSERT_GE(run.direction * (ys[i] - ys[i - 1]), -noise) << "sample " << i;
        }
}

// Curvature: the second differences of the knot values change sign only at
// the few bends of the valve's characteristic (cut-off knee, saturation knee,
// and where the design's fixed values demand it), never back and forth from
// knot to knot. Differences at rounding level carry no sign.
TEST(ValveCurveTables, CurvesHaveNoRipple)
{
    for (const CurveCase& k : allCases())
    {
        SCOPED_TRACE(k.name);
        const ValveCurve& c = *k.curve;
        std::vector<double> d2;
        for (int i = 2; i < c.segments; ++i)
            d2.push_back(row(c, i)[0] - 2 * row(c, i - 1)[0] + row(c, i - 2)[0]);
        double largest = 0.0;
        for (double d : d2)
            largest = std::max(largest, std::fabs(d));
        const double noise = 1e-6 * largest + 1e-12 * magnitude(c);
        std::vector<int> changes;
        int sign = 0;
        for (std::size_t i = 0; i < d2.size(); ++i)
        {
            if (std::fabs(d2[i]) <= noise)
                continue;
            const int s = d2[i] > 0 ? 1 : -1;
            if (sign != 0 && s != sign)
                changes.push_back(static_cast<int>(i));
            sign = s;
        }
        EXPECT_LE(static_cast<int>(changes.size()), k.bends);
        for (std::size_t j = 1; j < changes.size(); ++j)
            EXPECT_GE(changes[j] - changes[j - 1], 4) << "bends near " << c.knot(changes[j] + 1) << " V";
    }
}

// Cathode-coupled stages at rest: the plate current through the 1.8 kOhm
// cathode resistor sets the cathode voltage, and the plate voltage (load line
// or characteristic) equals the coupling filter's start value.
TEST(ValveCurveTables, PreampStagesStartAtTheirRestingPoints)
{
    struct LoadLineStage
    {
        Preamp curve;
        double vk, x1, vb, rp;
    };
    for (const LoadLineStage& s :
         {LoadLineStage{Preamp::stage1Plate, 1.4963717274269654, 176.11012220736572, 308.679183, 161268.603875},
          LoadLineStage{Preamp::stage2Plate, 1.9925661038929017, 239.30188311706289, 342.949165, 95430.573245}})
    {
        const double ip = Tables::preamp(s.curve).evaluate(-s.vk);
        EXPECT_NEAR((s.vb - ip * s.rp) + s.vk, s.x1, 1e-9) << static_cast<int>(s.curve);
        EXPECT_NEAR(ip, s.vk / 1800.0, 1e-11) << static_cast<int>(s.curve);
    }
    EXPECT_NEAR(Tables::preamp(Preamp::stage1Plate).evaluate(-1.4963717274269654), 8.3131762e-4, 5e-12);

    struct CharacteristicStage
    {
        Preamp plate, voltage;
        double vk, x1;
    };
    for (const CharacteristicStage& s :
         {CharacteristicStage{Preamp::stage4APlate, Preamp::stage4AVoltage, 1.5720564199011484, 185.85976894347414},
          CharacteristicStage{Preamp::stage4BPlate, Preamp::stage4BVoltage, 2.13596242241808, 257.28434426870774}})
    {
        EXPECT_NEAR(Tables::preamp(s.plate).evaluate(-s.vk), s.vk / 1800.0, 1e-14) << static_cast<int>(s.plate);
        EXPECT_NEAR(Tables::preamp(s.voltage).evaluate(-s.vk), s.x1, 1e-9) << static_cast<int>(s.voltage);
    }

    // Plain stages: silent input, plate voltage at the coupling start value.
    EXPECT_NEAR(Tables::preamp(Preamp::stage3).evaluate(0.0), 338.67524794387947, 1e-9);
    EXPECT_NEAR(Tables::preamp(Preamp::stage5).evaluate(0.0), 201.05245787461845, 1e-9);
}

TEST(ValveCurveTables, OutputValvePairsRestAtTheirStageDifference)
{
    const std::vector<PowerCase> power = powerCases();
    for (int type = 0; type < 6; ++type)
    {
        const double a = Tables::powerValve(type, 0).evaluate(-45.0);
        const double b = Tables::powerValve(type, 1).evaluate(-45.0);
        EXPECT_NEAR(a - b, power[type].x0, 1e-9) << power[type].type;
    }
}

TEST(ValveCurveTables, OutputValvesAreCutOffAtAndBelowTheirTables)
{
    for (int type = 0; type < 6; ++type)
        for (int half = 0; half < 2; ++half)
        {
            const ValveCurve& c = Tables::powerValve(type, half);
            for (double v : {c.lo(), c.lo() + 0.05, c.lo() - 1.0, -1000.0})
                EXPECT_NEAR(c.evaluate(v), 450.0, 1e-6) << type << "/" << half << " at " << v;
        }
}

TEST(ValveCurveTables, InputsBetweenTheLastKnotAndTheUpperThresholdUseTheLastRow)
{
    for (const CurveCase& k : allCases())
    {
        const ValveCurve& c = *k.curve;
        // hi itself, and (where the threshold lies beyond hi) the threshold's neighbourhood.
        for (double v : {c.hi(), std::nextafter(c.upperLimit, -1e300)})
        {
            if (v >= c.upperLimit || v <= c.lowerLimit)
                continue;
            SCOPED_TRACE(std::string(k.name) + " at " + std::to_string(v));
            ASSERT_EQ(c.segmentIndex(v), c.segments - 1);
            const double t = (v - c.knot(c.segments - 1)) * c.scale;
            EXPECT_EQ(c.evaluate(v), valueAt(row(c, c.segments - 1), t));
            EXPECT_NEAR(c.evaluate(v), c.upperIntercept + c.upperSlope * v, 1e-9 * magnitude(c));
        }
    }
}

} // namespace
