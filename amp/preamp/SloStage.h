#pragma once

#include "amp/ValveCurve.h"

#include <cmath>

namespace Vantor
{

// The state every preamplifier stage keeps: the coupling capacitor after the
// stage (a first-order high-pass near 10 Hz: previous input x1, previous
// output y1, coefficient a) and, for the cathode-coupled stages, the sampling
// period T and the cathode voltage vk.
struct SloStageRecord
{
    double x1 = 0.0;
    double y1 = 0.0;
    double a = 0.0;
    double T = 0.0;
    double vk = 0.0;

    // The coupling: removes the stage's DC level and scales the result.
    double couple(double u, double gain) noexcept
    {
        const double y = (u - x1 + y1) * a;
        x1 = u;
        y1 = y;
        return y * gain;
    }

    // a for a 10 Hz corner (62.831853 = 2 pi 10) and T at the rate fs.
    void setSampleRate(double fs) noexcept
    {
        const double r = fs / 62.831853;
        a = r / (r + 1.0);
        T = 1.0 / fs;
    }
};

// A stage without cathode dynamics (stages 3 and 5): its characteristic maps
// the grid voltage straight to the plate voltage.
struct SloPlainStage
{
    ValveCurve curve; // a copy: a block loop keeps it with the stage's other values
    double gain;
    double outputResistance; // of the stage, for the network it drives
    SloStageRecord record;
    double restX1; // the plate voltage at rest, restored by every reset

    SloPlainStage(const ValveCurve& characteristic, double stageGain, double resistance);

    double process(double x) noexcept { return record.couple(curve.evaluate(x), gain); }

    void rest() noexcept;
};

// A stage whose cathode sits on a resistor (1.8 kOhm) bypassed by a capacitor
// (1 uF), so the bias shifts with the signal, and whose grid draws current
// through its grid stopper when driven above the cathode (stages 1, 2, 4A, 4B).
// The plate voltage comes from the stage's load line (stages 1 and 2) or from
// its own characteristic (stages 4A and 4B).
struct SloCathodeStage
{
    struct Constants
    {
        // Grid current: above the cathode voltage, the grid follows the
        // square-root law of the grid stopper against the grid's conduction;
        // k6 is the stopper's conductance.
        double k1, k2, k3, k4, k5, k6;
        // Load line: supply and plate resistance, where there is no plate-voltage curve.
        double vb, rp;
        double gain;
        double outputResistance;
    };

    static constexpr double cathodeConductance = 0.000556; // 1 / 1.8 kOhm
    static constexpr double bypassInverse = 1000000.0;     // 1 / 1 uF

    // Copies: a block loop keeps them with the stage's other values.
    ValveCurve plateCurrent;
    ValveCurve plateVoltage;
    bool hasLoadLine;     // the plate voltage from the load line, not from plateVoltage
    // The plate-current segment process tries first (the last one it used).
    // A block loop's working copy starts every block from it and does not
    // hand its own back: the first guess of a block is only a guess, and
    // carrying it over measured no gain.
    int plateSegment = 0;
    Constants constants;
    SloStageRecord record;
    double restVk; // the rest, restored by every reset
    double restX1;

    // The stage at the rest closest to nominalVk (see findRest).
    SloCathodeStage(const ValveCurve& current, const ValveCurve* voltage, const Constants& stageConstants,
                    double nominalVk);

    // One input sample's voltage at the grid, grid current, plate current, new
    // cathode voltage and plate voltage u.
    struct Step
    {
        double grid;
        double gridCurrent;
        double plateCurrent;
        double vk;
        double u;
    };

    // loadLine: whether this stage has a load line (a block loop that knows
    // it at compile time keeps neither the test nor the unused curve).
    // segment: the plate-current segment to try first, updated to the one used.
    template <bool loadLine>
    Step stepWith(double x, double vk, double T, int& segment) const noexcept
    {
        const Constants& c = constants;
        double g = x;
        double ig = 0.0;
        // Written so that a NaN takes the branch without grid current.
        if (x >= vk)
        {
            const double w = (x - vk) * c.k1 + c.k2;
            g = (2000.0 * std::sqrt(w) + vk * c.k3 - c.k4) * c.k5;
            ig = (x - g) * c.k6;
        }
        const double ip = plateCurrent.evaluateNear(g - vk, segment);
        // One explicit integration step of the cathode node.
        const double vkNew = ((ip + ig) - vk * cathodeConductance) * bypassInverse * T + vk;
        double u;
        if constexpr (loadLine)
            u = (c.vb - ip * c.rp) + vkNew;
        else
            u = plateVoltage.evaluate(g - vkNew);
        return Step{g, ig, ip, vkNew, u};
    }

    Step step(double x, double vk, double T) const noexcept
    {
        int segment = plateSegment;
        return hasLoadLine ? stepWith<true>(x, vk, T, segment) : stepWith<false>(x, vk, T, segment);
    }

    template <bool loadLine>
    double processWith(double x) noexcept
    {
        const Step s = stepWith<loadLine>(x, record.vk, record.T, plateSegment);
        record.vk = s.vk;
        return record.couple(s.u, constants.gain);
    }

    double process(double x) noexcept { return hasLoadLine ? processWith<true>(x) : processWith<false>(x); }

    void rest() noexcept;

    // The cathode voltage at which a silent input leaves the stage where it
    // is: the integration step rounds to no change at every rate from the
    // lowest the model runs at. The measured plate current at rest need not
    // equal the cathode step's conductance times the cathode voltage to the
    // last digit, so the nominal value is kept where it is such a point and
    // otherwise the nearest one is searched.
    double findRest(double nominalVk) const noexcept;

    bool isRestingAt(double vk) const noexcept { return step(0.0, vk, longestPeriod).vk == vk; }

    // The longest sampling period the rest is checked for.
    static constexpr double longestPeriod = 1.0 / 22050.0;
};

} // namespace Vantor
