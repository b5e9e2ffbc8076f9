/*
 * Sets the cabinet's per-side filters. Parameters 2 to 7 become hertz or a resonance mix and are
 * written into every model processor of one side. The status, the model and any index beyond the
 * count go to the impulse-response base.
 */
#include "amp/simulators/CabinetSimulator.h"

#include <algorithm>
#include <cmath>

namespace Vantor
{

CabinetSimulator::CabinetSimulator(float sampleRate)
    // The model selector shares its name with the impedance curve's.
    : ImpulseResponseSimulator(sampleRate, numParameters, BuiltInImpulseResponses::Set::cabinet, "Cab Status",
                               "Impedance Curve Model")
{
    // The defaults below are normalised values, not hertz.
    const ParameterRange unit{0.0f, 1.0f, 0, true, true};
    const ParameterRange highPassRange{20.0f, 500.0f, 0, true, true};
    const ParameterRange lowPassRange{1000.0f, 22000.0f, 0, true, true};
    defineParameter(leftHighPassParameter, "Cab L HPF", 0.0f, highPassRange);
    defineParameter(leftLowPassParameter, "Cab L LPF", 1.0f, lowPassRange);
    defineParameter(leftResonanceParameter, "Cab L Resonance", 0.0f, unit);
    defineParameter(rightHighPassParameter, "Cab R HPF", 0.0f, highPassRange);
    defineParameter(rightLowPassParameter, "Cab R LPF", 1.0f, lowPassRange);
    defineParameter(rightResonanceParameter, "Cab R Resonance", 0.0f, unit);
}

void CabinetSimulator::tuneSections(int side, bool highPass, float plainHz)
{
    for (Processor& p : processors[side])
    {
        // The coefficients are computed after the frequency is set, because they are derived from
        // it. Setting mix to 1 makes the section act fully from its first tuning on.
        MatchedBiquadFilter& section = highPass ? p.highPass : p.lowPass;
        section.frequency = plainHz;
        section.computeCoefficients();
        section.mix = 1.0f;
    }
}

void CabinetSimulator::parameterChanged(int index, float value)
{
    if (index < leftHighPassParameter || index >= getNumParameters())
    {
        ImpulseResponseSimulator::parameterChanged(index, value);
        return;
    }
    // A NaN or infinite value is dropped, so the last settings stay.
    if (!std::isfinite(value))
        return;
    // Host and bank values may lie outside 0..1: held at the ends.
    const float v = std::clamp(value, 0.0f, 1.0f);
    const float plain = ParametricComponent::plainFromNormalised(getParameterRange(index), v);
    // Indices 2 to 4 give side 0 and indices 5 to 7 give side 1. For example, index 6 gives side 1
    // and retunes the right low-pass.
    const int side = index < rightHighPassParameter ? 0 : 1;
    switch (index)
    {
        case leftHighPassParameter:
        case rightHighPassParameter:
            tuneSections(side, true, plain);
            break;
        case leftLowPassParameter:
        case rightLowPassParameter:
            tuneSections(side, false, plain);
            break;
        case leftResonanceParameter:
        case rightResonanceParameter:
            // Resonance stores the clamped normalised value itself, not a plain value.
            for (Processor& p : processors[side])
                p.resonanceMix = v;
            break;
        default:
            break;
    }
}

} // namespace Vantor
