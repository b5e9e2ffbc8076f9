#pragma once

// Guitar-like test signals from a plucked-string model (Karplus-Strong): a
// short noise burst circulates in a delay line one period long and is
// averaged on every pass, so the high partials die first as on a real string.
// Deterministic (own random numbers), for tests and for the render tool.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quarnet_test
{

struct Pluck
{
    double frequency;        // Hz
    double start;            // seconds
    double duration;         // seconds until the string is damped
    double decay = 0.996;    // gain per pass of the averaging loop
    double brightness = 0.5; // 0 dull .. 1 bright attack
    double level = 1.0;
};

// Adds one plucked note to out (mono, `rate` Hz).
inline void addPluck(std::vector<float>& out, double rate, const Pluck& p, std::uint32_t& seed)
{
    const int period = std::max(2, static_cast<int>(std::lround(rate / p.frequency)));
    std::vector<double> line(static_cast<size_t>(period));
    // The burst: white noise smoothed by a one-pole whose pole follows the
    // brightness (a finger softer than a pick).
    double smooth = 0.0;
    const double pole = 0.9 * (1.0 - p.brightness);
    for (double& v : line)
    {
        seed = seed * 1664525u + 1013904223u;
        const double white = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
        smooth = (1.0 - pole) * white + pole * smooth;
        v = smooth;
    }
    double mean = 0.0;
    for (double v : line)
        mean += v;
    mean /= static_cast<double>(period);
    for (double& v : line)
        v -= mean;

    const auto first = static_cast<size_t>(std::lround(p.start * rate));
    const auto length = static_cast<size_t>(std::lround(p.duration * rate));
    // A short fade at the damping point, as a hand on the strings.
    const size_t fade = static_cast<size_t>(0.01 * rate);
    size_t index = 0;
    double previous = line[static_cast<size_t>(period - 1)];
    for (size_t i = 0; i < length && first + i < out.size(); ++i)
    {
        const double current = line[index];
        const double averaged = p.decay * 0.5 * (current + previous);
        previous = current;
        line[index] = averaged;
        index = index + 1 == static_cast<size_t>(period) ? 0 : index + 1;
        double gain = p.level;
        if (i + fade > length)
            gain *= static_cast<double>(length - i) / static_cast<double>(fade);
        out[first + i] += static_cast<float>(current * gain);
    }
}

// Scales x so that its largest magnitude is `peakDb` dBFS.
inline void normalisePeak(std::vector<float>& x, double peakDb)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max(peak, std::fabs(v));
    if (peak <= 0.0f)
        return;
    const float gain = static_cast<float>(std::pow(10.0, peakDb / 20.0) / static_cast<double>(peak));
    for (float& v : x)
        v *= gain;
}

inline std::vector<float> renderPlucks(double rate, double seconds, const std::vector<Pluck>& plucks, double peakDb,
                                       std::uint32_t seed)
{
    std::vector<float> out(static_cast<size_t>(std::lround(seconds * rate)), 0.0f);
    for (const Pluck& p : plucks)
        addPluck(out, rate, p, seed);
    normalisePeak(out, peakDb);
    return out;
}

// Frequencies of the open strings, low E to high E.
constexpr double lowE = 82.4069;
constexpr double stringA = 110.0;
constexpr double stringD = 146.832;
constexpr double stringG = 195.998;
constexpr double stringB = 246.942;
constexpr double highE = 329.628;

// The open low E string, left ringing.
inline std::vector<float> pluckedLowE(double rate, double peakDb = -12.0)
{
    return renderPlucks(rate, 1.5, {{lowE, 0.0, 1.5, 0.998, 0.6}}, peakDb, 1u);
}

// An open E major chord strummed down, 12 ms between strings.
inline std::vector<float> strummedChord(double rate, double peakDb = -12.0)
{
    const double notes[] = {lowE, 123.471, 164.814, 207.652, stringB, highE};
    std::vector<Pluck> plucks;
    for (int i = 0; i < 6; ++i)
        plucks.push_back({notes[i], 0.012 * i, 1.8, 0.997, 0.7, 0.8});
    return renderPlucks(rate, 2.0, plucks, peakDb, 2u);
}

// Palm-muted eighth notes on the low E at 140 bpm with an accent on the
// last, then a G and an A power chord: short, dull, damped plucks.
inline std::vector<float> palmMutedRiff(double rate, double peakDb = -12.0)
{
    std::vector<Pluck> plucks;
    const double eighth = 60.0 / 140.0 / 2.0;
    for (int i = 0; i < 6; ++i)
        plucks.push_back({lowE, eighth * i, eighth * 0.8, 0.985, 0.25, i == 5 ? 1.0 : 0.7});
    const double chords[2][2] = {{97.9989, 146.832}, {stringA, 164.814}};
    for (int c = 0; c < 2; ++c)
        for (double f : chords[c])
            plucks.push_back({f, eighth * (6 + 2 * c), eighth * 1.8, 0.993, 0.5, 0.9});
    return renderPlucks(rate, eighth * 11, plucks, peakDb, 3u);
}

// The three above one after another, half a second of silence after each:
// the phrase the factory programs are rendered and measured on.
inline std::vector<float> guitarTestPhrase(double rate)
{
    std::vector<float> out;
    const std::vector<float> parts[] = {pluckedLowE(rate), strummedChord(rate), palmMutedRiff(rate)};
    for (const std::vector<float>& part : parts)
    {
        out.insert(out.end(), part.begin(), part.end());
        out.insert(out.end(), static_cast<size_t>(rate / 2), 0.0f);
    }
    return out;
}

// A pure tone with a pluck's envelope: a 2 ms rise, then an exponential decay
// with the given time constant; its peak is about `peakDb` dBFS. It has no
// partials of its own, so the harmonics at a system's output are the
// system's distortion.
inline std::vector<float> tonePluck(double rate, double frequency, double peakDb, double seconds,
                                    double decaySeconds = 1.0)
{
    std::vector<float> out(static_cast<size_t>(std::lround(seconds * rate)));
    const double amplitude = std::pow(10.0, peakDb / 20.0);
    const double pi = 3.14159265358979323846;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        const double envelope = std::min(1.0, t / 0.002) * std::exp(-t / decaySeconds);
        out[i] = static_cast<float>(amplitude * envelope * std::sin(2.0 * pi * frequency * t));
    }
    return out;
}

} // namespace quarnet_test
