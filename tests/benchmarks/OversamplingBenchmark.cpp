// Cost of the 2x/4x/8x half-band round trip (up, identity, down) for one
// second of mono audio at 48 kHz in 128-sample blocks (mono also in blocks of
// 1, 8, 32 and 512, where the stages' start and end of each call weigh more),
// with the amplifier chain's three stages. QUARNET_DISPATCH=baseline measures the two-lane (SSE2)
// kernels that run where AVX is missing.

#include "dsp/PolyphaseIIROversamplerWrapper.h"
#include "dsp/PolyphaseIIROversamplingCascade.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using Cascade = Vantor::PolyphaseIIROversamplingCascade<double, 1>;

const Vantor::PolyphaseIIRPrototype<double> kChain[] = {{0.01, 0.0, 8}, {0.025, 0.0, 4}, {0.05, 0.0, 2}};
constexpr int kRate = 48000;
constexpr int kBlock = 128;

// The wrapped processing itself is kept out of the measurement.
void identity(int, const double* in, double* out, int n)
{
    if (in != out)
        for (int i = 0; i < n; ++i)
            out[i] = in[i];
}

std::unique_ptr<Cascade> makeCascade(const benchmark::State& state, int block = kBlock)
{
    auto cascade = std::make_unique<Cascade>(kChain, 3);
    cascade->setBlockSize(block);
    cascade->setOversamplingFactor(static_cast<int>(state.range(0)));
    return cascade;
}

std::vector<double> testSignal(double step)
{
    std::vector<double> audio(kRate);
    for (size_t i = 0; i < audio.size(); ++i)
        audio[i] = 0.5 * std::sin(step * static_cast<double>(i));
    return audio;
}

// One second of mono audio through the cascade per iteration.
void measureMonoRoundTrip(benchmark::State& state, Cascade& cascade, int block)
{
    auto audio = testSignal(0.01);
    for (auto _ : state)
    {
        for (int offset = 0; offset + block <= kRate; offset += block)
            cascade.process(audio.data() + offset, audio.data() + offset, block, identity);
        benchmark::DoNotOptimize(audio.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRate);
    state.SetLabel("one second of mono audio per iteration");
}

// Arguments: factor, block size.
void oversamplingRoundTrip(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(1));
    auto cascade = makeCascade(state, block);
    measureMonoRoundTrip(state, *cascade, block);
}

void oversamplingRoundTripStereo(benchmark::State& state)
{
    auto cascade = makeCascade(state);
    auto left = testSignal(0.01);
    auto right = testSignal(0.013);

    for (auto _ : state)
    {
        for (int offset = 0; offset + kBlock <= kRate; offset += kBlock)
            cascade->processStereo(left.data() + offset, right.data() + offset, left.data() + offset,
                                   right.data() + offset, kBlock, identity);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRate * 2);
    state.SetLabel("one second of stereo audio per iteration");
}

// A processor that passes its input, to time the wrapper's own overhead.
class PassThrough final : public Vantor::SpecializedAudioProcessor<double>
{
public:
    explicit PassThrough(float rate) : Vantor::SpecializedAudioProcessor<double>(1, 1, rate) {}

protected:
    using Vantor::SpecializedAudioProcessor<double>::processActive;
    void processActive(double* input, double* output, int numSamples) override
    {
        identity(0, input, output, numSamples);
    }
};

// The same round trip through the processor wrapper and its entry points.
void oversamplerWrapper(benchmark::State& state)
{
    Vantor::Array<Vantor::PolyphaseIIRPrototype<double>> prototypes;
    for (const auto& p : kChain)
        prototypes.add(p);
    Vantor::PolyphaseIIROversamplerWrapper<double, 1> wrapper(prototypes, static_cast<float>(kRate));
    wrapper.setOversamplingFactor(static_cast<int>(state.range(0)));
    wrapper.processors.add(new PassThrough(static_cast<float>(kRate * state.range(0))));
    wrapper.setBlockSize(kBlock);
    auto audio = testSignal(0.01);

    for (auto _ : state)
    {
        for (int offset = 0; offset + kBlock <= kRate; offset += kBlock)
            wrapper.process(audio.data() + offset, audio.data() + offset, kBlock);
        benchmark::DoNotOptimize(audio.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRate);
    state.SetLabel("one second of mono audio per iteration");
}

} // namespace

BENCHMARK(oversamplerWrapper)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(oversamplingRoundTrip)
    ->ArgsProduct({{2, 4, 8}, {1, 8, 32, 128, 512}})
    ->ArgNames({"factor", "block"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(oversamplingRoundTripStereo)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
