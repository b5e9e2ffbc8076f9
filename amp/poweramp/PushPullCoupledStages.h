#pragma once

#include "amp/ValveCurve.h"
#include "core/RelaxedAtomic.h"
#include "dsp/KernelDispatch.h"

#include <cassert>

namespace Vantor
{

// A push-pull pair of output valves of one type, coupled to the output through
// a capacitor. The first valve's grid takes in1, the second's in2; each plate
// voltage comes from the type's measured characteristic (A for the first, B for
// the second), and the output is their difference through a first-order
// high-pass with its corner near 10 Hz.
//
// The pair rests where its grids sit with no signal: the coupling holds the
// plate-voltage difference there, so a silent input gives exactly 0 from the
// first sample. The six types differ only in their tables, so one class serves
// them all and the per-sample step needs no virtual call.
class BasePushPullCoupledStages
{
public:
    // typeIndex 0 .. 5: EL34, 6L6, KT88, KT77, EL84, 6V6 (it must be valid).
    // The pair starts at rest with both grids at restingGrid volts.
    BasePushPullCoupledStages(int typeIndex, double sampleRate, double restingGrid = -45.0);

    // Recomputes the coupling coefficient only; the state stays. A rate that is
    // not finite and positive is ignored.
    void setSampleRate(double sampleRate);

    // One sample: grid voltages in, the coupled plate-voltage difference out.
    // A NaN input gives a NaN output and leaves the state NaN until the next
    // restAt or restoreState; no NaN reaches a table index (see ValveCurve).
    VANTOR_KERNEL_INLINE double processSample(double in1, double in2) noexcept
    {
        const double d = plateA->evaluate(in1) - plateB->evaluate(in2);
        const double y = (d - x1 + y1) * a;
        x1 = d;
        y1 = y;
        return y;
    }

    // Makes the grid voltages (in1, in2) the resting point and returns there.
    void restAt(double in1, double in2);

    // Returns to the resting point: the coupling holds the resting difference
    // and the output is 0.
    void restoreState() noexcept
    {
        x1 = restingX1;
        y1 = 0.0;
    }

    // The two valves' characteristics, and the coupling's state for a block
    // loop that carries it elsewhere and hands it back.
    const ValveCurve& curveA() const noexcept { return *plateA; }
    const ValveCurve& curveB() const noexcept { return *plateB; }
    void setState(double previousInput, double previousOutput) noexcept
    {
        x1 = previousInput;
        y1 = previousOutput;
    }

    // Plate-voltage difference at the resting point.
    double restingDifference() const noexcept { return restingX1; }
    // The coupling: its coefficient, previous input (plate-voltage difference) and previous output.
    double coefficient() const noexcept { return a; }
    double previousInput() const noexcept { return x1; }
    double previousOutput() const noexcept { return y1; }

private:
    const ValveCurve* plateA;
    const ValveCurve* plateB;
    double x1 = 0.0;
    double y1 = 0.0;
    double a = 0.0;
    double restingX1 = 0.0;
};

// The grid drive of the power amplifier's push-pull pair, per sample, as a block
// loop runs it: a working copy of the active pair and the bias, plain values the
// compiler can keep in registers inside the caller's own loop. Taken from
// KRV1Stage::beginBlock and handed back through KRV1Stage::endBlock.
struct PushPullStep
{
    // The phase splitter's second output is slightly larger than its first.
    static constexpr double phaseGain = -1.020117;

    // Grid voltages for the signal x (volts) on the bias and the type's offset,
    // summed in this order.
    static double firstGrid(double x, double bias, double offset) noexcept { return x + bias + offset; }
    static double secondGrid(double x, double bias, double offset) noexcept { return phaseGain * x + bias + offset; }

    VANTOR_KERNEL_INLINE double process(double x) noexcept
    {
        return pair.processSample(firstGrid(x, bias, offset), secondGrid(x, bias, offset));
    }

    BasePushPullCoupledStages pair; // working copy of the active pair
    double bias;                    // grid bias, volts
    double offset;                  // the active type's bias offset, volts
    int index;                      // the active type
};

// Two push-pull drives side by side (two channels), lane k drive k: the
// arithmetic of PushPullStep::process in each lane (the curves evaluated
// without a branch), so each gives its own output to the bit. Made from the
// two drives of the block; lane() hands each back with its new state.
struct PushPullStepPair
{
    PushPullStepPair(const PushPullStep& first, const PushPullStep& second) noexcept
        : drives{first, second},
          plateA(first.pair.curveA(), second.pair.curveA()),
          plateB(first.pair.curveB(), second.pair.curveB()),
          bias(laneValues(first.bias, second.bias)),
          offset(laneValues(first.offset, second.offset)),
          a(laneValues(first.pair.coefficient(), second.pair.coefficient())),
          x1(laneValues(first.pair.previousInput(), second.pair.previousInput())),
          y1(laneValues(first.pair.previousOutput(), second.pair.previousOutput()))
    {
    }

    VANTOR_KERNEL_INLINE DoublePair process(DoublePair x) noexcept
    {
        const DoublePair in1 = x + bias + offset;
        const DoublePair in2 = PushPullStep::phaseGain * x + bias + offset;
        const DoublePair d = plateA.evaluate(in1) - plateB.evaluate(in2);
        const DoublePair y = (d - x1 + y1) * a;
        x1 = d;
        y1 = y;
        return y;
    }

    PushPullStep lane(int k) const noexcept
    {
        PushPullStep drive = drives[k];
        drive.pair.setState(x1[k], y1[k]);
        return drive;
    }

    PushPullStep drives[2];
    ValveCurvePair plateA;
    ValveCurvePair plateB;
    DoublePair bias;
    DoublePair offset;
    DoublePair a;
    DoublePair x1;
    DoublePair y1;
};

// The power amplifier's output stage: one push-pull pair per valve type, the
// grid bias and the active type. Bias and type are written from the parameter
// thread and read once per block by the audio thread; everything else is
// audio-side.
class KRV1Stage
{
public:
    static constexpr int typeCount = 6; // EL34, 6L6, KT88, KT77, EL84, 6V6
    static constexpr double phaseGain = PushPullStep::phaseGain;
    // Per-type shift of the grid bias: each type idles near its own working point.
    static constexpr double biasOffsets[typeCount] = {0.0, 0.0, -12.0, 8.0, 45.0, 0.0};
    static constexpr double initialBias = -45.0;
    static constexpr int initialIndex = 1;

    // Every pair at rest at the initial bias plus its offset.
    explicit KRV1Stage(double sampleRate);

    // Control side, not while a block runs: the coupling coefficient of every pair.
    void setSampleRate(double sampleRate);

    // Any thread. A non-finite bias is ignored. The pairs' state is left alone,
    // so a change steps the output, which decays at the coupling corner.
    void setBias(double volts) noexcept;
    double getBias() const noexcept { return bias.load(); }

    bool hasStage(int typeIndex) const noexcept { return typeIndex >= 0 && typeIndex < typeCount; }
    // Any thread: selects the active type when a pair exists at typeIndex and
    // reports whether it did. The pairs keep their state: one that becomes
    // active again resumes where it was left.
    bool setIndex(int typeIndex) noexcept;
    int getIndex() const noexcept { return index.load(); }

    // typeIndex must be valid (hasStage).
    const BasePushPullCoupledStages& stage(int typeIndex) const noexcept
    {
        assert(hasStage(typeIndex));
        return stages[typeIndex];
    }

    // Audio side: every pair to rest at the current bias plus its offset, so a
    // NaN never outlives a reset and silence stays silent. An owner that sets
    // the bias after construction resets once before its first block.
    void reset() noexcept;

    // Audio side: the per-sample drive of the active pair for one block. Bias and
    // type are read here once; endBlock keeps the pair's new state (the
    // coupling's two values: nothing else of the pair moves in a block).
    PushPullStep beginBlock() const noexcept
    {
        const int k = index.load();
        return PushPullStep{stages[k], bias.load(), biasOffsets[k], k};
    }
    void endBlock(const PushPullStep& step) noexcept
    {
        stages[step.index].setState(step.pair.previousInput(), step.pair.previousOutput());
    }

    // Audio side: the active pair over a block; input and output may be the same buffer.
    void processBlock(const double* input, double* output, int numSamples) noexcept;

private:
    BasePushPullCoupledStages stages[typeCount];
    RelaxedAtomic<double> bias{initialBias};
    RelaxedAtomic<int> index{initialIndex};
};

} // namespace Vantor
