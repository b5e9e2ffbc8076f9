// The editor's running cost, two ways.
//
// In a window: the product's editor on a private X server (Xvfb) with its
// 33 ms refresh and the message loop running; the process's CPU time against
// the wall clock. The counter "cpuPercent" is the share of one core the
// process used (the X server's own work is not in it), JUCE's message loop
// and timer thread included: BM_EmptyWindow is that share for a window of
// the same size showing nothing, so the editor's own share is the
// difference. Idle: the default program, no signal, nothing moving. Busy:
// every tick the meters take new levels and one knob of each panel moves, as
// with a playing guitar under host automation.
//
// Alone: one refresh tick with nothing to change (the counter "percentAt30Hz"
// is its share of a core at the editor's rate), and one picture of the whole
// editor, which is drawn when the view or the size changes.

#include "amp/processor/RoVaAudioApplication.h"
#include "editor/RoVaAudioApplicationEditor.h"
#include "editor/resources/RoVaResourceLoader.h"
#include "support/PrivateDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <utility>

namespace
{

// A home without banks and a display of the benchmark's own, made once. JUCE
// is started here and never shut down: its shutdown at exit would run after
// the exit handlers have freed JUCE's own function-local lists; the process
// ends right after anyway. The X server is stopped.
struct Environment
{
    Environment()
    {
        if (::mkdtemp(&home[0]) != nullptr)
            ::setenv("HOME", home.c_str(), 1);
        displayStarted = display.start();
        quarnet_test::PrivateDisplay::ignoreClientErrors();
        new juce::ScopedJuceInitialiser_GUI();
    }
    ~Environment()
    {
        display.stop();
        juce::File(home).deleteRecursively();
    }
    std::string home = "/tmp/quarnet-editor-benchmark-XXXXXX";
    quarnet_test::PrivateDisplay display;
    bool displayStarted = false;
};

Environment& environment()
{
    static Environment instance;
    return instance;
}

} // namespace

// JUCE's own wait for the next event, as a program's message loop waits
// (MessageManager::runDispatchLoopUntil polls every millisecond instead,
// which would cost more than the editor).
namespace juce
{
#if JUCE_MAJOR_VERSION < 8
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
#else
// JUCE 8 moved it into its detail namespace.
namespace detail
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}
using detail::dispatchNextMessageOnSystemQueue;
#endif
}

namespace
{

// Runs the message loop as a program does for at least the time given; the
// CPU seconds the process used meanwhile, and the wall seconds it took.
std::pair<double, double> runMessageLoop(double seconds);

double processSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1.0e-9 * static_cast<double>(now.tv_nsec);
}

std::pair<double, double> runMessageLoop(double seconds)
{
    const double cpuStart = processSeconds();
    const double wallStart = juce::Time::getMillisecondCounterHiRes();
    while (juce::Time::getMillisecondCounterHiRes() - wallStart < 1000.0 * seconds)
        juce::dispatchNextMessageOnSystemQueue(false);
    return {processSeconds() - cpuStart, (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0};
}

// One second of the message loop per iteration; the process's share of one
// core as the counter "cpuPercent". The wall seconds measured.
double measureShareOfCore(benchmark::State& state)
{
    double cpu = 0.0, wall = 0.0;
    for (auto _ : state)
    {
        const auto [cpuSeconds, wallSeconds] = runMessageLoop(1.0);
        cpu += cpuSeconds;
        wall += wallSeconds;
        state.SetIterationTime(wallSeconds);
    }
    state.counters["cpuPercent"] = 100.0 * cpu / wall;
    return wall;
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

// A transparent layer over the whole editor: whatever part of the editor is
// drawn, it is drawn too, so its paint calls count the editor's pictures.
struct PaintCounter : juce::Component
{
    PaintCounter()
    {
        setInterceptsMouseClicks(false, false);
        setAlwaysOnTop(true);
    }
    void paint(juce::Graphics&) override { ++paints; }
    int paints = 0;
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
    PaintCounter counter;
    counter.setBounds(editor->getLocalBounds());
    editor->addAndMakeVisible(counter);
    editor->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible(true);
    Motion motion(processor);
    if (busy)
        motion.startTimer(33);
    // Past the first pictures and JUCE's start-up badge, which fades out
    // during the editor's first four seconds.
    runMessageLoop(5.0);

    counter.paints = 0;
    const double wall = measureShareOfCore(state);
    state.counters["picturesPerSecond"] = counter.paints / wall;
    motion.stopTimer();
    editor->removeChildComponent(&counter);
    processor.editorBeingDeleted(editor.get());
    editor.reset();
}

// A window of the editor's size that draws nothing: JUCE's own share.
void BM_EmptyWindow(benchmark::State& state)
{
    if (!environment().displayStarted)
    {
        state.SkipWithError("no X server (Xvfb)");
        return;
    }
    juce::Component window;
    window.setOpaque(true);
    window.setSize(1620, 775);
    window.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    window.setVisible(true);
    runMessageLoop(2.0);
    measureShareOfCore(state);
}

void BM_EditorRefreshTick(benchmark::State& state)
{
    environment();
    RoVaAudioApplication processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
    auto& ours = dynamic_cast<RoVaAudioApplicationEditor&>(*editor);
    ours.stopTimer();
    ours.setVisible(true);
    const double start = processSeconds();
    for (auto _ : state)
        ours.timerCallback();
    // Seconds per tick, times 30 ticks a second, as a percentage.
    const double perTick = (processSeconds() - start) / static_cast<double>(state.iterations());
    state.counters["percentAt30Hz"] = perTick * 30.0 * 100.0;
    processor.editorBeingDeleted(editor.get());
}

void BM_EditorWholePicture(benchmark::State& state)
{
    environment();
    RoVaAudioApplication processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
    editor->setSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)) * 775 / 1620);
    juce::Image picture(juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g(picture);
        editor->paintEntireComponent(g, true);
    }
    processor.editorBeingDeleted(editor.get());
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

// How long the standalone window holds the processor's callback lock while
// it builds the editor (the audio thread processes no block meanwhile), for
// the first editor of a process, the one that reads the resource archive:
// /0 with the archive read and decoded (and the typeface loaded) under the
// lock, /1 after the editor's resources were prepared first, as the program
// does ("prepareSeconds" is that preparation, outside the lock). Only a process's first editor reads
// the archive, so each runs in a process of its own:
// --benchmark_filter='BM_FirstEditorUnderTheCallbackLock/0' and '/1'.
// Needs the resource archive in the resources folder ($VANTOR_COMMON_APPDATA).
void BM_FirstEditorUnderTheCallbackLock(benchmark::State& state)
{
    environment();
    // The program's window exists by then, with the displays known.
    juce::Desktop::getInstance().getDisplays();
    RoVaAudioApplication processor;
    for (auto _ : state)
    {
        const auto prepared = std::chrono::steady_clock::now();
        if (state.range(0) == 1)
            RoVaAudioApplicationEditor::prepareResources();
        const auto locked = std::chrono::steady_clock::now();
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        {
            const juce::ScopedLock lock(processor.getCallbackLock());
            editor.reset(processor.createEditorIfNeeded());
        }
        const auto released = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(released - locked).count());
        state.counters["prepareSeconds"] = std::chrono::duration<double>(locked - prepared).count();
        state.counters["pictures"] = RoVaResourceLoader::getImage("Background.png").isValid() ? 1 : 0;
        processor.editorBeingDeleted(editor.get());
    }
}

} // namespace

BENCHMARK(BM_FirstEditorUnderTheCallbackLock)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyWindow)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorRefreshTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorWholePicture)->Arg(1620)->Arg(810)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorIdleFront)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorIdleBack)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorBusyFront)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorBusyBack)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorBusyFrontThreeQuarters)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
