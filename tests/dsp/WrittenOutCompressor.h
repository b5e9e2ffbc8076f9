#pragma once

// The soft-knee compressor's rule written out the straightforward way, for
// the tests that check the product's block loops against it to the bit: both
// detectors, the gain curve with its three parts, the power always. The level
// and the gain in dB go through the product's own conversions (their error
// against libm is tests/dsp/DecibelsTest.cpp's).

#include "dsp/Decibels.h"

#include <cmath>

namespace reference
{

struct WrittenOutCompressor
{
    double thresholdDb, ratio, knee, attack, release, level = 0.0;

    double process(double x)
    {
        const double low = thresholdDb - knee * 0.5, high = knee * 0.5 + thresholdDb;
        const double factor = (1.0 - ratio) / (knee + knee);
        const double l = Vantor::decibelsOfMagnitude(x);
        const double target = low > l ? low : l;
        if (target > level)
            level += (target - level) * attack;
        else
            level += (target - level) * release;
        double g;
        if (level <= low)
            g = 0.0;
        else if (knee > 0.0 && level < high)
            g = (level - low) * factor * (low - level);
        else
            g = (1.0 - ratio) * (thresholdDb - level);
        return x * Vantor::gainOfDecibels(g);
    }
};

} // namespace reference
