#include "amp/poweramp/KRV1.h"

#include "amp/KnobTaper.h"
#include "dsp/KernelDispatch.h"

#include <algorithm>
#include <cmath>

namespace Vantor
{

namespace
{

constexpr float levelRangeDb = 18.0f;

} // namespace

KRV1::KRV1(const String& name, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<double>(1, 1, sampleRate, name, numParameters),
      filter(new KRV1Filter(sampleRate), sampleRate),
      stage(static_cast<double>(sampleRate)),
      compressor(sagThresholdDb, sagInitialMs, sagInitialMs, sampleRate, 1.0, sagKneeDb)
{
    // The resonance filter is built for 44.1 kHz; a power amplifier built for
    // another rate takes it along at once rather than at its first rate change.
    resonanceFilter.setSampleRate(sampleRate);

    const ParameterRange unit;
    const ParameterRange decibels{-levelRangeDb, levelRangeDb};
    defineParameter(power, "Power", 1.0f, unit);
    defineParameter(inputGain, "Input Gain", 0.833f, decibels);
    defineParameter(volume, "Volume", 0.5f, unit);
    defineParameter(depth, "Depth", 0.5f, unit);
    defineParameter(presence, "Presence", 0.5f, unit);
    defineParameter(feedback, "Feedback", 1.0f, unit);
    defineParameter(sag, "Sag", 0.0f, unit);
    defineParameter(resonance, "Resonance", 0.0f, unit);
    defineParameter(bias, "Bias", 0.0f, unit);
    defineParameter(tubesType, "TubesType", 0.0f, unit);
    defineParameter(outputLevel, "Output Level", 0.5f, decibels);
    applyCurrentValues();
    // The pairs were built resting at the holder's initial bias: bring them to
    // rest at the bias just applied, so silence gives silence from the start.
    stage.reset();
}

int KRV1::valveTypeFor(float value) noexcept
{
    if (!std::isfinite(value))
        return -1;
    return switchPosition(std::clamp(value, 0.0f, 1.0f), KRV1Stage::typeCount);
}

double KRV1::gainFromDecibels(float dB) noexcept
{
    return static_cast<double>(std::pow(10.0f, dB * 0.05f));
}

void KRV1::parameterChanged(int index, float value)
{
    if (!std::isfinite(value))
        return;
    // Positions from outside are held to the knob's travel, so no gain,
    // slope or time can leave its range.
    const float v = limitKnobPosition(value);
    switch (index)
    {
        case power:
            changeStatus(value >= 0.5f ? active : bypassed);
            break;
        case inputGain:
            inputGainFactor = gainFromDecibels(ParametricComponent::plainFromNormalised(getParameterRange(index), v));
            break;
        case volume:
        case depth:
        case presence:
        case feedback:
            filter.setTarget(index - volume, v);
            break;
        case sag:
        {
            // Slope 1 (no sag) down to 0.8; attack and release 44 to 66 ms.
            const double s = static_cast<double>(v);
            compressor.setRatio(1.0 / (s * 0.25 + 1.0));
            const double ms = ((s * 100.0 + 200.0) * 0.00022) * 1000.0;
            compressor.setAttackAndRelease(ms, ms);
            break;
        }
        case resonance:
            resonanceMix = static_cast<double>(v);
            break;
        case bias:
            stage.setBias(static_cast<double>(v) * 30.0 - 60.0);
            break;
        case tubesType:
            stage.setIndex(valveTypeFor(value));
            break;
        case outputLevel:
            outputGainFactor = gainFromDecibels(ParametricComponent::plainFromNormalised(getParameterRange(index), v));
            break;
        default:
            break;
    }
}

void KRV1::updateSampleRate(float rate)
{
    // A rate that is no rate is ignored: everything keeps the rate it had.
    if (!(std::isfinite(rate) && rate > 0.0f))
        return;
    stage.setSampleRate(static_cast<double>(rate));
    filter.setSampleRate(rate);
    compressor.setSampleRate(rate);
    resonanceFilter.setSampleRate(rate);
}

void KRV1::resetState()
{
    // Every pair back to rest at the current bias.
    stage.reset();
    filter.reset();
    compressor.reset();
    resonanceFilter.reset();
}

void KRV1::processActive(double* input, double* output, int numSamples)
{
    VANTOR_KERNEL(runPowerAmplifier)(*this, input, output, numSamples);
}

} // namespace Vantor
