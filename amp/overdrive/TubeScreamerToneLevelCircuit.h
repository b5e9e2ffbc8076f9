#pragma once

#include "dsp/IIRFilter.h"

namespace Vantor
{

// The overdrive's tone and level network as an order-2 analog prototype:
// a 20 kOhm tone potentiometer and a 100 kOhm level potentiometer around fixed
// resistors and one capacitor. Parameters, each a knob position 0..1: tone,
// level; each potentiometer follows its own taper law (shape 5.5).
class TubeScreamerToneLevelCircuit final : public ParametricIIRFilter<double, 2, 2, TDFII, 0>
{
public:
    enum Parameter
    {
        tone = 0,
        level = 1
    };

    explicit TubeScreamerToneLevelCircuit(float sampleRate);

    void parametersChanged() override;

    // Taper laws of the two potentiometers; the owner may change them, and
    // the next redesign applies them.
    int toneTaperLaw = 3;
    int levelTaperLaw = 0;
};

} // namespace Vantor
