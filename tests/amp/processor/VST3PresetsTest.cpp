// The factory programs in a VST3 host's preset list: the build writes one
// preset file per program of the factory bank (the folder the package
// installs below /usr/share/vst3/presets, where hosts list them by file
// name), and a preset file loaded as hosts load one (the VST3 SDK's reader,
// through JUCE's VST3 hosting) leaves the plug-in on that program, its
// routing included, playing what choosing it in the editor's menu plays.

#include "FactoryPresetChecks.h"
#include "ProcessorTestSupport.h"
#include "support/MessageLoopWaiting.h"
#include "support/QuarnetPluginFormats.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// This file's own names, apart from the other files' of its suite (they share
// translation units).
namespace vst3_presets_test
{

using namespace processor_test;

namespace
{

constexpr int block = 512;


const quarnet_test::PluginFormat& vst3Format()
{
    const auto& formats = quarnet_test::pluginFormats();
    return *std::find_if(formats.begin(), formats.end(),
                         [](const quarnet_test::PluginFormat& f) { return std::string(f.name) == "VST3"; });
}

std::unique_ptr<juce::AudioPluginInstance> loadVst3()
{
    auto instance = vst3Format().load(48000.0, block);
    if (instance != nullptr)
        instance->prepareToPlay(48000.0, block);
    return instance;
}

// The plug-in's own state block, as the host gets it.
juce::MemoryBlock pluginStateOf(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation(hostState);
    return vst3Format().pluginState(hostState);
}

} // namespace

TEST(VST3Presets, TheFolderHoldsOnePresetFilePerFactoryProgramNamedAfterIt)
{
    clearBanksFolder();
    installFactoryBank();
    const std::vector<std::string> expected = factoryProgramsAs("", ".vstpreset");
    std::vector<std::string> held;
    for (const juce::File& file : juce::File(QUARNET_VST3_PRESETS).findChildFiles(juce::File::findFilesAndDirectories,
                                                                                  false, "*", juce::File::FollowSymlinks::no))
        held.push_back(file.getFileName().toStdString());
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, expected);
    EXPECT_EQ(expected.size(), 11u);
}

// Every factory program's file loaded into an instance whose parameters the
// host had set elsewhere and whose state held another program: the
// plug-in then holds the program, its name, routing and every value, and
// the host's parameters come to show the values.
TEST(VST3Presets, LoadingAPresetFileGivesTheProgramWithItsValuesAndRouting)
{
    clearBanksFolder();
    installFactoryBank();
    RoVaAudioApplication processor;
    Vantor::ProgramBank& bank = *processor.findCurrentBank();
    const std::unique_ptr<juce::AudioPluginInstance> instance = loadVst3();
    ASSERT_NE(instance, nullptr);
    const auto parameters = quarnet_test::processorParameters(*instance);
    ASSERT_GE(parameters.size(), RoVaAudioApplication::numParameters);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (int p = 0; p < bank.programs.getSize(); ++p)
    {
        Vantor::Program& program = *bank.programs[p];
        SCOPED_TRACE(textOf(program.name));
        for (int i = 0; i < RoVaAudioApplication::numParameters; ++i)
            parameters[i]->setValueNotifyingHost(0.37f);
        buffer.clear();
        instance->processBlock(buffer, midi);

        const juce::MemoryBlock file = vst3PresetFile(textOf(program.name));
        ASSERT_FALSE(file.isEmpty()) << "no preset file";
        ASSERT_TRUE(loadVst3PresetFile(*instance, file));
        buffer.clear();
        instance->processBlock(buffer, midi);

        Vantor::Program held = programInState(pluginStateOf(*instance));
        EXPECT_EQ(textOf(held.name), textOf(program.name));
        EXPECT_EQ(routingOf(held), routingOf(program));
        // The host hears of the new values once its call has returned (the
        // plug-in asks it to read them again), through its message loop.
        const auto hostShowsTheProgram = [&]
        {
            for (int i = 0; i < RoVaAudioApplication::numParameters; ++i)
                if (parameters[i]->getValue() != program.parameters[i]->value.load())
                    return false;
            return true;
        };
        EXPECT_TRUE(quarnet_test::pumpUntil(hostShowsTheProgram));
        for (int i = 0; i < RoVaAudioApplication::numParameters; ++i)
        {
            const std::string name = textOf(program.parameters[i]->name);
            const float value = program.parameters[i]->value.load();
            EXPECT_EQ(held.parameters[i]->value.load(), value) << name;
            EXPECT_EQ(parameters[i]->getValue(), value) << name;
        }
    }
}

// "High Gain Lead", then "American Clean" (the program a new instance
// starts on), each loaded from its preset file into one instance and chosen
// in the editor's menu of a processor beside it: the same output.
TEST(VST3Presets, LoadingHighGainLeadPlaysWhatChoosingItInTheEditorPlays)
{
    clearBanksFolder();
    installFactoryBank();
    const std::unique_ptr<juce::AudioPluginInstance> host = loadVst3();
    ASSERT_NE(host, nullptr);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    expectPresetsPlayWhatTheEditorChooses(
        {"High Gain Lead", "American Clean"}, block,
        {[&](const std::string& name)
         {
             const juce::MemoryBlock file = vst3PresetFile(name);
             ASSERT_FALSE(file.isEmpty()) << "no preset file";
             ASSERT_TRUE(loadVst3PresetFile(*host, file));
         },
         [&](const float* input, int n, float* left, float* right)
         {
             juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, n);
             for (int c = 0; c < 2; ++c)
                 view.copyFrom(c, 0, input, n);
             host->processBlock(view, midi);
             std::copy(view.getReadPointer(0), view.getReadPointer(0) + n, left);
             std::copy(view.getReadPointer(1), view.getReadPointer(1) + n, right);
         }});
}

} // namespace vst3_presets_test
