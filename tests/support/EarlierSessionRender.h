#pragma once

// What an LV2 session saved by an earlier version is played with, alike in
// the tool that rendered it with that version (tools/lv2_sessions/) and in
// the test that plays it with this one: a strummed chord after the silence
// earlier versions muted at a start, in blocks of renderBlock at 48 kHz; the
// left output after that silence is compared.

#include "support/PluckedString.h"

#include <vector>

namespace earlier_session
{

constexpr int renderBlock = 512;
// The start-up mute earlier versions had (250 ms), rounded up to blocks.
constexpr int mutedSamples = 24 * renderBlock;
constexpr int renderedSamples = mutedSamples + 48 * renderBlock;

inline std::vector<float> renderedInput()
{
    std::vector<float> input(static_cast<size_t>(renderedSamples), 0.0f);
    const std::vector<float> chord = quarnet_test::strummedChord(48000.0);
    for (size_t i = mutedSamples; i < input.size() && i - mutedSamples < chord.size(); ++i)
        input[i] = chord[i - mutedSamples];
    return input;
}

} // namespace earlier_session
