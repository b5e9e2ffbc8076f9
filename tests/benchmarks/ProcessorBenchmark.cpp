// The whole plug-in processor on its default program at 48 kHz in blocks of
// 128: "Mono" and "Stereo" at 2x, 4x and 8x, each with "Poweramp Sag" at 0
// (the default) and at 1, a plucked low E string looped as input; "Mono" at
// 4x also in blocks of 32 and 512 (the cost per sample should not depend on
// the block), and "Mono" at 2x in blocks of 1, 8, 32, 128 and 512, also with
// the processor prepared for a larger block than it is called with, and
// "Mono/Stereo" (the default program's routing) at every factor in blocks of
// 1, 8, 32 and 512. The counter "realTime" is seconds of audio per
// second of CPU. Beside it, the chain alone (what the processor adds is the
// rest), construction plus preparation of one processor, and a preparation
// alone (a re-activation's cost: the chains settle on a quarter second of
// silence) at each factor and rate, whose CPU time is the figure. Run pinned
// to one core of a Release build:
//     taskset -c N quarnet_benchmarks --benchmark_filter=BM_Processor

#include "amp/MetadataKeys.h"
#include "amp/chain/Rova.h"
#include "amp/processor/RoVaAudioApplication.h"
#include "tests/support/PluckedString.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int rate = 48000;
constexpr int chainBlock = 128;

// No bank of the user's: the processor starts on its default program. The
// home folder is set before the first processor reads its Banks folder and
// removed at exit.
struct EmptyHome
{
    EmptyHome()
    {
        if (::mkdtemp(&folder[0]) != nullptr)
            ::setenv("HOME", folder.c_str(), 1);
    }
    ~EmptyHome() { juce::File(folder).deleteRecursively(); }
    std::string folder = "/tmp/quarnet-benchmark-XXXXXX";
};

void useEmptyHome()
{
    static const EmptyHome home;
    static const juce::ScopedJuceInitialiser_GUI juce;
}

// One second of the input: the low E rung out and plucked again.
const std::vector<float>& input()
{
    static const std::vector<float> signal = []
    {
        std::vector<float> x = quarnet_test::pluckedLowE(rate);
        x.resize(rate);
        return x;
    }();
    return signal;
}

void reportRealTime(benchmark::State& state)
{
    state.counters["realTime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * rate);
}

// The factor's value of parameter 23: 2x, 4x or 8x.
float factorValue(int factor)
{
    return factor == 2 ? 0.0f : (factor == 4 ? 0.5f : 1.0f);
}

void processorOneSecond(benchmark::State& state, const char* routing, int block = 128, float sag = 0.0f,
                        int prepared = 0)
{
    useEmptyHome();
    auto processor = std::make_unique<RoVaAudioApplication>();
    processor->setProgramMetadata(RoVaMetadata::routingKey, Vantor::Variant(routing));
    processor->getParameters()[RoVaAudioApplication::oversamplingParameter]->setValueNotifyingHost(
        factorValue(static_cast<int>(state.range(0))));
    processor->getParameters()[RoVaAudioApplication::powerampSagParameter]->setValueNotifyingHost(sag);
    processor->prepareToPlay(rate, prepared > 0 ? prepared : block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    // A second of silence first, as in a host that has been running.
    for (int i = 0; i < rate / block; ++i)
    {
        buffer.clear();
        processor->processBlock(buffer, midi);
    }
    // The right channel (read by "Stereo" only) plays the same string a
    // little over 200 ms later, so the two channels differ.
    const std::vector<float>& x = input();
    std::vector<float> right = x;
    std::rotate(right.begin(), right.begin() + 10007, right.end());
    int processed = 0;
    for (auto _ : state)
    {
        processed = 0;
        for (int offset = 0; offset + block <= rate; offset += block)
        {
            buffer.copyFrom(0, 0, x.data() + offset, block);
            buffer.copyFrom(1, 0, right.data() + offset, block);
            processor->processBlock(buffer, midi);
            processed += block;
        }
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    // Seconds of audio per second, also where the block does not divide a second.
    state.counters["realTime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * processed / rate, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * processed);
}

// Arguments: factor, "Poweramp Sag" (0 or 1).
void BM_ProcessorMono(benchmark::State& state)
{
    processorOneSecond(state, "Mono", 128, static_cast<float>(state.range(1)));
}

void BM_ProcessorStereo(benchmark::State& state)
{
    processorOneSecond(state, "Stereo", 128, static_cast<float>(state.range(1)));
}

// Arguments: factor, block size.
void BM_ProcessorMonoBlock(benchmark::State& state)
{
    processorOneSecond(state, "Mono", static_cast<int>(state.range(1)));
}

// Arguments: factor, block size; the routing of the program a new user
// starts on, where the cabinet runs both sides.
void BM_ProcessorMonoToStereoBlock(benchmark::State& state)
{
    processorOneSecond(state, "Mono/Stereo", static_cast<int>(state.range(1)));
}

// Arguments: factor, block size, with the processor prepared for 4096 samples
// (as lv2apply prepares for a large block and calls with one sample).
void BM_ProcessorMonoBlockPreparedLarger(benchmark::State& state)
{
    processorOneSecond(state, "Mono", static_cast<int>(state.range(1)), 0.0f, 4096);
}

// The chain alone, as the processor's "Mono" path calls it.
void BM_ChainMono(benchmark::State& state)
{
    Vantor::Rova chain("Kelm Audio ROVA", 44100.0f);
    chain.setParameter(Vantor::Rova::oversamplingParameter, factorValue(static_cast<int>(state.range(0))));
    // The processor's default program turns the EQ curve on.
    chain.setParameter(26, 1.0f);
    chain.setSampleRate(static_cast<float>(rate));
    chain.setBlockSize(chainBlock);
    std::vector<float> x = input(), y(x.size());
    for (int offset = 0; offset + chainBlock <= rate; offset += chainBlock)
        chain.process(x.data() + offset, y.data() + offset, chainBlock);
    for (auto _ : state)
    {
        for (int offset = 0; offset + chainBlock <= rate; offset += chainBlock)
            chain.process(x.data() + offset, y.data() + offset, chainBlock);
        benchmark::DoNotOptimize(y.data());
    }
    reportRealTime(state);
}

// One instance made and prepared at 48 kHz (after the first, which also
// prepares the process-wide responses).
void BM_ProcessorConstructAndPrepare(benchmark::State& state)
{
    useEmptyHome();
    for (auto _ : state)
    {
        auto processor = std::make_unique<RoVaAudioApplication>();
        processor->prepareToPlay(rate, 512);
        benchmark::DoNotOptimize(processor.get());
    }
}

// One preparation of a processor at the factor (2, 4 or 8) and the rate, as a
// host's re-activation asks for it (both chains settle, whatever the routing).
void BM_ProcessorPrepare(benchmark::State& state)
{
    useEmptyHome();
    auto processor = std::make_unique<RoVaAudioApplication>();
    processor->getParameters()[RoVaAudioApplication::oversamplingParameter]->setValueNotifyingHost(
        factorValue(static_cast<int>(state.range(0))));
    const auto sampleRate = static_cast<double>(state.range(1));
    processor->prepareToPlay(sampleRate, 512);
    for (auto _ : state)
    {
        processor->releaseResources();
        processor->prepareToPlay(sampleRate, 512);
        benchmark::DoNotOptimize(processor.get());
    }
}

} // namespace

BENCHMARK(BM_ProcessorMono)
    ->ArgsProduct({{2, 4, 8}, {0, 1}})
    ->ArgNames({"factor", "sag"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessorStereo)
    ->ArgsProduct({{2, 4, 8}, {0, 1}})
    ->ArgNames({"factor", "sag"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessorMonoBlock)
    ->ArgsProduct({{2}, {1, 8, 32, 128, 512}})
    ->Args({4, 32})
    ->Args({4, 128})
    ->Args({4, 512})
    ->Args({8, 32})
    ->Args({8, 512})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessorMonoToStereoBlock)
    ->ArgsProduct({{2, 4, 8}, {1, 8, 32, 512}})
    ->ArgNames({"factor", "block"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessorMonoBlockPreparedLarger)->Args({2, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainMono)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessorConstructAndPrepare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessorPrepare)
    ->ArgsProduct({{2, 4, 8}, {44100, 48000, 96000}})
    ->ArgNames({"factor", "rate"})
    ->Unit(benchmark::kMillisecond);
