// The editor's running cost: the product's editor in a window on a private X
// server (Xvfb) with its 33 ms refresh, the message loop running, and the
// process's CPU time measured against the wall clock. The counter
// "cpuPercent" is the share of one core the process used (the X server's
// own work is not in it). Idle: the default program, no signal, nothing
// moving. Busy: every tick the meters take new levels and one knob of each
// panel moves, as with a playing guitar under host automation.

#include "amp/processor/RoVaAudioApplication.h"
#include "editor/RoVaAudioApplicationEditor.h"
#include "support/PrivateDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <string>

namespace
{

// A home without banks and a display of the benchmark's own, made once.
struct Environment
{
    Environment()
    {
        if (::mkdtemp(&home[0]) != nullptr)
            ::setenv("HOME", home.c_str(), 1);
        displayStarted = display.start();
        quarnet_test::PrivateDisplay::ignoreClientErrors();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    ~Environment()
    {
        juce.reset();
        display.stop();
        juce::File(home).deleteRecursively();
    }
    std::string home = "/tmp/quarnet-editor-benchmark-XXXXXX";
    quarnet_test::PrivateDisplay display;
    bool displayStarted = false;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

Environment& environment()
{
    static Environment instance;
    return instance;
}

double processSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1.0e-9 * static_cast<double>(now.tv_nsec);
}

// Moves what a playing signal and automation move, once per tick.
class Motion : public juce::Timer
{
public:
    explicit Motion(RoVaAudioApplication& processorToMove) : processor(processorToMove) {}
    void timerCallback() override
    {
        std::uniform_real_distribution<float> level(0.0f, 1.0f);
        for (Vantor::PeakDetector<float>* meter : {&processor.inputMeterLeft, &processor.inputMeterRight,
                                                   &processor.outputMeterLeft, &processor.outputMeterRight})
            meter->setState(level(generator));
        for (int parameter : {7, 20, 0})
            processor.getParameters()[parameter]->setValueNotifyingHost(level(generator));
    }

private:
    RoVaAudioApplication& processor;
    std::mt19937 generator{5};
};

void editorCost(benchmark::State& state, bool busy, int view, int width)
{
    Environment& env = environment();
    if (!env.displayStarted)
    {
        state.SkipWithError("no X server (Xvfb)");
        return;
    }
    RoVaAudioApplication processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
    auto& ours = dynamic_cast<RoVaAudioApplicationEditor&>(*editor);
    ours.setActiveView(view);
    editor->setSize(width, width * 775 / 1620);
    editor->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible(true);
    Motion motion(processor);
    if (busy)
        motion.startTimer(33);
    // Past the first pictures and JUCE's start-up badge, which fades out
    // during the editor's first four seconds.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5000);

    double cpu = 0.0, wall = 0.0;
    for (auto _ : state)
    {
        const double cpuStart = processSeconds();
        const double wallStart = juce::Time::getMillisecondCounterHiRes();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1000);
        cpu += processSeconds() - cpuStart;
        wall += (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
        state.SetIterationTime((juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0);
    }
    state.counters["cpuPercent"] = 100.0 * cpu / wall;
    motion.stopTimer();
    processor.editorBeingDeleted(editor.get());
    editor.reset();
}

void BM_EditorIdleFront(benchmark::State& state)
{
    editorCost(state, false, 0, 1620);
}
void BM_EditorIdleBack(benchmark::State& state)
{
    editorCost(state, false, 1, 1620);
}
void BM_EditorBusyFront(benchmark::State& state)
{
    editorCost(state, true, 0, 1620);
}
void BM_EditorBusyBack(benchmark::State& state)
{
    editorCost(state, true, 1, 1620);
}
void BM_EditorBusyFrontThreeQuarters(benchmark::State& state)
{
    editorCost(state, true, 0, 1215);
}

} // namespace

BENCHMARK(BM_EditorIdleFront)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorIdleBack)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorBusyFront)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorBusyBack)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorBusyFrontThreeQuarters)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
