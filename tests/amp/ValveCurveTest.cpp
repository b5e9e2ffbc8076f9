// The spline evaluator on small hand-made tables whose values follow from the
// polynomials directly.

#include "amp/ValveCurve.h"
#include "amp/ValveCurveTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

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
