#pragma once

#include "dsp/VectorOperations.h"

#include <cmath>

namespace Vantor
{

// How the amplifier's filters and circuits turn a stored knob position into
// the fraction of a potentiometer track, all in single precision.
//
// A position from outside (host, bank file, state block) may be anything: it
// is first limited to 0..1, a NaN counting as 0, so that a taper meant for
// 0..1 never sees a value it would fold back (x / (5.5 - 4.5x) turns negative
// beyond 11/9). Positions within 0..1 are unchanged by this.
inline float limitKnobPosition(float x)
{
    if (x > 1.0f)
        return 1.0f;
    return x >= 0.0f ? x : 0.0f;
}

// At most 0.995, then at least 0.005: no part of a potentiometer is ever zero.
inline float clampKnob(float x)
{
    x = x > 0.995f ? 0.995f : x;
    return x < 0.005f ? 0.005f : x;
}

// A linear potentiometer's fraction, widened to double for the resistances.
inline double linearKnob(float position)
{
    return static_cast<double>(clampKnob(limitKnobPosition(position)));
}

// A potentiometer with one of the taper laws (1: logarithmic x / (5.5 - 4.5x)),
// the taper applied before the clamp.
inline double taperedKnob(float position, unsigned law)
{
    return static_cast<double>(clampKnob(applyTaper(limitKnobPosition(position), law, 5.5f)));
}

inline double logarithmicKnob(float position)
{
    return taperedKnob(position, 1);
}

// The position (0 .. positions - 1) of a switch or selector at a stored
// value: trunc(positions v) in single precision, `positions` itself counting
// as the last; -1 for a value that selects none (a NaN, or one a position or
// more outside 0..1), checked before the conversion so that none reaches it
// out of range.
inline int switchPosition(float value, int positions)
{
    const float scaled = value * static_cast<float>(positions);
    if (!(scaled > -1.0f && scaled < static_cast<float>(positions + 1)))
        return -1;
    const int k = static_cast<int>(scaled);
    return k < positions ? k : positions - 1;
}

// The value a selector is set to for one of its positions: the middle of the
// position's band, on the 0.01 grid the host parameters show. A document
// keeps it (six decimals) and reads it back unchanged, and hosts name it
// (the LV2 port's scale points), where an exact band middle would come back
// from a saved program as a number between the names. Inside its band for up
// to 50 positions.
inline float switchValue(int position, int positions)
{
    const long hundredths = std::lround((2.0 * position + 1.0) * 50.0 / positions);
    return static_cast<float>(hundredths) / 100.0f;
}

} // namespace Vantor
