// The factory programs in an LV2 host's preset list, read and loaded through
// lilv as jalv, Ardour and other lilv hosts do: the bundle lists one preset
// per program of the factory bank, under the bank's name; loading one
// (lilv_state_restore: the state, then the port values) leaves the instance
// holding the program's values, routing included, on its ports and in its
// parameters, and playing what choosing the program in the editor's menu
// plays, sample for sample.

#include "LV2TestHost.h"
#include "ProcessorTestSupport.h"
#include "editor/RoVaAudioApplicationEditor.h"
#include "editor/presets/PresetMenu.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace processor_test;
using namespace lv2_test;

namespace
{

constexpr int block = 512;
constexpr const char* factoryBank = "KELM AUDIO";

std::string textOf(const Vantor::String& s)
{
    return std::string(s.getBytes(), static_cast<size_t>(s.byteLength()));
}

// The program a state block holds, read onto the processor's start program.
Vantor::Program programIn(const juce::MemoryBlock& state)
{
    Vantor::Program program = RoVaAudioApplication::createStartProgram();
    Vantor::Variant document;
    const Vantor::String text(static_cast<const char*>(state.getData()),
                              static_cast<std::int64_t>(state.isEmpty() ? 0 : state.getSize() - 1));
    EXPECT_TRUE(Vantor::JSON::parse(text, document).success) << "state: " << text.getBytes();
    EXPECT_TRUE(program.fromJSON(document).success);
    return program;
}

std::string routingOf(Vantor::Program& program)
{
    const Vantor::ParametricComponent::Metadata* routing = program.findMetadata(RoVaMetadata::routingKey);
    return routing != nullptr && routing->value.isString() ? textOf(routing->value.getString()) : "<none>";
}

} // namespace

TEST(LV2Presets, TheHostListsEveryFactoryProgramUnderItsBank)
{
    ASSERT_NE(Bundle::get().plugin, nullptr);
    clearBanksFolder();
    installFactoryBank();
    RoVaAudioApplication processor;
    Vantor::ProgramBank& bank = *processor.findCurrentBank();
    ASSERT_EQ(textOf(bank.name), factoryBank);
    std::vector<std::string> expected, listed;
    for (int p = 0; p < bank.programs.getSize(); ++p)
        expected.push_back(std::string(factoryBank) + " > " + textOf(bank.programs[p]->name));
    for (const ListedPreset& preset : listedPresets())
        listed.push_back(preset.bank + " > " + preset.label);
    std::sort(expected.begin(), expected.end());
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
        Vantor::Program held = programIn(instance.state());
        EXPECT_EQ(routingOf(held), routingOf(program));
        EXPECT_EQ(textOf(held.name), textOf(program.name));
    }
}

// "High Gain Lead", then "American Clean" (the program a new instance
// starts on), each loaded from the host's list in one instance and chosen
// in the editor's menu of a processor beside it, the same input playing
// through both: the same output, sample for sample, on both channels. (A
// load that changed nothing would leave the host on the program it started
// on, or on "High Gain Lead".)
TEST(LV2Presets, LoadingAmericanCleanPlaysWhatChoosingItInTheEditorPlays)
{
    clearBanksFolder();
    installFactoryBank();
    Instance host(block, block);
    ASSERT_TRUE(host);
    RoVaAudioApplication processor;
    processor.prepareToPlay(rate, block);
    std::unique_ptr<RoVaAudioApplicationEditor> editor(
        dynamic_cast<RoVaAudioApplicationEditor*>(processor.createEditor()));
    ASSERT_NE(editor, nullptr);

    const auto chooseInEditor = [&](const char* name)
    {
        Vantor::ProgramBankAggregator& list = processor.getProgramBankAggregator();
        const int b = list.indexOfBank(factoryBank);
        ASSERT_GE(b, 0);
        const int p = list.banks[b].indexOfProgram(name);
        ASSERT_GE(p, 0);
        editor->presetSelector.setSelectedId(PresetMenu::programId(b, p), juce::sendNotificationSync);
        ASSERT_EQ(textOf(processor.findCurrentProgram()->name), name);
    };

    constexpr int blocksPerProgram = 48; // past the 250 ms warm-up
    const int half = blocksPerProgram * block;
    std::vector<float> expected[2], played[2];
    for (int c = 0; c < 2; ++c)
    {
        expected[c].assign(static_cast<size_t>(2 * half), 0.0f);
        played[c].assign(static_cast<size_t>(2 * half), 0.0f);
    }
    std::mt19937 generator(12);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (int b = 0; b < 2 * blocksPerProgram; ++b)
    {
        if (b == 0 || b == blocksPerProgram)
        {
            const char* name = b == 0 ? "High Gain Lead" : "American Clean";
            SCOPED_TRACE(name);
            ASSERT_NO_FATAL_FAILURE(chooseInEditor(name));
            ASSERT_NO_FATAL_FAILURE(loadPreset(name, host));
        }
        // The same noise on both inputs of the host's instance, and then of
        // the editor's processor.
        host.run(block, generator);
        const size_t at = static_cast<size_t>(b * block);
        for (int c = 0; c < 2; ++c)
        {
            buffer.copyFrom(c, 0, host.lastInput().data(), block);
            const std::vector<float>& out = host.lastAudio(2 + c);
            std::copy(out.begin(), out.begin() + block, played[c].begin() + static_cast<std::ptrdiff_t>(at));
        }
        processor.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            std::copy(buffer.getReadPointer(c), buffer.getReadPointer(c) + block,
                      expected[c].begin() + static_cast<std::ptrdiff_t>(at));
    }

    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE(c == 0 ? "left" : "right");
        for (int part = 0; part < 2; ++part)
        {
            const int from = part * half;
            EXPECT_GT(energy(expected[c].data() + from + half / 2, half / 2), 0.0) << "part " << part << " is silent";
            int first = -1;
            for (int i = from; i < from + half && first < 0; ++i)
                if (std::memcmp(&expected[c][static_cast<size_t>(i)], &played[c][static_cast<size_t>(i)],
                                sizeof(float)) != 0)
                    first = i;
            EXPECT_EQ(first, -1) << "from sample " << first << " of "
                                 << (part == 0 ? "High Gain Lead" : "American Clean") << " on: the editor's "
                                 << (first >= 0 ? expected[c][static_cast<size_t>(first)] : 0.0f) << ", the host's "
                                 << (first >= 0 ? played[c][static_cast<size_t>(first)] : 0.0f);
        }
    }
}
