// The amplifier models at the oversampled rate (176400 Hz, four times 44.1 kHz),
// in blocks of 2048 samples (512 host samples): the preamplifier, the power
// amplifier and the whole head. Figures in samples per second ("items");
// run on one core of a Release build.

#include "amp/head/RovaAmplifier.h"
#include "tests/amp/ReferenceAmplifier.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

constexpr float rate = 176400.0f;
constexpr int blockSize = 2048;

// A plucked chord (low E, A, D, G) with decaying partials, peaking at `peak`.
std::vector<double> pluckedChord(int n, double peak)
{
    std::vector<double> x(static_cast<size_t>(n));
    double largest = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / static_cast<double>(rate);
        double s = 0.0;
        for (double f : {82.41, 110.0, 146.83, 196.0})
            for (int h = 1; h <= 5; ++h)
                s += std::sin(2.0 * 3.141592653589793 * f * h * t) * std::exp(-1.5 * h * t) / h;
        x[static_cast<size_t>(i)] = s;
        largest = std::max(largest, std::abs(s));
    }
    for (double& v : x)
        v *= peak / largest;
    return x;
}

template <typename Model>
void runBlocks(benchmark::State& state, Model& model, const std::vector<double>& input, int size = blockSize)
{
    std::vector<double> output(static_cast<size_t>(size));
    size_t at = 0;
    for (auto _ : state)
    {
        model.process(const_cast<double*>(input.data()) + at, output.data(), size);
        benchmark::DoNotOptimize(output.data());
        at = (at + static_cast<size_t>(size)) % (input.size() - static_cast<size_t>(size));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * size);
}

// Preamplifier at its defaults; argument 1 selects stage-4 mode B.
void preamplifier(benchmark::State& state)
{
    Vantor::SloPreamp preamp(rate);
    preamp.setBlockSize(blockSize);
    preamp.setParameter(Vantor::SloPreamp::stage4Mode, state.range(0) ? 1.0f : 0.0f);
    runBlocks(state, preamp, pluckedChord(static_cast<int>(rate), 0.25));
}
BENCHMARK(preamplifier)->Arg(0)->Arg(1);

// Power amplifier as the head runs it (bias -45 V), fed at the preamplifier's
// output level; argument: "Sag" 0 or 1.
void powerAmplifier(benchmark::State& state)
{
    Vantor::KRV1 amp("KRV-1", rate);
    amp.setBlockSize(blockSize);
    amp.setParameter(Vantor::KRV1::bias, 0.5f);
    amp.setParameter(Vantor::KRV1::sag, static_cast<float>(state.range(0)));
    amp.reset();
    runBlocks(state, amp, pluckedChord(static_cast<int>(rate), 0.4));
}
BENCHMARK(powerAmplifier)->Arg(0)->Arg(1);

// The whole head at its defaults (EL34, stage-4 mode A, no sag) fed a -12 dBFS
// chord; then with the overdrive on, mode B, sag 1 and KT88.
void head(benchmark::State& state)
{
    Vantor::RovaAmplifier amp("Kelm Audio ROVA Amplifier", 44100.0f);
    amp.setSampleRate(rate);
    amp.setBlockSize(blockSize);
    if (state.range(0))
    {
        amp.setParameter(Vantor::RovaAmplifier::overdriveStatus, 1.0f);
        amp.setParameter(Vantor::RovaAmplifier::preampMode, 1.0f);
        amp.setParameter(Vantor::RovaAmplifier::powerampSag, 1.0f);
        amp.setParameter(Vantor::RovaAmplifier::powerampTubesType, 1.0f);
    }
    runBlocks(state, amp, pluckedChord(static_cast<int>(rate), 0.25));
}
BENCHMARK(head)->Arg(0)->Arg(1);

// The head at its defaults in blocks of 1 sample and of what a host's 8, 32
// and 512 make at twice the rate: each call's fixed cost (the block loop's
// working copies, its ramps up and down) against its cost per sample.
void headInShortBlocks(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    Vantor::RovaAmplifier amp("Kelm Audio ROVA Amplifier", 44100.0f);
    amp.setSampleRate(rate);
    amp.setBlockSize(size);
    runBlocks(state, amp, pluckedChord(static_cast<int>(rate), 0.25), size);
}
BENCHMARK(headInShortBlocks)->Arg(1)->Arg(16)->Arg(64)->Arg(1024);

// The head while the gain knob and the power amplifier's volume glide without
// end: every block sets new targets.
void headWhileKnobsGlide(benchmark::State& state)
{
    Vantor::RovaAmplifier amp("Kelm Audio ROVA Amplifier", 44100.0f);
    amp.setSampleRate(rate);
    amp.setBlockSize(blockSize);
    const std::vector<double> input = pluckedChord(static_cast<int>(rate), 0.25);
    std::vector<double> output(blockSize);
    size_t at = 0;
    float knob = 0.0f;
    for (auto _ : state)
    {
        knob = knob > 0.9f ? 0.1f : knob + 0.05f;
        amp.setParameter(Vantor::RovaAmplifier::preampGain, knob);
        amp.setParameter(Vantor::RovaAmplifier::powerampVolume, 1.0f - knob);
        amp.process(const_cast<double*>(input.data()) + at, output.data(), blockSize);
        benchmark::DoNotOptimize(output.data());
        at = (at + blockSize) % (input.size() - blockSize);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * blockSize);
}
BENCHMARK(headWhileKnobsGlide);

// The same head written stage after stage (each filter and stage over the
// whole block in turn; the tests' reference), for comparison with the skewed
// block loops of the models.
void headStageAfterStage(benchmark::State& state)
{
    Vantor::RovaAmplifier amp("Kelm Audio ROVA Amplifier", 44100.0f);
    amp.setSampleRate(rate);
    reference::Head head(amp, rate);
    head.setBlockSize(blockSize);
    runBlocks(state, head, pluckedChord(static_cast<int>(rate), 0.25));
}
BENCHMARK(headStageAfterStage);

} // namespace
