/*
 * Builds the amplifier head from three models in series: the overdrive pedal, the preamplifier and
 * the power amplifier. It maps its own parameter numbers onto theirs through one binder per model,
 * and sets the pedal's hidden knobs once as defaults. Blocks run the pedal first, then either one
 * fused preamp-and-power-amp kernel when both run active kernels, or each model in turn.
 * processPair interleaves two heads into DoublePair lanes so their fused kernels share one loop.
 * The valve type bypasses the binders and is written into the power amplifier's stage directly.
 */
#include "amp/head/RovaAmplifier.h"

#include "amp/KnobTaper.h"
#include "dsp/KernelDispatch.h"

#include <cmath>

namespace Vantor
{

RovaAmplifier::RovaAmplifier(const String& name, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<double>(1, 1, sampleRate, name, numParameters)
{
    overdriveBinder.bind(overdriveStatus, DuskmawODModel::processingState);
    overdriveBinder.bind(overdriveBoost, DuskmawODModel::boost);
    overdriveBinder.bind(overdriveLow, DuskmawODModel::fat);

    preampBinder.bind(preampStatus, SloPreamp::processingStatus);
    preampBinder.bind(preampMode, SloPreamp::stage4Mode);
    preampBinder.bind(preampGain, SloPreamp::gain);
    preampBinder.bind(preampBass, SloPreamp::bass);
    preampBinder.bind(preampMids, SloPreamp::mids);
    preampBinder.bind(preampTreble, SloPreamp::treble);
    preampBinder.bind(preampVolume, SloPreamp::volume);

    // Status through bias (11..19) map by offset onto the power amplifier's parameters from
    // KRV1::power up, e.g. powerampInputGain 12 goes to KRV1::power + 1. TubesType 20 is left
    // unbound; output level is bound separately.
    for (int i = powerampStatus; i <= powerampBias; ++i)
        powerAmpBinder.bind(i, KRV1::power + (i - powerampStatus));
    powerAmpBinder.bind(powerampOutputLevel, KRV1::outputLevel);

    // The pedal's knobs as this head has them, in this order; they become its defaults.
    overdrive.setParameter(DuskmawODModel::drive, 0.1f);
    overdrive.setParameter(DuskmawODModel::tone, 0.5f);
    overdrive.setParameter(DuskmawODModel::level, 0.9f);
    overdrive.setParameter(DuskmawODModel::mode, 1.0f);
    overdrive.setParameter(DuskmawODModel::moreGain, 0.0f);
    overdrive.setParameter(DuskmawODModel::clipping, 0.0f);
    overdrive.setParameter(DuskmawODModel::boost, 0.0f);
    overdrive.setParameter(DuskmawODModel::fat, 0.0f);
    // The values just set become the pedal's defaults, so a later reset of its parameters returns
    // to them.
    overdrive.storeCurrentAsDefaults();

    const ParameterRange unit;
    defineParameter(power, "Power", 1.0f, unit);
    defineParameter(overdriveStatus, "Overdrive Status", 0.0f, unit);
    defineParameter(overdriveBoost, "Overdrive Boost", 0.0f, unit);
    defineParameter(overdriveLow, "Overdrive Low", 0.0f, unit);
    defineParameter(preampStatus, "Preamp Status", 1.0f, unit);
    defineParameter(preampMode, "Preamp Mode", 0.0f, unit);
    defineParameter(preampGain, "Preamp Gain", 0.5f, unit);
    defineParameter(preampBass, "Preamp Bass", 0.5f, unit);
    defineParameter(preampMids, "Preamp Mids", 0.5f, unit);
    defineParameter(preampTreble, "Preamp Treble", 0.5f, unit);
    defineParameter(preampVolume, "Preamp Volume", 0.5f, unit);
    defineParameter(powerampStatus, "Poweramp Status", 1.0f, unit);
    defineParameter(powerampInputGain, "Poweramp Input Gain", 0.833f, ParameterRange{-18.0f, 18.0f});
    defineParameter(powerampVolume, "Poweramp Volume", 0.5f, unit);
    defineParameter(powerampDepth, "Poweramp Depth", 0.5f, unit);
    defineParameter(powerampPresence, "Poweramp Presence", 0.5f, unit);
    defineParameter(powerampFeedback, "Poweramp Feedback", 1.0f, unit);
    defineParameter(powerampSag, "Poweramp Sag", 0.0f, unit);
    defineParameter(powerampResonance, "Poweramp Resonance", 0.0f, unit);
    defineParameter(powerampBias, "Poweramp Bias", 0.5f, unit);
    defineParameter(powerampTubesType, "Poweramp TubesType", 0.0f, unit);
    defineParameter(powerampOutputLevel, "Poweramp Output Level", 0.5f, unit);
    applyCurrentValues();

    // The power amplifier's pairs rested at its own default bias; the head's
    // differs. Every stage to rest now, so silence gives silence from the start.
    reset();
}

int RovaAmplifier::valveTypeFor(float value) noexcept
{
    return switchPosition(value, 3);
}

void RovaAmplifier::updateSampleRate(float rate)
{
    overdrive.setSampleRate(rate);
    preamp.setSampleRate(rate);
    powerAmp.setSampleRate(rate);
}

void RovaAmplifier::updateBlockSize(int size)
{
    overdrive.setBlockSize(size);
    preamp.setBlockSize(size);
    powerAmp.setBlockSize(size);
    // It only grows, and processPair pairs only blocks that fit it, so before the first block size
    // no pair runs.
    if (size > pairedSamples.size)
        pairedSamples.resize(size);
}

void RovaAmplifier::resetState()
{
    overdrive.reset();
    preamp.reset();
    powerAmp.reset();
}

bool RovaAmplifier::runsPreampAndPowerAmp()
{
    return preamp.runsActiveKernel() && powerAmp.runsActiveKernel();
}

void RovaAmplifier::processActive(double* input, double* output, int numSamples)
{
    // Each through its own state's entry: a bypassed model passes its input on.
    overdrive.process(input, output, numSamples);
    // Both models running: the preamplifier's stations and the power
    // amplifier's first ones in one loop, where their recurrences overlap.
    if (runsPreampAndPowerAmp())
    {
        // The mode-B flag is read once per block and chooses the kernel's variant.
        VANTOR_KERNEL(runPreampAndPowerAmp)(*this, preamp.runsModeB(), output, numSamples);
        return;
    }
    preamp.process(output, output, numSamples);
    powerAmp.process(output, output, numSamples);
}

void RovaAmplifier::processPair(RovaAmplifier& a, RovaAmplifier& b, const double* inputA, const double* inputB,
                                double* outputA, double* outputB, int numSamples)
{
    // Pairing needs both heads active, both fused paths available and the block to fit a's buffer;
    // mode B is read only when paired.
    const bool paired = a.runsActiveKernel() && b.runsActiveKernel() && a.runsPreampAndPowerAmp() &&
                        b.runsPreampAndPowerAmp() && numSamples <= a.pairedSamples.size;
    const bool modeB = paired && a.preamp.runsModeB();
    // Heads in different stage-4 modes cannot share a kernel, so each runs whole on its own.
    if (!paired || b.preamp.runsModeB() != modeB)
    {
        a.process(const_cast<double*>(inputA), outputA, numSamples);
        b.process(const_cast<double*>(inputB), outputB, numSamples);
        return;
    }
    a.overdrive.process(const_cast<double*>(inputA), outputA, numSamples);
    b.overdrive.process(const_cast<double*>(inputB), outputB, numSamples);
    // Lane 0 holds head a and lane 1 head b. Since the outputs are written before this copy,
    // inputs and outputs may alias.
    DoublePair* const samples = a.pairedSamples.data;
    for (int i = 0; i < numSamples; ++i)
        samples[i] = DoublePair{outputA[i], outputB[i]};
    VANTOR_KERNEL(runPreampsAndPowerAmps)(a, b, modeB, samples, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        outputA[i] = samples[i][0];
        outputB[i] = samples[i][1];
    }
}

void RovaAmplifier::parameterChanged(int index, float value)
{
    if (index == power)
    {
        // A NaN leaves the status as it is.
        if (!std::isnan(value))
            changeStatus(value >= 0.5f ? active : bypassed);
        return;
    }
    if (index == powerampTubesType)
    {
        // Written straight into the power amplifier's stage: its own
        // "TubesType" and its hooks stay as they are.
        const int k = valveTypeFor(value);
        KRV1Stage& stage = powerAmp.getStage();
        if (k >= 0 && stage.hasStage(k))
        {
            stage.setIndex(k);
            return;
        }
    }
    if (overdriveBinder.hasTarget(index))
        overdrive.setParameter(overdriveBinder.getTarget(index), value);
    else if (preampBinder.hasTarget(index))
        preamp.setParameter(preampBinder.getTarget(index), value);
    else if (powerAmpBinder.hasTarget(index))
        powerAmp.setParameter(powerAmpBinder.getTarget(index), value);
}

} // namespace Vantor
