#pragma once

#include "amp/simulators/ImpulseResponseSimulator.h"

namespace Vantor
{

class CabinetSimulator;
extern template class ImpulseResponseSimulator<CabinetSimulator, BuiltInImpulseResponses::numCabinetModels, 2>;

// The last stage of the amplifier chain: one of 22 cabinet responses per
// side, each side with its own high-pass, low-pass and speaker-resonance
// settings (applied to all of that side's models, so a model change keeps
// them); mono through the left side, mono-to-stereo and stereo through both.
// Parameters: 0 "Cab Status", 1 "Impedance Curve Model" (the model), 2-4 the
// left side's HPF (20-500 Hz), LPF (1-22 kHz) and resonance mix, 5-7 the
// right side's.
class CabinetSimulator : public ImpulseResponseSimulator<CabinetSimulator, BuiltInImpulseResponses::numCabinetModels, 2>
{
public:
    explicit CabinetSimulator(float sampleRate);
    ~CabinetSimulator() override = default;

    Processor (&leftProcessors)[numModels] = processors[0];
    Processor (&rightProcessors)[numModels] = processors[1];
    OwnedPointersArray<BuiltInIR, ObjectAllocator>& leftImpulseResponses = impulseResponses[0];
    OwnedPointersArray<BuiltInIR, ObjectAllocator>& rightImpulseResponses = impulseResponses[1];

protected:
    // Control thread: filter settings reach every processor of the side
    // through its relaxed-atomic fields; the audio thread takes them at its
    // next block.
    void parameterChanged(int index, float value) override;

private:
    void tuneSections(int side, bool highPass, float plainHz);
};

} // namespace Vantor
