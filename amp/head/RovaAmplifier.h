#pragma once

#include "framework/SpecializedAudioProcessor.h"

namespace Vantor
{

// The amplifier head: 22 parameters mirroring the chain's 0 to 21. This
// stand-in passes its input through until the head's models are built.
class RovaAmplifier final : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    RovaAmplifier(const String& name, float sampleRate);

    using ProgrammableSpecializedAudioProcessor<double>::processActive;

protected:
    void processActive(double* input, double* output, int numSamples) override;
    void parameterChanged(int index, float value) override;
};

} // namespace Vantor
