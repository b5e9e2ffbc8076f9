#pragma once
// A small framework processor: the test product's three parameters (Gain,
// Drive, Tone) and "Routing" metadata, banks from a folder, and a block
// processing that scales every channel by Gain. Built in-process by the JUCE
// glue tests and as the test VST3 bundle.

#include "framework/FakeHostApplication.h"
#include "framework/juce_ext/AudioApplication.h"

#include <atomic>

namespace juce_ext_test
{

// The Banks folder of the test product: "Quarnet Test/Banks" in Documents.
inline Vantor::File testBanksFolder()
{
    return Vantor::File("${documents}").getChildFile("Quarnet Test/Banks");
}

class TestApplication : public Vantor::juce_ext::AudioApplication
{
public:
    explicit TestApplication(const Vantor::File& banksFolder = testBanksFolder())
        : Vantor::juce_ext::AudioApplication(framework_test::testDescriptor())
    {
        const Vantor::Program defaultProgram = framework_test::makeDefaultProgram();
        exposeParameters(defaultProgram);
        loadBanks(banksFolder, ".bank", "Factory", defaultProgram);
        addSessionMetadata("GUIScalingFactor", Vantor::Variant(1.0));
        validateProgramBanks();
        applyCurrentProgram();
    }

    const Vantor::AudioApplicationDescriptor& getDescriptor() const override { return descriptor; }

    void onParameterChanged(int index, float value) override
    {
        if (index == 0)
            gain.store(value);
        ++parameterChanges;
    }

    void onPrepareSampleRate(float rate) override { preparedRate = rate; }
    void onPrepareBlockSize(int maximumBlockSize) override { preparedBlockSize = maximumBlockSize; }

    void processAudioBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        denormalsWereDisabled = juce::FloatVectorOperations::areDenormalsDisabled();
        secondChannelAtStart = buffer.getNumChannels() > 1 ? buffer.getSample(1, 0) : 0.0f;
        buffer.applyGain(gain.load());
    }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    std::atomic<float> gain{0.0f};
    std::atomic<int> parameterChanges{0};
    float preparedRate = 0.0f;
    int preparedBlockSize = 0;
    bool denormalsWereDisabled = false;
    float secondChannelAtStart = -1.0f;
};

} // namespace juce_ext_test
