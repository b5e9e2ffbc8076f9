// The committed valve characteristic tables: sizes, the values they must pass
// through, their joins with the tails, smoothness (walked millivolt by
// millivolt), shape and the resting points of the stages that use them.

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
    const char* value; // printed value to six significant digits: it must hold to half a unit of the sixth
};

// Which way the curve runs between two grid voltages.
struct MonotoneRun
{
    double from, to;
    int direction; // +1 rising, -1 falling
};

struct CurveCase
{
    const char* name; // also the test parameter's name
    const ValveCurve* curve;
    int rows;
    std::vector<Point> telling;
    std::vector<MonotoneRun> runs;
    int bends; // sign changes of the second derivative the fixed values force
    // How far the slope may depart from the mean of the slopes 0.1 V either
    // side, as a fraction of the curve's steepest slope: what the sharpest
    // bend the fixed values force needs (its slope turns over in about 0.2 V).
    double slopeTolerance;
    bool c2; // second derivative continuous at every knot
};

// Half a unit of the sixth significant digit of a printed value: trailing
// zeros are left out, so "450" holds to 450.000 and "42.722" to 42.7220.
double halfUnit(const char* text)
{
    const double value = std::fabs(std::strtod(text, nullptr));
    if (value == 0.0)
        return 0.0;
    return 0.5 * std::pow(10.0, std::floor(std::log10(value)) - 5.0);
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

// Smooth curves whose slope changes over volts: a departure of 1 % of the
// steepest slope from the neighbourhood's mean is already a glitch.
constexpr double gentle = 0.01;
// The grid-clamp knees of the preamplifier's plate voltages: their fixed
// values turn the steepest slope to nothing within about 0.3 V.
constexpr double knee = 0.1;

std::vector<CurveCase> preampCases()
{
    return {
        {"stage1P",
         &Tables::preamp(Preamp::stage1Plate),
         748,
         {{-10, "6.62442e-12"},
          {-5, "9.28728e-06"},
          {-2, "0.000636632"},
          {0, "0.00145698"},
          {2, "0.00184684"},
          {10, "0.00184816"},
          {50, "0.00156673"}},
         // Rises to saturation; beyond it the grid takes a growing share of the
         // current and the plate current falls, steeper towards the upper tail.
         {{-15.6, 2.0, +1}, {12.0, 59.1, -1}},
         // Exponential cut-off (convex) into saturation (concave) for good.
         1,
         gentle,
         true},
        {"stage2P",
         &Tables::preamp(Preamp::stage2Plate),
         763,
         {{-10, "1.17209e-10"},
          {-5, "3.50376e-05"},
          {-2, "0.00110272"},
          {0, "0.00234674"},
          {2, "0.0033668"},
          {10, "0.00346912"},
          {50, "0.00299468"}},
         {{-17.2, 2.0, +1}, {14.0, 59.1, -1}},
         1,
         gentle,
         true},
        {"stage3",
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
         {{-17.3, 300.0, -1}},
         // Steepening down to about 40 V (cathode degeneration), flattening beyond.
         1,
         gentle,
         true},
        {"stage4AP",
         &Tables::preamp(Preamp::stage4APlate),
         203,
         {{-10, "1.03483e-11"}, {-5, "1.17211e-05"}, {-2, "0.000740821"}, {0, "0.00138868"}, {2, "0.00165955"}},
         // The upper tail falls slightly: the current peaks just before it.
         {{-15.8, 3.0, +1}},
         // From cut-off the current must climb at 0.243 mA/V on average
         // between -5 V and -2 V, so its slope is near 0.33 mA/V by -2.5 V; the
         // mean slopes 0.311 mA/V from -2 V to the resting point at -1.57 V and
         // 0.327 mA/V from there to 0 V make it dip and rise once more.
         3,
         gentle,
         true},
        {"stage4AV",
         &Tables::preamp(Preamp::stage4AVoltage),
         203,
         {{-5, "311.484"}, {-2, "215.582"}, {-1, "146.996"}, {0, "75.6906"}, {1, "27.5507"}, {2, "27.2032"}},
         {{-15.8, 4.5, -1}},
         // Mean slopes -69.4, -67.9 and -71.3 V/V between -2 V, the resting
         // point, -1 V and 0 V: the slope eases and steepens once more before
         // the knee.
         3,
         knee,
         true},
        {"stage4BP",
         &Tables::preamp(Preamp::stage4BPlate),
         200,
         {{-10, "7.27577e-11"}, {-5, "2.94742e-05"}, {-2, "0.00127092"}, {0, "0.00248125"}, {2, "0.00348739"}},
         {{-16.7, 3.3, +1}},
         1,
         gentle,
         true},
        {"stage4BV",
         &Tables::preamp(Preamp::stage4BVoltage),
         200,
         {{-5, "333.798"}, {-2, "250.26"}, {-1, "192.656"}, {0, "131.981"}, {1, "72.2431"}, {2, "37.4384"}},
         {{-16.7, 3.3, -1}},
         1,
         knee,
         true},
        {"stage5",
         &Tables::preamp(Preamp::stage5),
         137,
         {{-5, "291.151"}, {-2, "258.576"}, {-1, "237.186"}, {0, "201.052"}, {1, "161.005"}, {2, "125.658"}},
         // Hard clamp near 2 V: the fixed last row rises into the floor from
         // below, so the curve settles through the floor at 2 V, dips under it
         // and turns up into that row.
         {{-11.4, 2.0, -1}},
         // Concave down to the clamp, convex through it, concave into the last row.
         2,
         knee,
         true},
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
const std::vector<CurveCase>& allCases()
{
    static const std::vector<CurveCase> cases = []
    {
        std::vector<CurveCase> all = preampCases();
        static const char* names[6][2] = {{"EL34A", "EL34B"}, {"6L6A", "6L6B"},   {"KT88A", "KT88B"},
                                          {"KT77A", "KT77B"}, {"EL84A", "EL84B"}, {"6V6A", "6V6B"}};
        const std::vector<PowerCase> power = powerCases();
        for (int type = 0; type < 6; ++type)
            for (int half = 0; half < 2; ++half)
            {
                const ValveCurve& c = Tables::powerValve(type, half);
                all.push_back({names[type][half],
                               &c,
                               power[type].rows[half],
                               power[type].telling[half],
                               {{c.lo(), c.hi(), -1}},
                               1,
                               gentle,
                               false});
            }
        return all;
    }();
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

// Every C2 table: the second derivative of a row's end equals that of the
// next row's start at every knot, fixed end rows included.
TEST(ValveCurveTables, SecondDerivativeIsContinuousAcrossEveryKnot)
{
    for (const CurveCase& k : allCases())
    {
        if (!k.c2)
            continue;
        SCOPED_TRACE(k.name);
        const ValveCurve& c = *k.curve;
        double largest = 0.0;
        for (int i = 0; i < c.segments; ++i)
            largest =
                std::max({largest, std::fabs(2.0 * row(c, i)[2]), std::fabs(2.0 * row(c, i)[2] + 6.0 * row(c, i)[3])});
        for (int i = 0; i + 1 < c.segments; ++i)
        {
            const double t = (c.knot(i + 1) - c.knot(i)) * c.scale;
            const double end = 6.0 * row(c, i)[3] * t + 2.0 * row(c, i)[2];
            ASSERT_NEAR(end, 2.0 * row(c, i + 1)[2], 1e-8 * largest) << "knot " << c.knot(i + 1) << " V";
        }
    }
}

// The curve walked on a 1 mV grid from 0.1 V below its interval to 0.1 V
// above it, with its slope and second derivative from the evaluator's own
// pieces (and the tails beyond the thresholds). Plain loops over raw arrays:
// the walks cover over half a million points per output valve and also run
// under the sanitizers.
struct Walk
{
    static constexpr int perTenth = 100; // grid steps in 0.1 V
    std::vector<double> value, slope, curvature;
    int first, last; // the grid indices of lo and hi

    explicit Walk(const ValveCurve& c) : first(perTenth), last(perTenth + c.segments * perTenth)
    {
        const int size = last + perTenth + 1;
        value.resize(static_cast<std::size_t>(size));
        slope.resize(static_cast<std::size_t>(size));
        curvature.resize(static_cast<std::size_t>(size));
        double* y = value.data();
        double* s = slope.data();
        double* d2 = curvature.data();
        const double k = c.scale;
        for (int j = 0; j < size; ++j)
        {
            const double v = static_cast<double>(c.loTenths * perTenth + j - first) / 1000.0;
            y[j] = c.evaluate(v);
            if (v <= c.lowerLimit || v >= c.upperLimit)
            {
                s[j] = v <= c.lowerLimit ? c.lowerSlope : c.upperSlope;
                d2[j] = 0.0;
                continue;
            }
            const int i = c.segmentIndex(v);
            const double t = (v - c.knot(i)) * k;
            const double* r = c.rows + 4 * i;
            s[j] = ((3.0 * r[3] * t + 2.0 * r[2]) * t + r[1]) * k;
            d2[j] = (6.0 * r[3] * t + 2.0 * r[2]) * k * k;
        }
    }

    double voltage(const ValveCurve& c, int j) const
    {
        return static_cast<double>(c.loTenths * perTenth + j - first) / 1000.0;
    }
    int index(const ValveCurve& c, double v) const
    {
        return first + static_cast<int>(std::lround((v - c.lo()) * 1000.0));
    }
};

// No slope excursion anywhere: at every millivolt the slope stays with the
// mean of the slopes 0.1 V either side (a glitch or a wobble narrower than
// the knot spacing leaves it), and the values rise by what the slopes say
// (a step would not).
::testing::AssertionResult followsItsNeighbourhood(const CurveCase& k, const Walk& w)
{
    const ValveCurve& c = *k.curve;
    const double* y = w.value.data();
    const double* s = w.slope.data();
    double steepest = 0.0;
    for (int j = w.first; j <= w.last; ++j)
        steepest = std::max(steepest, std::fabs(s[j]));
    const double valueTolerance = 1e-8 * magnitude(c);
    for (int j = w.first; j <= w.last; ++j)
    {
        const double reference = 0.5 * (s[j - Walk::perTenth] + s[j + Walk::perTenth]);
        if (std::fabs(s[j] - reference) > k.slopeTolerance * steepest)
            return ::testing::AssertionFailure()
                   << "slope " << s[j] << " at " << w.voltage(c, j) << " V against its neighbourhood's " << reference
                   << " (steepest " << steepest << ")";
        // The rise over a millivolt against the mean of the slopes at its ends;
        // where the slope itself turns (a fixed end row meeting its tail at an
        // angle) by as much as that turn allows.
        const double departure =
            std::fabs((y[j + 1] - y[j]) - 0.001 * 0.5 * (s[j] + s[j + 1])) - 0.001 * 0.5 * std::fabs(s[j + 1] - s[j]);
        if (departure > valueTolerance)
            return ::testing::AssertionFailure()
                   << "value steps by " << departure << " after " << w.voltage(c, j) << " V";
    }
    return ::testing::AssertionSuccess();
}

// Monotone wherever the fixed values allow it, millivolt by millivolt;
// differences at rounding level of the values themselves carry no direction.
::testing::AssertionResult runsOneWay(const CurveCase& k, const Walk& w)
{
    const ValveCurve& c = *k.curve;
    const double* y = w.value.data();
    for (const MonotoneRun& run : k.runs)
        for (int j = w.index(c, run.from); j < w.index(c, run.to); ++j)
        {
            const double noise = 1e-13 * std::max(std::fabs(y[j]), std::fabs(y[j + 1]));
            if (run.direction * (y[j + 1] - y[j]) < -noise)
                return ::testing::AssertionFailure() << "turns between " << w.voltage(c, j) << " and "
                                                     << w.voltage(c, j + 1) << " V: " << y[j] << " to " << y[j + 1];
        }
    return ::testing::AssertionSuccess();
}

// The second derivative changes sign only at the bends the fixed values
// force (cut-off knee, saturation or clamp knee, and where the telling and
// resting values demand more), never back and forth in between. Values
// below 0.1 % of its largest carry no sign.
::testing::AssertionResult bendsOnlyWhereForced(const CurveCase& k, const Walk& w)
{
    const ValveCurve& c = *k.curve;
    const double* d2 = w.curvature.data();
    double largest = 0.0;
    for (int j = w.first; j <= w.last; ++j)
        largest = std::max(largest, std::fabs(d2[j]));
    std::vector<double> bends;
    int sign = 0;
    for (int j = w.first; j <= w.last; ++j)
    {
        if (std::fabs(d2[j]) <= 1e-3 * largest)
            continue;
        const int s = d2[j] > 0.0 ? 1 : -1;
        if (sign != 0 && s != sign)
            bends.push_back(w.voltage(c, j));
        sign = s;
    }
    if (static_cast<int>(bends.size()) <= k.bends)
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << bends.size() << " bends where " << k.bends << " are forced, at";
    for (double v : bends)
        failure << " " << v;
    return failure;
}

class ValveCurveWalk : public ::testing::TestWithParam<int>
{
};

// Each curve walked once (half a million points for an output valve), its
// smoothness, runs and bends checked on the same walk.
TEST_P(ValveCurveWalk, SmoothAndTurningOnlyWhereItsFixedValuesForce)
{
    const CurveCase& k = allCases()[static_cast<std::size_t>(GetParam())];
    const Walk w(*k.curve);
    EXPECT_TRUE(followsItsNeighbourhood(k, w));
    EXPECT_TRUE(runsOneWay(k, w));
    EXPECT_TRUE(bendsOnlyWhereForced(k, w));
}

INSTANTIATE_TEST_SUITE_P(EveryCurve, ValveCurveWalk, ::testing::Range(0, static_cast<int>(allCases().size())),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return std::string(allCases()[static_cast<std::size_t>(info.param)].name); });

// Cathode-coupled stages at rest: the plate current holds the cathode
// voltage, and the plate voltage (load line or characteristic) equals the
// coupling filter's start value. Stages 1 and 2 take their plate voltage from
// the load line, whose supply, plate resistor and start value imply a plate
// current of Vk / 1800 (a 1.8 kOhm cathode resistor); stages 4A and 4B read
// theirs from a curve, and their plate current is exactly the cathode
// product the stage forms, Vk * 0.000556, so that their cathodes stand still.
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
        EXPECT_EQ(Tables::preamp(s.plate).evaluate(-s.vk), s.vk * 0.000556) << static_cast<int>(s.plate);
        EXPECT_EQ(Tables::preamp(s.voltage).evaluate(-s.vk), s.x1) << static_cast<int>(s.voltage);
    }

    // Plain stages: silent input, plate voltage at the coupling start value.
    EXPECT_EQ(Tables::preamp(Preamp::stage3).evaluate(0.0), 338.67524794387947);
    EXPECT_EQ(Tables::preamp(Preamp::stage5).evaluate(0.0), 201.05245787461845);
}

// X0 is a multiple of 2^-44, so the difference formed in double precision
// can meet it to the last bit, and must: a pair at rest starts silent.
TEST(ValveCurveTables, OutputValvePairsRestAtTheirStageDifference)
{
    const std::vector<PowerCase> power = powerCases();
    for (int type = 0; type < 6; ++type)
    {
        const double a = Tables::powerValve(type, 0).evaluate(-45.0);
        const double b = Tables::powerValve(type, 1).evaluate(-45.0);
        EXPECT_EQ(a - b, power[type].x0) << power[type].type;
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
