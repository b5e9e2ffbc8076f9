#pragma once

// Test signals for the amplifier models, generated in code: plucked strings
// (Karplus-Strong: a burst of noise circulating through a delay of one period
// and a gentle low-pass, so it decays and darkens like a string), a chord of
// them, sines; and the harmonic analysis the sound tests use.

#include "dsp/SignalAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace guitar_signals
{

// One plucked string of the given frequency starting at sample `start`,
// added into x; it loses 60 dB in about `decaySeconds`.
inline void addPluck(std::vector<double>& x, double rate, double frequency, size_t start, double decaySeconds,
                     std::uint32_t seed)
{
    const size_t period = static_cast<size_t>(std::lround(rate / frequency));
    std::vector<double> line(period);
    std::uint32_t state = seed;
    for (double& v : line)
    {
        state = state * 1664525u + 1013904223u;
        v = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
    // Loss per trip round the loop for a 60 dB decay in decaySeconds.
    const double loss = std::pow(10.0, -3.0 * static_cast<double>(period) / (rate * decaySeconds));
    size_t at = 0;
    for (size_t i = start; i < x.size(); ++i)
    {
        const size_t next = at + 1 == period ? 0 : at + 1;
        const double out = line[at];
        line[at] = 0.5 * (line[at] + line[next]) * loss;
        x[i] += out;
        at = next;
    }
}

inline void normalisePeak(std::vector<double>& x, double peak)
{
    double largest = 0.0;
    for (double v : x)
        largest = std::max(largest, std::abs(v));
    if (largest > 0.0)
        for (double& v : x)
            v *= peak / largest;
}

// One second of guitar: a low E plucked at the start, an E major chord
// strummed (a few milliseconds between strings) at half a second; peak `peak`.
inline std::vector<double> guitarPhrase(double rate, double peak, double seconds = 1.0)
{
    std::vector<double> x(static_cast<size_t>(rate * seconds));
    addPluck(x, rate, 82.41, 0, 2.0, 1);
    const double strings[] = {82.41, 123.47, 164.81, 207.65, 246.94, 329.63};
    for (int s = 0; s < 6; ++s)
        addPluck(x, rate, strings[s], static_cast<size_t>(rate * (0.5 + 0.006 * s)), 1.5,
                 7u + static_cast<unsigned>(s));
    normalisePeak(x, peak);
    return x;
}

inline std::vector<double> sine(double rate, double frequency, double amplitude, double seconds)
{
    std::vector<double> x(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * std::sin(2.0 * signal_analysis::pi * frequency * static_cast<double>(i) / rate);
    return x;
}

// Amplitude of harmonic h of `frequency` over whole periods of the last
// `seconds` of y.
inline double harmonic(const std::vector<double>& y, double rate, double frequency, int h, double seconds)
{
    const size_t periodSamples = static_cast<size_t>(std::lround(rate / frequency));
    size_t count = static_cast<size_t>(rate * seconds) / periodSamples * periodSamples;
    count = std::min(count, y.size() / periodSamples * periodSamples);
    const size_t first = y.size() - count;
    return 2.0 * std::abs(signal_analysis::dft(y, h * frequency / rate, first, count)) / static_cast<double>(count);
}

// Total harmonic distortion (harmonics 2 to 10 against the fundamental).
inline double thd(const std::vector<double>& y, double rate, double frequency, double seconds)
{
    double sum = 0.0;
    for (int h = 2; h <= 10 && h * frequency < rate / 2; ++h)
    {
        const double a = harmonic(y, rate, frequency, h, seconds);
        sum += a * a;
    }
    return std::sqrt(sum) / harmonic(y, rate, frequency, 1, seconds);
}

inline double peakOf(const std::vector<double>& y, size_t first = 0)
{
    double p = 0.0;
    for (size_t i = first; i < y.size(); ++i)
        p = std::max(p, std::abs(y[i]));
    return p;
}

// Runs a processor over x in blocks of the given size.
template <typename P>
std::vector<double> render(P& processor, const std::vector<double>& x, int block)
{
    std::vector<double> y(x.size());
    for (size_t at = 0; at < x.size(); at += static_cast<size_t>(block))
    {
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), x.size() - at));
        processor.process(const_cast<double*>(x.data()) + at, y.data() + at, n);
    }
    return y;
}

} // namespace guitar_signals
