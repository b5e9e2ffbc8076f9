/*
 * Builds the preamplifier from measured valve curves and fixed constants, handing each filter the
 * output resistance of whatever drives it. The constructor then gives every stage its coupling
 * rate and defines the seven parameters. Gain and tone parameters set glide targets, and the
 * status parameter switches bypass. The stage-4 mode is only read by processActive, once per
 * block, which hands the whole chain to the dispatched kernel runSloPreamp. resetState puts every
 * stage at its rest and clears the filters.
 */
#include "amp/preamp/SloPreamp.h"

#include "amp/KnobTaper.h"
#include "amp/ValveCurveTables.h"
#include "dsp/KernelDispatch.h"

#include <cassert>
#include <cmath>

namespace Vantor
{

namespace
{

using Curve = ValveCurveTables::Preamp;

// Stages copy the curves they are given, so the reference need only last through construction.
const ValveCurve& curve(Curve c)
{
    return ValveCurveTables::preamp(c);
}

// Grid current (k1 .. k6), load line (vb, rp), gain and output resistance.
constexpr SloCathodeStage::Constants stage1Constants{1.403973e11, 5.374356e13,          5.61589e8,  1.4662e10,
                                                     1.780662e-9, 1.36986301369863e-05, 308.679183, 161268.603875,
                                                     1.083978,    48672.566371681416};
constexpr SloCathodeStage::Constants stage2Constants{9.039275e11,  2.101306e15,         3.61571e9,  9.168e10,
                                                     2.765709e-10, 2.1276595744681e-06, 342.949165, 95430.573245,
                                                     1.026164,     38461.53846153846};
// Stages 4A and 4B take their plate voltage from their own curve, so vb and rp stay zero; 4B's
// zero output resistance goes unused because the tone stack reads 4A's.
constexpr SloCathodeStage::Constants stage4AConstants{6.104712e11,  9.63444e14,          2.441885e9, 6.207879e10,
                                                      4.095198e-10, 3.1504354881139e-06, 0.0,        0.0,
                                                      1.004812,     2887.243546690913};
constexpr SloCathodeStage::Constants stage4BConstants{
    3.796812e11, 3.763365e14, 1.518725e9, 3.879879e10, 6.584472e-10, 5.0654344059341e-06, 0.0, 0.0, 1.002802, 0.0};

// The cathode voltages the stages are drawn for at rest.
constexpr double stage1Vk = 1.4963717274269654;
constexpr double stage2Vk = 1.9925661038929017;
constexpr double stage4AVk = 1.5720564199011484;
constexpr double stage4BVk = 2.13596242241808;

constexpr double stage3Gain = 1.339482;
constexpr double stage3OutputResistance = 97416.43457637278;
constexpr double stage5Gain = 1.048091;

// The source that drives the preamplifier.
constexpr double inputSourceResistance = 5000.0;

bool isOn(float value)
{
    return value >= 0.5f;
}

} // namespace

// The filters read the stages' output resistances, so the stages must stay declared, and so built,
// before the filters in the class.
SloPreamp::SloPreamp(float sampleRate)
    : ProgrammableSpecializedAudioProcessor<double>(1, 1, sampleRate, "SLO100 Preamp", numParameters),
      stage1(curve(Curve::stage1Plate), nullptr, stage1Constants, stage1Vk),
      stage2(curve(Curve::stage2Plate), nullptr, stage2Constants, stage2Vk),
      stage3(curve(Curve::stage3), stage3Gain, stage3OutputResistance),
      stage4A(curve(Curve::stage4APlate), &curve(Curve::stage4AVoltage), stage4AConstants, stage4AVk),
      stage4B(curve(Curve::stage4BPlate), &curve(Curve::stage4BVoltage), stage4BConstants, stage4BVk),
      stage5(curve(Curve::stage5), stage5Gain, 0.0),
      filter1(sampleRate, inputSourceResistance),
      gainControl(new SloFilter2(sampleRate, stage1.constants.outputResistance), sampleRate),
      filter3(sampleRate, stage2.constants.outputResistance),
      filter4(sampleRate, stage3.outputResistance),
      // Mode B drives the tone stack through the same resistance as mode A.
      toneStack(new SloTonestack(sampleRate, stage4A.constants.outputResistance), sampleRate)
{
    // Stage records start with a and T at zero, and the coupling would output nothing until this
    // sets them.
    setStageRates(static_cast<double>(sampleRate));

    const ParameterRange unit;
    defineParameter(processingStatus, "Status", 1.0f, unit);
    defineParameter(gain, "Gain", 0.5f, unit);
    defineParameter(bass, "Bass", 0.5f, unit);
    defineParameter(mids, "Mids", 0.5f, unit);
    defineParameter(treble, "Treble", 0.5f, unit);
    defineParameter(volume, "Volume", 0.5f, unit);
    // 0 is below selectsModeB's threshold, so the preamp starts in mode A.
    defineParameter(stage4Mode, "Stage 4 Mode", 0.0f, unit);
    applyCurrentValues();
}

// Example: at 48000 Hz, r = 48000 / 62.831853 ≈ 763.94, which gives a ≈ 0.99869 and T ≈ 2.08e-5 s.
void SloPreamp::setStageRates(double rate) noexcept
{
    // A rate that is no rate would put infinities into the stages for good.
    if (!(std::isfinite(rate) && rate > 0.0))
        return;
    // Both stage 4 variants get the rate, so the idle one is ready when the mode switches.
    for (SloStageRecord* r :
         {&stage1.record, &stage2.record, &stage3.record, &stage4A.record, &stage4B.record, &stage5.record})
        r->setSampleRate(rate);
}

void SloPreamp::updateSampleRate(float rate)
{
    // Filters and stages keep the rate they had.
    if (!(std::isfinite(rate) && rate > 0.0f))
        return;
    setStageRates(static_cast<double>(rate));
    filter1.setSampleRate(rate);
    gainControl.setSampleRate(rate);
    filter3.setSampleRate(rate);
    filter4.setSampleRate(rate);
    toneStack.setSampleRate(rate);
}

// Both stage 4 variants return to rest, where a silent input gives exactly 0 out.
void SloPreamp::resetState()
{
    stage1.rest();
    stage2.rest();
    stage3.rest();
    stage4A.rest();
    stage4B.rest();
    stage5.rest();
    filter1.reset();
    gainControl.reset();
    filter3.reset();
    filter4.reset();
    toneStack.reset();
}

void SloPreamp::parameterChanged(int index, float value)
{
    // A non-finite value leaves the previous target or status in place.
    if (!std::isfinite(value))
        return;
    switch (index)
    {
        case processingStatus:
            changeStatus(isOn(value) ? active : bypassed);
            break;
        // Held to the knob's travel, so that a glide always ends near it.
        case gain:
            gainControl.setTarget(0, limitKnobPosition(value));
            break;
        case bass:
        case mids:
        case treble:
        case volume:
            // Bass to volume (2 to 5) become tone-stack parameters 0 to 3; for example, treble 4
            // becomes 2.
            toneStack.setTarget(index - bass, limitKnobPosition(value));
            break;
        default:
            // "Stage 4 Mode" is read by the processing, once per block.
            break;
    }
}

bool SloPreamp::runsModeB()
{
    // Read per block, so a block runs one variant throughout.
    return selectsModeB(getParameterValue(stage4Mode));
}

void SloPreamp::processActive(double* input, double* output, int numSamples)
{
    VANTOR_KERNEL(runSloPreamp)(*this, runsModeB(), input, output, numSamples);
}

} // namespace Vantor
