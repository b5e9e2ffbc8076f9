// The spline evaluator on small hand-made tables whose values follow from the
// polynomials directly.

#include "amp/ValveCurve.h"
#include "amp/ValveCurveTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

using Vantor::ValveCurve;

namespace
{

// Three segments over [-0.1, 0.2]: rows chosen so that every segment differs.
const double kRows[3 * 4] = {
    1.0,  2.0,  3.0,  4.0, //
    10.0, 5.0,  -1.0, 0.5, //
    14.5, -2.0, 0.25, 1.0,
};

ValveCurve makeCurve(double scale, double lowerLimit, double upperLimit)
{
    return ValveCurve{-1, 3, scale, lowerLimit, upperLimit, 7.0, -2.0, 100.0, 3.0, kRows, 3};
}

double cubic(int row, double t)
{
    const double* r = kRows + 4 * row;
    return ((r[3] * t + r[2]) * t + r[1]) * t + r[0];
}

TEST(ValveCurveEvaluator, TailsAreTheGivenLinesAtAndBeyondTheThresholds)
{
    const ValveCurve c = makeCurve(10.0, -0.1, 0.2);
    for (double v : {-0.1, -0.5, -1e6})
        EXPECT_EQ(c(v), 7.0 + -2.0 * v) << v;
    for (double v : {0.2, 0.35, 1e6})
        EXPECT_EQ(c(v), 100.0 + 3.0 * v) << v;
}

TEST(ValveCurveEvaluator, InsideEachSegmentTheCubicInTheKnotOffset)
{
    const ValveCurve c = makeCurve(10.0, -0.1, 0.2);
    struct Case
    {
        double v;
        int row;
    };
    for (const Case& k : {Case{-0.05, 0}, Case{-0.0999, 0}, Case{0.0, 1}, Case{0.03, 1}, Case{0.1, 2}, Case{0.1999, 2}})
    {
        const double t = (k.v - c.knot(k.row)) * 10.0;
        EXPECT_EQ(c.segmentIndex(k.v), k.row) << k.v;
        EXPECT_EQ(c(k.v), cubic(k.row, t)) << k.v;
    }
}

TEST(ValveCurveEvaluator, IndexIsLimitedToTheTable)
{
    // Thresholds beyond the interval: inputs between the last knot hi and the
    // upper threshold use the last row with t > 1, never a row past the table;
    // inputs between the lower threshold and lo use row 0 with t < 0.
    const ValveCurve c = makeCurve(10.0, -0.3, 0.45);
    EXPECT_EQ(c.segmentIndex(0.2), 2);
    EXPECT_EQ(c.segmentIndex(0.4), 2);
    EXPECT_EQ(c(0.4), cubic(2, (0.4 - 0.1) * 10.0));
    EXPECT_EQ(c.segmentIndex(-0.25), 0);
    EXPECT_EQ(c(-0.25), cubic(0, (-0.25 + 0.1) * 10.0));
}

TEST(ValveCurveEvaluator, ScaleSlightlyBelowTenSelectsThePreviousSegmentAtAKnot)
{
    // With scale 9.999999999998 an input on a knot lands at t just below 1 of
    // the segment before it; both use the same scale for index and offset.
    const double scale = 9.999999999998;
    const ValveCurve c = makeCurve(scale, -0.1, 0.2);
    EXPECT_EQ(c.segmentIndex(0.1), 1);
    const double t = (0.1 - 0.0) * scale;
    EXPECT_LT(t, 1.0);
    EXPECT_EQ(c(0.1), cubic(1, t));
    // Upper end: the interval's end still maps to the last row.
    EXPECT_EQ(ValveCurve(makeCurve(scale, -0.1, 0.25)).segmentIndex(0.2), 2);
}

TEST(ValveCurveEvaluator, KnotsAreTheNearestDoublesToTheDecimalVoltages)
{
    // Large tables reach knots such as -44.9 or 248.9, whose nearest doubles
    // are not what repeated additions of 0.1 give.
    const ValveCurve c{-2070, 4560, 10.000000000001, -207.0, 249.0, 0, 0, 0, 0, kRows, 0};
    for (int i = 0; i <= 4560; i += 7)
    {
        const int tenths = -2070 + i;
        char text[32];
        std::snprintf(text, sizeof text, "%s%d.%d", tenths < 0 ? "-" : "", std::abs(tenths) / 10,
                      std::abs(tenths) % 10);
        ASSERT_EQ(c.knot(i), std::strtod(text, nullptr)) << text;
    }
    EXPECT_EQ(c.lo(), -207.0);
    EXPECT_EQ(c.hi(), 249.0);
}

TEST(ValveCurveEvaluator, NanGivesNanWithoutLeavingTheTable)
{
    const ValveCurve c = makeCurve(10.0, -0.1, 0.2);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(c.segmentIndex(nan), 0);
    EXPECT_TRUE(std::isnan(c(nan)));
    EXPECT_EQ(c(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
}

// The look-up's truncation gives INT_MIN wherever C++ leaves the conversion
// undefined, on every processor (x86's instruction does; arm64's saturates),
// and the segment found from it is the same everywhere: a NaN and anything
// below the table give the first, anything above it the last.
TEST(ValveCurveEvaluator, NanAndOutOfRangeInputsFindTheSameSegmentOnEveryProcessor)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        double x;
        int truncated;
    } truncations[] = {
        {nan, INT_MIN},         {-nan, INT_MIN},       {inf, INT_MIN},           {-inf, INT_MIN},
        {1e300, INT_MIN},       {-1e300, INT_MIN},     {2147483648.0, INT_MIN},  {-2147483649.0, INT_MIN},
        {2147483647.75, INT_MAX}, {-2147483648.75, INT_MIN}, {-2147483647.5, -2147483647}, {3.99, 3},
        {-3.99, -3},            {-0.75, 0},            {0.0, 0},                 {-0.0, 0},
    };
    for (const auto& c : truncations)
    {
        EXPECT_EQ(Vantor::truncatedOrIntMin(c.x), c.truncated) << c.x;
        EXPECT_EQ(Vantor::truncatedOrIntMinPortably(c.x), c.truncated) << c.x;
    }

    // Positions (v - lo) * 10 beyond the int range on either side, and at
    // its edges, with the thresholds out of the way.
    const ValveCurve curve = makeCurve(10.0, -inf, inf);
    const struct
    {
        double v;
        int segment;
    } lookUps[] = {
        {nan, 0},     {-inf, 0},   {-1e300, 0}, {-3e9, 0},         {-214748364.9, 0}, {-0.19, 0},
        {inf, 2},     {1e300, 2},  {3e9, 2},    {214748364.7, 2}, {214748364.8, 2},  {0.35, 2},
    };
    for (const auto& l : lookUps)
        EXPECT_EQ(curve.segmentIndex(l.v), l.segment) << l.v;
}

TEST(ValveCurveEvaluator, KnotsAreTheNearestDoublesToTheirTenths)
{
    for (int m = Vantor::ValveCurveTenths::lowest; m <= Vantor::ValveCurveTenths::highest; ++m)
    {
        // Divided at run time: one correctly rounded division.
        volatile double ten = 10.0;
        ASSERT_EQ(Vantor::valveCurveTenths.of(m), static_cast<double>(m) / ten) << m;
    }
    const ValveCurve c = makeCurve(10.0, -0.1, 0.2);
    EXPECT_EQ(c.lo(), -0.1);
    EXPECT_EQ(c.knot(2), 0.1);
    EXPECT_EQ(c.hi(), 0.2);
}

TEST(ValveCurveEvaluator, EveryTablesKnotsLieWithinTheTenths)
{
    namespace Tables = Vantor::ValveCurveTables;
    auto check = [](const ValveCurve& c)
    {
        EXPECT_GE(c.loTenths, Vantor::ValveCurveTenths::lowest);
        EXPECT_LE(c.loTenths + c.segments, Vantor::ValveCurveTenths::highest);
    };
    for (int k = 0; k < Tables::preampCurveCount; ++k)
        check(Tables::preamp(static_cast<Tables::Preamp>(k)));
    for (int type = 0; type < Tables::powerValveTypeCount; ++type)
        for (int half = 0; half < 2; ++half)
            check(Tables::powerValve(type, half));
}

} // namespace

namespace
{

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Inputs across a curve: a sweep over and beyond the table, every knot and
// its neighbours, the thresholds, and values that are no ordinary numbers.
std::vector<double> inputsFor(const ValveCurve& c)
{
    std::vector<double> v;
    const double span = c.hi() - c.lo();
    for (int i = -200; i <= 1200; ++i)
        v.push_back(c.lo() + span * i / 1000.0 + 1e-7 * (i % 7));
    for (int i = 0; i <= c.segments; i += 1 + c.segments / 50)
        for (double x : {std::nextafter(c.knot(i), -1e300), c.knot(i), std::nextafter(c.knot(i), 1e300)})
            v.push_back(x);
    for (double x : {c.lowerLimit, c.upperLimit})
        v.insert(v.end(), {std::nextafter(x, -1e300), x, std::nextafter(x, 1e300)});
    v.insert(v.end(), {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), -0.0, 0.0, 1e300, -1e300});
    return v;
}

} // namespace

// Two curves side by side give each lane's own value to the bit, both ways
// (the segment found from the input, and the kept guess), whatever the other
// lane does: a NaN or a tail in one lane, a jump across the table, or the
// same sample again. So does one curve alone from its kept guess.
TEST(ValveCurvePairEvaluator, EachLaneGivesItsCurvesValueToTheBit)
{
    namespace Tables = Vantor::ValveCurveTables;
    std::vector<const ValveCurve*> curves;
    static const ValveCurve handMade = makeCurve(10.0, -0.1, 0.2);
    curves.push_back(&handMade);
    for (int k = 0; k < Tables::preampCurveCount; ++k)
        curves.push_back(&Tables::preamp(static_cast<Tables::Preamp>(k)));
    for (int type = 0; type < Tables::powerValveTypeCount; ++type)
        curves.push_back(&Tables::powerValve(type, type % 2));
    for (size_t k = 0; k < curves.size(); ++k)
    {
        const ValveCurve& a = *curves[k];
        const ValveCurve& b = *curves[(k * 7 + 3) % curves.size()];
        const std::vector<double> xa = inputsFor(a), xb = inputsFor(b);
        Vantor::ValveCurvePair pair(a, b);
        int segmentA = 0, segmentB = 0;
        const Vantor::ValveCurveNear alone[] = {{a, segmentA}, {b, segmentB}};
        const size_t n = std::max(xa.size(), xb.size());
        for (size_t i = 0; i < 2 * n; ++i)
        {
            // Forward, then in a shuffled order, so guesses are near and far.
            const size_t j = i < n ? i : (i * 7919) % n;
            const double va = xa[j % xa.size()], vb = xb[(j * 31) % xb.size()];
            const Vantor::DoublePair v{va, vb};
            const Vantor::DoublePair found = pair.evaluate(v);
            const Vantor::DoublePair near = pair.evaluateNear(v);
            ASSERT_TRUE(sameBits(found[0], a.evaluate(va)) && sameBits(near[0], a.evaluate(va)) &&
                        sameBits(alone[0].evaluateNear(va), a.evaluate(va)))
                << "curve " << k << " lane 0 at " << va;
            ASSERT_TRUE(sameBits(found[1], b.evaluate(vb)) && sameBits(near[1], b.evaluate(vb)) &&
                        sameBits(alone[1].evaluateNear(vb), b.evaluate(vb)))
                << "curve " << k << " lane 1 at " << vb;
        }
    }
}
