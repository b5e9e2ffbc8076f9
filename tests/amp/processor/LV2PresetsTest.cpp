// The factory programs in an LV2 host's preset list, read and loaded through
// lilv as jalv, Ardour and other lilv hosts do: the bundle lists one preset
// per program of the factory bank, under the bank's name; loading one
// (lilv_state_restore: the state, then the port values) leaves the instance
// holding the program's values, routing included, on its ports and in its
// parameters, and playing what choosing the program in the editor's menu
// plays, sample for sample.

#include "FactoryPresetChecks.h"
#include "LV2TestHost.h"
#include "ProcessorTestSupport.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// This file's own names, apart from the other files' of its suite (they share
// translation units).
namespace lv2_presets_test
{

using namespace processor_test;
using namespace lv2_test;

namespace
{

constexpr int block = 512;
constexpr const char* factoryBank = "KELM AUDIO";

} // namespace

TEST(LV2Presets, TheHostListsEveryFactoryProgramUnderItsBank)
{
    ASSERT_NE(Bundle::get().plugin, nullptr);
    clearBanksFolder();
    installFactoryBank();
    const std::vector<std::string> expected = factoryProgramsAs(std::string(factoryBank) + " > ", "");
    std::vector<std::string> listed;
    for (const ListedPreset& preset : listedPresets())
        listed.push_back(preset.bank + " > " + preset.label);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(expected.size(), 11u);
}

// Every factory program loaded from the host's list, each time after the
// host had set every port elsewhere: the ports the restore wrote and the
// parameters the plug-in then holds are the program's, and so are its
// routing and name in the plug-in's state block.
TEST(LV2Presets, LoadingAFactoryPresetGivesTheProgramsValuesOnThePortsAndInTheParameters)
{
    clearBanksFolder();
    installFactoryBank();
    RoVaAudioApplication processor;
    Vantor::ProgramBank& bank = *processor.findCurrentBank();
    ASSERT_EQ(textOf(bank.name), factoryBank);
    Instance instance(block, block);
    ASSERT_TRUE(instance);
    std::mt19937 generator(11);
    for (int p = 0; p < bank.programs.getSize(); ++p)
    {
        Vantor::Program& program = *bank.programs[p];
        SCOPED_TRACE(textOf(program.name));
        for (int i = 0; i < RoVaAudioApplication::numParameters; ++i)
            instance.parameterPort(i) = 0.37f;
        instance.run(block, generator);
        ASSERT_NO_FATAL_FAILURE(loadPreset(textOf(program.name), instance));
        instance.run(block, generator);

        for (int i = 0; i < RoVaAudioApplication::numParameters; ++i)
        {
            const float value = program.parameters[i]->value.load();
            EXPECT_EQ(instance.parameterPort(i), value) << "port of " << textOf(program.parameters[i]->name);
            EXPECT_EQ(instance.parameter(i), value) << textOf(program.parameters[i]->name);
        }
        Vantor::Program held = programInState(instance.state());
        EXPECT_EQ(routingOf(held), routingOf(program));
        EXPECT_EQ(textOf(held.name), textOf(program.name));
    }
}

// "High Gain Lead", then "American Clean" (the program a new instance
// starts on), each loaded from the host's list in one instance and chosen
// in the editor's menu of a processor beside it: the same output.
TEST(LV2Presets, LoadingAmericanCleanPlaysWhatChoosingItInTheEditorPlays)
{
    clearBanksFolder();
    installFactoryBank();
    Instance host(block, block);
    ASSERT_TRUE(host);
    expectPresetsPlayWhatTheEditorChooses(
        {"High Gain Lead", "American Clean"}, block,
        {[&](const std::string& name) { loadPreset(name, host); },
         [&](const float* input, int n, float* left, float* right)
         {
             host.run(input, input, n);
             std::copy(host.lastAudio(2).begin(), host.lastAudio(2).begin() + n, left);
             std::copy(host.lastAudio(3).begin(), host.lastAudio(3).begin() + n, right);
         }});
}

} // namespace lv2_presets_test
