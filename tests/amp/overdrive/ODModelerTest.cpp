/*
 * Checks the overdrive model's settings, its knee clipper, its tone-and-level network and its
 * processing against formulas written out in the test. lowPassCoefficientFor maps a frequency to b
 * = w/(w+1) with w = 2π·hz/rate, and the two corner helpers invert the low-pass and high-pass
 * forms, so each expectation can be read in hertz. referenceRun rebuilds the signal chain sample
 * by sample from the model's getters, and the block-processing test compares the model against it
 * on guitarLikeSignal. Several tests depend on call order, because the low-pass corner checked
 * differs according to whether LPF Factor or Drive was set last.
 */
#include "amp/overdrive/ODModeler.h"
#include "amp/FilterChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

using namespace Vantor;
using Shape = ODModeler::KneeClipper::Shape;

constexpr double twoPi = 6.283185307179586;

double lowPassCoefficientFor(double hz, double rate)
{
    const double w = (twoPi / rate) * hz;
    return w / (w + 1.0);
}

// The corner frequency a one-pole coefficient stands for.
double lowPassCorner(double b, double rate)
{
    return b / ((1.0 - b) * twoPi / rate);
}

// Inverts a = 1/(1 + w): at 600 Hz and 44100 Hz, w ≈ 0.0855 and a ≈ 0.9212, and this returns 600
// again.
double highPassCorner(double a, double rate)
{
    return (1.0 - a) / (a * twoPi / rate);
}

TEST(ODModelerSettings, AsConstructed)
{
    ODModeler od("OD Modeler", 44100.0f);
    EXPECT_EQ(od.getNumParameters(), 12);
    EXPECT_EQ(od.getParameter(ODModeler::outputSaturation).name, String("Output Saturation"));
    EXPECT_EQ(od.getStatus(), AudioProcessor::active);

    // Drive 0 with the untapered law: the series resistance alone.
    EXPECT_DOUBLE_EQ(od.getDriveClipper().g, 51000.0 / 4700.0);
    // "LPF Factor" plain 5.05 applied last with the untapered drive 0.
    const double lpf = 0.1f + 0.5f * 9.9f;
    // 5.05 / (51000 · 2π · 51 pF) is about 309 kHz, far above Nyquist; the one-pole form still
    // gives w ≈ 44.0 and b ≈ 0.978, and lowPassCorner recovers the corner to within 0.05 Hz.
    EXPECT_NEAR(lowPassCorner(od.getLowPassCoefficient(), 44100.0), lpf / (51000.0 * twoPi * 5.1e-11), 0.05);
    EXPECT_NEAR(highPassCorner(od.getHighPassCoefficient(), 44100.0), 600.0, 1e-9);
    EXPECT_EQ(od.getDryLevel(), 1.0);

    const Shape drive = od.getDriveClipper();
    EXPECT_NEAR(drive.Lp, 1.35, 1e-6);
    // The default drive clipper is symmetric: the negative limit mirrors the positive one, and
    // both knees are 0.25.
    EXPECT_EQ(drive.Ln, -drive.Lp);
    EXPECT_EQ(drive.kp, 0.25);
    EXPECT_EQ(drive.kn, 0.25);
    const Shape output = od.getOutputClipper();
    EXPECT_EQ(output.g, 1.0);
    EXPECT_EQ(output.kp, 0.05);
    EXPECT_EQ(output.Lp, 10.0);
    // Output saturation is stored as a float, so the negative limit equals the widened float 2.995
    // rather than the double literal.
    EXPECT_EQ(output.Ln, -static_cast<double>(2.995f));
    EXPECT_EQ(output.kn, 0.25);
    EXPECT_EQ(output.o, 0.0);
    EXPECT_EQ(output.m, 1.0);
}

TEST(ODModelerSettings, DriveGainFollowsTaperAndSeriesResistance)
{
    ODModeler od("OD Modeler", 44100.0f);
    od.driveTaperLaw = 3;
    od.setParameter(ODModeler::drive, 0.1f);
    // Taper law 3 at position 0.1 gives 0.2 / (5.5 − 0.9) · 0.5 ≈ 0.0217. The pot therefore adds
    // about 10870 ohms to the 51000, and g = 61870 / 4700 ≈ 13.16.
    const float t = 0.2f / (5.5f - 0.2f * 4.5f) * 0.5f;
    EXPECT_NEAR(t, 0.0217391, 1e-7);
    EXPECT_NEAR(od.getDriveClipper().g, 13.1637, 1e-4);
    EXPECT_DOUBLE_EQ(od.getDriveClipper().g, (static_cast<double>(t) * 500000.0 + 51000.0) / 4700.0);

    od.driveTaperLaw = 1;
    od.setParameter(ODModeler::drive, 0.0f);
    EXPECT_DOUBLE_EQ(od.getDriveClipper().g, 51000.0 / 4700.0);
    // The new series resistance is checked after Drive is set again; with drive at 0 the pot adds
    // nothing, so g = 330000 / 4700 ≈ 70.2.
    od.seriesResistance = 330000.0;
    od.setParameter(ODModeler::drive, 0.0f);
    EXPECT_DOUBLE_EQ(od.getDriveClipper().g, 330000.0 / 4700.0);
}

TEST(ODModelerSettings, LowPassFollowsFactorWithTheUntaperedDrive)
{
    ODModeler od("OD Modeler", 44100.0f);
    od.driveTaperLaw = 3;
    od.setParameter(ODModeler::drive, 0.1f);
    // LPF Factor is set after Drive, so the corner uses the untapered drive 0.1: 0.1 · 500000 +
    // 51000 = 101000 ohms, giving 1.85 / (101000 · 2π · 51 pF) ≈ 57161 Hz.
    od.setParameterPlainValue(ODModeler::lpfFactor, 1.85f);
    const float factor = od.getParameterPlainValue(ODModeler::lpfFactor);
    const float fc =
        static_cast<float>(factor * (1.0 / (static_cast<double>(0.1f) * 500000.0 + 51000.0) / twoPi / 5.1e-11));
    EXPECT_NEAR(fc, 57161.0, 1.0);
    EXPECT_NEAR(od.getLowPassCoefficient(), lowPassCoefficientFor(fc, 44100.0), 1e-7);

    // "Drive" itself uses the tapered position.
    od.setParameter(ODModeler::drive, 0.1f);
    // With Drive set last, the tapered 61870 ohms apply, which raises the corner to about 93.3 kHz
    // for the same factor.
    const double tapered = static_cast<double>(0.2f / (5.5f - 0.2f * 4.5f) * 0.5f) * 500000.0 + 51000.0;
    EXPECT_NEAR(lowPassCorner(od.getLowPassCoefficient(), 44100.0), factor / (tapered * twoPi * 5.1e-11), 0.02);
}

TEST(ODModelerSettings, SaturationAndKneeShapeTheDriveClipper)
{
    ODModeler od("OD Modeler", 44100.0f);
    struct Case
    {
        float plain;
        double limit;
    };
    // The saturation plain value is held to 0.005 through 2.995: 3.0 and 0.0 land on the ends, and
    // 1.5 passes through unchanged.
    for (const Case& c : {Case{3.0f, 2.995f}, Case{0.0f, 0.005f}, Case{1.5f, 1.5f}})
    {
        od.setParameterPlainValue(ODModeler::saturation, c.plain);
        EXPECT_NEAR(od.getDriveClipper().Lp, c.limit, 1e-7) << c.plain;
        EXPECT_EQ(od.getDriveClipper().Ln, -od.getDriveClipper().Lp);
    }
    // Output saturation moves only the negative limit; the positive limit stays at 10.
    od.setParameterPlainValue(ODModeler::outputSaturation, 0.8f);
    EXPECT_NEAR(od.getOutputClipper().Ln, -0.8, 1e-7);
    EXPECT_EQ(od.getOutputClipper().Lp, 10.0);
    // The output knee sets only the negative knee, straight from the normalised value; the
    // positive knee stays at 0.05.
    od.setParameter(ODModeler::outputKnee, 0.6f);
    EXPECT_EQ(od.getOutputClipper().kn, 0.6f);
    EXPECT_EQ(od.getOutputClipper().kp, 0.05);
    od.setParameterPlainValue(ODModeler::outputGain, 6.0f);
    // A plain value of +6 dB becomes g = 10^(6/20) ≈ 1.995.
    EXPECT_NEAR(od.getOutputClipper().g, std::pow(10.0, 0.3), 1e-6);
    od.setParameterPlainValue(ODModeler::dryLevel, 0.5f);
    EXPECT_EQ(od.getDryLevel(), 0.5);
}

TEST(ODModelerClipper, HardKneeSoftKneeAndLinearMiddle)
{
    ODModeler::KneeClipper clipper(1.0, 1.0, 0.0, 1.0, 0.5, -0.5, 1.0);
    Shape hard = clipper.getShape();
    // This shape clips hard: any input beyond 0.5 in magnitude gives exactly ±0.5, while 0.25
    // passes unchanged.
    for (double x : {0.5000001, 0.7, 3.0, 1e6})
    {
        EXPECT_EQ(hard.apply(x), 0.5) << x;
        EXPECT_EQ(hard.apply(-x), -0.5) << x;
    }
    EXPECT_EQ(hard.apply(0.25), 0.25);

    clipper.setKnees(0.0, 0.0);
    const Shape soft = clipper.getShape();
    for (double u : {1e-9, 0.1, 0.5, 2.0, 100.0})
    {
        // Knees at 0 give the odd rational curve u / (u/0.5 + 1), which tends to 0.5: u = 0.5
        // gives 0.25, and u = 100 gives about 0.4975.
        EXPECT_DOUBLE_EQ(soft.apply(u), u / (u / 0.5 + 1.0)) << u;
        EXPECT_DOUBLE_EQ(soft.apply(-u), -u / (u / 0.5 + 1.0)) << u;
    }

    // A knee between: linear inside, unit slope and continuity at the threshold, bounded by the limit.
    clipper.setKnees(0.85, 0.85);
    clipper.setLimits(0.25, -0.25);
    clipper.setGain(4.0);
    const Shape knee = clipper.getShape();
    // The knee starts where the gained input reaches 0.85 of the limit: 0.25 · 0.85 / 4 =
    // 0.053125, where the output is 0.2125.
    const double edge = 0.25 * 0.85 / 4.0;
    EXPECT_DOUBLE_EQ(knee.apply(edge * 0.5), 4.0 * edge * 0.5);
    EXPECT_NEAR(knee.apply(edge + 1e-9), 0.25 * 0.85, 1e-8);
    // A forward difference just past the edge must match the gain of 4, so the curve joins the
    // linear part without a kink.
    EXPECT_NEAR((knee.apply(edge + 1e-10) - knee.apply(edge)) / 1e-10, 4.0, 1e-4);
    EXPECT_LT(knee.apply(1e3), 0.25);
    EXPECT_GT(knee.apply(1e3), 0.2499);
}

TEST(ODModelerNetwork, TonePositionsAtTheEndsAreClampedAndTheResponseFollowsThePrototype)
{
    // Reference prototype from the component values, T and L the pot fractions.
    auto prototype = [](double T, double L, double* d, double* n)
    {
        // Ra and Rb split a 20 kΩ tone pot at fraction T, and La and Lb split a 100 kΩ level pot
        // at fraction L.
        const double Ra = 20000 * T, Rb = 20000 * (1 - T), La = 100000 * L, Lb = 100000 * (1 - L);
        const double P = La * Lb + 510000 * (La + Lb), Q = Ra * Rb + 220 * (Ra + Rb);
        n[0] = 510000.0 * 10000.0 * La * (Ra + Rb);
        n[1] = 2.2e-7 * 510000.0 * 10000.0 * La * (1000 * Ra + Q);
        d[0] = 11000.0 * P * (Ra + Rb);
        d[1] = 2.2e-7 * P * (11000.0 * Q + 1000.0 * 10000.0 * (Ra + 2 * Rb));
        d[2] = 2.2e-7 * 2.2e-7 * 1000.0 * 10000.0 * P * Q;
    };
    struct Case
    {
        float tone, level;
        double T, L; // with tone law 3 and level law 0
    };
    // Positions are held to 0.005 through 0.995: 0 and −4 give 0.005, 1 and 9 give 0.995, and the
    // middle values pass unchanged.
    const Case cases[] = {{0.0f, 0.0f, 0.005f, 0.005f},
                          {1.0f, 1.0f, 0.995f, 0.995f},
                          {0.5f, 0.3f, 0.5f, 0.3f},
                          {-4.0f, 9.0f, 0.005f, 0.995f}};
    for (const Case& c : cases)
    {
        TubeScreamerToneLevelCircuit network(44100.0f);
        network.setParameter(0, c.tone, false);
        // Only the second call passes true; the coefficients are compared after it.
        network.setParameter(1, c.level, true);
        double d[3], n[2];
        prototype(c.T, c.L, d, n);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(network.analogDenominator[k], d[k], 1e-12 * d[k]) << c.tone << " D" << k;
        for (int k = 0; k < 2; ++k)
            EXPECT_NEAR(network.analogNumerator[k], n[k], 1e-12 * n[k]) << c.tone << " N" << k;
        EXPECT_EQ(network.analogNumerator[2], 0.0);
        filter_checks::expectDigitalMatchesAnalog(network, {50.0, 500.0, 2000.0, 8000.0});
    }
}

// The circuit per sample, as written out plainly: high-pass, drive clipper,
// low-pass, dry path, network, output clipper.
std::vector<double> referenceRun(ODModeler& od, TubeScreamerToneLevelCircuit& network, const std::vector<double>& x)
{
    const double a = od.getHighPassCoefficient(), b = od.getLowPassCoefficient(), dry = od.getDryLevel();
    const Shape drive = od.getDriveClipper(), output = od.getOutputClipper();
    // Filter states start at zero, so the model must be at rest when this is called; the network
    // passed in keeps its own state and is advanced here.
    double pi = 0, po = 0, lp = 0;
    std::vector<double> y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        // This is a one-pole high-pass: a times the sum of the previous output and the input's
        // change.
        const double h = a * (po + x[i] - pi);
        pi = x[i];
        po = h;
        lp = b * drive.apply(h) + (1.0 - b) * lp;
        // The dry input joins the low-passed drive path before the network, and the output clipper
        // comes last.
        y[i] = output.apply(network.processSample(dry * x[i] + lp));
    }
    return y;
}

std::vector<double> guitarLikeSignal(size_t n)
{
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = 0.4 * std::sin(0.031 * i) * std::exp(-0.0004 * i) + 0.2 * std::sin(0.173 * i + 1.0);
    return x;
}

TEST(ODModelerProcessing, BlocksInPlaceEqualThePlainPerSampleCircuit)
{
    ODModeler od("OD Modeler", 44100.0f);
    od.driveTaperLaw = 3;
    od.setParameter(ODModeler::drive, 0.7f);
    od.setParameter(ODModeler::tone, 0.3f);
    od.setParameterPlainValue(ODModeler::outputSaturation, 0.2f);
    // The rate changes after the settings, so referenceRun reads coefficients recomputed for 96
    // kHz.
    od.setSampleRate(96000.0f);

    // A separate network at the same rate and tone is used because referenceRun advances the
    // network it is given, while the model's own network is left for process.
    TubeScreamerToneLevelCircuit network(96000.0f);
    network.setParameter(0, 0.3f, true);
    const std::vector<double> x = guitarLikeSignal(3000);
    const std::vector<double> expected = referenceRun(od, network, x);

    std::vector<double> y = x;
    // Block lengths run 1, 4, 13, 40, 121, 364, 75, 226, 170 and so on (block·3 mod 509 + 1),
    // which mixes single samples with long odd blocks.
    for (size_t start = 0, block = 1; start < y.size(); start += block, block = block * 3 % 509 + 1)
    {
        const int n = static_cast<int>(std::min(block, y.size() - start));
        od.process(y.data() + start, y.data() + start, n);
    }
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR(y[i], expected[i], 1e-12 * std::max(1.0, std::abs(expected[i]))) << i;

    // Separate buffers give the same; a reset starts again from rest.
    od.reset();
    std::vector<double> separate(x.size());
    // This run must equal the in-place run bit for bit, so reset has to bring every state back to
    // where construction left it.
    od.process(const_cast<double*>(x.data()), separate.data(), static_cast<int>(x.size()));
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_EQ(separate[i], y[i]) << i;
}

TEST(ODModelerProcessing, RateChangesKeepBothCorners)
{
    // Built for 44100 Hz like every model; the working rate arrives later.
    ODModeler od("OD Modeler", 44100.0f);
    // Starting from 44100, the corners at 176400 and then 352800 Hz must agree to one part in a
    // million, and the high-pass must still sit at 600 Hz.
    od.setSampleRate(176400.0f);
    const double lowPass = lowPassCorner(od.getLowPassCoefficient(), 176400.0);
    const double highPass = highPassCorner(od.getHighPassCoefficient(), 176400.0);
    od.setSampleRate(352800.0f);
    EXPECT_NEAR(lowPassCorner(od.getLowPassCoefficient(), 352800.0), lowPass, 1e-6 * lowPass);
    EXPECT_NEAR(highPassCorner(od.getHighPassCoefficient(), 352800.0), highPass, 1e-6 * highPass);
    EXPECT_NEAR(highPass, 600.0, 1e-3);
    EXPECT_EQ(od.getNetwork().getSampleRate(), 352800.0f);
}

TEST(ODModelerProcessing, OutsideValuesGiveFiniteSettingsAndOutput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    ODModeler od("OD Modeler", 44100.0f);
    const std::vector<double> x = guitarLikeSignal(512);
    for (float bad : {nan, inf, -inf, -3.0f, 1e30f, 2.0f})
    {
        for (int index = 0; index < ODModeler::numParameters; ++index)
            od.setParameter(index, bad);
        // The sweep also wrote the bad value into status, so status is set back to 1 before the
        // settings and output are checked.
        od.setParameter(ODModeler::status, 1.0f);
        const Shape drive = od.getDriveClipper(), output = od.getOutputClipper();
        for (double v : {od.getHighPassCoefficient(), od.getLowPassCoefficient(), od.getDryLevel(), drive.g, drive.Lp,
                         drive.kp, drive.inverseLn, output.g, output.Ln, output.kn, output.oneMinusTwoKn})
            EXPECT_TRUE(std::isfinite(v)) << bad;
        filter_checks::expectFiniteDesign(od.getNetwork(), "network");
        std::vector<double> y(x.size());
        od.process(const_cast<double*>(x.data()), y.data(), static_cast<int>(x.size()));
        for (double v : y)
            ASSERT_TRUE(std::isfinite(v)) << bad;
    }
}

} // namespace
