// The per-block costs the processor framework adds around a model: the float
// gain loop and the precision adapters (float block -> double model -> float).
#include "framework/SpecializedAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

void BM_ApplyGain(benchmark::State& state)
{
    std::vector<float> buffer(static_cast<size_t>(state.range(0)), 0.5f);
    for (auto _ : state)
    {
        Vantor::applyGain(0.999f, buffer.data(), static_cast<int>(buffer.size()));
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ApplyGain)->Arg(64)->Arg(512)->Arg(4096);

// A double model that passes its input through: what is left is the adapter.
class PassThrough : public Vantor::SpecializedAudioProcessor<double>
{
public:
    PassThrough() : SpecializedAudioProcessor<double>(2, 2, 48000.0f) {}

protected:
    using SpecializedAudioProcessor<double>::processActive;
    using SpecializedAudioProcessor<double>::processStereoActive;
    void processActive(double* in, double* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            out[i] = in[i];
    }
    void processStereoActive(double* in1, double* in2, double* out1, double* out2, int n) override
    {
        processActive(in1, out1, n);
        processActive(in2, out2, n);
    }
};

void BM_FloatBlockThroughDoubleModel(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    PassThrough model;
    model.setBlockSize(n);
    std::vector<float> left(static_cast<size_t>(n), 0.25f), right(static_cast<size_t>(n), -0.25f);
    for (auto _ : state)
    {
        model.processStereo(left.data(), right.data(), left.data(), right.data(), n);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FloatBlockThroughDoubleModel)->Arg(64)->Arg(512);

} // namespace
