#pragma once

// How the factory programs are judged, as a listener and a DSP engineer
// would: integrated loudness (ITU-R BS.1770: K-weighting, 400 ms blocks
// overlapping by 75 %, gates at -70 LUFS and 10 LU under the ungated mean),
// band balance in third-octave bands, and aliasing (the energy at no harmonic
// of a sine, from 20 Hz to 20 kHz, against the fundamental). Used by the
// render and aliasing tools and by the tests, so both measure the same way.

#include "tests/dsp/SignalAnalysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace sound_measures
{

// ---------------------------------------------------------------------------
// Loudness

struct Biquad
{
    double b0, b1, b2, a1, a2;
};

// The two K-weighting stages at any rate from their analogue prototypes: a
// high shelf of about +4 dB above 1.5 kHz (the head's effect) and a high-pass
// near 38 Hz. At 48 kHz these are the coefficients BS.1770 tabulates.
inline Biquad kWeightingShelf(double rate)
{
    const double gainDb = 3.999843853973347;
    const double q = 0.7071752369554196;
    const double frequency = 1681.974450955533;
    const double k = std::tan(signal_analysis::pi * frequency / rate);
    const double vh = std::pow(10.0, gainDb / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
            2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

inline Biquad kWeightingHighPass(double rate)
{
    const double q = 0.5003270373238773;
    const double frequency = 38.13547087602444;
    const double k = std::tan(signal_analysis::pi * frequency / rate);
    const double a0 = 1.0 + k / q + k * k;
    return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

inline std::vector<double> filtered(const std::vector<double>& x, const Biquad& f)
{
    std::vector<double> y(x.size());
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double v = f.b0 * x[i] + f.b1 * x1 + f.b2 * x2 - f.a1 * y1 - f.a2 * y2;
        x2 = x1;
        x1 = x[i];
        y2 = y1;
        y1 = v;
        y[i] = v;
    }
    return y;
}

// Integrated loudness in LUFS of one or more channels of equal length (each
// weighted 1, as left and right are); -inf when nothing passes the gates.
inline double integratedLoudness(const std::vector<std::vector<double>>& channels, double rate)
{
    if (channels.empty())
        return -HUGE_VAL;
    const size_t length = channels[0].size();
    std::vector<std::vector<double>> weighted;
    for (const std::vector<double>& x : channels)
        weighted.push_back(filtered(filtered(x, kWeightingShelf(rate)), kWeightingHighPass(rate)));
    const size_t block = static_cast<size_t>(std::lround(0.4 * rate));
    const size_t step = static_cast<size_t>(std::lround(0.1 * rate));
    std::vector<double> powers;
    for (size_t start = 0; start + block <= length; start += step)
    {
        double z = 0.0;
        for (const std::vector<double>& y : weighted)
        {
            double sum = 0.0;
            for (size_t i = start; i < start + block; ++i)
                sum += y[i] * y[i];
            z += sum / static_cast<double>(block);
        }
        powers.push_back(z);
    }
    const auto loudnessOf = [](double z) { return -0.691 + 10.0 * std::log10(z); };
    const auto gatedMean = [&](double gate)
    {
        double sum = 0.0;
        size_t count = 0;
        for (double z : powers)
            if (z > 0.0 && loudnessOf(z) > gate)
            {
                sum += z;
                ++count;
            }
        return count == 0 ? 0.0 : sum / static_cast<double>(count);
    };
    const double absolute = gatedMean(-70.0);
    if (!(absolute > 0.0))
        return -HUGE_VAL;
    const double relative = gatedMean(loudnessOf(absolute) - 10.0);
    return relative > 0.0 ? loudnessOf(relative) : -HUGE_VAL;
}

inline double integratedLoudness(const std::vector<double>& x, double rate)
{
    return integratedLoudness(std::vector<std::vector<double>>{x}, rate);
}

inline double peakDb(const std::vector<std::vector<double>>& channels)
{
    double peak = 0.0;
    for (const std::vector<double>& x : channels)
        for (double v : x)
            peak = std::max(peak, std::fabs(v));
    return 20.0 * std::log10(std::max(peak, 1e-30));
}

// ---------------------------------------------------------------------------
// Band balance

// Centres of the third-octave bands (base 10, nominal 80 Hz .. 8 kHz); each
// band reaches a twentieth of a decade either side of its centre.
inline std::vector<double> thirdOctaveCentres(double lowest = 80.0, double highest = 8000.0)
{
    std::vector<double> centres;
    for (int i = -30; i <= 30; ++i)
    {
        const double f = 1000.0 * std::pow(10.0, i / 10.0);
        if (f >= lowest * 0.99 && f <= highest * 1.01)
            centres.push_back(f);
    }
    return centres;
}

// The share of each third-octave band from 80 Hz to 8 kHz in the signal's
// power over all of them, in dB: the long-term band balance, independent of
// the overall level. Channels are summed in power.
inline std::vector<double> thirdOctaveBalance(const std::vector<std::vector<double>>& channels, double rate)
{
    const std::vector<double> centres = thirdOctaveCentres();
    std::vector<double> power;
    for (const std::vector<double>& x : channels)
    {
        const std::vector<double> p = signal_analysis::averagedPowerSpectrum(x, 8192);
        if (power.empty())
            power.assign(p.size(), 0.0);
        for (size_t k = 0; k < p.size(); ++k)
            power[k] += p[k];
    }
    std::vector<double> bands;
    double total = 0.0;
    for (double c : centres)
    {
        const double edge = std::pow(10.0, 1.0 / 20.0);
        const double db = signal_analysis::bandPowerDb(power, rate, c / edge, c * edge);
        bands.push_back(db);
        total += std::pow(10.0, db / 10.0);
    }
    for (double& b : bands)
        b -= 10.0 * std::log10(total);
    return bands;
}

// The largest difference between two band balances: two programs that a
// player can tell apart differ clearly in at least one band.
inline double largestBandDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    double largest = 0.0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::fabs(a[i] - b[i]));
    return largest;
}

// Level in a band from `low` to `high` Hz against the whole balance's bands,
// in dB (power-summed over the third-octave bands whose centres lie inside).
inline double bandShare(const std::vector<double>& balance, double low, double high)
{
    const std::vector<double> centres = thirdOctaveCentres();
    double sum = 0.0;
    for (size_t i = 0; i < centres.size() && i < balance.size(); ++i)
        if (centres[i] >= low && centres[i] < high)
            sum += std::pow(10.0, balance[i] / 10.0);
    return 10.0 * std::log10(std::max(sum, 1e-30));
}

// ---------------------------------------------------------------------------
// Aliasing

constexpr int aliasingPoints = 1 << 16;

// The test sine's frequency: the odd FFT bin nearest `target` Hz. An odd bin
// of a power-of-two transform shares no factor with its length, so no
// alias of a harmonic falls on a harmonic (or repeats within the window).
inline int aliasingBin(double target, double rate)
{
    int bin = static_cast<int>(std::lround(target * aliasingPoints / rate));
    if (bin % 2 == 0)
        bin += (target * aliasingPoints / rate > bin) ? 1 : -1;
    return bin;
}

inline double aliasingFrequency(int bin, double rate)
{
    return bin * rate / aliasingPoints;
}

// The four-term Blackman-Harris window (sidelobes 92 dB down, main lobe four
// bins either side).
inline double blackmanHarris(size_t i, size_t n)
{
    const double x = 2.0 * signal_analysis::pi * static_cast<double>(i) / static_cast<double>(n);
    return 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2.0 * x) - 0.01168 * std::cos(3.0 * x);
}

// Power spectrum of the last aliasingPoints samples of y (periodic in that
// length in steady state), windowed: bins 0 .. N/2.
inline std::vector<double> aliasingSpectrum(const std::vector<double>& y)
{
    const size_t n = aliasingPoints;
    std::vector<std::complex<double>> buffer(n);
    const size_t first = y.size() >= n ? y.size() - n : 0;
    for (size_t i = 0; i < n; ++i)
        buffer[i] = first + i < y.size() ? y[first + i] * blackmanHarris(i, n) : 0.0;
    signal_analysis::fft(buffer);
    std::vector<double> power(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k)
        power[k] = std::norm(buffer[k]);
    return power;
}

struct Aliasing
{
    double relativeDb;    // energy at no harmonic, 20 Hz .. 20 kHz, against the fundamental
    double fundamentalDb; // the fundamental's power in the spectrum (for pictures)
};

// Aliasing of the steady-state output y of a sine on `bin`: every bin from
// 20 Hz to 20 kHz that lies outside the main lobes (four bins either side) of
// the harmonics counts as non-harmonic.
inline Aliasing measureAliasing(const std::vector<double>& y, int bin, double rate)
{
    const std::vector<double> power = aliasingSpectrum(y);
    const int lobe = 4;
    const int half = aliasingPoints / 2;
    std::vector<bool> harmonic(static_cast<size_t>(half) + 1, false);
    for (int h = bin; h - lobe <= half; h += bin)
        for (int k = std::max(0, h - lobe); k <= std::min(half, h + lobe); ++k)
            harmonic[static_cast<size_t>(k)] = true;
    double fundamental = 0.0;
    for (int k = bin - lobe; k <= bin + lobe; ++k)
        fundamental += power[static_cast<size_t>(k)];
    double other = 0.0;
    const double binHz = rate / aliasingPoints;
    for (int k = 0; k <= half; ++k)
    {
        const double f = k * binHz;
        if (f >= 20.0 && f <= 20000.0 && !harmonic[static_cast<size_t>(k)])
            other += power[static_cast<size_t>(k)];
    }
    return {10.0 * std::log10(std::max(other, 1e-300) / fundamental), 10.0 * std::log10(fundamental)};
}

// The test sine: `seconds` of settling and then the analysed window, at
// `peakDb` dBFS.
inline std::vector<double> aliasingSine(int bin, double rate, double peakDb, double settleSeconds)
{
    const size_t settle = static_cast<size_t>(settleSeconds * rate);
    std::vector<double> x(settle + aliasingPoints);
    const double amplitude = std::pow(10.0, peakDb / 20.0);
    for (size_t i = 0; i < x.size(); ++i)
    {
        // Whole cycles of the window: the phase wraps in integers, exactly.
        const size_t phase = (i * static_cast<size_t>(bin)) % static_cast<size_t>(aliasingPoints);
        x[i] = amplitude * std::sin(2.0 * signal_analysis::pi * static_cast<double>(phase) / aliasingPoints);
    }
    return x;
}

} // namespace sound_measures
