/*
 * Wraps one gate gain computer as a four-parameter programmable processor. Rate changes, resets
 * and blocks pass straight to the gate, and each parameter change becomes one gate setting.
 */
#include "amp/gate/NoiseGate.h"

namespace Vantor
{

NoiseGate::NoiseGate(const String& name, float sampleRate)
    : ProgrammableSpecializedAudioProcessor<double>(1, 1, sampleRate, name, 4)
{
    const ParameterRange unit{0.0f, 1.0f, 0, true, true};
    const ParameterRange thresholdRange{-90.0f, 0.0f, 0, true, true};
    const ParameterRange attackRange{0.01f, 50.0f, 0, true, true};
    const ParameterRange decayRange{1.0f, 200.0f, 0, true, true};
    defineParameter(0, "Status", 1.0f, unit);
    defineParameter(1, "Threshold", 0.4f, thresholdRange);
    defineParameter(2, "Attack", 0.1f, attackRange);
    defineParameter(3, "Decay", 0.25f, decayRange);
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
    switch (index)
    {
        case 0:
            changeStatus(value >= 0.5f ? AudioProcessor::active : AudioProcessor::bypassed);
            break;
        case 1:
            // The gate is given the plain value in the parameter's range, read back through
            // getParameterPlainValue, not the hook's value.
            gate.setThreshold(static_cast<double>(getParameterPlainValue(1)));
            break;
        case 2:
            gate.setAttack(static_cast<double>(getParameterPlainValue(2)));
            break;
        case 3:
            // The parameter named Decay sets the gate's release.
            gate.setRelease(static_cast<double>(getParameterPlainValue(3)));
            break;
        default:
            break;
    }
}

} // namespace Vantor
