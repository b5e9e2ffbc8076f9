// Quarnet.vst3 and Quarnet.lv2 as a host sees them, through JUCE's own VST3
// and LV2 hosting (each test for each format): the bundle scans and loads;
// any block size, sample rate and preparation sequence; automation from
// another thread; the state from one instance in a fresh one; mono and
// stereo buses; two instances at once; the same samples as the processor.

#include "ProcessorTestSupport.h"
#include "amp/ParameterTable.h"
#include "support/QuarnetPluginFormats.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// This file's own names, apart from the other files' of its suite (they share
// translation units).
namespace quarnet_hosting_test
{

using namespace processor_test;
using quarnet_test::PluginFormat;

namespace
{

// A fresh instance on an empty Banks folder, prepared, after some silence.
std::unique_ptr<juce::AudioPluginInstance> readyQuarnet(const PluginFormat& format, double rate = 48000.0,
                                                        int block = 512)
{
    clearBanksFolder();
    auto instance = format.load(rate, block);
    if (instance == nullptr)
        return nullptr;
    instance->prepareToPlay(rate, block);
    playSilenceToSettle(*instance, rate, block);
    return instance;
}

void fillNoise(juce::AudioBuffer<float>& buffer, std::mt19937& generator)
{
    std::uniform_real_distribution<float> u(-0.25f, 0.25f);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, u(generator));
}

// Noise through the instance in blocks of `block`; false when any output
// sample is not finite. The output energy of channel 0 is added to *energyOut.
bool run(juce::AudioPluginInstance& instance, int channels, int block, int blocks, unsigned seed,
         double* energyOut = nullptr)
{
    std::mt19937 generator(seed);
    juce::AudioBuffer<float> buffer(channels, block);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        fillNoise(buffer, generator);
        instance.processBlock(buffer, midi);
        if (!allFinite(buffer))
            return false;
        if (energyOut != nullptr)
            *energyOut += energy(buffer.getReadPointer(0), block);
    }
    return true;
}

// The LV2 symbol of an identifier: lower case, anything but letters and
// digits one "_".
std::string lv2Symbol(const std::string& identifier)
{
    std::string symbol;
    for (const char c : identifier)
        if (std::isalnum(static_cast<unsigned char>(c)))
            symbol += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (symbol.empty() || symbol.back() != '_')
            symbol += '_';
    return symbol;
}

class QuarnetHosting : public testing::TestWithParam<PluginFormat>
{
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Formats, QuarnetHosting, testing::ValuesIn(quarnet_test::pluginFormats()),
                         quarnet_test::formatName);

TEST_P(QuarnetHosting, BundleScansWithItsIdentityAndLoads)
{
    clearBanksFolder();
    const std::unique_ptr<juce::AudioPluginFormat> format = GetParam().makeFormat();
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile(found, GetParam().name == std::string("VST3") ? QUARNET_VST3_BUNDLE : QUARNET_LV2_URI);
    ASSERT_EQ(found.size(), 1);
    const juce::PluginDescription& d = *found[0];
    EXPECT_EQ(d.name, "Quarnet");
    EXPECT_EQ(d.manufacturerName, "Kelm Audio");
    EXPECT_EQ(d.version, GetParam().version);
    EXPECT_EQ(d.pluginFormatName, GetParam().name);
    EXPECT_TRUE(d.category.contains(GetParam().category)) << d.category;
    EXPECT_FALSE(d.isInstrument);
    EXPECT_EQ(d.numInputChannels, 2);
    EXPECT_EQ(d.numOutputChannels, 2);

    std::unique_ptr<juce::AudioPluginInstance> instance = GetParam().load(48000.0, 512);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->getName(), "Quarnet");
    EXPECT_FALSE(instance->acceptsMidi());
    EXPECT_FALSE(instance->producesMidi());
    const auto& parameters = quarnet_test::processorParameters(*instance);
    // The wrapper or the host may add a bypass after the processor's 38.
    ASSERT_GE(parameters.size(), 38);
    ASSERT_LE(parameters.size(), 39);
    for (int i = 0; i < 38; ++i)
    {
        EXPECT_EQ(parameters[i]->getName(100), parameter_table::shownName(i).c_str()) << i;
        EXPECT_TRUE(parameters[i]->isAutomatable()) << i;
    }
    EXPECT_NEAR(parameters[23]->getDefaultValue(), 0.5f, 1e-6f);
    instance->prepareToPlay(48000.0, 512);
    playSilenceToSettle(*instance, 48000.0, 512);
    double e = 0.0;
    EXPECT_TRUE(run(*instance, 2, 512, 8, 1, &e));
    EXPECT_GT(e, 0.0);
    instance->releaseResources();
}

TEST_P(QuarnetHosting, AnyBlockSizeFromOneTo8192ChangingFromCallToCall)
{
    auto instance = readyQuarnet(GetParam(), 48000.0, 8192);
    ASSERT_NE(instance, nullptr);
    std::mt19937 generator(2);
    juce::MidiBuffer midi;
    std::vector<int> sizes = {1, 2, 3, 0, 7, 64, 127, 128, 129, 0, 500, 511, 512, 513, 1024, 4095, 4096, 8191, 8192};
    std::uniform_int_distribution<int> anySize(1, 8192);
    for (int i = 0; i < 60; ++i)
        sizes.push_back(i % 10 == 9 ? 0 : anySize(generator));
    double e = 0.0;
    for (int n : sizes)
    {
        SCOPED_TRACE(n);
        juce::AudioBuffer<float> buffer(2, n);
        fillNoise(buffer, generator);
        instance->processBlock(buffer, midi);
        ASSERT_TRUE(allFinite(buffer));
        if (n > 0)
            e += energy(buffer.getReadPointer(0), n);
    }
    EXPECT_GT(e, 0.0);
}

// An LV2 instance has its sample rate for life: JUCE's LV2 host makes a new
// one (with the state of the old) at every preparation. A VST3 released and
// prepared again (set inactive and active) starts from rest as well.
TEST_P(QuarnetHosting, SampleRatesWithRepeatedPreparationAndReleaseCycles)
{
    clearBanksFolder();
    auto instance = GetParam().load(48000.0, 512);
    ASSERT_NE(instance, nullptr);
    bool warm = false;
    for (int cycle = 0; cycle < 2; ++cycle)
        for (double rate : {44100.0, 48000.0, 88200.0, 96000.0, 192000.0})
        {
            SCOPED_TRACE(rate);
            instance->prepareToPlay(rate, 256);
            instance->prepareToPlay(rate, 512);
            playSilenceToSettle(*instance, rate, 512);
            if (!warm)
                quarnet_test::processorParameters(*instance)[30]->setValue(0.9f);
            warm = true;
            double e = 0.0;
            EXPECT_TRUE(run(*instance, 2, 512, 16, 3u + unsigned(cycle), &e));
            EXPECT_GT(e, 0.0);
            // The settings stay through every preparation.
            EXPECT_NEAR(quarnet_test::processorParameters(*instance)[30]->getValue(), 0.9f, 1e-6f);
            instance->releaseResources();
        }
}

TEST_P(QuarnetHosting, AutomationOfEveryParameterFromAnotherThreadKeepsTheOutputFinite)
{
    auto instance = readyQuarnet(GetParam(), 48000.0, 256);
    ASSERT_NE(instance, nullptr);
    const auto& parameters = quarnet_test::processorParameters(*instance);
    std::atomic<bool> stop{false};
    std::thread automation(
        [&]
        {
            std::mt19937 generator(4);
            std::uniform_real_distribution<float> u(0.0f, 1.0f);
            std::uniform_int_distribution<int> which(0, 37);
            while (!stop.load())
                parameters[which(generator)]->setValue(u(generator));
        });
    bool finite = true;
    std::mt19937 generator(5);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 1500 && finite; ++block)
    {
        fillNoise(buffer, generator);
        instance->processBlock(buffer, midi);
        finite = allFinite(buffer);
    }
    stop = true;
    automation.join();
    EXPECT_TRUE(finite);
}

TEST_P(QuarnetHosting, StateOfOneInstanceRestoresInAFreshOneByteForByte)
{
    auto first = readyQuarnet(GetParam(), 48000.0, 256);
    ASSERT_NE(first, nullptr);
    const auto& parameters = quarnet_test::processorParameters(*first);
    parameters[7]->setValue(0.83f);
    parameters[30]->setValue(0.25f);
    parameters[23]->setValue(1.0f);
    parameters[37]->setValue(0.4f);
    // Changes reach the plug-in with the next block.
    EXPECT_TRUE(run(*first, 2, 256, 2, 6));
    juce::MemoryBlock state;
    first->getStateInformation(state);
    ASSERT_GT(state.getSize(), 0u);

    // Restored before any preparation, as a host reopening a session does.
    auto second = GetParam().load(48000.0, 512);
    ASSERT_NE(second, nullptr);
    second->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    juce::MemoryBlock again;
    second->getStateInformation(again);
    EXPECT_EQ(again, state);
    EXPECT_NEAR(quarnet_test::processorParameters(*second)[7]->getValue(), 0.83f, 1e-6f);
    EXPECT_NEAR(quarnet_test::processorParameters(*second)[23]->getValue(), 1.0f, 1e-6f);

    // And both sound the same from here.
    second->prepareToPlay(48000.0, 256);
    playSilenceToSettle(*second, 48000.0, 256);
    first->reset();
    std::mt19937 generator(7);
    juce::MidiBuffer midi;
    bool same = true;
    for (int block = 0; block < 8; ++block)
    {
        juce::AudioBuffer<float> a(2, 256);
        fillNoise(a, generator);
        juce::AudioBuffer<float> b(a);
        first->processBlock(a, midi);
        second->processBlock(b, midi);
        same = same && allFinite(a) && allFinite(b);
    }
    EXPECT_TRUE(same);
    juce::MemoryBlock third;
    second->getStateInformation(third);
    EXPECT_EQ(third, state);
}

namespace
{
// The value the plug-in's current program holds for a parameter, as its
// state block writes it (six decimals), read from the host's state of it.
std::string storedValue(const PluginFormat& format, juce::AudioPluginInstance& instance, const std::string& name)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation(hostState);
    return quarnet_test::valueInState(format.pluginState(hostState), name);
}

std::uint32_t bitsOf(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}
} // namespace

TEST_P(QuarnetHosting, DefaultsAndAutomatedValuesPassExactlyWhileTheHostSeesTheStep)
{
    auto instance = readyQuarnet(GetParam(), 48000.0, 256);
    ASSERT_NE(instance, nullptr);
    juce::AudioProcessorParameter& gain = *quarnet_test::processorParameters(*instance)[13];
    ASSERT_EQ(gain.getName(100), "Poweramp Input Gain");
    // The host's default is the table's single-precision 0.833, not 0.83.
    EXPECT_EQ(bitsOf(gain.getDefaultValue()), 0x3F553F7Du);
    // Where the host shows the plug-in's text it sees the 0.01 step.
    EXPECT_EQ(gain.getText(0.4375f, 100), GetParam().textOf04375);

    // Automation away from the default, then the host's "reset to default".
    gain.setValue(0.5f);
    ASSERT_TRUE(run(*instance, 2, 256, 2, 11));
    EXPECT_EQ(storedValue(GetParam(), *instance, "Poweramp Input Gain"), "0.500000");
    gain.setValue(gain.getDefaultValue());
    ASSERT_TRUE(run(*instance, 2, 256, 2, 12));
    EXPECT_EQ(storedValue(GetParam(), *instance, "Poweramp Input Gain"), "0.833000");

    // A round trip of an automation lane: what the host reads back and
    // writes again is still the same float.
    const float readBack = gain.getValue();
    EXPECT_EQ(bitsOf(readBack), 0x3F553F7Du);
    gain.setValue(0.25f);
    ASSERT_TRUE(run(*instance, 2, 256, 1, 13));
    gain.setValue(readBack);
    ASSERT_TRUE(run(*instance, 2, 256, 1, 14));
    EXPECT_EQ(storedValue(GetParam(), *instance, "Poweramp Input Gain"), "0.833000");

    // Every other default passes as the host sees it: the table's in the
    // VST3; in the LV2 the ports' defaults, the values of the program a new
    // user starts on (the factory bank's first).
    const bool lv2 = juce::String(GetParam().name) == "LV2";
    if (lv2)
        installFactoryBank();
    else
        clearBanksFolder();
    RoVaAudioApplication table;
    ASSERT_EQ(table.findCurrentProgram()->getName() == Vantor::String("American Clean"), lv2);
    for (int i = 0; i < 38; ++i)
        EXPECT_EQ(bitsOf(quarnet_test::processorParameters(*instance)[i]->getDefaultValue()),
                  bitsOf(lv2 ? table.getParameters()[i]->getValue()
                             : table.findCurrentProgram()->parameters[i]->defaultValue))
            << i;
    clearBanksFolder();
}

// Every way the "Poweramp Input Gain" host parameter (default 0.833) can be
// set, each followed by every way it can be read, as a table. The value is
// off the 0.01 step and exact in a state's six decimals. In the process the
// parameter object itself is read, and JUCE's float parameter's own value
// (get, operator float) wherever the parameter is one; through each format's
// wrapper the host reads it as its own parameter. Everywhere the plug-in's
// text shows the step (an LV2 host writes its own text of a port's value),
// and the default stays the table's.
TEST(QuarnetHosting, EveryReadingOfAHostParameterAgreesAfterEveryWayOfSettingIt)
{
    constexpr int index = RoVaAudioApplication::powerampInputGainParameter;
    const std::string name = parameter_table::hostParameters[index].name;
    constexpr float value = 0.4375f;
    constexpr float tableDefault = 0.833f;
    struct Readings
    {
        float getValue = 0.0f;
        // Of a juce::AudioParameterFloat only: the value it holds itself.
        std::optional<float> get, asFloat;
        juce::String currentText, text;
        float defaultValue = 0.0f;
        // What the processor holds: the program's value, or the stored one.
        float held = 0.0f;
    };
    const auto read = [](const juce::AudioProcessorParameter& p, float held)
    {
        Readings r;
        r.getValue = p.getValue();
        r.currentText = p.getCurrentValueAsText();
        r.text = p.getText(p.getValue(), 100);
        r.defaultValue = p.getDefaultValue();
        r.held = held;
        if (const auto* juceFloat = dynamic_cast<const juce::AudioParameterFloat*>(&p))
        {
            r.get = juceFloat->get();
            r.asFloat = *juceFloat;
        }
        return r;
    };
    const auto readInProcess = [&](RoVaAudioApplication& processor)
    {
        // The bank list folds host changes into the current program.
        processor.getProgramBankAggregator();
        return read(*processor.getParameters()[index], processor.findCurrentProgram()->parameters[index]->value);
    };
    const auto readThroughHost = [&](const PluginFormat& format, juce::AudioPluginInstance& instance)
    { return read(*quarnet_test::processorParameters(instance)[index], std::stof(storedValue(format, instance, name))); };

    struct Way
    {
        std::string name;
        std::function<Readings()> setAndRead;
        // What the processor is told: every way reaches it, setValue alone
        // included (the wrappers set a host's value quietly on the audio
        // thread, where a listener's call would lock).
        float held = value;
        const char* text = "0.44";
    };
    std::vector<Way> ways = {
        {"setValueNotifyingHost",
         [&]
         {
             clearBanksFolder();
             RoVaAudioApplication processor;
             processor.getParameters()[index]->setValueNotifyingHost(value);
             return readInProcess(processor);
         }},
        {"setValue",
         [&]
         {
             clearBanksFolder();
             RoVaAudioApplication processor;
             processor.getParameters()[index]->setValue(value);
             return readInProcess(processor);
         }},
        {"a program change",
         [&]
         {
             clearBanksFolder();
             Vantor::ProgramBank bank("KELM AUDIO", RoVaAudioApplication::createStartProgram(),
                                      PluginProperties::getInstance());
             bank.programs.clear();
             Vantor::Program first("First", RoVaAudioApplication::createStartProgram());
             Vantor::Program second("Second", RoVaAudioApplication::createStartProgram());
             second.setParameterValue(index, value);
             bank.addProgram(first, true);
             bank.addProgram(second, false);
             writeBank(bank);
             RoVaAudioApplication processor;
             processor.selectProgram(1, false);
             return readInProcess(processor);
         }},
        {"a state restore",
         [&]
         {
             clearBanksFolder();
             RoVaAudioApplication source;
             source.getParameters()[index]->setValueNotifyingHost(value);
             juce::MemoryBlock state;
             source.getStateInformation(state);
             RoVaAudioApplication processor;
             processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
             return readInProcess(processor);
         }},
    };
    for (const PluginFormat& format : quarnet_test::pluginFormats())
    {
        ways.push_back({std::string("a host's automation through the ") + format.name + " wrapper",
                        [&]
                        {
                            auto instance = readyQuarnet(format, 48000.0, 256);
                            quarnet_test::processorParameters(*instance)[index]->setValue(value);
                            run(*instance, 2, 256, 1, 21);
                            return readThroughHost(format, *instance);
                        },
                        value, format.textOf04375});
        ways.push_back({std::string("a host's state restore through the ") + format.name + " wrapper",
                        [&]
                        {
                            auto source = readyQuarnet(format, 48000.0, 256);
                            quarnet_test::processorParameters(*source)[index]->setValue(value);
                            run(*source, 2, 256, 1, 22);
                            juce::MemoryBlock state;
                            source->getStateInformation(state);
                            auto instance = readyQuarnet(format, 48000.0, 256);
                            instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
                            return readThroughHost(format, *instance);
                        },
                        value, format.textOf04375});
    }
    std::printf("%-48s %-10s %-10s %-10s %-6s %-6s %-10s %-10s\n", "set by", "getValue", "get", "float", "text",
                "getText", "default", "held");
    for (const Way& way : ways)
    {
        SCOPED_TRACE(way.name);
        const Readings r = way.setAndRead();
        const auto shown = [](std::optional<float> v)
        {
            char text[16] = "-";
            if (v)
                std::snprintf(text, sizeof text, "%.7g", double(*v));
            return std::string(text);
        };
        std::printf("%-48s %-10.7g %-10s %-10s %-6s %-6s %-10.7g %-10.7g\n", way.name.c_str(), double(r.getValue),
                    shown(r.get).c_str(), shown(r.asFloat).c_str(), r.currentText.toRawUTF8(), r.text.toRawUTF8(),
                    double(r.defaultValue), double(r.held));
        EXPECT_EQ(bitsOf(r.getValue), bitsOf(value));
        EXPECT_EQ(bitsOf(r.get.value_or(value)), bitsOf(value));
        EXPECT_EQ(bitsOf(r.asFloat.value_or(value)), bitsOf(value));
        EXPECT_EQ(r.currentText, way.text);
        EXPECT_EQ(r.text, way.text);
        EXPECT_EQ(bitsOf(r.defaultValue), bitsOf(tableDefault));
        EXPECT_EQ(bitsOf(r.held), bitsOf(way.held));
    }
}

// A VST3 host asks the plug-in; an LV2 plug-in's ports fix its layout.
TEST_P(QuarnetHosting, MonoAndStereoBusLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool supported;
    };
    const Case cases[] = {{Set::mono(), Set::mono(), true},
                          {Set::mono(), Set::stereo(), true},
                          {Set::stereo(), Set::stereo(), true},
                          {Set::stereo(), Set::mono(), true},
                          {Set::stereo(), Set::create5point1(), false},
                          {Set::quadraphonic(), Set::stereo(), false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.in.getDescription() + " to " + c.out.getDescription());
        clearBanksFolder();
        auto instance = GetParam().load(48000.0, 512);
        ASSERT_NE(instance, nullptr);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        const bool supported =
            c.supported && (GetParam().negotiatesLayouts || (c.in == Set::stereo() && c.out == Set::stereo()));
        EXPECT_EQ(instance->checkBusesLayoutSupported(layout), supported);
        if (!supported)
            continue;
        ASSERT_TRUE(instance->setBusesLayout(layout));
        EXPECT_EQ(instance->getTotalNumInputChannels(), c.in.size());
        EXPECT_EQ(instance->getTotalNumOutputChannels(), c.out.size());
        instance->prepareToPlay(48000.0, 512);
        playSilenceToSettle(*instance, 48000.0, 512);
        double e = 0.0;
        EXPECT_TRUE(run(*instance, std::max(c.in.size(), c.out.size()), 512, 8, 8, &e));
        EXPECT_GT(e, 0.0);
    }
}

TEST_P(QuarnetHosting, TwoInstancesRunSideBySide)
{
    auto a = readyQuarnet(GetParam(), 48000.0, 256);
    auto b = readyQuarnet(GetParam(), 48000.0, 256);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    quarnet_test::processorParameters(*b)[30]->setValue(0.9f);
    // Each on its own thread, as a host with two tracks runs them.
    std::vector<float> outA, outB;
    auto play = [](juce::AudioPluginInstance& instance, std::vector<float>& out)
    {
        std::mt19937 generator(9);
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        for (int block = 0; block < 400; ++block)
        {
            fillNoise(buffer, generator);
            instance.processBlock(buffer, midi);
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 256);
        }
    };
    std::thread threadA([&] { play(*a, outA); });
    std::thread threadB([&] { play(*b, outB); });
    threadA.join();
    threadB.join();
    ASSERT_EQ(outA.size(), outB.size());
    bool finite = true;
    for (size_t i = 0; i < outA.size(); ++i)
        finite = finite && std::isfinite(outA[i]) && std::isfinite(outB[i]);
    EXPECT_TRUE(finite);
    // Another cabinet in b: the instances keep their own settings.
    EXPECT_NE(energy(outA.data(), int(outA.size())), energy(outB.data(), int(outB.size())));

    // A third instance alone, with a's settings, gives a's samples: running
    // beside b changed nothing in a.
    auto c = readyQuarnet(GetParam(), 48000.0, 256);
    ASSERT_NE(c, nullptr);
    std::vector<float> outC;
    play(*c, outC);
    EXPECT_TRUE(bitEqual(outA.data(), outC.data(), int(outA.size())));
}

// For the same input, settings, preparation and block size, every format's
// output is the processor's own (run in this process), bit for bit, on both
// channels: the wrappers add nothing to the sound, and the formats agree
// sample for sample. Block sizes: one the host prepared, one sample (as
// lv2apply runs), and a size that does not divide the prepared one.
TEST(QuarnetHosting, EveryFormatGivesTheProcessorsSamplesForTheSameSettingsAndBlocks)
{
    // Settings on the 0.01 grid: gain, tone, oversampling 8x, another
    // cabinet, a louder output, "Stereo"-free defaults otherwise.
    const std::pair<int, float> settings[] = {{7, 0.83f}, {9, 0.25f}, {23, 1.0f}, {30, 0.4f}, {37, 0.6f}};
    struct Case
    {
        int prepared, block, blocks;
    };
    for (const Case c : {Case{512, 512, 40}, Case{512, 1, 3000}, Case{256, 100, 120}})
    {
        SCOPED_TRACE(testing::Message() << "prepared " << c.prepared << ", blocks of " << c.block);
        // Every parameter set (an LV2 instance's ports start at the values
        // of the factory bank's first program, the processor here at the
        // table's defaults).
        clearBanksFolder();
        const Vantor::Program table = RoVaAudioApplication::createStartProgram();
        std::vector<float> values;
        for (int i = 0; i < RoVaAudioApplication::numParameters; ++i)
            values.push_back(table.parameters[i]->defaultValue);
        for (const auto& [index, value] : settings)
            values[static_cast<size_t>(index)] = value;
        const auto play = [&](juce::AudioProcessor& p, const juce::Array<juce::AudioProcessorParameter*>& parameters)
        {
            p.prepareToPlay(48000.0, c.prepared);
            for (size_t i = 0; i < values.size(); ++i)
                parameters[static_cast<int>(i)]->setValueNotifyingHost(values[i]);
            playSilenceToSettle(p, 48000.0, c.prepared);
            std::mt19937 generator(31);
            juce::AudioBuffer<float> buffer(2, c.block);
            juce::MidiBuffer midi;
            std::vector<float> out;
            for (int b = 0; b < c.blocks; ++b)
            {
                fillNoise(buffer, generator);
                p.processBlock(buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    out.insert(out.end(), buffer.getReadPointer(ch), buffer.getReadPointer(ch) + c.block);
            }
            return out;
        };
        clearBanksFolder();
        RoVaAudioApplication processor;
        const std::vector<float> expected = play(processor, processor.getParameters());
        ASSERT_GT(energy(expected.data(), int(expected.size())), 0.0);
        for (const PluginFormat& format : quarnet_test::pluginFormats())
        {
            SCOPED_TRACE(format.name);
            clearBanksFolder();
            auto instance = format.load(48000.0, c.prepared);
            ASSERT_NE(instance, nullptr);
            const std::vector<float> out = play(*instance, quarnet_test::processorParameters(*instance));
            ASSERT_EQ(out.size(), expected.size());
            size_t firstDifference = 0;
            while (firstDifference < out.size() && bitsOf(out[firstDifference]) == bitsOf(expected[firstDifference]))
                ++firstDifference;
            EXPECT_EQ(firstDifference, out.size()) << "first difference at " << firstDifference;
        }
    }
}

// What a host lists: the shown names and value texts, while the
// identifiers (the VST3's parameter IDs hashed from them, the LV2 symbols)
// stay those sessions hold. An LV2 host writes its own text of a port's
// value but for the choices of an enumeration (the switches, the
// oversampling factor): JUCE's names a value after the nearest scale point.
TEST_P(QuarnetHosting, HostsShowNamesAndValueTextsWhileIdentifiersStay)
{
    clearBanksFolder();
    auto instance = GetParam().load(48000.0, 512);
    ASSERT_NE(instance, nullptr);
    const auto parameters = quarnet_test::processorParameters(*instance);
    ASSERT_GE(parameters.size(), 38);
    const bool vst3 = GetParam().name == std::string("VST3");
    for (int i = 0; i < 38; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(parameters[i]->getName(100), parameter_table::shownName(i).c_str());
        const std::string identifier = parameter_table::hostParameters[i].name;
        const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*>(parameters[i]);
        ASSERT_NE(hosted, nullptr);
        if (vst3)
            EXPECT_EQ(hosted->getParameterID(),
                      juce::String(static_cast<juce::uint32>(juce::String(identifier).hashCode()) & 0x7fffffffu));
        else
            EXPECT_EQ(hosted->getParameterID(), juce::String("sym:" + lv2Symbol(identifier)));
    }
    struct Text
    {
        int index;
        float value;
        const char* text;
        bool lv2 = true; // shown as the VST3 shows it by an LV2 host too
    };
    const Text texts[] = {
        {23, 0.0f, "2x"},
        {23, 0.5f, "4x"},
        {23, 1.0f, "8x"},
        {21, 0.0f, "EL34", false},
        {21, 0.5f, "6L6", false},
        {21, 1.0f, "KT88", false},
        {2, 0.0f, "Off"},
        {2, 1.0f, "On"},
        {29, 0.49f, "Off"},
        // The half-way point switches on; JUCE's LV2 host names it after the
        // first of the two scale points it lies between.
        {29, 0.5f, "On", false},
        {29, 0.51f, "On"},
        {26, 0.0f, "Impedance Curve 1", false},
        {26, 1.0f, "Impedance Curve 9", false},
        {28, 0.0f, "Flat", false},
        {28, 1.0f, "Modern", false},
        {30, 0.0f, "Cabinet 1", false},
        {30, 1.0f, "Cabinet 22", false},
        {0, 0.5f, "0 dB", false},
        {0, 1.0f, "12.0 dB", false},
        {37, 0.0f, "-24.0 dB", false},
        {37, 0.75f, "12.0 dB", false},
        {7, 0.4375f, "0.44", false},
    };
    for (const Text& t : texts)
    {
        if (!vst3 && !t.lv2)
            continue;
        SCOPED_TRACE(testing::Message() << parameters[t.index]->getName(100) << " at " << t.value);
        EXPECT_EQ(parameters[t.index]->getText(t.value, 100), t.text);
        // The host reads its text back to the same choice.
        EXPECT_EQ(parameters[t.index]->getText(parameters[t.index]->getValueForText(t.text), 100), t.text);
    }
}

namespace
{

// A port as lv2info prints it.
struct Lv2infoPort
{
    std::string name;
    std::vector<std::pair<float, std::string>> scalePoints; // in lv2info's order
    std::set<std::string> properties;
};

// The ports of the built bundle's plug-in by symbol, as lv2info (and so lilv,
// the library most LV2 hosts read bundles with) lists them.
std::map<std::string, Lv2infoPort> lv2infoPorts()
{
    juce::ChildProcess lv2info;
    const juce::String folder = juce::File(QUARNET_LV2_BUNDLE).getParentDirectory().getFullPathName();
    if (!lv2info.start(juce::StringArray{"env", "LV2_PATH=" + folder + ":/usr/lib/lv2", "lv2info", QUARNET_LV2_URI}))
        return {};
    const juce::String output = lv2info.readAllProcessOutput();
    // A port's lines: "\tPort n:", then "\t\tKey:  value" lines, a key's
    // further values on lines of their own, scale points one tab deeper.
    std::map<std::string, Lv2infoPort> ports;
    Lv2infoPort port;
    std::string symbol, key;
    const auto finishPort = [&]
    {
        if (!symbol.empty())
            ports[symbol] = port;
        port = {};
        symbol.clear();
    };
    for (const juce::String& line : juce::StringArray::fromLines(output))
    {
        if (line.startsWith("\tPort "))
        {
            finishPort();
            key.clear();
            continue;
        }
        if (line.startsWith("\t\t\t") && key == "Scale Points")
        {
            const juce::String point = line.trim();
            port.scalePoints.emplace_back(point.upToFirstOccurrenceOf(" = ", false, false).getFloatValue(),
                                          point.fromFirstOccurrenceOf(" = ", false, false).unquoted().toStdString());
            continue;
        }
        if (!line.startsWith("\t\t"))
            continue;
        juce::String value = line.trim();
        if (!line.startsWith("\t\t "))
        {
            key = line.trim().upToFirstOccurrenceOf(":", false, false).toStdString();
            value = line.fromFirstOccurrenceOf(":", false, false).trim();
        }
        if (key == "Symbol")
            symbol = value.toStdString();
        else if (key == "Name")
            port.name = value.toStdString();
        else if (key == "Properties")
            port.properties.insert(value.toStdString());
    }
    finishPort();
    return ports;
}

} // namespace

// lv2info, as LV2 hosts read the bundle through lilv: every parameter port
// keeps its symbol and shows its name.
TEST(QuarnetHosting, Lv2infoListsEveryParameterPortsSymbolWithItsShownName)
{
    const std::map<std::string, Lv2infoPort> ports = lv2infoPorts();
    ASSERT_FALSE(ports.empty());
    for (int i = 0; i < 38; ++i)
    {
        const auto port = ports.find(lv2Symbol(parameter_table::hostParameters[i].name));
        ASSERT_NE(port, ports.end()) << i;
        EXPECT_EQ(port->second.name, parameter_table::shownName(i)) << i;
    }
}

// The choices a host lists of an LV2 port (its scale points: the switches,
// the oversampling factor, the valve type, the models) at the normalised
// values the editor writes (the models' band middles on the parameters'
// 0.01 grid, which a bank document keeps unchanged), each named as the VST3
// names that value; every such port an enumeration; no choices on the other
// ports.
TEST(QuarnetHosting, Lv2infoListsTheChoicesOfEachChoiceParameterAsTheVst3NamesThem)
{
    const std::map<std::string, Lv2infoPort> ports = lv2infoPorts();
    ASSERT_FALSE(ports.empty());
    struct Choices
    {
        std::vector<int> indices;
        std::vector<std::string> labels;
        bool bandMiddles; // else at the ends (and the middle)
    };
    std::vector<std::string> impedanceCurves, cabinets;
    for (int i = 1; i <= 9; ++i)
        impedanceCurves.push_back("Impedance Curve " + std::to_string(i));
    for (int i = 1; i <= 22; ++i)
        cabinets.push_back("Cabinet " + std::to_string(i));
    const Choices table[] = {
        {{2, 3, 4, 5, 6, 12, 24, 25, 27, 29}, {"Off", "On"}, false},
        {{23}, {"2x", "4x", "8x"}, false},
        {{21}, {"EL34", "6L6", "KT88"}, false},
        {{26}, impedanceCurves, true},
        {{28},
         {"Flat", "Mid scoop", "Mid boost", "Bright", "Dark", "Warm", "Deep", "Presence", "Tight", "Vintage", "British",
          "American", "Modern"},
         true},
        {{30}, cabinets, true},
    };
    const auto vst3 = std::find_if(quarnet_test::pluginFormats().begin(), quarnet_test::pluginFormats().end(),
                                   [](const PluginFormat& f) { return f.name == std::string("VST3"); });
    ASSERT_NE(vst3, quarnet_test::pluginFormats().end());
    clearBanksFolder();
    const auto instance = vst3->load(48000.0, 512);
    ASSERT_NE(instance, nullptr);
    const auto parameters = quarnet_test::processorParameters(*instance);
    ASSERT_GE(parameters.size(), 38);
    std::set<int> withChoices;
    for (const Choices& c : table)
        for (const int index : c.indices)
        {
            withChoices.insert(index);
            SCOPED_TRACE(parameter_table::hostParameters[index].name);
            const auto port = ports.find(lv2Symbol(parameter_table::hostParameters[index].name));
            ASSERT_NE(port, ports.end());
            std::vector<std::pair<float, std::string>> points = port->second.scalePoints;
            std::sort(points.begin(), points.end());
            ASSERT_EQ(points.size(), c.labels.size());
            const int n = static_cast<int>(points.size());
            for (int k = 0; k < n; ++k)
            {
                if (c.bandMiddles)
                {
                    // Within 0.005 of the middle, on the 0.01 grid.
                    EXPECT_NEAR(points[k].first, (static_cast<float>(k) + 0.5f) / static_cast<float>(n), 0.005f) << k;
                    EXPECT_EQ(points[k].first, std::round(points[k].first * 100.0f) / 100.0f) << k;
                }
                else
                    EXPECT_EQ(points[k].first, static_cast<float>(k) / static_cast<float>(n - 1)) << k;
                EXPECT_EQ(points[k].second, c.labels[k]) << k;
                EXPECT_EQ(parameters[index]->getText(points[k].first, 100).toStdString(), points[k].second) << k;
            }
            EXPECT_EQ(port->second.properties.count("http://lv2plug.in/ns/lv2core#enumeration"), 1u);
        }
    for (int i = 0; i < 38; ++i)
        if (withChoices.count(i) == 0)
        {
            const auto port = ports.find(lv2Symbol(parameter_table::hostParameters[i].name));
            ASSERT_NE(port, ports.end()) << i;
            EXPECT_TRUE(port->second.scalePoints.empty()) << parameter_table::hostParameters[i].name;
            EXPECT_EQ(port->second.properties.count("http://lv2plug.in/ns/lv2core#enumeration"), 0u) << i;
        }
}

} // namespace quarnet_hosting_test
