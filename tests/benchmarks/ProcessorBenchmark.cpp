// The whole plug-in processor on its default program at 48 kHz in blocks of
// 128: "Mono" at 2x, 4x and 8x and "Stereo" at 4x, a plucked low E string
// looped as input. The counter "realTime" is seconds of audio per second of
// CPU. Beside it, the chain alone (what the processor adds is the rest), and
// construction plus preparation of one processor.

#include "amp/MetadataKeys.h"
#include "amp/chain/Rova.h"
#include "amp/processor/RoVaAudioApplication.h"
#include "tests/support/PluckedString.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int rate = 48000;
constexpr int block = 128;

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

void processorOneSecond(benchmark::State& state, const char* routing)
{
    useEmptyHome();
    auto processor = std::make_unique<RoVaAudioApplication>();
    processor->setProgramMetadata(RoVaMetadata::routingKey, Vantor::Variant(routing));
    processor->getParameters()[RoVaAudioApplication::oversamplingParameter]->setValueNotifyingHost(
        factorValue(static_cast<int>(state.range(0))));
    processor->prepareToPlay(rate, block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    // Past the warm-up.
    for (int i = 0; i < rate / block; ++i)
    {
        buffer.clear();
        processor->processBlock(buffer, midi);
    }
    const std::vector<float>& x = input();
    for (auto _ : state)
    {
        for (int offset = 0; offset + block <= rate; offset += block)
        {
            buffer.copyFrom(0, 0, x.data() + offset, block);
            buffer.copyFrom(1, 0, x.data() + offset, block);
            processor->processBlock(buffer, midi);
        }
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
    reportRealTime(state);
}

void BM_ProcessorMono(benchmark::State& state)
{
    processorOneSecond(state, "Mono");
}

void BM_ProcessorStereo(benchmark::State& state)
{
    processorOneSecond(state, "Stereo");
}

// The chain alone, as the processor's "Mono" path calls it.
void BM_ChainMono(benchmark::State& state)
{
    Vantor::Rova chain("Kelm Audio ROVA", 44100.0f);
    chain.setParameter(Vantor::Rova::oversamplingParameter, factorValue(static_cast<int>(state.range(0))));
    // The processor's default program turns the EQ curve on.
    chain.setParameter(26, 1.0f);
    chain.setSampleRate(static_cast<float>(rate));
    chain.setBlockSize(block);
    std::vector<float> x = input(), y(x.size());
    for (int offset = 0; offset + block <= rate; offset += block)
        chain.process(x.data() + offset, y.data() + offset, block);
    for (auto _ : state)
    {
        for (int offset = 0; offset + block <= rate; offset += block)
            chain.process(x.data() + offset, y.data() + offset, block);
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

} // namespace

BENCHMARK(BM_ProcessorMono)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessorStereo)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainMono)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessorConstructAndPrepare)->Unit(benchmark::kMillisecond);
