// The power amplifier's push-pull step: two characteristic look-ups and the
// coupling high-pass per sample at the oversampled rate (176400 Hz by default).
// Figures in samples per second; run on one core of a Release build.

#include "amp/poweramp/PushPullCoupledStages.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

constexpr double rate = 176400.0;
constexpr int blockSize = 2048; // 512 host samples at four times oversampling

// Grid drive of a plucked four-note chord, decaying from a peak of 4 * level:
// at 10 V the working range of the output valves, tails on the peaks.
std::vector<double> gridDrive(int n, double level)
{
    std::vector<double> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        double s = 0.0;
        for (double f : {82.41, 123.47, 164.81, 207.65})
            s += std::sin(2.0 * 3.141592653589793 * f * t) * std::exp(-2.0 * t);
        x[static_cast<size_t>(i)] = level * s;
    }
    return x;
}

// The holder's block form, per valve type.
void pushPullBlock(benchmark::State& state)
{
    Vantor::KRV1Stage holder(rate);
    holder.setIndex(static_cast<int>(state.range(0)));
    const std::vector<double> input = gridDrive(static_cast<int>(rate), 10.0);
    std::vector<double> output(blockSize);
    size_t at = 0;
    for (auto _ : state)
    {
        holder.processBlock(input.data() + at, output.data(), blockSize);
        benchmark::DoNotOptimize(output.data());
        at = (at + blockSize) % (input.size() - blockSize);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * blockSize);
}
BENCHMARK(pushPullBlock)->DenseRange(0, Vantor::KRV1Stage::typeCount - 1);

// The step inside a caller's loop between an input and an output gain, as the
// power amplifier runs it among its other per-sample stages (EL34).
void pushPullStepInCallerLoop(benchmark::State& state)
{
    Vantor::KRV1Stage holder(rate);
    holder.setIndex(0);
    const std::vector<double> input = gridDrive(static_cast<int>(rate), 2.5);
    std::vector<double> output(blockSize);
    const double inputGain = 3.97; // the power amplifier's default, +12 dB
    const double outputGain = 0.01;
    size_t at = 0;
    for (auto _ : state)
    {
        Vantor::PushPullStep step = holder.beginBlock();
        const double* x = input.data() + at;
        for (int i = 0; i < blockSize; ++i)
            output[static_cast<size_t>(i)] = outputGain * step.process(inputGain * x[i]);
        holder.endBlock(step);
        benchmark::DoNotOptimize(output.data());
        at = (at + blockSize) % (input.size() - blockSize);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * blockSize);
}
BENCHMARK(pushPullStepInCallerLoop);

} // namespace
