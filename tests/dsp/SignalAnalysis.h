#pragma once

// Reference analysis for the filter, oversampling and sound tests: test sines,
// a direct DFT at one frequency, the phase delay of a sine through a system and
// the long-term power of a signal in frequency bands.

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace signal_analysis
{

constexpr double pi = 3.14159265358979323846;

inline std::vector<double> sine(int n, double frequency, double phase = 0.0)
{
    std::vector<double> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = std::sin(2.0 * pi * frequency * i + phase);
    return x;
}

// Sum of x[i] e^(-j 2 pi f i) over samples first .. first + count - 1 (all by default).
inline std::complex<double> dft(const std::vector<double>& x, double frequency, size_t first = 0, size_t count = 0)
{
    if (count == 0)
        count = x.size() - first;
    std::complex<double> sum(0.0, 0.0);
    for (size_t i = first; i < first + count; ++i)
        sum += x[i] * std::polar(1.0, -2.0 * pi * frequency * static_cast<double>(i));
    return sum;
}

// Delay in samples of a sine of the given frequency from x to y, measured over
// whole periods; taken in (0, one period].
inline double measuredDelay(const std::vector<double>& x, const std::vector<double>& y, double frequency, size_t first,
                            size_t count)
{
    double phase = std::arg(dft(y, frequency, first, count)) - std::arg(dft(x, frequency, first, count));
    while (phase > 0.0)
        phase -= 2.0 * pi;
    return -phase / (2.0 * pi * frequency);
}

// In-place radix-2 FFT (size a power of two), e^(-j 2 pi k n / N) forward.
inline void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const std::complex<double> step = std::polar(1.0, -2.0 * pi / static_cast<double>(length));
        for (size_t start = 0; start < n; start += length)
        {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < length / 2; ++k)
            {
                const std::complex<double> u = a[start + k];
                const std::complex<double> v = a[start + k + length / 2] * w;
                a[start + k] = u + v;
                a[start + k + length / 2] = u - v;
                w *= step;
            }
        }
    }
}

// Long-term power spectrum of x: the mean of |X|^2 over Hann-windowed frames
// of `frame` samples (a power of two) overlapping by half; bin k is k · rate /
// frame Hz. A signal shorter than one frame is zero-padded to one.
inline std::vector<double> averagedPowerSpectrum(const std::vector<double>& x, size_t frame)
{
    std::vector<double> power(frame / 2 + 1, 0.0);
    std::vector<std::complex<double>> buffer(frame);
    size_t frames = 0;
    for (size_t start = 0; frames == 0 || start + frame <= x.size(); start += frame / 2)
    {
        for (size_t i = 0; i < frame; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / static_cast<double>(frame));
            buffer[i] = start + i < x.size() ? x[start + i] * w : 0.0;
        }
        fft(buffer);
        for (size_t k = 0; k < power.size(); ++k)
            power[k] += std::norm(buffer[k]);
        ++frames;
    }
    for (double& p : power)
        p /= static_cast<double>(frames);
    return power;
}

// Power of the spectrum's bins from `low` up to (not including) `high` Hz, in dB.
inline double bandPowerDb(const std::vector<double>& spectrum, double rate, double low, double high)
{
    const double binHz = rate / (2.0 * static_cast<double>(spectrum.size() - 1));
    double sum = 0.0;
    for (size_t k = 0; k < spectrum.size(); ++k)
    {
        const double f = static_cast<double>(k) * binHz;
        if (f >= low && f < high)
            sum += spectrum[k];
    }
    return 10.0 * std::log10(std::max(sum, 1e-300));
}

// The matched second-order section's rule, written out as a direct
// reference: y = b0·x + b1·x1 + b2·x2 − a1·y1 − a2·y2 in double, the output
// (1 − mix)·x + mix·y rounded to float.
struct ReferenceBiquad
{
    double b0, b1, b2, a1, a2;
    float mix = 1.0f;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    float step(float in)
    {
        const double x = in;
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return static_cast<float>(static_cast<double>((1.0f - mix) * in) + static_cast<double>(mix) * y);
    }
};

} // namespace signal_analysis
