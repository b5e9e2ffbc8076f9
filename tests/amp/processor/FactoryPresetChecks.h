#pragma once

// The factory presets as hosts meet them, for the LV2 and the VST3 preset
// tests: the VST3's preset files as the build writes them (and as a host
// lists them from its preset folders), loaded through JUCE's VST3 hosting;
// and the check that what a host plays after loading a preset is what the
// editor plays after choosing the program in its menu.

#include "ProcessorTestSupport.h"
#include "editor/RoVaAudioApplicationEditor.h"
#include "editor/presets/PresetMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace processor_test
{

inline std::string textOf(const Vantor::String& s)
{
    return std::string(s.getBytes(), static_cast<size_t>(s.byteLength()));
}

// The program a plug-in's state block holds (its text, up to the NUL byte
// that ends it: JUCE's VST3 wrapper adds data of its own after it), read
// onto the processor's start program.
inline Vantor::Program programInState(const juce::MemoryBlock& state)
{
    Vantor::Program program = RoVaAudioApplication::createStartProgram();
    Vantor::Variant document;
    const char* bytes = static_cast<const char*>(state.getData());
    const Vantor::String text(bytes, static_cast<std::int64_t>(state.isEmpty() ? 0 : ::strnlen(bytes, state.getSize())));
    EXPECT_TRUE(Vantor::JSON::parse(text, document).success) << "state: " << text.getBytes();
    EXPECT_TRUE(program.fromJSON(document).success);
    return program;
}

inline std::string routingOf(Vantor::Program& program)
{
    const Vantor::ParametricComponent::Metadata* routing = program.findMetadata(RoVaMetadata::routingKey);
    return routing != nullptr && routing->value.isString() ? textOf(routing->value.getString()) : "<none>";
}

// What a host's preset list should hold: each program of the factory bank,
// as prefix + name + suffix, sorted; none when a processor made now does not
// start on the factory bank.
inline std::vector<std::string> factoryProgramsAs(const std::string& prefix, const std::string& suffix)
{
    RoVaAudioApplication processor;
    const Vantor::ProgramBank* bank = processor.findCurrentBank();
    std::vector<std::string> names;
    if (bank == nullptr || textOf(bank->name) != "KELM AUDIO")
        return names;
    for (int p = 0; p < bank->programs.getSize(); ++p)
        names.push_back(prefix + textOf(bank->programs[p]->name) + suffix);
    std::sort(names.begin(), names.end());
    return names;
}

// The VST3's preset file of a factory program (empty when there is none).
inline juce::MemoryBlock vst3PresetFile(const std::string& program)
{
    juce::MemoryBlock bytes;
    juce::File(QUARNET_VST3_PRESETS).getChildFile(juce::String(program) + ".vstpreset").loadFileAsData(bytes);
    return bytes;
}

// A preset file given to a VST3 instance as a host loads it (the SDK's
// preset-file reader, through JUCE's VST3 hosting): whether it loaded.
inline bool loadVst3PresetFile(juce::AudioPluginInstance& instance, const juce::MemoryBlock& file)
{
    struct Loader : juce::ExtensionsVisitor
    {
        explicit Loader(const juce::MemoryBlock& f) : bytes(f) {}
        void visitVST3Client(const VST3Client& client) override { loaded = client.setPreset(bytes); }
        const juce::MemoryBlock& bytes;
        bool loaded = false;
    };
    Loader loader(file);
    instance.getExtensions(loader);
    return loader.loaded;
}

// A host's instance as the check drives it: given a program's preset, and
// playing one block of the same input on both channels.
struct HostUnderCheck
{
    std::function<void(const std::string& program)> loadPreset;
    // (input, samples, left output, right output)
    std::function<void(const float*, int, float*, float*)> play;
};

// The programs in turn, each loaded from the host's list into its instance
// and chosen in the editor's menu of a processor beside it (the factory
// bank's), the same noise playing through both: the same output, sample for
// sample, on both channels, and never silence (a load that changed nothing
// would leave the host on the program it started on, or on the one before).
inline void expectPresetsPlayWhatTheEditorChooses(const std::vector<std::string>& programs, int block,
                                                  const HostUnderCheck& host)
{
    constexpr double rate = 48000.0;
    constexpr int blocksPerProgram = 48; // half a second at 512
    RoVaAudioApplication processor;
    processor.prepareToPlay(rate, block);
    std::unique_ptr<RoVaAudioApplicationEditor> editor(
        dynamic_cast<RoVaAudioApplicationEditor*>(processor.createEditor()));
    ASSERT_NE(editor, nullptr);
    const auto chooseInEditor = [&](const std::string& name)
    {
        Vantor::ProgramBankAggregator& list = processor.getProgramBankAggregator();
        const int b = list.indexOfBank("KELM AUDIO");
        ASSERT_GE(b, 0);
        const int p = list.banks[b].indexOfProgram(Vantor::String(name.c_str()));
        ASSERT_GE(p, 0) << name;
        editor->presetSelector.setSelectedId(PresetMenu::programId(b, p), juce::sendNotificationSync);
        ASSERT_EQ(textOf(processor.findCurrentProgram()->name), name);
    };

    const int part = blocksPerProgram * block;
    const size_t length = static_cast<size_t>(part) * programs.size();
    std::vector<float> expected[2], played[2];
    for (int c = 0; c < 2; ++c)
    {
        expected[c].assign(length, 0.0f);
        played[c].assign(length, 0.0f);
    }
    std::mt19937 generator(12);
    std::uniform_real_distribution<float> noise(-0.25f, 0.25f);
    std::vector<float> input(static_cast<size_t>(block));
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (size_t b = 0; b < programs.size() * blocksPerProgram; ++b)
    {
        if (b % blocksPerProgram == 0)
        {
            const std::string& name = programs[b / blocksPerProgram];
            SCOPED_TRACE(name);
            ASSERT_NO_FATAL_FAILURE(chooseInEditor(name));
            ASSERT_NO_FATAL_FAILURE(host.loadPreset(name));
        }
        for (float& x : input)
            x = noise(generator);
        const size_t at = b * static_cast<size_t>(block);
        host.play(input.data(), block, played[0].data() + at, played[1].data() + at);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, input.data(), block);
        processor.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            std::memcpy(expected[c].data() + at, buffer.getReadPointer(c), static_cast<size_t>(block) * sizeof(float));
    }

    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE(c == 0 ? "left" : "right");
        for (size_t k = 0; k < programs.size(); ++k)
        {
            const size_t from = k * static_cast<size_t>(part);
            EXPECT_GT(energy(expected[c].data() + from + part / 2, part / 2), 0.0) << programs[k] << " is silent";
            size_t first = from + static_cast<size_t>(part);
            for (size_t i = from; i < from + static_cast<size_t>(part) && first == from + static_cast<size_t>(part); ++i)
                if (std::memcmp(&expected[c][i], &played[c][i], sizeof(float)) != 0)
                    first = i;
            EXPECT_EQ(first, from + static_cast<size_t>(part))
                << "from sample " << first << " of " << programs[k] << " on: the editor's "
                << (first < length ? expected[c][first] : 0.0f) << ", the host's "
                << (first < length ? played[c][first] : 0.0f);
        }
    }
}

} // namespace processor_test
