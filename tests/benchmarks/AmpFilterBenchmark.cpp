// The amplifier's glide filters and the overdrive circuit at the oversampled
// rate: a smoothed filter at rest, the same while a knob glides (a redesign
// every few samples), one redesign alone, and the overdrive circuit's block.

#include "amp/overdrive/ODModeler.h"
#include "amp/poweramp/KRV1Filter.h"
#include "amp/preamp/SloTonestack.h"
#include "dsp/FilterParameterChangeSmoother.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

using TonestackSmoother =
    Vantor::FilterParameterChangeSmoother<double, Vantor::ParametricIIRFilter<double, 3, 4, Vantor::TDFII, 0>>;

// The oversampled rate, four times 44100 Hz; every filter here is built at it and the overdrive
// circuit is switched to it.
constexpr float rate = 176400.0f;
constexpr int blockSize = 512;

// A 0.3-amplitude sine advancing 0.01 radians per sample, one block long; the filter benchmarks
// feed this same block on every iteration.
std::vector<double> signal()
{
    std::vector<double> x(blockSize);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.3 * std::sin(0.01 * static_cast<double>(i));
    return x;
}

void tonestackAtRest(benchmark::State& state)
{
    TonestackSmoother smoother(new Vantor::SloTonestack(rate, 2887.243546690913), rate);
    const std::vector<double> input = signal();
    std::vector<double> output(input.size());
    for (auto _ : state)
    {
        smoother.processBlock(input.data(), output.data(), blockSize);
        benchmark::DoNotOptimize(output.data());
    }
    // Items are samples, so the reported rate reads as samples per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * blockSize);
}
BENCHMARK(tonestackAtRest);

void tonestackGliding(benchmark::State& state)
{
    TonestackSmoother smoother(new Vantor::SloTonestack(rate, 2887.243546690913), rate);
    const std::vector<double> input = signal();
    std::vector<double> output(input.size());
    float target = 0.0f;
    for (auto _ : state)
    {
        // A new target is set only once the previous glide has ended. The bass knob therefore
        // keeps gliding 0 to 1, then 1 to 0, and most blocks include redesigns.
        if (!smoother.isSmoothing())
        {
            target = 1.0f - target;
            smoother.setTarget(Vantor::SloTonestack::bass, target);
        }
        smoother.processBlock(input.data(), output.data(), blockSize);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * blockSize);
}
BENCHMARK(tonestackGliding);

// One knob moving by small steps, one redesign per step.
template <typename Filter>
void redesignLoop(benchmark::State& state, Filter& filter)
{
    float position = 0.0f;
    for (auto _ : state)
    {
        // Steps of 0.001, wrapping to 0 once past 1, so each iteration designs for a slightly
        // different knob position.
        position = position > 1.0f ? 0.0f : position + 0.001f;
        filter.parameters[0] = position;
        filter.parametersChanged();
        // Keeps the redesign's result observable so it is not optimised away; with no item count,
        // the figure is time per redesign.
        benchmark::DoNotOptimize(filter.analogDenominator);
    }
}

void tonestackRedesign(benchmark::State& state)
{
    Vantor::SloTonestack filter(rate, 2887.243546690913);
    redesignLoop(state, filter);
}
BENCHMARK(tonestackRedesign);

void powerAmpFilterRedesign(benchmark::State& state)
{
    Vantor::KRV1Filter filter(rate);
    redesignLoop(state, filter);
}
BENCHMARK(powerAmpFilterRedesign);

void overdriveCircuit(benchmark::State& state)
{
    // Built at 44100 Hz and then moved to the oversampled rate. The block is processed in place,
    // so each iteration's input is the previous output.
    Vantor::ODModeler circuit("OD Modeler", 44100.0f);
    circuit.setSampleRate(rate);
    circuit.setParameter(Vantor::ODModeler::drive, 0.6f);
    std::vector<double> buffer = signal();
    for (auto _ : state)
    {
        circuit.process(buffer.data(), buffer.data(), blockSize);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * blockSize);
}
BENCHMARK(overdriveCircuit);

} // namespace
