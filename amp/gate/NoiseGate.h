#pragma once

#include "dsp/DynamicProcessor.h"
#include "framework/SpecializedAudioProcessor.h"

namespace Vantor
{

// The programmable noise gate ahead of each amplifier chain: one channel in
// double precision through a gate gain computer, with the parameters
// "Status" (on from 0.5), "Threshold" (-90..0 dB), "Attack" (0.01..50 ms) and
// "Decay" (1..200 ms). Parameter hooks run on the thread that sets the
// parameter; the gain computer's settings are relaxed atomics.
class NoiseGate final : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    NoiseGate(const String& name, float sampleRate);

    const Gate<double>& getGate() const noexcept { return gate; }

    using ProgrammableSpecializedAudioProcessor<double>::processActive;

protected:
    void updateSampleRate(float rate) override;
    void resetState() override;
    void processActive(double* input, double* output, int numSamples) override;
    void parameterChanged(int index, float value) override;

private:
    // Built for 44100 Hz whatever the processor's rate; it keeps its own
    // threshold and times until the parameters are first set.
    Gate<double> gate{0.0, 10.0, 100.0, 44100.0f};
};

} // namespace Vantor
