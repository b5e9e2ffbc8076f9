#pragma once

#include "amp/simulators/ImpulseResponseSimulator.h"

namespace Vantor
{

class EqCurveSimulator;
extern template class ImpulseResponseSimulator<EqCurveSimulator, BuiltInImpulseResponses::numEqCurveModels, 2>;

// The second impulse-response stage of the amplifier chain: one of 13 EQ
// curves. Two sides like the cabinet (the right one 20 ms late, the same
// responses), processors at the settings they were built with.
// Parameters: 0 "Eq Curve Status", 1 "Eq Curve Model".
class EqCurveSimulator : public ImpulseResponseSimulator<EqCurveSimulator, BuiltInImpulseResponses::numEqCurveModels, 2>
{
public:
    explicit EqCurveSimulator(float sampleRate);
    ~EqCurveSimulator() override = default;

    // The models' names, in the models' order: what the editor's list and a
    // host show of "Eq Curve Model".
    static const char* const modelNames[numModels];

    Processor (&leftProcessors)[numModels] = processors[0];
    Processor (&rightProcessors)[numModels] = processors[1];
    OwnedPointersArray<BuiltInIR, ObjectAllocator>& leftImpulseResponses = impulseResponses[0];
    OwnedPointersArray<BuiltInIR, ObjectAllocator>& rightImpulseResponses = impulseResponses[1];
};

} // namespace Vantor
