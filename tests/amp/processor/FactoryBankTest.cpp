// The shipped factory bank "KELM AUDIO": the plug-in reads it, writes it back
// byte for byte, its programs stay inside every range, and each one, played
// with a plucked-string test signal at -12 dBFS, sounds at a level a player
// can use.

#include "ProcessorTestSupport.h"
#include "amp/MetadataKeys.h"
#include "support/PluckedString.h"

#include <algorithm>
#include <cstdio>
#include <set>

using namespace processor_test;
using Vantor::String;

namespace
{

std::string textOf(const String& s)
{
    return std::string(s.getBytes(), static_cast<size_t>(s.byteLength()));
}

// Output peak (dBFS over both channels) of the signal through the current
// program, at 48 kHz in blocks of 256, after the warm-up.
double peakDb(RoVaAudioApplication& processor, const std::vector<float>& signal)
{
    processor.resetProcessing();
    finishWarmUp(processor, 48000.0, 256);
    float peak = 0.0f;
    juce::MidiBuffer midi;
    for (size_t pos = 0; pos < signal.size(); pos += 256)
    {
        const int n = static_cast<int>(std::min<size_t>(256, signal.size() - pos));
        juce::AudioBuffer<float> buffer(2, n);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, signal.data() + pos, n);
        processor.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
            {
                const float v = buffer.getSample(c, i);
                if (!std::isfinite(v))
                    return std::numeric_limits<double>::quiet_NaN();
                peak = std::max(peak, std::fabs(v));
            }
    }
    return 20.0 * std::log10(std::max(static_cast<double>(peak), 1e-30));
}

} // namespace

TEST(FactoryBank, ThePlugInReadsAndWritesItByteForByte)
{
    clearBanksFolder();
    installFactoryBank();
    RoVaAudioApplication processor;
    Vantor::ProgramBank* bank = processor.findCurrentBank();
    ASSERT_NE(bank, nullptr);
    EXPECT_TRUE(bank->name == String("KELM AUDIO"));
    Vantor::Variant json = Vantor::Variant::createObject();
    bank->toJSON(json);
    EXPECT_EQ(textOf(Vantor::JSON::toString(json)), factoryBankBytes());
}

TEST(FactoryBank, ProgramsAreNamedApartAndStayInsideEveryRange)
{
    clearBanksFolder();
    installFactoryBank();
    RoVaAudioApplication processor;
    Vantor::ProgramBank& bank = *processor.findCurrentBank();
    ASSERT_GE(bank.programs.getSize(), 8);
    ASSERT_LE(bank.programs.getSize(), 12);
    const Vantor::Program start = RoVaAudioApplication::createStartProgram();
    std::set<std::string> names;
    for (int p = 0; p < bank.programs.getSize(); ++p)
    {
        const Vantor::Program& program = *bank.programs[p];
        SCOPED_TRACE(textOf(program.getName()));
        EXPECT_TRUE(names.insert(textOf(program.getName().toLowerCase())).second);
        ASSERT_EQ(program.getNumParameters(), 38);
        for (int i = 0; i < 38; ++i)
        {
            EXPECT_TRUE(program.parameters[i]->name == start.parameters[i]->name) << i;
            const float v = program.parameters[i]->value.load();
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
        }
        // Eq Status does nothing: left at its default.
        EXPECT_EQ(program.parameters[24]->value.load(), 0.0f);
        const Vantor::ParametricComponent::Metadata* routing = program.findMetadata(RoVaMetadata::routingKey);
        ASSERT_NE(routing, nullptr);
        ASSERT_TRUE(routing->value.isString());
        const String& r = routing->value.getString();
        EXPECT_TRUE(r == RoVaMetadata::monoRouting || r == RoVaMetadata::monoStereoRouting ||
                    r == RoVaMetadata::stereoRouting);
        EXPECT_NE(program.findMetadata(RoVaMetadata::cab1IRPathKey), nullptr);
        EXPECT_NE(program.findMetadata(RoVaMetadata::cab2IRPathKey), nullptr);
    }
}

TEST(FactoryBank, EachProgramReachesTheChainsWhenSelected)
{
    clearBanksFolder();
    installFactoryBank();
    RoVaAudioApplication processor;
    Vantor::ProgramBank& bank = *processor.findCurrentBank();
    std::set<int> cabinets;
    for (int p = 0; p < bank.programs.getSize(); ++p)
    {
        processor.selectProgram(p, true);
        const Vantor::Program& program = *bank.programs[p];
        SCOPED_TRACE(textOf(program.getName()));
        for (int i = 2; i <= 36; ++i)
            EXPECT_EQ(processor.amplifier1.getParameterValue(i - 1), program.parameters[i]->value.load()) << i;
        EXPECT_EQ(processor.routingMode.load(), RoVaAudioApplication::routingModeFor(
                                                    program.findMetadata(RoVaMetadata::routingKey)->value.getString()));
        cabinets.insert(processor.amplifier1.getCabinetSimulator().getModelIndex());
    }
    // Voiced through different cabinets, not one for all.
    EXPECT_GE(cabinets.size(), 6u);
}

// Needs the real amplifier head: the level window is the head's doing.
TEST(FactoryBank, EveryProgramPlaysAPluckedSignalWithinMinus24ToMinus3Dbfs)
{
    clearBanksFolder();
    installFactoryBank();
    RoVaAudioApplication processor;
    processor.prepareToPlay(48000.0, 256);
    Vantor::ProgramBank& bank = *processor.findCurrentBank();
    const std::vector<float> signals[] = {quarnet_test::pluckedLowE(48000.0), quarnet_test::strummedChord(48000.0),
                                          quarnet_test::palmMutedRiff(48000.0)};
    for (int p = 0; p < bank.programs.getSize(); ++p)
    {
        processor.selectProgram(p, true);
        const std::string name = textOf(bank.programs[p]->getName());
        SCOPED_TRACE(name);
        for (size_t s = 0; s < std::size(signals); ++s)
        {
            const double peak = peakDb(processor, signals[s]);
            std::printf("%-22s signal %zu: peak %6.1f dBFS\n", name.c_str(), s, peak);
            EXPECT_TRUE(std::isfinite(peak));
            EXPECT_GE(peak, -24.0);
            EXPECT_LE(peak, -3.0);
        }
    }
}
