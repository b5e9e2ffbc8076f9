#pragma once

// Shared by the simulator tests: the reference output of one processor
// (prepared response, then its high-pass and low-pass sections, each an
// independent double-precision difference equation on the section's
// coefficients) and block-wise runs of a simulator.

#include "amp/simulators/ImpulseResponsePreparation.h"
#include "dsp/MatchedBiquadFilter.h"
#include "dsp/SignalAnalysis.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace simulator_test
{

inline std::vector<float> prepared(Vantor::BuiltInImpulseResponses::Set set, int side, int model, float rate)
{
    const auto t = Vantor::BuiltInImpulseResponses::getTable(
        set, side == 0 ? Vantor::BuiltInImpulseResponses::Side::left : Vantor::BuiltInImpulseResponses::Side::right,
        model);
    return *Vantor::PreparedImpulseResponses::get(t.samples, t.length, t.sampleRate, rate);
}

// y = section(x) with out = (1 - mix)·x + mix·filtered, mix 1 here.
inline void applySection(std::vector<float>& x, int type, float rate, float hz)
{
    Vantor::MatchedBiquadFilter s;
    s.sampleRate = rate;
    s.frequency = hz;
    s.q = std::sqrt(2.0f) * 0.5f;
    s.type = type;
    s.computeCoefficients();
    signal_analysis::ReferenceBiquad r{s.b0, s.b1, s.b2, s.a1, s.a2};
    for (float& v : x)
        v = r.step(v);
}

// What one processor gives for a unit impulse at sample `delay`: the
// response, high-passed and low-passed, n samples.
inline std::vector<float> expectedImpulseOutput(const std::vector<float>& response, float rate, float highPassHz,
                                                float lowPassHz, int delay, int n)
{
    std::vector<float> y(static_cast<size_t>(n), 0.0f);
    for (size_t i = 0; i < response.size() && delay + i < y.size(); ++i)
        y[delay + i] = response[i];
    applySection(y, Vantor::MatchedBiquadFilter::highPass, rate, highPassHz);
    applySection(y, Vantor::MatchedBiquadFilter::lowPass, rate, lowPassHz);
    return y;
}

inline double largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    double worst = 0.0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(a[i]) - b[i]));
    return a.size() == b.size() ? worst : 1e30;
}

inline std::vector<float> impulse(int n)
{
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    x[0] = 1.0f;
    return x;
}

inline std::vector<float> noise(int n, unsigned seed, float amplitude = 1.0f)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (float& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

// Mono through the float entry in blocks.
template <typename Simulator>
std::vector<float> runMono(Simulator& s, std::vector<float> x, int block)
{
    for (size_t pos = 0; pos < x.size(); pos += size_t(block))
    {
        const int n = static_cast<int>(std::min(size_t(block), x.size() - pos));
        s.process(x.data() + pos, x.data() + pos, n);
    }
    return x;
}

template <typename Simulator>
void runMonoToStereo(Simulator& s, const std::vector<float>& x, std::vector<float>& left, std::vector<float>& right,
                     int block)
{
    left.assign(x.size(), 0.0f);
    right.assign(x.size(), 0.0f);
    std::vector<float> in(x);
    for (size_t pos = 0; pos < x.size(); pos += size_t(block))
    {
        const int n = static_cast<int>(std::min(size_t(block), x.size() - pos));
        s.processMonoToStereo(in.data() + pos, left.data() + pos, right.data() + pos, n);
    }
}

} // namespace simulator_test
