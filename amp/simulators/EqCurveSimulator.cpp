#include "amp/simulators/EqCurveSimulator.h"

namespace Vantor
{

EqCurveSimulator::EqCurveSimulator(float sampleRate)
    : ImpulseResponseSimulator(sampleRate, 2, BuiltInImpulseResponses::Set::eqCurve, "Eq Curve Status",
                               "Eq Curve Model")
{
}

} // namespace Vantor
