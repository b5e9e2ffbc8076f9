// Cost of the cabinet engine (resonance stage, delay, convolution, sections)
// on a 2048-sample response for one second of 48 kHz audio.

#include "dsp/IRCabinetProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

void cabinetOneSecond(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    const int rate = 48000;
    Vantor::IRCabinetProcessor<float, 1> cabinet(static_cast<float>(rate));
    // The block size is set to the same size that process is called with below.
    cabinet.setBlockSize(block);
    std::vector<float> response(2048);
    for (size_t i = 0; i < response.size(); ++i)
        response[i] =
            static_cast<float>(std::exp(-0.003 * static_cast<double>(i)) * std::sin(0.2 * static_cast<double>(i)));
    cabinet.loadImpulseResponse(response.data(), static_cast<int>(response.size()));
    // Half of the resonance stage is blended in, so its cost is part of every run.
    cabinet.resonanceMix = 0.5f;
    std::vector<float> audio(static_cast<size_t>(rate));
    for (size_t i = 0; i < audio.size(); ++i)
        audio[i] = static_cast<float>(0.5 * std::sin(0.01 * static_cast<double>(i)));
    for (auto _ : state)
    {
        // For a block of 512, 93 calls process 47616 of the 48000 samples, yet items count the
        // full second. The blocks 1, 8, 32 and 128 divide 48000 exactly.
        for (int offset = 0; offset + block <= rate; offset += block)
            cabinet.process(audio.data() + offset, audio.data() + offset, block);
        benchmark::DoNotOptimize(audio.data());
    }
    state.SetItemsProcessed(state.iterations() * rate);
}
BENCHMARK(cabinetOneSecond)->Arg(1)->Arg(8)->Arg(32)->Arg(128)->Arg(512)->Unit(benchmark::kMillisecond);

} // namespace
