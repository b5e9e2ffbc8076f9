#pragma once

#include "dsp/IIRFilter.h"

namespace Vantor
{

// The power amplifier's master volume and negative-feedback network with its
// presence and depth controls, as one fourth-order analog prototype designed
// by the bilinear transform. Parameters, each a knob position 0..1: volume
// (500 kOhm logarithmic potentiometer), depth (1 MOhm logarithmic variable
// resistance), presence (10 kOhm linear, its resistance falling as the knob
// turns up) and feedback (5 kOhm linear). The network inverts: its DC gain is
// negative.
class KRV1Filter final : public ParametricIIRFilter<double, 4, 4, TDFII, 0>
{
public:
    enum Parameter
    {
        volume = 0,
        depth = 1,
        presence = 2,
        feedback = 3
    };

    explicit KRV1Filter(float sampleRate);

    // A fixed sum of a few hundred products, no allocation: runs on the audio
    // thread at every glide step.
    void parametersChanged() override;

    // The fixed resistance of the network.
    const double Rx = 1000.0;
};

} // namespace Vantor
