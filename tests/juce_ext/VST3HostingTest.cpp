// The test processor as a real VST3 bundle, loaded through JUCE's own VST3
// hosting: the glue works end to end in a host.

#include "core/JSON.h"
#include "juce_ext/TestApplication.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

std::unique_ptr<juce::AudioPluginInstance> loadTestPlugin(juce::VST3PluginFormat& format)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, QUARNET_TEST_PLUGIN_BUNDLE);
    if (found.size() != 1)
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription(*found[0], 48000.0, 512, error);
}

// One block of ones through the instance; the first output sample.
float processOnes(juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer(2, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            buffer.setSample(c, i, 1.0f);
    juce::MidiBuffer midi;
    instance.processBlock(buffer, midi);
    return buffer.getSample(0, 100);
}

// The Factory bank {Clean: Gain 0.3} in the test product's Banks folder.
void writeFactoryBank()
{
    Vantor::ProgramBank bank("Factory", framework_test::makeDefaultProgram(), framework_test::testDescriptor());
    bank.programs.clear();
    Vantor::Program clean("Clean", framework_test::makeDefaultProgram());
    clean.setParameterValue(0, 0.3f);
    bank.addProgram(clean, true);
    Vantor::Variant json = Vantor::Variant::createObject();
    bank.toJSON(json);
    ASSERT_TRUE(juce_ext_test::testBanksFolder()
                    .getChildFile("Factory.bank")
                    .replaceWithText(Vantor::JSON::toString(json))
                    .success);
}

} // namespace

TEST(VST3Hosting, BundleLoadsListsItsParametersProcessesAndRoundTripsItsState)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    writeFactoryBank();

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, QUARNET_TEST_PLUGIN_BUNDLE);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0]->name, "QuarnetTestPlugin");
    EXPECT_EQ(found[0]->manufacturerName, "Kelm Audio");
    EXPECT_EQ(found[0]->version, "1.0.0");
    EXPECT_FALSE(found[0]->isInstrument);

    std::unique_ptr<juce::AudioPluginInstance> instance = loadTestPlugin(format);
    ASSERT_NE(instance, nullptr);
    const auto& parameters = instance->getParameters();
    // The wrapper may add its own bypass parameter after the processor's.
    ASSERT_GE(parameters.size(), 3);
    EXPECT_EQ(parameters[0]->getName(100), "Gain");
    EXPECT_EQ(parameters[1]->getName(100), "Drive");
    EXPECT_EQ(parameters[2]->getName(100), "Tone");
    // The factory bank's program was loaded and applied.
    EXPECT_NEAR(parameters[0]->getValue(), 0.3f, 1e-6f);

    instance->enableAllBuses();
    instance->prepareToPlay(48000.0, 512);
    EXPECT_NEAR(processOnes(*instance), 0.3f, 1e-6f);

    parameters[0]->setValueNotifyingHost(0.25f);
    EXPECT_NEAR(processOnes(*instance), 0.25f, 1e-6f);

    juce::MemoryBlock state;
    instance->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);
    instance->releaseResources();
    instance.reset();

    // A second instance restored from that state processes with its values.
    std::unique_ptr<juce::AudioPluginInstance> restored = loadTestPlugin(format);
    ASSERT_NE(restored, nullptr);
    restored->enableAllBuses();
    restored->prepareToPlay(48000.0, 512);
    EXPECT_NEAR(restored->getParameters()[0]->getValue(), 0.3f, 1e-6f);
    restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_NEAR(restored->getParameters()[0]->getValue(), 0.25f, 1e-6f);
    EXPECT_NEAR(processOnes(*restored), 0.25f, 1e-6f);

    juce::MemoryBlock again;
    restored->getStateInformation(again);
    EXPECT_EQ(again, state);
    restored->releaseResources();
}
