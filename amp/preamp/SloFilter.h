#pragma once

#include "dsp/IIRFilter.h"

namespace Vantor
{

// The preamplifier's coupling and loading networks between its valve stages,
// each an analog prototype (index = power of s) designed by the bilinear
// transform at the filter's rate. The source resistance is the output
// resistance of whatever drives the network; it is fixed at construction.

// Ahead of the first stage; passes DC a little attenuated.
class SloFilter1 final : public IIRFilter<double, 2, TDFII, 0>
{
public:
    SloFilter1(float sampleRate, double sourceResistance);

    const double sourceResistance;
};

// The gain control after the first stage: a 500 kOhm potentiometer whose
// wiper position follows parameter 0 through a two-slope taper (0.1 at the
// middle of the knob, 1 at the top).
class SloFilter2 final : public ParametricIIRFilter<double, 5, 1, TDFII, 0>
{
public:
    SloFilter2(float sampleRate, double sourceResistance);

    // Straight-line arithmetic: runs on the audio thread at every glide step.
    void parametersChanged() override;

    const double sourceResistance;
};

// After the second stage.
class SloFilter3 final : public IIRFilter<double, 3, TDFII, 0>
{
public:
    SloFilter3(float sampleRate, double sourceResistance);

    const double sourceResistance;
};

// After the third stage.
class SloFilter4 final : public IIRFilter<double, 4, TDFII, 0>
{
public:
    SloFilter4(float sampleRate, double sourceResistance);

    const double sourceResistance;
};

} // namespace Vantor
