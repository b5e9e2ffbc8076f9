#pragma once

// Analysis of the built-in impulse responses for their tests: the response as
// a stage loads it (converted to the stage's rate, scaled to a magnitude sum
// of 4) and measurements of it by direct DTFT or FFT.

#include "amp/BuiltInImpulseResponses.h"
#include "dsp/r8b/CDSPResampler.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <utility>
#include <vector>

namespace ir_analysis
{

using IRs = Vantor::BuiltInImpulseResponses;
using Set = IRs::Set;
using Side = IRs::Side;

constexpr double pi = 3.14159265358979323846;

inline std::vector<Side> sidesOf(Set set)
{
    if (IRs::getNumSides(set) == 2)
        return {Side::left, Side::right};
    return {Side::left};
}

inline const char* nameOf(Set set)
{
    switch (set)
    {
        case Set::cabinet:
            return "cabinet";
        case Set::impedanceCurve:
            return "impedance curve";
        case Set::eqCurve:
            return "EQ curve";
    }
    return "?";
}

inline std::string describe(Set set, Side side, int model)
{
    return std::string(nameOf(set)) + (side == Side::left ? " left " : " right ") + std::to_string(model);
}

// The stored response scaled to a magnitude sum of 4, in double.
inline std::vector<double> normalised(const IRs::Table& t)
{
    double sum = 0.0;
    for (int i = 0; i < t.length; ++i)
        sum += std::fabs(static_cast<double>(t.samples[i]));
    std::vector<double> h(t.samples, t.samples + t.length);
    for (double& x : h)
        x *= 4.0 / sum;
    return h;
}

// The response as a stage running at `rate` loads it: copied when the rates
// agree exactly, else converted by the 24-bit resampler to
// trunc(length * (rate / recording rate)) + 1 samples (in single precision);
// then scaled in single precision by the reciprocal of its magnitude sum and
// by 4, two separate roundings.
inline std::vector<double> preparedAs(const IRs::Table& t, float rate)
{
    std::vector<float> work;
    if (t.sampleRate == rate)
        work.assign(t.samples, t.samples + t.length);
    else
    {
        const float ratio = rate / t.sampleRate;
        const int n = static_cast<int>(static_cast<float>(t.length) * ratio) + 1;
        work.assign(static_cast<size_t>(n), 0.0f);
        const Vantor::r8b::CDSPResampler24 resampler(t.sampleRate, rate, t.length);
        resampler.oneshot(t.samples, t.length, work.data(), n);
    }
    float sum = 0.0f;
    for (float x : work)
        sum += std::fabs(x);
    const float reciprocal = 1.0f / sum;
    for (float& x : work)
        x *= reciprocal;
    for (float& x : work)
        x *= 4.0f;
    return std::vector<double>(work.begin(), work.end());
}

// H(f) by direct evaluation of the DTFT (plain arithmetic: this runs a few
// million times per test, also in unoptimised sanitizer builds).
inline std::complex<double> dtft(const std::vector<double>& h, double rate, double hz)
{
    const double w = -2.0 * pi * hz / rate;
    const double stepRe = std::cos(w), stepIm = std::sin(w);
    double re = 1.0, im = 0.0, sumRe = 0.0, sumIm = 0.0;
    const size_t n = h.size();
    for (size_t i = 0; i < n; ++i)
    {
        sumRe += h[i] * re;
        sumIm += h[i] * im;
        const double nextRe = re * stepRe - im * stepIm;
        im = re * stepIm + im * stepRe;
        re = nextRe;
        if ((i & 63) == 63)
        {
            const double norm = std::sqrt(re * re + im * im); // keeps the rotation on the unit circle
            re /= norm;
            im /= norm;
        }
    }
    return {sumRe, sumIm};
}

inline double levelDb(const std::vector<double>& h, double rate, double hz)
{
    return 20.0 * std::log10(std::max(std::abs(dtft(h, rate, hz)), 1e-15));
}

// Highest level on `points` logarithmically spaced frequencies from fromHz to toHz.
inline double highestLevelDb(const std::vector<double>& h, double rate, double fromHz, double toHz, int points)
{
    double best = -400.0;
    for (int i = 0; i < points; ++i)
        best = std::max(best, levelDb(h, rate, fromHz * std::pow(toHz / fromHz, i / double(points - 1))));
    return best;
}

// Mean power over `points` logarithmically spaced frequencies, in dB.
inline double bandPowerDb(const std::vector<double>& h, double rate, double fromHz, double toHz, int points)
{
    double sum = 0.0;
    for (int i = 0; i < points; ++i)
        sum += std::norm(dtft(h, rate, fromHz * std::pow(toHz / fromHz, (i + 0.5) / points)));
    return 10.0 * std::log10(sum / points);
}

// Gain for pink noise: mean power of the magnitude response over 20 Hz-20 kHz
// with equal weight per octave, 48 points per octave.
inline double pinkLoudnessDb(const std::vector<double>& h, double rate)
{
    double sum = 0.0;
    int count = 0;
    for (int i = 0;; ++i)
    {
        const double hz = 20.0 * std::pow(2.0, i / 48.0);
        if (hz > 20000.0)
            break;
        sum += std::norm(dtft(h, rate, hz));
        ++count;
    }
    return 10.0 * std::log10(sum / count);
}

// Power of each 1/3-octave band from 100 Hz to 8 kHz (20 bands), against the
// response's pink loudness: its shape, whatever its level.
inline std::vector<double> thirdOctaveShapeDb(const std::vector<double>& h, double rate)
{
    const double loudness = pinkLoudnessDb(h, rate);
    std::vector<double> bands;
    for (int k = 0; k < 20; ++k)
    {
        const double centre = 100.0 * std::pow(2.0, k / 3.0);
        bands.push_back(
            bandPowerDb(h, rate, centre * std::pow(2.0, -1.0 / 6.0), centre * std::pow(2.0, 1.0 / 6.0), 16) - loudness);
    }
    return bands;
}

// Band power against the pink loudness.
inline double bandShapeDb(const std::vector<double>& h, double rate, double fromHz, double toHz)
{
    return bandPowerDb(h, rate, fromHz, toHz, 24) - pinkLoudnessDb(h, rate);
}

// Peaks and notches of the presence range: the level from 2 to 6 kHz, on a
// 1/48-octave grid, against its own mean over 2/3 octave; (highest, lowest).
inline std::pair<double, double> presenceReliefDb(const std::vector<double>& h, double rate)
{
    std::vector<double> level; // 1 to 8 kHz
    for (int i = 0; i <= 3 * 48; ++i)
        level.push_back(levelDb(h, rate, 1000.0 * std::pow(2.0, i / 48.0)));
    double highest = -400.0, lowest = 400.0;
    for (int i = 48; i <= 48 + 76; ++i) // 2 kHz to 6 kHz (log2(3) * 48 = 76)
    {
        double mean = 0.0;
        for (int j = i - 16; j <= i + 16; ++j)
            mean += level[static_cast<size_t>(j)] / 33.0;
        highest = std::max(highest, level[static_cast<size_t>(i)] - mean);
        lowest = std::min(lowest, level[static_cast<size_t>(i)] - mean);
    }
    return {highest, lowest};
}

// |H| in dB on the FFT grid of the smallest power of two, at least 4096, that
// holds four times the response (bins rate / size apart, 0 to half the rate):
// fine enough to see a peak as narrow as the response allows.
inline std::vector<double> spectrumDb(const std::vector<double>& h)
{
    size_t size = 4096;
    while (size < 4 * h.size())
        size <<= 1;
    std::vector<double> re(size, 0.0), im(size, 0.0);
    std::copy(h.begin(), h.end(), re.begin());
    for (size_t i = 1, j = 0; i < size; ++i) // bit reversal
    {
        size_t bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
        {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    std::vector<double> cosine(size / 2), sine(size / 2);
    for (size_t k = 0; k < size / 2; ++k)
    {
        cosine[k] = std::cos(2.0 * pi * static_cast<double>(k) / static_cast<double>(size));
        sine[k] = -std::sin(2.0 * pi * static_cast<double>(k) / static_cast<double>(size));
    }
    for (size_t len = 2; len <= size; len <<= 1)
    {
        const size_t stride = size / len;
        for (size_t start = 0; start < size; start += len)
            for (size_t k = 0; k < len / 2; ++k)
            {
                const size_t a = start + k, b = a + len / 2;
                const double wr = cosine[k * stride], wi = sine[k * stride];
                const double vr = re[b] * wr - im[b] * wi, vi = re[b] * wi + im[b] * wr;
                re[b] = re[a] - vr;
                im[b] = im[a] - vi;
                re[a] += vr;
                im[a] += vi;
            }
    }
    std::vector<double> db(size / 2 + 1);
    for (size_t i = 0; i < db.size(); ++i)
        db[i] = 10.0 * std::log10(std::max(re[i] * re[i] + im[i] * im[i], 1e-30));
    return db;
}

// Highest level from 20 kHz to half the rate against the highest from 20 Hz
// to 20 kHz, on the fine FFT grid.
inline double aboveTwentyKilohertzDb(const std::vector<double>& h, double rate)
{
    const std::vector<double> db = spectrumDb(h);
    const double binHz = rate / (2.0 * static_cast<double>(db.size() - 1));
    double pass = -400.0, above = -400.0;
    for (size_t i = 0; i < db.size(); ++i)
    {
        const double hz = static_cast<double>(i) * binHz;
        if (hz >= 20.0 && hz <= 20000.0)
            pass = std::max(pass, db[i]);
        if (hz >= 20000.0)
            above = std::max(above, db[i]);
    }
    return above - pass;
}

// Largest magnitude of the last 5 % of the samples (at least 4) against the
// largest of all, in dB.
inline double endLevelDb(const std::vector<double>& h)
{
    const size_t tail = std::max<size_t>(4, static_cast<size_t>(std::ceil(0.05 * static_cast<double>(h.size()))));
    double all = 0.0, last = 0.0;
    for (size_t i = 0; i < h.size(); ++i)
    {
        all = std::max(all, std::fabs(h[i]));
        if (i + tail >= h.size())
            last = std::max(last, std::fabs(h[i]));
    }
    return 20.0 * std::log10(std::max(last, 1e-30) / all);
}

} // namespace ir_analysis
