/*
 * Builds the mono impedance-curve stage from the impulse-response base, with only the status and
 * model parameters.
 */
#include "amp/simulators/ImpedanceCurveSimulator.h"

namespace Vantor
{

ImpedanceCurveSimulator::ImpedanceCurveSimulator(float sampleRate)
    : ImpulseResponseSimulator(sampleRate, 2, BuiltInImpulseResponses::Set::impedanceCurve, "Impedance Curve Status",
                               "Impedance Curve Model")
{
}

} // namespace Vantor
