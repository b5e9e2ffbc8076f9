// The power amplifier's push-pull output stages: the pair's plate-voltage
// difference through the coupling high-pass, the phase splitter's drive, the
// resting points, the holder's bias and type selection, and the block forms.
// References are computed here from the valve tables and the circuit's own
// formulas, not taken from the code under test.

#include "amp/poweramp/PushPullCoupledStages.h"

#include "amp/ValveCurveTables.h"
#include "dsp/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <complex>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

using Vantor::BasePushPullCoupledStages;
using Vantor::KRV1Stage;
using Vantor::PushPullStep;
using Vantor::ValveCurve;
namespace Tables = Vantor::ValveCurveTables;
using signal_analysis::dft;
using signal_analysis::pi;

namespace
{

struct ValveType
{
    const char* name;
    double x0;     // A(-45) - B(-45): the resting difference with both grids at -45 V
    double offset; // the type's bias offset in volts
};

const ValveType types[6] = {
    {"EL34", 19.255715535210925, 0.0}, {"6L6", 15.31371726406286, 0.0},     {"KT88", 19.86714931366072, -12.0},
    {"KT77", 9.010062313482138, 8.0},  {"EL84", 0.07186118057336444, 45.0}, {"6V6", 8.97574585776482, 0.0},
};

constexpr double phaseSplitterRatio = -1.020117;
constexpr double headRate = 176400.0; // 44.1 kHz at four times oversampling

const ValveCurve& curveA(int type)
{
    return Tables::powerValve(type, 0);
}

const ValveCurve& curveB(int type)
{
    return Tables::powerValve(type, 1);
}

// Coupling coefficient: a high-pass at 10 Hz (62.831853 = 2 pi 10).
double couplingCoefficient(double rate)
{
    return (rate / 62.831853) / (rate / 62.831853 + 1.0);
}

// The stage written out from the circuit: both grids on the bias plus the
// type's offset, the second driven by the phase splitter's opposite phase;
// the plate-voltage difference through y = (d - x1 + y1) a. Each type keeps its
// own coupling state, as the holder's pairs do.
struct ReferenceStage
{
    double rate;
    double x1[6];
    double y1[6];

    ReferenceStage(double sampleRate, double bias) : rate(sampleRate)
    {
        for (int k = 0; k < 6; ++k)
            rest(k, bias);
    }

    void rest(int k, double bias)
    {
        const double g = bias + types[k].offset;
        x1[k] = curveA(k).evaluate(g) - curveB(k).evaluate(g);
        y1[k] = 0.0;
    }

    double process(int k, double bias, double x)
    {
        const double in1 = x + bias + types[k].offset;
        const double in2 = phaseSplitterRatio * x + bias + types[k].offset;
        const double d = curveA(k).evaluate(in1) - curveB(k).evaluate(in2);
        const double y = (d - x1[k] + y1[k]) * couplingCoefficient(rate);
        x1[k] = d;
        y1[k] = y;
        return y;
    }
};

// A loud, guitar-like grid signal: a plucked low E with a few partials decaying,
// swinging far enough to reach both tails of every table.
std::vector<double> loudGridSignal(int n, double rate, double amplitude)
{
    std::vector<double> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double envelope = std::exp(-3.0 * t);
        double s = 0.0;
        for (int h = 1; h <= 4; ++h)
            s += std::sin(2.0 * pi * 82.41 * h * t + 0.7 * h) / h;
        x[static_cast<size_t>(i)] = amplitude * envelope * s;
    }
    return x;
}

// A holder running the given type, every pair at rest at the given bias.
KRV1Stage restingHolder(double rate, int type, double bias)
{
    KRV1Stage holder(rate);
    holder.setBias(bias);
    holder.setIndex(type);
    holder.reset();
    return holder;
}

std::vector<double> processWhole(KRV1Stage& holder, const std::vector<double>& x)
{
    std::vector<double> y(x.size());
    holder.processBlock(x.data(), y.data(), static_cast<int>(x.size()));
    return y;
}

// Slope of a characteristic by a central difference; the splines are smooth
// on this scale.
double slope(const ValveCurve& c, double v)
{
    const double h = 1e-4;
    return (c.evaluate(v + h) - c.evaluate(v - h)) / (2.0 * h);
}

} // namespace

// ---------------------------------------------------------------- resting point

TEST(PushPullRestingPoint, BothGridsAtMinus45VRestAtTheStageDifference)
{
    for (int k = 0; k < 6; ++k)
    {
        SCOPED_TRACE(types[k].name);
        const double difference = curveA(k).evaluate(-45.0) - curveB(k).evaluate(-45.0);
        EXPECT_NEAR(difference, types[k].x0, 1e-9);
        // A pair whose coupling were seeded with the printed difference would
        // start this close to silence.
        EXPECT_LT(std::fabs((difference - types[k].x0) * couplingCoefficient(headRate)), 1e-12);

        BasePushPullCoupledStages pair(k, headRate);
        EXPECT_EQ(pair.restingDifference(), difference);
        EXPECT_EQ(pair.previousInput(), difference);
        EXPECT_EQ(pair.previousOutput(), 0.0);
        EXPECT_EQ(pair.coefficient(), couplingCoefficient(headRate));
        for (int i = 0; i < 64; ++i)
            ASSERT_LT(std::fabs(pair.processSample(-45.0, -45.0)), 1e-12) << "sample " << i;
    }
}

TEST(PushPullRestingPoint, SilenceIsExactlySilentFromTheFirstSampleAtEveryBiasAndType)
{
    // The power amplifier's bias range and the head's default bias.
    for (double bias : {-60.0, -52.5, -45.0, -37.5, -30.0})
        for (int k = 0; k < 6; ++k)
        {
            SCOPED_TRACE(testing::Message() << types[k].name << " at " << bias << " V");
            KRV1Stage holder = restingHolder(headRate, k, bias);
            const std::vector<double> silence = {0.0, -0.0, 0.0, 0.0, -0.0, 0.0, 0.0, 0.0};
            for (double y : processWhole(holder, silence))
                ASSERT_EQ(y, 0.0);
        }
}

TEST(PushPullRestingPoint, AHolderIsAtRestOnEveryTypeFromConstruction)
{
    KRV1Stage holder(headRate);
    EXPECT_EQ(holder.getBias(), -45.0);
    EXPECT_EQ(holder.getIndex(), 1); // 6L6
    for (int k = 0; k < 6; ++k)
    {
        SCOPED_TRACE(types[k].name);
        const double g = -45.0 + types[k].offset;
        EXPECT_EQ(holder.stage(k).restingDifference(), curveA(k).evaluate(g) - curveB(k).evaluate(g));
        EXPECT_EQ(holder.stage(k).previousOutput(), 0.0);
        EXPECT_EQ(holder.stage(k).coefficient(), couplingCoefficient(headRate));
    }

    // Ten seconds of silence on each type stay exactly silent.
    const std::vector<double> silence(static_cast<size_t>(headRate), 0.0);
    for (int k = 0; k < 6; ++k)
    {
        SCOPED_TRACE(types[k].name);
        ASSERT_TRUE(holder.setIndex(k));
        double largest = 0.0;
        for (int second = 0; second < 10; ++second)
            for (double y : processWhole(holder, silence))
                largest = std::max(largest, std::fabs(y));
        EXPECT_EQ(largest, 0.0);
    }
}

// ---------------------------------------------------------------- the pair and its coupling

TEST(PushPullCoupling, AStepDecaysAtTheTenHertzCorner)
{
    const double rate = 48000.0;
    const double a = couplingCoefficient(rate);
    for (int k = 0; k < 6; ++k)
    {
        SCOPED_TRACE(types[k].name);
        BasePushPullCoupledStages pair(k, rate);
        const double g1 = -45.0 + 2.0;
        const double g2 = -45.0 + phaseSplitterRatio * 2.0;
        const double step = curveA(k).evaluate(g1) - curveB(k).evaluate(g2) - pair.restingDifference();
        ASSERT_GT(std::fabs(step), 1e-3);

        // y[n] = step a^(n+1): a first-order high-pass holding its input.
        const int timeConstant = static_cast<int>(std::lround(rate / (2.0 * pi * 10.0)));
        for (int n = 0; n <= 3 * timeConstant; ++n)
        {
            const double y = pair.processSample(g1, g2);
            ASSERT_NEAR(y, step * std::pow(a, n + 1), 1e-9 * std::fabs(step)) << "sample " << n;
            if (n == timeConstant)
            {
                EXPECT_NEAR(y / step, std::exp(-1.0), 1e-3);
            }
        }
        EXPECT_EQ(pair.previousInput(), curveA(k).evaluate(g1) - curveB(k).evaluate(g2));
    }
}

TEST(PushPullCoupling, ARateChangeMovesOnlyTheCoefficient)
{
    BasePushPullCoupledStages pair(0, 44100.0);
    for (int i = 0; i < 100; ++i)
        pair.processSample(-45.0 + std::sin(0.1 * i), -45.0 + phaseSplitterRatio * std::sin(0.1 * i));
    const double x1 = pair.previousInput();
    const double y1 = pair.previousOutput();

    pair.setSampleRate(352800.0);
    EXPECT_EQ(pair.coefficient(), couplingCoefficient(352800.0));
    EXPECT_EQ(pair.previousInput(), x1);
    EXPECT_EQ(pair.previousOutput(), y1);

    for (double bad : {0.0, -44100.0, std::nan(""), std::numeric_limits<double>::infinity()})
    {
        pair.setSampleRate(bad);
        EXPECT_EQ(pair.coefficient(), couplingCoefficient(352800.0)) << bad;
    }
}

TEST(PushPullSmallSignal, GainIsBothSlopesWithThePhaseSplitterRatioThroughTheCoupling)
{
    // A 10 mV sine around a working point away from -45 V: the output is the
    // sine times A' + 1.020117 B' at that point, through the coupling high-pass
    // H(z) = a (1 - 1/z) / (1 - a/z). The 2 % of the phase splitter's ratio is
    // well above the tolerance.
    const double rate = 48000.0;
    const double a = couplingCoefficient(rate);
    const double bias = -40.0;
    for (double frequencyHz : {1000.0, 10.0})
        for (int k = 0; k < 6; ++k)
        {
            SCOPED_TRACE(testing::Message() << types[k].name << " at " << frequencyHz << " Hz");
            KRV1Stage holder = restingHolder(rate, k, bias);

            const double f = frequencyHz / rate;
            const int settle = static_cast<int>(0.25 * rate);
            const int count = static_cast<int>(std::lround(10.0 / f)); // ten whole periods
            std::vector<double> x = signal_analysis::sine(settle + count, f);
            for (double& v : x)
                v *= 0.01;
            const std::vector<double> y = processWhole(holder, x);

            const double g = bias + types[k].offset;
            const double gain = slope(curveA(k), g) - phaseSplitterRatio * slope(curveB(k), g);
            const std::complex<double> z = std::polar(1.0, -2.0 * pi * f);
            const std::complex<double> coupling = a * (1.0 - z) / (1.0 - a * z);
            const std::complex<double> expected = gain * coupling;
            const std::complex<double> measured = dft(y, f, settle, count) / dft(x, f, settle, count);
            EXPECT_LT(std::abs(measured - expected), 1e-3 * std::abs(expected));
            if (frequencyHz == 10.0)
            {
                EXPECT_NEAR(std::abs(coupling), std::sqrt(0.5), 0.01); // the corner
            }
        }
}

// Total harmonic distortion of a 0.05 V, 500 Hz sine through a pair resting on
// the given grid voltage: a smooth characteristic keeps it far below -60 dB.
struct DistortionCase
{
    int type;
    double grid;
};

class PushPullSmallSignalDistortion : public testing::TestWithParam<DistortionCase>
{
};

std::string distortionCaseName(const testing::TestParamInfo<DistortionCase>& info)
{
    const double grid = info.param.grid;
    return std::string(types[info.param.type].name) + "_at_" + (grid < 0.0 ? "minus" : "") +
           std::to_string(static_cast<int>(std::fabs(grid))) + "V";
}

void PrintTo(const DistortionCase& c, std::ostream* os)
{
    *os << types[c.type].name << " at " << c.grid << " V";
}

TEST_P(PushPullSmallSignalDistortion, StaysBelowMinus60dB)
{
    const DistortionCase c = GetParam();
    const double rate = 48000.0;
    const double f = 500.0 / rate; // 96 samples a period
    BasePushPullCoupledStages pair(c.type, rate, c.grid);
    const int settle = 9600;
    const int count = 9600;
    std::vector<double> y(static_cast<size_t>(settle + count));
    for (int i = 0; i < settle + count; ++i)
    {
        const double x = 0.05 * std::sin(2.0 * pi * f * i);
        y[static_cast<size_t>(i)] = pair.processSample(c.grid + x, c.grid + phaseSplitterRatio * x);
    }
    const double fundamental = std::abs(dft(y, f, settle, count));
    double harmonics = 0.0;
    for (int h = 2; h < 48; ++h)
        harmonics += std::norm(dft(y, h * f, settle, count));
    const double thdDb = 20.0 * std::log10(std::sqrt(harmonics) / fundamental);
    EXPECT_LT(thdDb, -60.0) << types[c.type].name << " at " << c.grid << " V";
}

// Every type at -45 V, the head's default bias (the EL84 sits in cut-off there;
// it idles at 0 V), and each type with an offset at its own idle point.
INSTANTIATE_TEST_SUITE_P(SmoothTables, PushPullSmallSignalDistortion,
                         testing::Values(DistortionCase{0, -45.0}, DistortionCase{1, -45.0}, DistortionCase{2, -45.0},
                                         DistortionCase{3, -45.0}, DistortionCase{5, -45.0}, DistortionCase{2, -57.0},
                                         DistortionCase{3, -37.0}, DistortionCase{4, 0.0}),
                         distortionCaseName);

// ---------------------------------------------------------------- the holder

TEST(PushPullHolder, FollowsTheCircuitAcrossBiasChangesAndTypeSwitches)
{
    // Blocks of a loud signal reaching both tails of every table; between
    // blocks the bias moves (the pairs keep their state, so the output steps)
    // or the type changes (a pair resumes where it was left).
    struct Block
    {
        int type;
        double bias;
        int length;
    };
    const Block blocks[] = {{1, -45.0, 700}, {0, -45.0, 513}, {2, -45.0, 300}, {0, -60.0, 1},
                            {3, -30.0, 257}, {4, -52.5, 800}, {5, -52.5, 64},  {1, -38.0, 999}};
    const std::vector<double> x = loudGridSignal(4000, headRate, 400.0);

    KRV1Stage holder(headRate);
    ReferenceStage reference(headRate, -45.0);
    size_t at = 0;
    for (const Block& b : blocks)
    {
        SCOPED_TRACE(testing::Message() << types[b.type].name << " at " << b.bias << " V");
        holder.setBias(b.bias);
        ASSERT_TRUE(holder.setIndex(b.type));
        std::vector<double> y(static_cast<size_t>(b.length));
        holder.processBlock(x.data() + at, y.data(), b.length);
        for (int i = 0; i < b.length; ++i, ++at)
        {
            const double expected = reference.process(b.type, b.bias, x[at]);
            ASSERT_TRUE(std::isfinite(expected));
            ASSERT_EQ(y[static_cast<size_t>(i)], expected) << "sample " << at;
        }
        // The other pairs have not moved.
        for (int k = 0; k < 6; ++k)
        {
            EXPECT_EQ(holder.stage(k).previousInput(), reference.x1[k]) << types[k].name;
            EXPECT_EQ(holder.stage(k).previousOutput(), reference.y1[k]) << types[k].name;
        }
    }
}

TEST(PushPullHolder, OnlyExistingTypesAreSelectedAndOnlyFiniteBiasesTaken)
{
    KRV1Stage holder(headRate);
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_TRUE(holder.hasStage(k));
        EXPECT_TRUE(holder.setIndex(k));
        EXPECT_EQ(holder.getIndex(), k);
    }
    for (int k : {-1, 6, 7, INT_MIN, INT_MAX})
    {
        EXPECT_FALSE(holder.hasStage(k)) << k;
        EXPECT_FALSE(holder.setIndex(k)) << k;
        EXPECT_EQ(holder.getIndex(), 5) << k;
    }

    holder.setBias(-52.5);
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()})
    {
        holder.setBias(bad);
        EXPECT_EQ(holder.getBias(), -52.5);
    }
}

TEST(PushPullHolder, BlockBoundariesAndTheStepFormGiveTheSameSamples)
{
    const std::vector<double> x = loudGridSignal(3000, headRate, 150.0);
    KRV1Stage whole(headRate);
    whole.setIndex(0);
    const std::vector<double> expected = processWhole(whole, x);

    // In place, in uneven pieces.
    KRV1Stage pieces(headRate);
    pieces.setIndex(0);
    std::vector<double> y = x;
    size_t at = 0;
    for (int length : {1, 2, 61, 512, 1000, 1, 1423})
    {
        pieces.processBlock(y.data() + at, y.data() + at, length);
        at += static_cast<size_t>(length);
    }
    ASSERT_EQ(at, x.size());
    EXPECT_EQ(y, expected);

    // A caller's own loop over the step.
    KRV1Stage stepped(headRate);
    stepped.setIndex(0);
    PushPullStep step = stepped.beginBlock();
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_EQ(step.process(x[i]), expected[i]) << i;
    stepped.endBlock(step);
    EXPECT_EQ(stepped.stage(0).previousInput(), whole.stage(0).previousInput());
    EXPECT_EQ(stepped.stage(0).previousOutput(), whole.stage(0).previousOutput());

    // An empty block changes nothing.
    stepped.processBlock(nullptr, nullptr, 0);
    EXPECT_EQ(stepped.stage(0).previousOutput(), whole.stage(0).previousOutput());
}

// ---------------------------------------------------------------- the tables' edges

TEST(PushPullEdges, BothValvesCutOffLeaveNoDifference)
{
    // Grids at or below the tables' lower ends: both plates at the supply.
    for (int k = 0; k < 6; ++k)
    {
        SCOPED_TRACE(types[k].name);
        BasePushPullCoupledStages pair(k, headRate);
        for (double below : {0.0, 1.0, 500.0})
        {
            pair.processSample(curveA(k).lo() - below, curveB(k).lo() - below);
            EXPECT_NEAR(curveA(k).evaluate(curveA(k).lo() - below), 450.0, 1e-6);
            EXPECT_LT(std::fabs(pair.previousInput()), 1e-6);
        }
    }
}

TEST(PushPullEdges, FiniteDriveFarBeyondTheTablesGivesFiniteOutput)
{
    for (int k = 0; k < 6; ++k)
    {
        SCOPED_TRACE(types[k].name);
        KRV1Stage holder(headRate);
        holder.setIndex(k);
        std::vector<double> x = loudGridSignal(2000, headRate, 2000.0);
        for (double v : {1e6, -1e6, 1e300, -1e300, 0.0, 1e300, 1e300, -1e300})
            x.push_back(v);
        for (double y : processWhole(holder, x))
            ASSERT_TRUE(std::isfinite(y));
    }
}

TEST(PushPullEdges, ANonFiniteInputIsClearedByAReset)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {std::nan(""), inf, -inf})
        for (int k = 0; k < 6; ++k)
        {
            SCOPED_TRACE(testing::Message() << types[k].name << " after " << bad);
            KRV1Stage holder = restingHolder(headRate, k, -50.0);
            std::vector<double> x = {0.5, bad, 0.0, 0.0};
            processWhole(holder, x);

            holder.reset();
            for (double y : processWhole(holder, std::vector<double>(64, 0.0)))
                ASSERT_EQ(y, 0.0);
            for (double y : processWhole(holder, loudGridSignal(256, headRate, 50.0)))
                ASSERT_TRUE(std::isfinite(y));
        }
}

TEST(PushPullEdges, ANaNInputStaysUntilTheReset)
{
    BasePushPullCoupledStages pair(0, headRate);
    EXPECT_TRUE(std::isnan(pair.processSample(std::nan(""), -45.0)));
    EXPECT_TRUE(std::isnan(pair.processSample(-45.0, -45.0)));
    pair.restoreState();
    EXPECT_EQ(pair.processSample(-45.0, -45.0), 0.0);
}
