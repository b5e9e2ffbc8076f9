/*
 * Builds the EQ-curve stage from the impulse-response base, with only the status and model
 * parameters.
 */
#include "amp/simulators/EqCurveSimulator.h"

namespace Vantor
{

// A longer list than numModels does not compile; a shorter one leaves the last entries null.
const char* const EqCurveSimulator::modelNames[numModels] = {"Flat",    "Mid scoop", "Mid boost", "Bright", "Dark",
                                                             "Warm",    "Deep",      "Presence",  "Tight",  "Vintage",
                                                             "British", "American",  "Modern"};

EqCurveSimulator::EqCurveSimulator(float sampleRate)
    : ImpulseResponseSimulator(sampleRate, 2, BuiltInImpulseResponses::Set::eqCurve, "Eq Curve Status",
                               "Eq Curve Model")
{
}

} // namespace Vantor
