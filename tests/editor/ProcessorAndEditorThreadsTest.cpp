// The product's processor as a host and a user drive it all at once: the
// audio thread processes blocks under the processor's callback lock (as
// JUCE's player and the hosts do), a host's automation thread sets
// parameters (values outside 0..1 and NaN among them) the way JUCE's plug-in
// wrappers do, and the message thread restores and saves the state, changes
// the routing and runs the open editor's refresh and painting on a display of
// its own. The ThreadSanitizer configuration runs this test: any data race
// ends it with a report.

#include "amp/MetadataKeys.h"
#include "amp/processor/RoVaAudioApplication.h"
#include "support/Waiting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <thread>

namespace
{

constexpr int blockSize = 256;

// A thread that runs one step after another, pausing between them, until
// stopped; it counts its steps.
class LoopThread
{
public:
    LoopThread(std::function<void(int step)> stepToRun, std::chrono::microseconds pauseBetween)
        : step(std::move(stepToRun)), pause(pauseBetween), thread([this] { run(); })
    {
    }
    ~LoopThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> steps{0};

private:
    void run()
    {
        while (running.load())
        {
            step(steps.load());
            ++steps;
            std::this_thread::sleep_for(pause);
        }
    }

    std::function<void(int)> step;
    std::chrono::microseconds pause;
    std::atomic<bool> running{true};
    std::thread thread;
};

// Blocks of a quiet sine, each under the callback lock; counts blocks whose
// output holds anything but finite samples.
struct Audio
{
    explicit Audio(juce::AudioProcessor& toPlay) : processor(toPlay) {}

    void operator()(int)
    {
        for (int i = 0; i < blockSize; ++i, phase += 0.06)
            for (int c = 0; c < 2; ++c)
                buffer.setSample(c, i, 0.2f * static_cast<float>(std::sin(phase)));
        {
            const juce::ScopedLock lock(processor.getCallbackLock());
            processor.processBlock(buffer, midi);
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                if (!std::isfinite(buffer.getSample(c, i)))
                {
                    ++nonFiniteBlocks;
                    return;
                }
    }

    juce::AudioProcessor& processor;
    juce::AudioBuffer<float> buffer{2, blockSize};
    juce::MidiBuffer midi;
    double phase = 0.0;
    std::atomic<int> nonFiniteBlocks{0};
};

// A host's automation: every parameter in turn, set as JUCE's wrappers set a
// value that comes from the host (the value, then the listeners), with
// values outside 0..1 and NaN among the ordinary ones.
void automate(juce::AudioProcessor& processor, int step)
{
    const float values[] = {0.25f, std::numeric_limits<float>::quiet_NaN(), 0.75f, -1.0f, 0.5f, 2.0f, 0.0f, 1.0f};
    const juce::Array<juce::AudioProcessorParameter*>& parameters = processor.getParameters();
    juce::AudioProcessorParameter* parameter = parameters[step % parameters.size()];
    const float value = values[static_cast<size_t>(step) % std::size(values)];
    parameter->setValue(value);
    parameter->sendValueChangedMessageToListeners(value);
}

} // namespace

TEST(ProcessorAndEditorThreads, AudioAutomationStateRoutingAndTheOpenEditorRunTogether)
{
    RoVaAudioApplication processor;
    processor.setPlayConfigDetails(2, 2, 48000.0, blockSize);
    processor.prepareToPlay(48000.0, blockSize);

    // The editor as the standalone window opens it: created under the
    // callback lock, on the desktop, its refresh timer running.
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    {
        const juce::ScopedLock lock(processor.getCallbackLock());
        editor.reset(processor.createEditorIfNeeded());
    }
    ASSERT_NE(editor, nullptr);
    editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible(true);

    Audio audio(processor);
    LoopThread audioThread([&audio](int step) { audio(step); }, std::chrono::milliseconds(1));
    LoopThread automationThread([&processor](int step) { automate(processor, step); }, std::chrono::microseconds(300));

    const Vantor::String routings[] = {RoVaMetadata::monoRouting, RoVaMetadata::monoStereoRouting,
                                       RoVaMetadata::stereoRouting};
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    // Five seconds of it, and on until every thread has had its share: a
    // loaded machine gives each less of the time.
    int rounds = 0;
    const auto eachHadItsShare = [&]
    { return rounds > 10 && audioThread.steps.load() > 100 && automationThread.steps.load() > 1000; };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end ||
           (!eachHadItsShare() && std::chrono::steady_clock::now() < end + quarnet_test::waitLimit))
    {
        processor.setProgramMetadata(RoVaMetadata::routingKey, Vantor::Variant(routings[rounds % 3]));
        juce::MessageManager::getInstance()->runDispatchLoopUntil(40);
        juce::MemoryBlock saved;
        processor.getStateInformation(saved);
        processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        juce::MessageManager::getInstance()->runDispatchLoopUntil(40);
        state = saved;
        ++rounds;
    }

    automationThread.stop();
    audioThread.stop();
    {
        const juce::ScopedLock lock(processor.getCallbackLock());
        processor.editorBeingDeleted(editor.get());
    }
    editor.reset();

    EXPECT_GT(rounds, 10);
    EXPECT_GT(audioThread.steps.load(), 100);
    EXPECT_GT(automationThread.steps.load(), 1000);
    EXPECT_EQ(audio.nonFiniteBlocks.load(), 0);
}
