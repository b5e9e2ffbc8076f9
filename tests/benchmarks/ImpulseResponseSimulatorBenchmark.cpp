// The three impulse-response stages at 48 kHz in blocks of 128 samples: each
// simulator on one channel, and the cabinet in mono-to-stereo. The argument
// is the model (a short response and the set's longest); the counter
// "realTime" is seconds of audio per second of CPU.

#include "amp/simulators/CabinetSimulator.h"
#include "amp/simulators/EqCurveSimulator.h"
#include "amp/simulators/ImpedanceCurveSimulator.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int rate = 48000;
constexpr int block = 128;

// This helper sets the rate, the block size and parameter 1, then returns the same object. Model m
// of numModels maps to (m + 0.5) / numModels, which is the centre of the m-th of numModels equal
// slots. For example, model 0 maps to 0.5 / numModels rather than 0.
template <typename Simulator>
Simulator& prepared(Simulator& s, int model)
{
    s.setSampleRate(static_cast<float>(rate));
    s.setBlockSize(block);
    s.setParameter(1, (static_cast<float>(model) + 0.5f) / static_cast<float>(Simulator::numModels));
    return s;
}

// The signal is one second at 48 kHz made of two sines with amplitudes 0.3 and 0.1, so no sample
// exceeds 0.4.
std::vector<float> guitarLikeSignal()
{
    std::vector<float> x(static_cast<size_t>(rate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(0.3 * std::sin(0.0172 * static_cast<double>(i)) +
                                  0.1 * std::sin(0.231 * static_cast<double>(i)));
    return x;
}

// With kIsRate the counter is iterations divided by elapsed seconds. Each iteration is one second
// of audio, so 50 iterations in 0.5 s reads 100, meaning a hundred seconds of audio per second of
// CPU.
void reportRealTime(benchmark::State& state)
{
    state.counters["realTime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * rate);
}

template <typename Simulator>
void monoOneSecond(benchmark::State& state)
{
    // The simulator is constructed at 44100 Hz, but prepared switches it to 48000 Hz before any
    // processing.
    Simulator simulator(44100.0f);
    prepared(simulator, static_cast<int>(state.range(0)));
    const std::vector<float> input = guitarLikeSignal();
    std::vector<float> output(input.size());
    for (auto _ : state)
    {
        // 48000 / 128 = 375 exactly, so every sample of the second is processed.
        for (int offset = 0; offset + block <= rate; offset += block)
            simulator.process(const_cast<float*>(input.data()) + offset, output.data() + offset, block);
        benchmark::DoNotOptimize(output.data());
    }
    reportRealTime(state);
}

void cabinetMonoToStereoOneSecond(benchmark::State& state)
{
    Vantor::CabinetSimulator cabinet(44100.0f);
    prepared(cabinet, static_cast<int>(state.range(0)));
    const std::vector<float> input = guitarLikeSignal();
    std::vector<float> left(input.size()), right(input.size());
    for (auto _ : state)
    {
        // One mono input feeds separate left and right outputs, so the same 375 calls produce two
        // channels.
        for (int offset = 0; offset + block <= rate; offset += block)
            cabinet.processMonoToStereo(const_cast<float*>(input.data()) + offset, left.data() + offset,
                                        right.data() + offset, block);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    reportRealTime(state);
}

// Each simulator runs on two model indices: 0 and 3 for the cabinet, 0 and 1 for the impedance
// curve, and 0 and 6 for the EQ curve.
BENCHMARK_TEMPLATE(monoOneSecond, Vantor::CabinetSimulator)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(monoOneSecond, Vantor::ImpedanceCurveSimulator)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(monoOneSecond, Vantor::EqCurveSimulator)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(cabinetMonoToStereoOneSecond)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace
