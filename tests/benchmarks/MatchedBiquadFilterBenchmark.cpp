// The cabinet's filter sections alone: one channel's high-pass and low-pass
// pair, and two channels' pairs side by side, over one second at 48 kHz in
// blocks of the argument's size.

#include "dsp/MatchedBiquadFilter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
using Vantor::MatchedBiquadFilter;

constexpr int rate = 48000;

// This helper builds one section for 48 kHz. It sets rate, frequency and type before
// computeCoefficients, which derives the coefficients from those fields, then returns the filter
// by value.
MatchedBiquadFilter section(int type, float hz)
{
    MatchedBiquadFilter f;
    f.sampleRate = static_cast<float>(rate);
    f.frequency = hz;
    f.type = type;
    f.computeCoefficients();
    return f;
}

// The signal is one second of a single sine of amplitude 0.3.
std::vector<float> signal()
{
    std::vector<float> x(static_cast<size_t>(rate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(0.3 * std::sin(0.0172 * static_cast<double>(i)));
    return x;
}

void matchedBiquadPair(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    // The 10 Hz high-pass and 22 kHz low-pass both sit near the edges of the band, the latter
    // below the 24 kHz Nyquist frequency.
    MatchedBiquadFilter hp = section(MatchedBiquadFilter::highPass, 10.0f);
    MatchedBiquadFilter lp = section(MatchedBiquadFilter::lowPass, 22000.0f);
    const std::vector<float> x = signal();
    std::vector<float> y(x.size());
    for (auto _ : state)
    {
        // Blocks of 8 and 32 divide 48000 into 6000 and 1500 calls. A block of 512 gives 93 calls
        // covering 47616 samples, while items still count 48000.
        for (int offset = 0; offset + block <= rate; offset += block)
            MatchedBiquadFilter::processPair(hp, lp, x.data() + offset, y.data() + offset, block);
        benchmark::DoNotOptimize(y.data());
    }
    state.SetItemsProcessed(state.iterations() * rate);
}

void matchedBiquadTwoPairs(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    // Both channels share a 45 Hz high-pass but use different low-passes, 6500 Hz and 6000 Hz, so
    // the two pairs hold distinct coefficients.
    MatchedBiquadFilter hpA = section(MatchedBiquadFilter::highPass, 45.0f);
    MatchedBiquadFilter lpA = section(MatchedBiquadFilter::lowPass, 6500.0f);
    MatchedBiquadFilter hpB = section(MatchedBiquadFilter::highPass, 45.0f);
    MatchedBiquadFilter lpB = section(MatchedBiquadFilter::lowPass, 6000.0f);
    const std::vector<float> x = signal();
    std::vector<float> left(x.size()), right(x.size());
    for (auto _ : state)
    {
        for (int offset = 0; offset + block <= rate; offset += block)
            MatchedBiquadFilter::processTwoPairs(hpA, lpA, hpB, lpB, x.data() + offset, x.data() + offset,
                                                 left.data() + offset, right.data() + offset, block);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.SetItemsProcessed(state.iterations() * rate);
}
} // namespace

// Both pair benchmarks report in microseconds, at blocks of 8, 32 and 512.
BENCHMARK(matchedBiquadPair)->Arg(8)->Arg(32)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(matchedBiquadTwoPairs)->Arg(8)->Arg(32)->Arg(512)->Unit(benchmark::kMicrosecond);
