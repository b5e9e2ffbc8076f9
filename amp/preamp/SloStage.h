#pragma once

#include "amp/ValveCurve.h"
#include "dsp/DoublePair.h"

#include <cmath>

namespace Vantor
{

// The state every preamplifier stage keeps: the coupling capacitor after the
// stage (a first-order high-pass near 10 Hz: previous input x1, previous
// output y1, coefficient a) and, for the cathode-coupled stages, the sampling
// period T and the cathode voltage vk. V is double, or DoublePair for two
// stages run side by side.
template <typename V>
struct SloStageRecordOf
{
    V x1 = V();
    V y1 = V();
    V a = V();
    V T = V();
    V vk = V();

    // The coupling: removes the stage's DC level and scales the result.
    VANTOR_KERNEL_INLINE V couple(V u, V gain) noexcept
    {
        const V y = (u - x1 + y1) * a;
        x1 = u;
        y1 = y;
        return y * gain;
    }

    // Two stages' records side by side (V a pair), and lane k's state back
    // into a stage's own record.
    static SloStageRecordOf pairOf(const SloStageRecordOf<double>& first,
                                   const SloStageRecordOf<double>& second) noexcept
    {
        return SloStageRecordOf{laneValues(first.x1, second.x1), laneValues(first.y1, second.y1),
                                laneValues(first.a, second.a), laneValues(first.T, second.T),
                                laneValues(first.vk, second.vk)};
    }

    void giveLane(int lane, SloStageRecordOf<double>& r) const noexcept
    {
        r.x1 = x1[lane];
        r.y1 = y1[lane];
        r.vk = vk[lane];
    }

    // a for a 10 Hz corner (62.831853 = 2 pi 10) and T at the rate fs.
    void setSampleRate(double fs) noexcept
    {
        const double r = fs / 62.831853;
        a = r / (r + 1.0);
        T = 1.0 / fs;
    }
};

using SloStageRecord = SloStageRecordOf<double>;

// A stage without cathode dynamics (stages 3 and 5): its characteristic maps
// the grid voltage straight to the plate voltage.
struct SloPlainStage
{
    ValveCurve curve; // a copy of the characteristic, kept with the stage's other values
    double gain;
    double outputResistance; // of the stage, for the network it drives
    SloStageRecord record;
    double restX1; // the plate voltage at rest, restored by every reset

    SloPlainStage(const ValveCurve& characteristic, double stageGain, double resistance);

    void rest() noexcept;
};

// The cathode's resistor and bypass capacitor: 1 / 1.8 kOhm and 1 / 1 uF.
constexpr double sloCathodeConductance = 0.000556;
constexpr double sloBypassInverse = 1000000.0;

// Two plain stages side by side, lane k running stage k: the arithmetic of
// SloPlainStageWork::process in each lane (the curves evaluated without a
// branch), to the bit. Made from the two stages (whose curves it reads and
// must outlive), it takes their state with take and hands it back with give.
struct SloPlainStagePair
{
    ValveCurvePair curve;
    DoublePair gain;
    SloStageRecordOf<DoublePair> record;

    SloPlainStagePair(const SloPlainStage& first, const SloPlainStage& second) noexcept;

    void take(const SloPlainStage& first, const SloPlainStage& second) noexcept;
    void give(SloPlainStage& first, SloPlainStage& second) const noexcept;

    VANTOR_KERNEL_INLINE DoublePair process(DoublePair x) noexcept { return record.couple(curve.evaluate(x), gain); }
};

// Inline, like every step of the kernels that make and run the pairs (see
// dsp/KernelDispatch.h).
inline SloPlainStagePair::SloPlainStagePair(const SloPlainStage& first, const SloPlainStage& second) noexcept
    : curve(first.curve, second.curve), gain(laneValues(first.gain, second.gain))
{
    take(first, second);
}

inline void SloPlainStagePair::take(const SloPlainStage& first, const SloPlainStage& second) noexcept
{
    record = SloStageRecordOf<DoublePair>::pairOf(first.record, second.record);
}

inline void SloPlainStagePair::give(SloPlainStage& first, SloPlainStage& second) const noexcept
{
    record.giveLane(0, first.record);
    record.giveLane(1, second.record);
}

// The constants of a cathode-coupled stage, in lanes of V (see SloStageRecordOf).
template <typename V>
struct SloCathodeConstantsOf
{
    // Grid current: above the cathode voltage, the grid follows the
    // square-root law of the grid stopper against the grid's conduction;
    // k6 is the stopper's conductance.
    V k1, k2, k3, k4, k5, k6;
    // Load line: supply and plate resistance, where there is no plate-voltage curve.
    V vb, rp;
    V gain;
    V outputResistance;
};

// One input sample's voltage at the grid, grid current, plate current, new
// cathode voltage and plate voltage u.
template <typename V>
struct SloCathodeStepOf
{
    V grid;
    V gridCurrent;
    V plateCurrent;
    V vk;
    V u;
};

// The cathode node of a cathode-coupled stage (see SloCathodeStage) in
// lanes of V: grid, grid current, plate current and the new cathode voltage
// of one input sample, without the plate voltage (u is left 0). The curve is
// ValveCurveNear for a double, ValveCurvePair for a pair (its evaluateNear
// keeps the segment it used last).
template <typename V, typename CurrentCurve>
VANTOR_KERNEL_INLINE SloCathodeStepOf<V> sloCathodeNode(const SloCathodeConstantsOf<V>& c, CurrentCurve&& plateCurrent,
                                                        V x, V vk, V T) noexcept
{
    V g = x;
    V ig = V();
    // Written so that a NaN takes the branch without grid current. Lanes
    // where it does not hold keep g = x and no grid current.
    // (Branches on the lanes rather than a blend: the common cases, every
    // lane or none drawing current, then add nothing to the recurrence.)
    const auto drawn = x >= vk;
    if (anyLane(drawn))
    {
        const V w = (x - vk) * c.k1 + c.k2;
        const V grid = (2000.0 * squareRoot(w) + vk * c.k3 - c.k4) * c.k5;
        const V current = (x - grid) * c.k6;
        if (allLanes(drawn))
        {
            g = grid;
            ig = current;
        }
        else
        {
            g = choose(drawn, grid, x);
            ig = choose(drawn, current, V());
        }
    }
    const V ip = plateCurrent.evaluateNear(g - vk);
    // One explicit integration step of the cathode node.
    const V vkNew = ((ip + ig) - vk * sloCathodeConductance) * sloBypassInverse * T + vk;
    return SloCathodeStepOf<V>{g, ig, ip, vkNew, V()};
}

// The whole step of a cathode-coupled stage in lanes of V: the cathode node,
// then the plate voltage, from the load line (loadLine: stages 1 and 2) or
// from the plate-voltage curve (a block loop that knows which at compile
// time keeps neither the test nor the unused curve).
template <bool loadLine, typename V, typename CurrentCurve, typename VoltageCurve>
VANTOR_KERNEL_INLINE SloCathodeStepOf<V> sloCathodeStep(const SloCathodeConstantsOf<V>& c, CurrentCurve&& plateCurrent,
                                                        const VoltageCurve& plateVoltage, V x, V vk, V T) noexcept
{
    SloCathodeStepOf<V> s = sloCathodeNode(c, plateCurrent, x, vk, T);
    if constexpr (loadLine)
        s.u = (c.vb - s.plateCurrent * c.rp) + s.vk;
    else
        s.u = plateVoltage.evaluate(s.grid - s.vk);
    return s;
}

// A stage whose cathode sits on a resistor (1.8 kOhm) bypassed by a capacitor
// (1 uF), so the bias shifts with the signal, and whose grid draws current
// through its grid stopper when driven above the cathode (stages 1, 2, 4A, 4B).
// The plate voltage comes from the stage's load line (stages 1 and 2) or from
// its own characteristic (stages 4A and 4B).
struct SloCathodeStage
{
    using Constants = SloCathodeConstantsOf<double>;
    using Step = SloCathodeStepOf<double>;

    static constexpr double cathodeConductance = sloCathodeConductance;

    // Copies of the characteristics, kept with the stage's other values.
    ValveCurve plateCurrent;
    ValveCurve plateVoltage;
    bool hasLoadLine; // the plate voltage from the load line, not from plateVoltage
    // The plate-current segment a block loop's working form tries first. The
    // working form starts every block from it and does not hand its own
    // back: the first guess of a block is only a guess, and carrying it over
    // measured no gain.
    int plateSegment = 0;
    Constants constants;
    SloStageRecord record;
    double restVk; // the rest, restored by every reset
    double restX1;

    // The stage at the rest closest to nominalVk (see findRest).
    SloCathodeStage(const ValveCurve& current, const ValveCurve* voltage, const Constants& stageConstants,
                    double nominalVk);

    template <bool loadLine>
    VANTOR_KERNEL_INLINE Step stepWith(double x, double vk, double T, int& segment) const noexcept
    {
        return sloCathodeStep<loadLine>(constants, ValveCurveNear{plateCurrent, segment}, plateVoltage, x, vk, T);
    }

    Step step(double x, double vk, double T) const noexcept
    {
        int segment = plateSegment;
        return hasLoadLine ? stepWith<true>(x, vk, T, segment) : stepWith<false>(x, vk, T, segment);
    }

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

// A cathode-coupled stage as a block loop runs it: the state a block changes
// (the record, the plate-current segment) as values of its own, the curves
// and constants read where the stage keeps them, so that a block starts by
// copying only the state.
struct SloCathodeStageWork
{
    const SloCathodeStage* stage;
    SloStageRecord record;
    int plateSegment;

    explicit SloCathodeStageWork(const SloCathodeStage& s) noexcept
        : stage(&s), record(s.record), plateSegment(s.plateSegment)
    {
    }

    // One input sample: the stage's step, the new cathode voltage kept, the
    // plate voltage through the coupling.
    template <bool loadLine>
    VANTOR_KERNEL_INLINE double processWith(double x) noexcept
    {
        const SloCathodeStage::Step s = stage->stepWith<loadLine>(x, record.vk, record.T, plateSegment);
        record.vk = s.vk;
        return record.couple(s.u, stage->constants.gain);
    }

    // processWith<false> in two halves, for a block loop that runs them as
    // stations of their own (one such step is longer than the rest of the
    // loop's): the cathode node, up to the plate-voltage curve's input (the
    // grid against the new cathode voltage); then the curve and the coupling.
    // The same operations, so the same result.
    VANTOR_KERNEL_INLINE double cathodeHalf(double x) noexcept
    {
        const SloCathodeStage::Step s = sloCathodeNode(
            stage->constants, ValveCurveNear{stage->plateCurrent, plateSegment}, x, record.vk, record.T);
        record.vk = s.vk;
        return s.grid - s.vk;
    }

    VANTOR_KERNEL_INLINE double plateHalf(double gridToCathode) noexcept
    {
        return record.couple(stage->plateVoltage.evaluate(gridToCathode), stage->constants.gain);
    }
};

// A stage without cathode dynamics as a block loop runs it (see
// SloCathodeStageWork).
struct SloPlainStageWork
{
    const SloPlainStage* stage;
    SloStageRecord record;

    explicit SloPlainStageWork(const SloPlainStage& s) noexcept : stage(&s), record(s.record) {}

    VANTOR_KERNEL_INLINE double process(double x) noexcept
    {
        return record.couple(stage->curve.evaluate(x), stage->gain);
    }
};

// Two cathode-coupled stages side by side, lane k running stage k: the
// arithmetic of SloCathodeStageWork::processWith in each lane, so each stage's
// output and state are those it has alone, to the bit. Made from the two
// stages (whose curves it reads and must outlive), it takes their state with
// take and hands it back with give.
struct SloCathodeStagePair
{
    SloCathodeConstantsOf<DoublePair> constants;
    ValveCurvePair plateCurrent;
    ValveCurvePair plateVoltage;
    SloStageRecordOf<DoublePair> record;

    SloCathodeStagePair(const SloCathodeStage& first, const SloCathodeStage& second) noexcept;
    // From two block loops' working forms, whose state it takes.
    SloCathodeStagePair(const SloCathodeStageWork& first, const SloCathodeStageWork& second) noexcept;

    void take(const SloCathodeStage& first, const SloCathodeStage& second) noexcept;
    // Into two stages, or two block loops' working forms.
    template <typename Stage>
    void give(Stage& first, Stage& second) const noexcept;

    template <bool loadLine>
    VANTOR_KERNEL_INLINE DoublePair processWith(DoublePair x) noexcept
    {
        const SloCathodeStepOf<DoublePair> s =
            sloCathodeStep<loadLine>(constants, plateCurrent, plateVoltage, x, record.vk, record.T);
        record.vk = s.vk;
        return record.couple(s.u, constants.gain);
    }

    // SloCathodeStageWork's two halves, in lanes.
    VANTOR_KERNEL_INLINE DoublePair cathodeHalf(DoublePair x) noexcept
    {
        const SloCathodeStepOf<DoublePair> s = sloCathodeNode(constants, plateCurrent, x, record.vk, record.T);
        record.vk = s.vk;
        return s.grid - s.vk;
    }

    VANTOR_KERNEL_INLINE DoublePair plateHalf(DoublePair gridToCathode) noexcept
    {
        return record.couple(plateVoltage.evaluate(gridToCathode), constants.gain);
    }
};

namespace detail
{
inline SloCathodeConstantsOf<DoublePair> pairOf(const SloCathodeStage::Constants& a,
                                                const SloCathodeStage::Constants& b) noexcept
{
    return {laneValues(a.k1, b.k1),     laneValues(a.k2, b.k2),
            laneValues(a.k3, b.k3),     laneValues(a.k4, b.k4),
            laneValues(a.k5, b.k5),     laneValues(a.k6, b.k6),
            laneValues(a.vb, b.vb),     laneValues(a.rp, b.rp),
            laneValues(a.gain, b.gain), laneValues(a.outputResistance, b.outputResistance)};
}
} // namespace detail

inline SloCathodeStagePair::SloCathodeStagePair(const SloCathodeStage& first, const SloCathodeStage& second) noexcept
    : constants(detail::pairOf(first.constants, second.constants)),
      plateCurrent(first.plateCurrent, second.plateCurrent),
      plateVoltage(first.plateVoltage, second.plateVoltage)
{
    take(first, second);
}

inline SloCathodeStagePair::SloCathodeStagePair(const SloCathodeStageWork& first,
                                                const SloCathodeStageWork& second) noexcept
    : constants(detail::pairOf(first.stage->constants, second.stage->constants)),
      plateCurrent(first.stage->plateCurrent, second.stage->plateCurrent, first.plateSegment, second.plateSegment),
      plateVoltage(first.stage->plateVoltage, second.stage->plateVoltage),
      record(SloStageRecordOf<DoublePair>::pairOf(first.record, second.record))
{
}

inline void SloCathodeStagePair::take(const SloCathodeStage& first, const SloCathodeStage& second) noexcept
{
    record = SloStageRecordOf<DoublePair>::pairOf(first.record, second.record);
    plateCurrent.use(first.plateSegment, second.plateSegment);
}

template <typename Stage>
inline void SloCathodeStagePair::give(Stage& first, Stage& second) const noexcept
{
    record.giveLane(0, first.record);
    record.giveLane(1, second.record);
    first.plateSegment = plateCurrent.segment[0];
    second.plateSegment = plateCurrent.segment[1];
}

} // namespace Vantor
