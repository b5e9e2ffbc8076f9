#include "amp/simulators/CabinetSimulator.h"

#include <algorithm>
#include <cmath>

namespace Vantor
{

CabinetSimulator::CabinetSimulator(float sampleRate)
    // The model selector shares its name with the impedance curve's.
    : ImpulseResponseSimulator(sampleRate, 8, BuiltInImpulseResponses::Set::cabinet, "Cab Status",
                               "Impedance Curve Model")
{
    const ParameterRange unit{0.0f, 1.0f, 0, true, true};
    const ParameterRange highPassRange{20.0f, 500.0f, 0, true, true};
    const ParameterRange lowPassRange{1000.0f, 22000.0f, 0, true, true};
    defineParameter(2, "Cab L HPF", 0.0f, highPassRange);
    defineParameter(3, "Cab L LPF", 1.0f, lowPassRange);
    defineParameter(4, "Cab L Resonance", 0.0f, unit);
    defineParameter(5, "Cab R HPF", 0.0f, highPassRange);
    defineParameter(6, "Cab R LPF", 1.0f, lowPassRange);
    defineParameter(7, "Cab R Resonance", 0.0f, unit);
}

void CabinetSimulator::tuneSections(int side, bool highPass, float plainHz)
{
    for (Processor& p : processors[side])
    {
        MatchedBiquadFilter& section = highPass ? p.highPass : p.lowPass;
        section.frequency = plainHz;
        section.computeCoefficients();
        section.mix = 1.0f;
    }
}

void CabinetSimulator::parameterChanged(int index, float value)
{
    if (index < 2 || index >= getNumParameters())
    {
        ImpulseResponseSimulator::parameterChanged(index, value);
        return;
    }
    if (!std::isfinite(value))
        return;
    // Host and bank values may lie outside 0..1: held at the ends.
    const float v = std::clamp(value, 0.0f, 1.0f);
    const float plain = ParametricComponent::plainFromNormalised(getParameterRange(index), v);
    switch (index)
    {
        case 2:
        case 5:
            tuneSections(index == 2 ? 0 : 1, true, plain);
            break;
        case 3:
        case 6:
            tuneSections(index == 3 ? 0 : 1, false, plain);
            break;
        case 4:
        case 7:
            for (Processor& p : processors[index == 4 ? 0 : 1])
                p.resonanceMix = v;
            break;
        default:
            break;
    }
}

} // namespace Vantor
