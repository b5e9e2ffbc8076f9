#pragma once

#include "dsp/IIRFilter.h"

namespace Vantor
{

// The preamplifier's passive bass, middle and treble tone stack with the
// volume control behind it, as the voltage transfer function of the network
// from an ideal source (through the driving stage's output resistance) to the
// volume wiper. Parameters, each a knob position 0..1: bass, middle, treble,
// volume. Bass and volume are logarithmic potentiometers.
class SloTonestack final : public ParametricIIRFilter<double, 3, 4, TDFII, 0>
{
public:
    enum Parameter
    {
        bass = 0,
        middle = 1,
        treble = 2,
        volume = 3
    };

    SloTonestack(float sampleRate, double sourceResistance);

    // Closed-form coefficients, straight-line arithmetic: runs on the audio
    // thread at every glide step.
    void parametersChanged() override;

    const double sourceResistance;
};

} // namespace Vantor
