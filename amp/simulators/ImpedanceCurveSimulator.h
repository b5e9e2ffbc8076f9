#pragma once

#include "amp/simulators/ImpulseResponseSimulator.h"

namespace Vantor
{

class ImpedanceCurveSimulator;
extern template class ImpulseResponseSimulator<ImpedanceCurveSimulator,
                                               BuiltInImpulseResponses::numImpedanceCurveModels, 1>;

// The first impulse-response stage of the amplifier chain: one of 9
// loudspeaker impedance curves, mono. Its processors keep the settings they
// were built with (sections at 10 Hz and 22 kHz, no resonance, no delay).
// Parameters: 0 "Impedance Curve Status", 1 "Impedance Curve Model".
class ImpedanceCurveSimulator
    : public ImpulseResponseSimulator<ImpedanceCurveSimulator, BuiltInImpulseResponses::numImpedanceCurveModels, 1>
{
public:
    explicit ImpedanceCurveSimulator(float sampleRate);
    ~ImpedanceCurveSimulator() override = default;
};

} // namespace Vantor
