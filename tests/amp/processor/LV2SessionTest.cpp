// Quarnet.lv2 in a host's session, through lilv as jalv and Ardour use it:
// what an instance plays is what its ports say. A fresh instance plays its
// ports' declared defaults whatever program its Banks folder starts it on; a
// port set to any value, its default included, is applied; a preset or a
// session saved with lilv_state_new_from_instance comes back with
// lilv_state_restore (the state, then the saved port values) as it was saved,
// with the ports equal to the parameters, after the host moved the ports or
// not, into the same instance or a new one, a program chosen in the editor
// included, and where the saved state and ports disagree the ports play; and
// an instance deactivated and activated again starts from silence, as a fresh
// one.

#include "LV2TestHost.h"
#include "ProcessorTestSupport.h"
#include "core/TemporaryFolder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// This file's own names, apart from the other files' of its suite (they share
// translation units).
namespace lv2_session_test
{

using namespace processor_test;
using namespace lv2_test;

namespace
{

constexpr int block = 512;

// The factory bank's program of that name: its index, as the editor's menu
// selects it.
int factoryProgramIndex(const char* name)
{
    clearBanksFolder();
    installFactoryBank();
    RoVaAudioApplication processor;
    return processor.findCurrentBank()->indexOfProgram(Vantor::String(name));
}

void expectPortsEqualParameters(Instance& instance)
{
    for (int i = 0; i < 38; ++i)
        EXPECT_EQ(instance.parameterPort(i), instance.parameter(i)) << "parameter " << i;
}

} // namespace

// Whatever program the user's Banks folder starts the processor on, the
// first run brings every parameter to its port: the declared default, or a
// value the host set (its default included).
TEST(LV2Session, AFreshInstancePlaysWhatItsPortsSay)
{
    struct Case
    {
        const char* banks;
        float bass; // the port's value; < 0: left at its default
    };
    const Case cases[] = {{"the factory bank", -1.0f},
                          {"none", -1.0f},
                          {"the factory bank", 0.5f},
                          {"none", 0.5f},
                          {"none", 1.0f},
                          {"the factory bank", 1.0f},
                          {"a changed factory bank", -1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "banks: " << c.banks << ", bass port " << c.bass);
        clearBanksFolder();
        if (std::string(c.banks) == "the factory bank")
            installFactoryBank();
        else if (std::string(c.banks) == "a changed factory bank")
        {
            std::string bytes = factoryBankBytes();
            const std::string from = "{ \"Preamp Bass\" : 1.000000 }";
            ASSERT_NE(bytes.find(from), std::string::npos);
            bytes.replace(bytes.find(from), from.size(), "{ \"Preamp Bass\" : 0.125000 }");
            writeBankFile("KELM AUDIO.bank", bytes);
        }
        Instance instance(block, block);
        ASSERT_TRUE(instance);
        std::vector<float> defaults(lilv_plugin_get_num_ports(Bundle::get().plugin));
        lilv_plugin_get_port_ranges_float(Bundle::get().plugin, nullptr, nullptr, defaults.data());
        if (c.bass >= 0.0f)
            instance.control("preamp_bass") = c.bass;
        std::mt19937 generator(1);
        instance.run(block, generator);
        for (int i = 0; i < 38; ++i)
        {
            if (i != RoVaAudioApplication::preampBassParameter || c.bass < 0.0f)
            {
                EXPECT_EQ(instance.parameter(i), defaults[firstParameterPort + static_cast<uint32_t>(i)])
                    << "parameter " << i;
            }
        }
        EXPECT_EQ(instance.parameter(RoVaAudioApplication::preampBassParameter),
                  c.bass >= 0.0f ? c.bass : defaults[Bundle::get().port("preamp_bass")]);
        expectPortsEqualParameters(instance);
    }
    clearBanksFolder();
}

// A preset or a session through lilv: saved from a fresh instance, one the
// host changed, or one whose program was chosen in the editor (with the
// editor's UI open, as it is when a user chooses); the host then moves every
// port or not; restored into the same instance (a preset) or a new one (a
// session reopened). After the restore and a run the parameters are the
// saved ones and the ports read back equal them. And where the processor
// changed by itself with no UI to pass it on (a program chosen in the editor
// with no UI open), the saved state holds the new program and the saved
// ports the old one: the restore plays what the saved ports say, into the
// same instance (whose ports already hold those values) as into a new one.
TEST(LV2Session, PresetsAndSessionsComeBackAsSaved)
{
    enum class Source
    {
        fresh,
        changedByHost,
        programChosenInTheEditor,
        programChosenWithNoUiOpen
    };
    const int highGainLead = factoryProgramIndex("High Gain Lead");
    ASSERT_GE(highGainLead, 0);
    for (const Source source : {Source::fresh, Source::changedByHost, Source::programChosenInTheEditor,
                                Source::programChosenWithNoUiOpen})
        for (const bool hostMovesPorts : {false, true})
            for (const bool newInstance : {false, true})
            {
                SCOPED_TRACE(testing::Message()
                             << "saved from "
                             << (source == Source::fresh                      ? "a fresh instance"
                                 : source == Source::changedByHost            ? "an instance the host changed"
                                 : source == Source::programChosenInTheEditor ? "a program chosen in the editor"
                                                                              : "a program chosen with no UI open")
                             << (hostMovesPorts ? ", ports moved" : ", ports left")
                             << (newInstance ? ", into a new instance" : ", into the same instance"));
                clearBanksFolder();
                installFactoryBank();
                Instance saved(block, block);
                ASSERT_TRUE(saved);
                std::mt19937 generator(2);
                saved.run(block, generator);
                if (source == Source::changedByHost)
                {
                    saved.control("preamp_gain") = 0.9f;
                    saved.control("preamp_bass") = 0.1f;
                    saved.control("cabinet_model") = 0.75f;
                    saved.run(block, generator);
                }
                else if (source == Source::programChosenInTheEditor)
                {
                    EditorUi ui(saved);
                    ASSERT_TRUE(ui);
                    ui.tellPorts();
                    ui.idle();
                    saved.application().selectProgram(highGainLead, false);
                    saved.run(block, generator);
                    ui.idle();
                    saved.run(block, generator);
                    // "American Clean" has no preamp gain; "High Gain Lead" has.
                    ASSERT_GT(saved.parameter(RoVaAudioApplication::preampGainParameter), 0.0f);
                    ASSERT_FALSE(ui.writes.empty());
                }
                else if (source == Source::programChosenWithNoUiOpen)
                {
                    saved.application().selectProgram(highGainLead, false);
                    saved.run(block, generator);
                    ASSERT_NE(saved.parameter(RoVaAudioApplication::preampGainParameter),
                              saved.parameterPort(RoVaAudioApplication::preampGainParameter));
                }
                // What the saved ports say: the parameters, where the ports
                // were told them.
                std::vector<float> values(38);
                for (int i = 0; i < 38; ++i)
                    values[static_cast<size_t>(i)] =
                        source == Source::programChosenWithNoUiOpen ? saved.parameterPort(i) : saved.parameter(i);
                LilvState* state = saveState(saved);
                ASSERT_NE(state, nullptr);
                if (hostMovesPorts)
                {
                    for (int i = 0; i < 38; ++i)
                        saved.parameterPort(i) = saved.parameterPort(i) < 0.5f ? 0.875f : 0.125f;
                    saved.run(block, generator);
                }
                std::unique_ptr<Instance> fresh;
                if (newInstance)
                    fresh = std::make_unique<Instance>(block, block);
                Instance& target = newInstance ? *fresh : saved;
                restoreState(state, target);
                lilv_state_free(state);
                target.run(block, generator);
                for (int i = 0; i < 38; ++i)
                    EXPECT_EQ(target.parameter(i), values[static_cast<size_t>(i)]) << "parameter " << i;
                expectPortsEqualParameters(target);
            }
    clearBanksFolder();
}

// The program chosen in the editor is what the host's ports say: every
// value of "High Gain Lead" reaches them.
TEST(LV2Session, AProgramChosenInTheEditorReachesTheHostsPorts)
{
    const int highGainLead = factoryProgramIndex("High Gain Lead");
    Instance instance(block, block);
    ASSERT_TRUE(instance);
    std::mt19937 generator(3);
    instance.run(block, generator);
    EditorUi ui(instance);
    ASSERT_TRUE(ui);
    ui.tellPorts();
    ui.idle();
    EXPECT_TRUE(ui.writes.empty());
    instance.application().selectProgram(highGainLead, false);
    instance.run(block, generator);
    ui.idle();
    ASSERT_FALSE(ui.writes.empty());
    clearBanksFolder();
    installFactoryBank();
    RoVaAudioApplication reference;
    reference.selectProgram(highGainLead, false);
    for (int i = 0; i < 38; ++i)
        EXPECT_EQ(instance.parameterPort(i), reference.getHostParameterValue(i)) << "parameter " << i;
    clearBanksFolder();
}

// lv2apply as a user runs it: a control value given on the command line is
// applied whether or not it is the port's default, whatever program the
// Banks folder starts the processor on.
TEST(LV2Session, Lv2applyAppliesEveryControlValueGiven)
{
    // lv2apply runs the plug-in a sample at a time: a short file at a low
    // rate, past the start-up mute (250 ms).
    constexpr int length = 3200;
    constexpr int muted = 2000;
    QuarnetTest::TemporaryFolder folder;
    const std::string input = folder.path() + "/in.wav";
    {
        juce::AudioBuffer<float> signal(2, length);
        const std::vector<float> n = noise(length, 7);
        for (int c = 0; c < 2; ++c)
            signal.copyFrom(c, 0, n.data(), length);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(juce::File(input)), 8000.0, 2, 32, {}, 0));
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(writer->writeFromAudioSampleBuffer(signal, 0, length));
    }
    // lv2apply finds the bundle, and only it, on its LV2_PATH.
    const std::string bundles = folder.path() + "/lv2";
    ASSERT_TRUE(juce::File(bundles).createDirectory());
    ASSERT_TRUE(juce::File(QUARNET_LV2_BUNDLE).createSymbolicLink(juce::File(bundles + "/Quarnet.lv2"), true));
    // The plug-in's output for the bass port at that value, or at its
    // default when none is given.
    const auto render = [&](const char* bass)
    {
        const std::string output = folder.path() + "/out.wav";
        std::string command = "env LV2_PATH='" + bundles + "' lv2apply -i '" + input + "' -o '" + output + "'";
        if (bass != nullptr)
            command += std::string(" -c preamp_bass ") + bass;
        command += " " QUARNET_LV2_URI " >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader(
            wav.createReaderFor(new juce::FileInputStream(juce::File(output)), true));
        std::vector<float> left;
        if (reader == nullptr)
            return left;
        juce::AudioBuffer<float> buffer(static_cast<int>(reader->numChannels),
                                        static_cast<int>(reader->lengthInSamples));
        reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
        left.assign(buffer.getReadPointer(0), buffer.getReadPointer(0) + buffer.getNumSamples());
        return left;
    };
    for (const bool factoryBank : {true, false})
    {
        SCOPED_TRACE(factoryBank ? "with the factory bank" : "with no bank");
        clearBanksFolder();
        if (factoryBank)
            installFactoryBank();
        const std::vector<float> atDefault = render(nullptr);
        const std::vector<float> defaultGiven = render("1.0");
        const std::vector<float> half = render("0.5");
        ASSERT_EQ(atDefault.size(), size_t{length});
        ASSERT_EQ(defaultGiven.size(), size_t{length});
        ASSERT_EQ(half.size(), size_t{length});
        ASSERT_GT(energy(half.data() + muted, length - muted), 0.0);
        EXPECT_TRUE(bitEqual(atDefault.data(), defaultGiven.data(), length));
        EXPECT_FALSE(bitEqual(atDefault.data(), half.data(), length));
    }
    clearBanksFolder();
}

// Deactivated and activated again, a warm instance renders what a fresh one
// renders, from the first sample: no filter, convolution or sag state
// carries over, and the valves settle again before the first run.
TEST(LV2Session, ActivationAfterDeactivationStartsFromRest)
{
    clearBanksFolder();
    installFactoryBank();
    Instance warm(block, block);
    Instance fresh(block, block);
    ASSERT_TRUE(warm);
    ASSERT_TRUE(fresh);
    std::mt19937 warming(4);
    for (int i = 0; i < 60; ++i)
        warm.run(block, warming);
    lilv_instance_deactivate(warm.get());
    lilv_instance_activate(warm.get());
    std::mt19937 a(5), b(5);
    std::vector<float> fromWarm, fromFresh;
    for (int i = 0; i < 40; ++i)
    {
        const std::vector<float> x = warm.run(block, a);
        const std::vector<float> y = fresh.run(block, b);
        fromWarm.insert(fromWarm.end(), x.begin(), x.end());
        fromFresh.insert(fromFresh.end(), y.begin(), y.end());
    }
    ASSERT_GT(energy(fromFresh.data(), block), 0.0) << "the first run sounds";
    // Both started from a reset and the same settling.
    EXPECT_TRUE(bitEqual(fromWarm.data(), fromFresh.data(), static_cast<int>(fromFresh.size())));
    clearBanksFolder();
}

} // namespace lv2_session_test
