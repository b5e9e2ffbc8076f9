// Cost of the cabinet's resonance stage (the factorised speaker resonance,
// three sections, blended as the cabinet blends it) for one second of audio
// at 48 kHz in blocks of 1, 8, 32, 128 and 512 samples: what each call costs
// beside the samples shows at the small blocks.

#include "dsp/FilterFactorizerWrapper.h"
#include "dsp/IIRFilter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

constexpr int kRate = 48000;

// Argument: block size.
void resonanceStageOneSecond(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    using Factorizer = Vantor::FilterFactorizerWrapper<float, Vantor::IIRFilter<float, 4, Vantor::TDFII, 0>, 4>;
    Factorizer stage(std::make_unique<Vantor::SpeakerResonanceFilter<float>>(static_cast<float>(kRate)), 1000.0f);
    std::vector<float> audio(kRate), scratch(static_cast<size_t>(block));
    for (size_t i = 0; i < audio.size(); ++i)
        audio[i] = 0.25f * static_cast<float>(std::sin(0.01 * static_cast<double>(i)));

    for (auto _ : state)
    {
        for (int offset = 0; offset + block <= kRate; offset += block)
            stage.processMixed(audio.data() + offset, audio.data() + offset, block, 0.5f, scratch.data());
        benchmark::DoNotOptimize(audio.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRate);
}

} // namespace

BENCHMARK(resonanceStageOneSecond)->Arg(1)->Arg(8)->Arg(32)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);
