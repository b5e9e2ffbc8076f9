#pragma once

// Whole-buffer arithmetic used across the DSP code. Every routine gives the
// same per-element result as the plain loop it replaces (the vector paths only
// change how many elements are handled per step, never the operations).

// applyGain (both precisions) lives with the framework's buffer routines.
#include "framework/SpecializedAudioProcessor.h"

namespace Vantor
{

// output[i] = (1 - amount) * source[i] + amount * target[i]. The output may be
// one of the inputs (or overlap them); that case runs element by element.
void crossfade(double amount, const double* target, const double* source, double* output, int numSamples);
void crossfade(double amount, const float* target, const float* source, float* output, int numSamples);

// output[i] = a[i] + b[i]; the output may be one of the inputs.
void add(double* output, const double* a, const double* b, int numSamples);

// magnitudes[i] = sqrt(re*re + im*im) of the interleaved pair i, in single precision.
void complexMagnitude(const float* interleaved, float* magnitudes, int count);

// Potentiometer taper: maps a knob position 0..1 through law 1..6 with the
// shape factor k; law 0 and every law above 6 return the position unchanged.
float applyTaper(float position, unsigned law, float k);

} // namespace Vantor
