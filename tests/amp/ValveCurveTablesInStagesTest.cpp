// The valve tables inside the arithmetic of the stages that read them, done
// here directly on the tables:
// - the push-pull pair of output valves: both grids on a common bias, the
//   second fed through the phase splitter's gain of -1.020117, the difference
//   of the two plate voltages A(x + bias) - B(-1.020117 x + bias) through the
//   coupling high-pass y = (d - x1 + y1) a that starts at x1 = X0 (the pair's
//   resting difference at -45 V), y1 = 0;
// - the cathode-coupled preamplifier stages 4A and 4B and the plain stages 3
//   and 5 with a silent input.

#include "amp/ValveCurveTables.h"

#include "dsp/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

using Vantor::ValveCurve;
namespace Tables = Vantor::ValveCurveTables;
using Preamp = Vantor::ValveCurveTables::Preamp;

namespace
{

struct ValveType
{
    const char* name;
    double x0; // A(-45) - B(-45) at rest
};

const ValveType types[Tables::powerValveTypeCount] = {
    {"EL34", 19.255715535210925}, {"6L6", 15.31371726406286},    {"KT88", 19.86714931366072},
    {"KT77", 9.010062313482138},  {"EL84", 0.07186118057336444}, {"6V6", 8.97574585776482},
};

double couplingCoefficient(double rate)
{
    return (rate / 62.831853) / (rate / 62.831853 + 1.0);
}

class PushPullPair
{
public:
    PushPullPair(int type, double rate)
        : a(Tables::powerValve(type, 0)),
          b(Tables::powerValve(type, 1)),
          x1(types[type].x0),
          coefficient(couplingCoefficient(rate))
    {
    }

    double process(double x, double grid)
    {
        const double d = a(x + grid) - b(-1.020117 * x + grid);
        const double y = (d - x1 + y1) * coefficient;
        x1 = d;
        y1 = y;
        return y;
    }

private:
    const ValveCurve& a;
    const ValveCurve& b;
    double x1;
    double y1 = 0.0;
    double coefficient;
};

constexpr double restingGrid = -45.0;

TEST(ValveCurvePairs, ZeroInputAtRestGivesExactlyZeroFromTheFirstSample)
{
    for (int type = 0; type < Tables::powerValveTypeCount; ++type)
    {
        PushPullPair pair(type, 48000.0);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(pair.process(0.0, restingGrid), 0.0) << types[type].name << " sample " << i;
    }
}

// A quiet note decaying through the idling pair: a 0.05 V, 500 Hz sine on the
// -45 V bias. The pair's mismatch (and the phase splitter's 2 % imbalance)
// leaves a little even-order distortion; a kink or glitch in either curve at
// the bias would spray harmonics far up. THD over whole periods once the
// 10 Hz coupling high-pass has settled: every harmonic, aliases included,
// lies on a multiple of the fundamental's bin (96 samples per period), so the
// power beside the fundamental is the distortion.
TEST(ValveCurvePairs, SmallSineAtTheBiasStaysClean)
{
    const double rate = 48000.0, frequency = 500.0, amplitude = 0.05;
    const int settle = 12000; // 0.25 s: 15 time constants of the high-pass
    const int length = 9600;  // 100 periods
    const double cycle = frequency / rate;
    std::string report;
    for (int type = 0; type < Tables::powerValveTypeCount; ++type)
    {
        PushPullPair pair(type, rate);
        std::vector<double> out;
        out.reserve(length);
        for (int i = 0; i < settle + length; ++i)
        {
            const double y = pair.process(amplitude * std::sin(2.0 * signal_analysis::pi * cycle * i), restingGrid);
            if (i >= settle)
                out.push_back(y);
        }
        double mean = 0.0;
        for (double y : out)
            mean += y;
        mean /= length;
        double total = 0.0;
        for (double& y : out)
        {
            y -= mean;
            total += y * y;
        }
        total /= length;
        const double fundamental = 2.0 * std::abs(signal_analysis::dft(out, cycle)) / length;
        const double fundamentalPower = 0.5 * fundamental * fundamental;
        const double thd = 10.0 * std::log10((total - fundamentalPower) / fundamentalPower);
        RecordProperty(std::string("thd_db_") + types[type].name, std::to_string(thd));
        char line[64];
        std::snprintf(line, sizeof line, " %s %.1f dB", types[type].name, thd);
        report += line;
        // Every pair that conducts at -45 V must be clean there. The EL84s
        // idle near 0 V; at -45 V they are all but cut off (slopes of a few
        // hundredths of a volt per volt), where their exponential tails
        // distort any signal.
        if (type != 4)
        {
            EXPECT_LT(thd, -60.0) << types[type].name;
        }
    }
    std::printf("THD of a 0.05 V sine at -45 V:%s\n", report.c_str());
}

// With a silent input each preamplifier stage that reads its plate voltage
// from a curve is at rest from the first sample: the cathode stands still
// (plate current = Vk * 0.000556 exactly) and the plate sits at the coupling
// filter's start value, so the output is exactly zero.
TEST(ValveCurveStages, SilentInputLeavesTheCurveStagesAtRest)
{
    const double rate = 88200.0;
    const double period = 1.0 / rate;
    const double a = couplingCoefficient(rate);
    struct CathodeStage
    {
        const char* name;
        Preamp plate, voltage;
        double vk, x1, gain;
    };
    for (const CathodeStage& s : {CathodeStage{"4A", Preamp::stage4APlate, Preamp::stage4AVoltage, 1.5720564199011484,
                                               185.85976894347414, 1.004812},
                                  CathodeStage{"4B", Preamp::stage4BPlate, Preamp::stage4BVoltage, 2.13596242241808,
                                               257.28434426870774, 1.002802}})
    {
        double vk = s.vk, x1 = s.x1, y1 = 0.0;
        for (int i = 0; i < 1000; ++i)
        {
            const double x = 0.0;
            const double g = x; // below the cathode: no grid current
            const double ig = 0.0;
            const double ip = Tables::preamp(s.plate)(g - vk);
            vk = ((ip + ig) - vk * 0.000556) * 1000000.0 * period + vk;
            const double u = Tables::preamp(s.voltage)(g - vk);
            const double y = (u - x1 + y1) * a;
            x1 = u;
            y1 = y;
            ASSERT_EQ(y * s.gain, 0.0) << s.name << " sample " << i;
        }
        EXPECT_EQ(vk, s.vk) << s.name;
    }
    struct PlainStage
    {
        const char* name;
        Preamp curve;
        double x1;
    };
    for (const PlainStage& s :
         {PlainStage{"3", Preamp::stage3, 338.67524794387947}, PlainStage{"5", Preamp::stage5, 201.05245787461845}})
        EXPECT_EQ((Tables::preamp(s.curve)(0.0) - s.x1 + 0.0) * a, 0.0) << s.name;
}

} // namespace
