// Quarnet.vst3 and Quarnet.lv2 as their hosts drive them play the same
// samples: the VST3 through JUCE's VST3 hosting, the LV2 through lilv (as
// jalv and Ardour host it), each given the same sample rate, maximum block
// size and sequence of blocks, starting from the same program with the same
// parameter values, and told of each change through its own interface (the
// VST3's parameters and preset files, the LV2's control ports and presets)
// before the same block. A fresh instance of each starts on the factory
// bank's first program; a re-activation starts either from silence. Each
// case prints its residual (the difference's RMS relative to the VST3's
// output), which must be none at all.

#include "FactoryPresetChecks.h"
#include "LV2TestHost.h"
#include "ProcessorTestSupport.h"
#include "support/PluckedString.h"
#include "support/QuarnetPluginFormats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// This file's own names, apart from the other files' of its suite (they share
// translation units).
namespace formats_agreement_test
{

using namespace processor_test;

namespace
{

// A change the host makes before the block that starts at sample `at`.
struct Change
{
    enum Kind
    {
        // A factory program, loaded as each host loads a preset from its
        // list: the VST3 its preset file, the LV2 the bundle's preset.
        program,
        settings, // parameters set to normalised values
        bypass,   // the host's bypass switched on (the LV2's "enabled" off)
        resume,   // and off again
        // Deactivated and activated again (the VST3's processing stopped and
        // its component set inactive, then both again; the LV2 deactivated).
        reactivation
    };
    int at;
    Kind kind;
    // The program, or for settings the factory program whose every value
    // is set (in place of `values`).
    const char* programName = nullptr;
    std::vector<std::pair<int, float>> values = {};
};

struct Case
{
    const char* name;
    double rate;
    int maxBlock;
    std::vector<int> blocks; // played in turn, over and over; the last block is cut short
    std::vector<Change> changes;
    // The Banks folder holds the factory bank (else it is empty: a new
    // instance then starts on the table's defaults).
    bool factoryBank = true;
};

std::ostream& operator<<(std::ostream& os, const Case& c)
{
    return os << c.name;
}

using Parameter = RoVaAudioApplication::Parameter;

// Settings away from the factory programs' (some off the 0.01 grid: both
// formats pass values exactly), at an oversampling factor of 2x (0), 4x
// (0.5) or 8x (1).
std::vector<std::pair<int, float>> changedSettings(float oversampling)
{
    return {{Parameter::inputLevelParameter, 0.62f},  {Parameter::preampGainParameter, 0.8333f},
            {Parameter::preampBassParameter, 0.123f}, {Parameter::preampMidsParameter, 0.71f},
            {Parameter::powerampSagParameter, 0.45f}, {Parameter::powerampTubesTypeParameter, 0.9f},
            {Parameter::cabinetModelParameter, 0.4f}, {Parameter::cabinetLeftLowPassParameter, 0.5f},
            {Parameter::outputLevelParameter, 0.6f},  {Parameter::oversamplingParameter, oversampling}};
}

const std::vector<int> varying{512, 1, 100, 37, 511, 64, 333, 2};

const Case cases[] = {
    {"FreshInstance", 48000.0, 512, {512}, {}},
    {"FreshInstanceInVaryingBlocks", 44100.0, 512, varying, {}},
    {"FactoryProgramAt8x", 48000.0, 512, {512}, {{0, Change::program, "High Gain Lead"}}},
    {"FactoryProgramsWhilePlayingInVaryingBlocks",
     44100.0,
     512,
     varying,
     {{0, Change::program, "Chime Twang"}, {30000, Change::program, "Plexi Roar"}}},
    {"SettingsAt2x", 48000.0, 256, {256}, {{0, Change::settings, nullptr, changedSettings(0.0f)}}},
    {"SettingsAt4xInVaryingBlocks", 48000.0, 512, varying, {{0, Change::settings, nullptr, changedSettings(0.5f)}}},
    {"SettingsAt8xWhilePlayingInVaryingBlocks",
     44100.0,
     1024,
     {1024, 7, 700, 128},
     {{20000, Change::settings, nullptr, changedSettings(1.0f)}}},
    {"BypassedWhilePlaying", 48000.0, 256, {256}, {{24000, Change::bypass}, {36000, Change::resume}}},
    // Every value of "American Clean" (the LV2 ports' declared defaults)
    // set by the host, on instances that start on the table's defaults.
    {"EveryValueSetToThePortsDefaults", 48000.0, 512, {512}, {{0, Change::settings, "American Clean"}}, false},
    {"ReactivatedWhilePlaying",
     48000.0,
     512,
     varying,
     {{0, Change::settings, nullptr, changedSettings(0.5f)}, {30000, Change::reactivation}}},
};

// The input: a strummed chord on the left and a palm-muted riff on the
// right, after 300 ms of silence; 1.5 s in all.
std::array<std::vector<float>, 2> inputAt(double rate)
{
    const auto lead = static_cast<size_t>(std::lround(rate * 0.3));
    const auto length = static_cast<size_t>(std::lround(rate * 1.5));
    std::array<std::vector<float>, 2> input{quarnet_test::strummedChord(rate), quarnet_test::palmMutedRiff(rate)};
    for (std::vector<float>& channel : input)
    {
        channel.insert(channel.begin(), lead, 0.0f);
        channel.resize(length, 0.0f);
    }
    return input;
}

// The case's blocks over the input: each block's start and length, and the
// changes to make before it.
template <typename Play>
void playBlocks(const Case& c, int length, Play&& play)
{
    size_t next = 0, change = 0;
    for (int start = 0; start < length; ++next)
    {
        const int n = std::min(c.blocks[next % c.blocks.size()], length - start);
        std::vector<const Change*> before;
        for (; change < c.changes.size() && c.changes[change].at <= start; ++change)
            before.push_back(&c.changes[change]);
        play(start, n, before);
        start += n;
    }
}

using Output = std::array<std::vector<float>, 2>;

// A processor on the factory program of that name, chosen as the editor
// chooses it.
std::unique_ptr<RoVaAudioApplication> processorOn(const char* name)
{
    auto processor = std::make_unique<RoVaAudioApplication>();
    const int index = processor->findCurrentBank()->indexOfProgram(Vantor::String(name));
    EXPECT_GE(index, 0) << name;
    processor->selectProgram(index, false);
    return processor;
}

// Every parameter's value in the factory program of that name.
std::vector<std::pair<int, float>> valuesOf(const char* name)
{
    const auto processor = processorOn(name);
    std::vector<std::pair<int, float>> values;
    for (int i = 0; i < RoVaAudioApplication::numParameters; ++i)
        values.emplace_back(i, processor->getHostParameterValue(i));
    return values;
}

Output throughVst3(const Case& c, const std::array<std::vector<float>, 2>& input)
{
    const int length = static_cast<int>(input[0].size());
    Output out{std::vector<float>(input[0].size()), std::vector<float>(input[0].size())};
    const auto& formats = quarnet_test::pluginFormats();
    const auto vst3 = std::find_if(formats.begin(), formats.end(),
                                   [](const quarnet_test::PluginFormat& f) { return std::string(f.name) == "VST3"; });
    std::unique_ptr<juce::AudioPluginInstance> instance = vst3->load(c.rate, c.maxBlock);
    EXPECT_NE(instance, nullptr);
    if (instance == nullptr)
        return out;
    instance->prepareToPlay(c.rate, c.maxBlock);
    const auto parameters = quarnet_test::processorParameters(*instance);
    juce::AudioBuffer<float> buffer(2, c.maxBlock);
    juce::MidiBuffer midi;
    playBlocks(
        c, length,
        [&](int start, int n, const std::vector<const Change*>& changes)
        {
            for (const Change* change : changes)
                switch (change->kind)
                {
                    case Change::program:
                        EXPECT_TRUE(loadVst3PresetFile(*instance, vst3PresetFile(change->programName)))
                            << change->programName;
                        break;
                    case Change::settings:
                        for (const auto& [index, value] : change->values)
                            parameters[index]->setValueNotifyingHost(value);
                        break;
                    case Change::bypass:
                    case Change::resume:
                        instance->getBypassParameter()->setValueNotifyingHost(change->kind == Change::bypass ? 1.0f
                                                                                                             : 0.0f);
                        break;
                    case Change::reactivation:
                        instance->releaseResources();
                        instance->prepareToPlay(c.rate, c.maxBlock);
                        break;
                }
            juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, n);
            for (int ch = 0; ch < 2; ++ch)
                view.copyFrom(ch, 0, input[static_cast<size_t>(ch)].data() + start, n);
            instance->processBlock(view, midi);
            for (int ch = 0; ch < 2; ++ch)
                std::copy(view.getReadPointer(ch), view.getReadPointer(ch) + n,
                          out[static_cast<size_t>(ch)].begin() + start);
        });
    instance->releaseResources();
    return out;
}

Output throughLv2(const Case& c, const std::array<std::vector<float>, 2>& input)
{
    using namespace lv2_test;
    const int length = static_cast<int>(input[0].size());
    Output out{std::vector<float>(input[0].size()), std::vector<float>(input[0].size())};
    Instance instance(c.maxBlock, c.maxBlock, true, c.rate);
    EXPECT_TRUE(instance);
    if (!instance)
        return out;
    const uint32_t ports = lilv_plugin_get_num_ports(Bundle::get().plugin);
    std::vector<float> minimum(ports), maximum(ports);
    lilv_plugin_get_port_ranges_float(Bundle::get().plugin, minimum.data(), maximum.data(), nullptr);
    playBlocks(c, length,
               [&](int start, int n, const std::vector<const Change*>& changes)
               {
                   for (const Change* change : changes)
                       switch (change->kind)
                       {
                           case Change::program:
                               loadPreset(change->programName, instance);
                               break;
                           case Change::settings:
                               for (const auto& [index, value] : change->values)
                               {
                                   const uint32_t port = firstParameterPort + static_cast<uint32_t>(index);
                                   instance.parameterPort(index) =
                                       minimum[port] + value * (maximum[port] - minimum[port]);
                               }
                               break;
                           case Change::bypass:
                           case Change::resume:
                               instance.control("enabled") = change->kind == Change::bypass ? 0.0f : 1.0f;
                               break;
                           case Change::reactivation:
                               lilv_instance_deactivate(instance.get());
                               lilv_instance_activate(instance.get());
                               break;
                       }
                   instance.run(input[0].data() + start, input[1].data() + start, n);
                   for (int ch = 0; ch < 2; ++ch)
                   {
                       const std::vector<float>& played = instance.lastAudio(2 + ch);
                       std::copy(played.begin(), played.begin() + n, out[static_cast<size_t>(ch)].begin() + start);
                   }
               });
    return out;
}

class TheTwoFormats : public testing::TestWithParam<Case>
{
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Cases, TheTwoFormats, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_P(TheTwoFormats, PlayTheSameSamplesGivenTheSamePreparationProgramValuesAndBlocks)
{
    Case c = GetParam();
    const std::array<std::vector<float>, 2> input = inputAt(c.rate);
    clearBanksFolder();
    installFactoryBank();
    for (Change& change : c.changes)
        if (change.kind == Change::settings && change.programName != nullptr)
            change.values = valuesOf(change.programName);
    const auto banks = [&c]
    {
        clearBanksFolder();
        if (c.factoryBank)
            installFactoryBank();
    };
    banks();
    const Output vst3 = throughVst3(c, input);
    banks();
    const Output lv2 = throughLv2(c, input);
    clearBanksFolder();

    double signal = 0.0, residual = 0.0;
    int differing = 0, first = -1;
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < vst3[ch].size(); ++i)
        {
            const double a = vst3[ch][i], b = lv2[ch][i];
            signal += a * a;
            residual += (a - b) * (a - b);
            if (std::memcmp(&vst3[ch][i], &lv2[ch][i], sizeof(float)) != 0)
            {
                ++differing;
                if (first < 0 || static_cast<int>(i) < first)
                    first = static_cast<int>(i);
            }
        }
    const double relative = residual > 0.0 ? 10.0 * std::log10(residual / signal) : -INFINITY;
    std::printf("%s: residual %.1f dB relative to the signal, %s\n", c.name, relative,
                differing == 0 ? "bit-identical" : "not bit-identical");
    // The case plays sound on both channels.
    EXPECT_GT(energy(vst3[0].data() + vst3[0].size() / 2, static_cast<int>(vst3[0].size() / 2)), 0.0);
    EXPECT_GT(energy(vst3[1].data() + vst3[1].size() / 2, static_cast<int>(vst3[1].size() / 2)), 0.0);
    EXPECT_EQ(differing, 0) << "residual " << relative << " dB, " << differing << " samples differ, the first at "
                            << first << " (" << first / c.rate << " s)";
}

} // namespace formats_agreement_test
