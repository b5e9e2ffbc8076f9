#pragma once
// Processors for the standalone shell's tests and for the test build of the
// program: the JUCE glue tests' framework processor (its state block is the
// framework's, "Session Metadata" included) with an editor, and plain
// processors with chosen buses. createStandaloneProcessor (StandaloneTestFactory.cpp)
// builds whatever processorFactory says, by default a StandaloneTestApplication.

#include "juce_ext/TestApplication.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace standalone_test
{

// What the next createStandaloneProcessor returns; null means a default
// StandaloneTestApplication.
extern std::function<std::unique_ptr<juce::AudioProcessor>()> processorFactory;
// What the test program and the tests' windows prepare before they build the
// editor (prepareStandaloneEditor): nothing unless a test sets it.
extern std::function<void()> editorPreparation;

// A look-and-feel an editor installs as JUCE's default, as the product's
// editor does with the product's look. Its title-bar buttons carry a name to
// recognise them by.
class MarkedLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr const char* buttonName = "marked window button";

    juce::Button* createDocumentWindowButton(int buttonType) override
    {
        juce::Button* button = juce::LookAndFeel_V4::createDocumentWindowButton(buttonType);
        if (button != nullptr)
            button->setName(buttonName);
        return button;
    }
};

// A plain editor of a given size that paints its name, and optionally
// installs a MarkedLookAndFeel as JUCE's default while it exists.
class StandaloneTestEditor : public juce::AudioProcessorEditor
{
public:
    StandaloneTestEditor(juce::AudioProcessor& owner, int width, int height, bool installLookAndFeel)
        : juce::AudioProcessorEditor(owner)
    {
        if (installLookAndFeel)
            juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
        setSize(width, height);
    }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(0xFF203040));
        g.setColour(juce::Colours::white);
        g.setFont(24.0f);
        g.drawText("Quarnet test editor", getLocalBounds(), juce::Justification::centred);
    }

private:
    MarkedLookAndFeel lookAndFeel;
};

struct TestEditorOptions
{
    int width = 400;
    int height = 300;
    bool installLookAndFeel = false;
};

// The JUCE glue tests' processor with an editor. It records how it was made
// and what reached it.
class StandaloneTestApplication : public juce_ext_test::TestApplication
{
public:
    using EditorOptions = TestEditorOptions;

    explicit StandaloneTestApplication(EditorOptions options = {}) : editorOptions(options), constructedAs(wrapperType)
    {
    }

    bool hasEditor() const override { return true; }

    juce::AudioProcessorEditor* createEditor() override
    {
        // Another thread tries the callback lock: it must find it taken.
        bool otherThreadGotLock = false;
        std::thread probe(
            [&]
            {
                otherThreadGotLock = getCallbackLock().tryEnter();
                if (otherThreadGotLock)
                    getCallbackLock().exit();
            });
        probe.join();
        callbackLockHeldDuringCreateEditor = !otherThreadGotLock;
        ++editorsCreated;
        return new StandaloneTestEditor(*this, editorOptions.width, editorOptions.height,
                                        editorOptions.installLookAndFeel);
    }

    void processAudioBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        float peak = 0.0f;
        for (int c = 0; c < getTotalNumInputChannels() && c < buffer.getNumChannels(); ++c)
            peak = juce::jmax(peak, buffer.getMagnitude(c, 0, buffer.getNumSamples()));
        inputPeak.store(peak);
        blocksProcessed.fetch_add(1);
        juce_ext_test::TestApplication::processAudioBlock(buffer, midi);
    }

    void releaseResources() override
    {
        releases.fetch_add(1);
        juce_ext_test::TestApplication::releaseResources();
    }

    const EditorOptions editorOptions;
    const WrapperType constructedAs;
    bool callbackLockHeldDuringCreateEditor = false;
    int editorsCreated = 0;
    std::atomic<float> inputPeak{-1.0f};
    std::atomic<int> blocksProcessed{0};
    std::atomic<int> releases{0};
};

// A plain processor with the buses it is given, active from the start, and
// an editor of 300 x 200.
class BusTestProcessor : public juce::AudioProcessor
{
public:
    // A stereo output and no input: nothing it plays can come back into it.
    static std::unique_ptr<BusTestProcessor> outputOnly()
    {
        return std::make_unique<BusTestProcessor>(
            BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true));
    }

    static std::unique_ptr<BusTestProcessor> stereoInAndOut()
    {
        return std::make_unique<BusTestProcessor>(BusesProperties()
                                                      .withInput("Input", juce::AudioChannelSet::stereo(), true)
                                                      .withOutput("Output", juce::AudioChannelSet::stereo(), true));
    }

    explicit BusTestProcessor(const BusesProperties& buses) : juce::AudioProcessor(buses) {}

    const juce::String getName() const override { return "BusTestProcessor"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return new StandaloneTestEditor(*this, 300, 200, false); }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};

} // namespace standalone_test
