#pragma once

// Reference analysis for the filter and oversampling tests: test sines, a
// direct DFT at one frequency and the phase delay of a sine through a system.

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
