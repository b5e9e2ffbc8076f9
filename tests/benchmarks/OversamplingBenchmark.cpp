// Cost of the 2x/4x/8x half-band round trip (up, identity, down) for one
// second of mono audio at 48 kHz in 256-sample blocks, with the amplifier
// chain's three stages.

#include "dsp/PolyphaseIIROversamplingCascade.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

using Cascade = Vantor::PolyphaseIIROversamplingCascade<double, 1>;

const Vantor::PolyphaseIIRPrototype<double> kChain[] = { { 0.01, 0.0, 8 }, { 0.025, 0.0, 4 }, { 0.05, 0.0, 2 } };
constexpr int kRate = 48000;
constexpr int kBlock = 256;

void oversamplingRoundTrip (benchmark::State& state)
{
    const int factor = static_cast<int> (state.range (0));
    Cascade cascade (kChain, 3);
    cascade.setBlockSize (kBlock);
    cascade.setOversamplingFactor (factor);

    std::vector<double> audio (kRate);
    for (size_t i = 0; i < audio.size(); ++i)
        audio[i] = 0.5 * std::sin (0.01 * static_cast<double> (i));
    auto identity = [] (int, const double* in, double* out, int n) {
        if (in != out)
            for (int i = 0; i < n; ++i)
                out[i] = in[i];
    };

    for (auto _ : state)
    {
        for (int offset = 0; offset + kBlock <= kRate; offset += kBlock)
            cascade.process (audio.data() + offset, audio.data() + offset, kBlock, identity);
        benchmark::DoNotOptimize (audio.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * kRate);
    state.SetLabel ("one second of mono audio per iteration");
}

void oversamplingRoundTripStereo (benchmark::State& state)
{
    const int factor = static_cast<int> (state.range (0));
    Cascade cascade (kChain, 3);
    cascade.setBlockSize (kBlock);
    cascade.setOversamplingFactor (factor);

    std::vector<double> left (kRate), right (kRate);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 0.5 * std::sin (0.01 * static_cast<double> (i));
        right[i] = 0.5 * std::cos (0.013 * static_cast<double> (i));
    }
    auto identity = [] (int, const double* in, double* out, int n) {
        if (in != out)
            for (int i = 0; i < n; ++i)
                out[i] = in[i];
    };

    for (auto _ : state)
    {
        for (int offset = 0; offset + kBlock <= kRate; offset += kBlock)
            cascade.processStereo (left.data() + offset, right.data() + offset, left.data() + offset, right.data() + offset,
                                   kBlock, identity);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * kRate * 2);
    state.SetLabel ("one second of stereo audio per iteration");
}

} // namespace

BENCHMARK (oversamplingRoundTrip)->Arg (2)->Arg (4)->Arg (8)->Unit (benchmark::kMillisecond);
BENCHMARK (oversamplingRoundTripStereo)->Arg (2)->Arg (4)->Arg (8)->Unit (benchmark::kMillisecond);
