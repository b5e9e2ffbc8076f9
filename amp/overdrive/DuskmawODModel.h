#pragma once

#include "amp/overdrive/ODModeler.h"

namespace Vantor
{

// The overdrive pedal: eight knobs and switches mapped onto the overdrive
// circuit, and a boost of 10 dB after it. Parameter 0 is the pedal's
// processing state and keeps its generic name.
class DuskmawODModel final : public ProgrammableSpecializedAudioProcessor<double>
{
public:
    enum Parameter
    {
        processingState = 0,
        drive = 1,
        tone = 2,
        level = 3,
        mode = 4,
        moreGain = 5,
        clipping = 6,
        fat = 7,
        boost = 8,
        numParameters = 9
    };

    DuskmawODModel(const String& name, float sampleRate);

    using ProgrammableSpecializedAudioProcessor<double>::processActive;

    ODModeler& getCircuit() noexcept { return circuit; }
    double getBoostGain() const noexcept { return boostGain.load(); }

    // The choice (0 or 1) of a two-way switch at a normalised value, or -1
    // for a value that selects neither.
    static int twoWayChoice(float value);

protected:
    void updateSampleRate(float rate) override;
    void resetState() override;
    void processActive(double* input, double* output, int numSamples) override;
    void parameterChanged(int index, float value) override;

private:
    // Built for 44100 Hz whatever the pedal's rate; the rate arrives through setSampleRate.
    ODModeler circuit{"OD Modeler", 44100.0f};
    RelaxedAtomic<double> boostGain{1.0};
};

} // namespace Vantor
