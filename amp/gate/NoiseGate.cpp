#include "amp/gate/NoiseGate.h"

#include "amp/KnobTaper.h"

namespace Vantor
{

NoiseGate::NoiseGate(const String& name, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<double>(1, 1, sampleRate, name, numParameters)
{
    defineParameter(status, "Status", 1.0f, ParameterRange{0.0f, 1.0f});
    defineParameter(threshold, "Threshold", 0.4f, ParameterRange{-90.0f, 0.0f});
    defineParameter(attack, "Attack", 0.1f, ParameterRange{0.01f, 50.0f});
    defineParameter(decay, "Decay", 0.25f, ParameterRange{1.0f, 200.0f});
}

void NoiseGate::updateSampleRate(float rate)
{
    gate.setSampleRate(rate);
}

void NoiseGate::resetState()
{
    gate.reset();
}

void NoiseGate::processActive(double* input, double* output, int numSamples)
{
    gate.process(input, output, numSamples);
}

void NoiseGate::parameterChanged(int index, float value)
{
    if (index == status)
    {
        // A NaN counts as below 0.5.
        changeStatus(value >= 0.5f ? active : bypassed);
        return;
    }
    if (index < threshold || index > decay)
        return;

    // A value from outside 0..1 (or a NaN) would give a time of zero or
    // below, or a NaN threshold, and the gate's gain would never recover.
    const double plain = static_cast<double>(
        ParametricComponent::plainFromNormalised(getParameterRange(index), limitKnobPosition(value)));
    if (index == threshold)
        gate.setThreshold(plain);
    else if (index == attack)
        gate.setAttack(plain);
    else
        gate.setRelease(plain);
}

} // namespace Vantor
