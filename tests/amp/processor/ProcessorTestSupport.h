#pragma once

// Shared by the processor tests: the Banks folder of the test process (made
// empty or given bank files per test), blocks through a processor, and test
// signals.

#include "amp/MetadataKeys.h"
#include "amp/processor/RoVaAudioApplication.h"
#include "amp/simulators/SimulatorTestSupport.h"
#include "core/JSON.h"
#include "framework/PluginProperties.h"
#include "framework/ProgramBank.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/TemporaryFolder.h"

namespace processor_test
{

inline std::string banksFolder()
{
    const Vantor::String& path = PluginProperties::getInstance().getBanksFolder().getPath();
    return std::string(path.getBytes(), static_cast<size_t>(path.byteLength()));
}

// An empty Banks folder: a processor made now starts on the table defaults.
inline void clearBanksFolder()
{
    // The C++ library's calls, not a shell's rm and mkdir: Windows has neither.
    const auto folder = QuarnetTest::TemporaryFolder::pathOf(banksFolder());
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    ASSERT_FALSE(error) << error.message();
    ASSERT_TRUE(std::filesystem::create_directories(folder, error)) << error.message();
}

inline void writeBankFile(const std::string& fileName, const std::string& bytes)
{
    ASSERT_TRUE(QuarnetTest::TemporaryFolder::writeFile(banksFolder() + "/" + fileName, bytes));
}

// The bank's document into the Banks folder as "<name>.bank".
inline void writeBank(Vantor::ProgramBank& bank)
{
    Vantor::Variant json = Vantor::Variant::createObject();
    bank.toJSON(json);
    const Vantor::String text = Vantor::JSON::toString(json);
    const Vantor::String& name = bank.name;
    writeBankFile(std::string(name.getBytes(), size_t(name.byteLength())) + ".bank",
                  std::string(text.getBytes(), size_t(text.byteLength())));
}

// The shipped factory bank, as the install script puts it.
inline std::string factoryBankBytes()
{
    return QuarnetTest::TemporaryFolder::readFile(QUARNET_FACTORY_BANK);
}

inline void installFactoryBank()
{
    const std::string bytes = factoryBankBytes();
    ASSERT_FALSE(bytes.empty());
    writeBankFile("KELM AUDIO.bank", bytes);
}

inline std::vector<float> noise(int n, unsigned seed)
{
    return simulator_test::noise(n, seed, 0.25f);
}

inline bool bitEqual(const float* a, const float* b, int n)
{
    return std::memcmp(a, b, static_cast<size_t>(n) * sizeof(float)) == 0;
}

inline bool allFinite(const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(c, i)))
                return false;
    return true;
}

inline double energy(const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return sum;
}

// Sets the program metadata "Routing" the way the editor does.
inline void setRouting(RoVaAudioApplication& processor, const char* routing)
{
    processor.setProgramMetadata(RoVaMetadata::routingKey, Vantor::Variant(routing));
}

// Processes a quarter second and a block of silence, which a chain needs to
// settle after what a preparation does not cover: a reset on its own, or a
// factor or bias changed after the preparation (taken up at the next block).
inline void playSilenceToSettle(juce::AudioProcessor& processor, double rate, int block)
{
    juce::AudioBuffer<float> buffer(processor.getTotalNumOutputChannels() > 1 ? 2 : 1, block);
    juce::MidiBuffer midi;
    const int blocks = static_cast<int>(std::ceil(rate * 0.25 / block)) + 1;
    for (int i = 0; i < blocks; ++i)
    {
        buffer.clear();
        processor.processBlock(buffer, midi);
    }
}

} // namespace processor_test
