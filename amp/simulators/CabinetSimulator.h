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
// Parameters: the status "Cab Status", the model "Impedance Curve Model",
// then each side's HPF (20-500 Hz), LPF (1-22 kHz) and resonance mix, left
// side first.
class CabinetSimulator : public ImpulseResponseSimulator<CabinetSimulator, BuiltInImpulseResponses::numCabinetModels, 2>
{
public:
    // Beyond the status and the model.
    enum CabinetParameter : int
    {
        leftHighPassParameter = 2,
        leftLowPassParameter = 3,
        leftResonanceParameter = 4,
        rightHighPassParameter = 5,
        rightLowPassParameter = 6,
        rightResonanceParameter = 7,
        numParameters = 8
    };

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
