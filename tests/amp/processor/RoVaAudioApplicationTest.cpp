// The plug-in processor in this process: its parameter table and start
// values, the parameter, metadata and preparation hooks, the three routing
// paths with their meters, the output check, the first block, long blocks, state,
// and an audio side that allocates nothing.

#include "ProcessorTestSupport.h"
#include "amp/MetadataKeys.h"
#include "amp/ParameterTable.h"
#include "amp/head/RovaAmplifier.h"
#include "support/PluckedString.h"

#include <cfloat>
#include <cstdio>
#include <limits>
#include <malloc.h>
#include <memory>

#include "support/AllocationCounter.h"

// This file's own names, apart from the other files' of its suite (they share
// translation units).
namespace rova_audio_application_test
{

using namespace processor_test;
using parameter_table::hostParameters;
using Vantor::String;
using Vantor::Variant;

namespace
{

// Counts the resets the output check asks for (not the preparation's own,
// from which every start begins).
class CountingProcessor : public RoVaAudioApplication
{
public:
    // The count goes up before the base reset runs; the tests compare it with 0 or 1 after each
    // block, so a second reset within one block would show as 2.
    void onResetProcessing() override
    {
        ++resets;
        RoVaAudioApplication::onResetProcessing();
    }
    void prepareToPlay(double rate, int block) override
    {
        // The base preparation runs first and the count is zeroed after it, so any reset the
        // preparation performs is wiped and a freshly prepared processor always reports 0.
        RoVaAudioApplication::prepareToPlay(rate, block);
        resets = 0;
    }
    // Zeroed by each preparation and read by the tests after the blocks they process.
    int resets = 0;
};

// A processor on an empty Banks folder, prepared, after some silence.
template <typename P = RoVaAudioApplication>
std::unique_ptr<P> readyProcessor(double rate = 48000.0, int block = 256, const char* routing = "Mono")
{
    // The Banks folder is emptied first so the constructor starts from the default program and not
    // from a bank another test left there. Routing is set before preparation, and the silence
    // afterwards lets the chain settle, so the first real block of two processors built this way
    // can be compared.
    clearBanksFolder();
    auto processor = std::make_unique<P>();
    setRouting(*processor, routing);
    processor->prepareToPlay(rate, block);
    playSilenceToSettle(*processor, rate, block);
    return processor;
}

// Goes through the host parameter object, as a host would, so the change reaches the processor's
// parameter hook. The index counts from 0 as in the parameter table, and the value is normalised
// 0..1.
void setHostParameter(juce::AudioProcessor& processor, int index, float value)
{
    processor.getParameters()[index]->setValueNotifyingHost(value);
}

// Each channel gets noise from seed + channel, so the channels differ from each other. The paired
// tests rely on the same seed and size rebuilding the same samples: seed 30 gives the same channel
// 0 for a one-channel and a two-channel buffer.
juce::AudioBuffer<float> noiseBlock(int channels, int n, unsigned seed)
{
    juce::AudioBuffer<float> buffer(channels, n);
    for (int c = 0; c < channels; ++c)
    {
        const std::vector<float> x = noise(n, seed + static_cast<unsigned>(c));
        buffer.copyFrom(c, 0, x.data(), n);
    }
    return buffer;
}

// Each call passes a fresh, empty MIDI buffer. The audio buffer is processed in place, so the
// caller's buffer holds the output afterwards.
void process(juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
}

// Block `index` of blocks of n samples of a strummed chord, on both channels.
juce::AudioBuffer<float> guitarBlock(int index, int n)
{
    // The chord is rendered once at 48 kHz and kept for the whole run. Block index takes samples
    // index * n to index * n + n - 1, so the chord must hold at least (index + 1) * n samples;
    // block 41 of 256 reads up to sample 10751. Both channels carry the same samples.
    static const std::vector<float> guitar = quarnet_test::strummedChord(48000.0);
    juce::AudioBuffer<float> buffer(2, n);
    for (int c = 0; c < 2; ++c)
        buffer.copyFrom(c, 0, guitar.data() + index * n, n);
    return buffer;
}

// The first sample of the buffer that is not finite or beyond the bound, as
// "channel c sample i: x"; empty when every sample lies within it.
std::string sampleBeyond(const juce::AudioBuffer<float>& buffer, float bound)
{
    // Written as not(|x| <= bound) so that NaN, for which every comparison is false, is reported
    // as well as infinities and finite values past the bound. Channels are scanned in order, so
    // any offender in channel 0 is reported before one in channel 1.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!(std::fabs(buffer.getSample(c, i)) <= bound))
                return "channel " + std::to_string(c) + " sample " + std::to_string(i) + ": " +
                       std::to_string(buffer.getSample(c, i));
    // The tests compare the result with an empty string, so a failure prints the offending sample.
    return {};
}

// The level of one channel over the block, in dB.
double levelDb(const juce::AudioBuffer<float>& buffer, int channel)
{
    // The 1e-30 floor keeps an all-zero block at 10 * log10(1e-30) = -300 dB rather than taking
    // the logarithm of zero. The tests only compare two such levels, so the scale of energy does
    // not matter.
    return 10.0 * std::log10(energy(buffer.getReadPointer(channel), buffer.getNumSamples()) + 1e-30);
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

TEST(RoVaConstruction, ParameterTableAndHostParameters)
{
    // There are 38 host parameters, one per row of the parameter table, and the current program
    // holds the same 38 in the same order, so a host index and a program index name the same
    // value.
    clearBanksFolder();
    RoVaAudioApplication processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ(parameters.size(), 38);
    Vantor::Program* program = processor.findCurrentProgram();
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->getNumParameters(), 38);
    for (int index = 0; index < 38; ++index)
    {
        SCOPED_TRACE(index);
        const parameter_table::Parameter& row = hostParameters[index];
        // Every host parameter must be a ranged parameter over 0..1 with a 0.01 step. The
        // program's parameters keep a plain 0..1 range with curve 0 and no flags.
        auto* host = dynamic_cast<juce::RangedAudioParameter*>(parameters[index]);
        ASSERT_NE(host, nullptr);
        // The name shown; the identifier stays the program parameter's name.
        EXPECT_EQ(host->getName(100), parameter_table::shownName(index).c_str());
        // The ID is the row's name, the same string the program parameter holds below, while the
        // shown name may differ from it.
        EXPECT_EQ(host->getParameterID(), row.name.c_str());
        EXPECT_EQ(host->getNormalisableRange().start, 0.0f);
        EXPECT_EQ(host->getNormalisableRange().end, 1.0f);
        EXPECT_EQ(host->getNormalisableRange().interval, 0.01f);
        // The host's default is the table's, not snapped to the 0.01 step.
        EXPECT_EQ(parameters[index]->getDefaultValue(), row.defaultValue);
        // The current value equals the default because a fresh processor on an empty Banks folder
        // plays the start program.
        EXPECT_EQ(parameters[index]->getValue(), row.defaultValue);
        const auto& p = *program->parameters[index];
        EXPECT_TRUE(p.name == String(row.name.c_str()));
        EXPECT_EQ(p.defaultValue, row.defaultValue);
        EXPECT_EQ(p.value.load(), row.defaultValue);
        EXPECT_EQ(p.range.min, 0.0f);
        EXPECT_EQ(p.range.max, 1.0f);
        EXPECT_EQ(p.range.curve, 0);
        EXPECT_EQ(p.flags, 0u);
    }
    std::uint32_t bits;
    // The default of parameter 13 is compared bit for bit rather than as a float, so a value that
    // merely rounds to the same two decimals fails.
    const float inputGainDefault = program->parameters[13]->defaultValue;
    std::memcpy(&bits, &inputGainDefault, sizeof bits);
    EXPECT_EQ(bits, 0x3F553F7Du);
    // Where the host shows values it sees the 0.01 step.
    EXPECT_EQ(parameters[13]->getText(parameters[13]->getDefaultValue(), 100), "0.83");
    EXPECT_EQ(parameters[13]->getCurrentValueAsText(), "0.83");
}

TEST(RoVaConstruction, StartProgramMetadataSessionAndDefaultBank)
{
    // With no bank on disk, the processor makes a bank named Default holding one program named
    // Default, with no model, copyable and not read-only.
    clearBanksFolder();
    RoVaAudioApplication processor;
    ASSERT_NE(processor.findCurrentBank(), nullptr);
    EXPECT_TRUE(processor.findCurrentBank()->name == String("Default"));
    Vantor::Program* program = processor.findCurrentProgram();
    EXPECT_TRUE(program->getName() == String("Default"));
    EXPECT_TRUE(program->getModel().isNull());
    EXPECT_TRUE(program->copyable);
    EXPECT_FALSE(program->readOnly);

    // The start program's routing is the string Mono. Both cabinet impulse paths exist as entries
    // holding null, so later writes find a key to fill.
    const Variant& routing = processor.getProgramMetadata(RoVaMetadata::routingKey);
    ASSERT_TRUE(routing.isString());
    EXPECT_TRUE(routing.getString() == String("Mono"));
    for (const String* key : {&RoVaMetadata::cab1IRPathKey, &RoVaMetadata::cab2IRPathKey})
    {
        ASSERT_NE(program->findMetadata(*key), nullptr);
        EXPECT_TRUE(program->findMetadata(*key)->value.isNull());
    }

    // Session metadata starts at GUI scaling 1.0 and view AmplifierFront. The routing lock entry
    // exists but holds null, which leaves routing free. Mode 0 matches Mono, and both gains start
    // at 1.0, i.e. 0 dB.
    const Variant& scale = processor.getSessionMetadata(RoVaMetadata::guiScalingFactorKey);
    ASSERT_TRUE(scale.isDouble());
    EXPECT_EQ(scale.getDouble(), 1.0);
    EXPECT_NE(processor.sessionMetadata.findEntry(RoVaMetadata::routingLockedKey), nullptr);
    EXPECT_TRUE(processor.getSessionMetadata(RoVaMetadata::routingLockedKey).isNull());
    const Variant& view = processor.getSessionMetadata(RoVaMetadata::activeViewKey);
    ASSERT_TRUE(view.isString());
    EXPECT_TRUE(view.getString() == String("AmplifierFront"));
    EXPECT_EQ(processor.routingMode.load(), 0);
    EXPECT_EQ(processor.inputGain.load(), 1.0f);
    EXPECT_EQ(processor.outputGain.load(), 1.0f);
    // The editor it opens is tested with the editor.
    EXPECT_TRUE(processor.hasEditor());
}

TEST(RoVaConstruction, GatesMetersAndChainsStartWhereTheTableSays)
{
    clearBanksFolder();
    RoVaAudioApplication processor;
    // Both gates start bypassed with a threshold of -90 dB, and parameter 2's current value equals
    // its default. Plain values are compared with a float tolerance.
    for (Vantor::NoiseGate* gate : {&processor.noiseGate1, &processor.noiseGate2})
    {
        EXPECT_EQ(gate->getStatus(), Vantor::AudioProcessor::bypassed);
        EXPECT_FLOAT_EQ(gate->getParameterPlainValue(1), -90.0f);
        EXPECT_FLOAT_EQ(gate->getParameterPlainValue(2), 5.0f);
        EXPECT_FLOAT_EQ(gate->getParameterPlainValue(3), 10.0f);
        EXPECT_FLOAT_EQ(gate->getParameterDefault(2), gate->getParameterValue(2));
    }
    // Before any preparation, the meters run at 44100 Hz with a time of 200. Their coefficient is
    // 1 - exp(-1000 / (44100 * 200)) ≈ 0.000113368, and their state starts at 0.
    for (auto* meter : {&processor.inputMeterLeft, &processor.inputMeterRight, &processor.outputMeterLeft,
                        &processor.outputMeterRight})
    {
        EXPECT_EQ(meter->getSampleRate(), 44100.0f);
        EXPECT_EQ(meter->getTime(), 200.0f);
        EXPECT_NEAR(meter->getCoefficient(), 0.000113368f, 5e-10f);
        EXPECT_EQ(meter->getState(), 0.0f);
    }
    // Each chain's head runs at 176400 Hz, four times 44100, because the requested oversampling
    // starts at 4. Host parameters 2 to 36 land in the chain at index i - 1, each at its table
    // default.
    for (Vantor::Rova* chain : {&processor.amplifier1, &processor.amplifier2})
    {
        EXPECT_EQ(chain->getHead().getSampleRate(), 176400.0f);
        EXPECT_EQ(chain->getRequestedOversamplingFactor(), 4);
        for (int i = 2; i <= 36; ++i)
            EXPECT_EQ(chain->getParameterValue(i - 1), hostParameters[i].defaultValue) << i;
    }
}

TEST(RoVaConstruction, FactoryBankInTheBanksFolderSetsTheSound)
{
    clearBanksFolder();
    // A bank is built from the start program, then emptied and given only Lead, so the processor
    // must pick Lead as the current program when it finds the file.
    Vantor::ProgramBank bank("KELM AUDIO", RoVaAudioApplication::createStartProgram(), PluginProperties::getInstance());
    bank.programs.clear();
    Vantor::Program lead("Lead", RoVaAudioApplication::createStartProgram());
    // Parameter 0 at 0.75 sets the input gain to 1.9952624 (+6 dB). Parameter 1 at 0.25 makes the
    // second gate active, parameter 23 at 1.0 asks for oversampling 8, and parameter 30 reaches
    // chain index 29. Stereo routing gives mode 2.
    lead.setParameterValue(0, 0.75f);
    lead.setParameterValue(1, 0.25f);
    lead.setParameterValue(23, 1.0f);
    lead.setParameterValue(30, 0.5f);
    lead.setMetadataValue(RoVaMetadata::routingKey, Variant("Stereo"));
    bank.addProgram(lead, true);
    writeBank(bank);

    // Construction alone reads the bank: gains, routing, gates and chains follow the program
    // without any preparation or metadata call.
    RoVaAudioApplication processor;
    EXPECT_TRUE(processor.findCurrentBank()->name == String("KELM AUDIO"));
    EXPECT_TRUE(processor.findCurrentProgram()->getName() == String("Lead"));
    EXPECT_FLOAT_EQ(processor.inputGain.load(), 1.9952624f);
    EXPECT_EQ(processor.routingMode.load(), 2);
    EXPECT_EQ(processor.noiseGate2.getStatus(), Vantor::AudioProcessor::active);
    EXPECT_EQ(processor.amplifier2.getRequestedOversamplingFactor(), 8);
    EXPECT_EQ(processor.amplifier1.getParameterValue(29), 0.5f);
    EXPECT_EQ(processor.getParameters()[0]->getValue(), 0.75f);
    EXPECT_EQ(processor.getParameters()[23]->getValue(), 1.0f);
    // The host parameters were made before any bank was current: their
    // defaults are the table's.
    EXPECT_EQ(processor.getParameters()[0]->getDefaultValue(), 0.5f);
}

TEST(RoVaConstruction, BankValuesOutsideTheirRangeStayInsideEveryStage)
{
    clearBanksFolder();
    // Written by hand: numbers far outside 0..1, a text and an overflowing
    // number where parameters belong.
    const std::string bank =
        R"({ "Name" : "KELM AUDIO", "Application" : { "Name" : "Quarnet", "Vendor" : "Kelm Audio", )"
        R"("Version" : "1.0.0" }, "Attributes" : { "Read Only" : false, "Version" : 0 }, "Programs" : [ )"
        R"({ "Model" : null, "Name" : "Wild", "Parameters" : [ { "Cabinet Model" : 7.5 }, )"
        R"({ "Impedance Curve Model" : -4 }, { "Eq Curve Model" : "x" }, { "Parameter 23" : 1e300 }, )"
        R"({ "Poweramp Tubes Type" : 99 }, { "Input Level" : -3 }, { "Output Level" : 1e39 } ], )"
        R"("Metadata" : { "Routing" : 12 } } ], "Default Program" : 0 })";
    // Written as text straight into the folder, so the values reach the processor exactly as
    // typed.
    writeBankFile("KELM AUDIO.bank", bank);
    RoVaAudioApplication processor;
    // The chains clamp: 7.5 for the cabinet model lands on the last model, -4 for the impedance
    // model lands on 0, and the overflowing oversampling value stays at or below 8.
    ASSERT_TRUE(processor.findCurrentProgram()->getName() == String("Wild"));
    for (Vantor::Rova* chain : {&processor.amplifier1, &processor.amplifier2})
    {
        EXPECT_EQ(chain->getCabinetSimulator().getModelIndex(), Vantor::CabinetSimulator::numModels - 1);
        EXPECT_EQ(chain->getImpedanceCurveSimulator().getModelIndex(), 0);
        EXPECT_LE(chain->getRequestedOversamplingFactor(), 8);
    }
    // An Input Level of -3 is clamped to 0, the bottom of the -12..+12 dB law (0.25118864). 1e39
    // is past the float range, yet the output gain stays finite, and the numeric routing 12 leaves
    // mode 0 (Mono).
    EXPECT_FLOAT_EQ(processor.inputGain.load(), 0.25118864f);
    EXPECT_TRUE(std::isfinite(processor.outputGain.load()));
    EXPECT_EQ(processor.routingMode.load(), 0);

    // Straight into the hook, past the host's own clamp.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Five out-of-range values times 38 indices make 190 calls, each fed directly to the hook.
    // Afterwards every model index must stay within its model count, oversampling within 2..8, and
    // both gains finite.
    for (float v : {nan, inf, -inf, 1e30f, -1e30f})
        for (int index = 0; index < 38; ++index)
            processor.onParameterChanged(index, v);
    for (Vantor::Rova* chain : {&processor.amplifier1, &processor.amplifier2})
    {
        const int cabinet = chain->getCabinetSimulator().getModelIndex();
        const int eq = chain->getEqCurveSimulator().getModelIndex();
        const int impedance = chain->getImpedanceCurveSimulator().getModelIndex();
        EXPECT_TRUE(cabinet >= 0 && cabinet < Vantor::CabinetSimulator::numModels);
        EXPECT_TRUE(eq >= 0 && eq < Vantor::EqCurveSimulator::numModels);
        EXPECT_TRUE(impedance >= 0 && impedance < Vantor::ImpedanceCurveSimulator::numModels);
        EXPECT_GE(chain->getRequestedOversamplingFactor(), 2);
        EXPECT_LE(chain->getRequestedOversamplingFactor(), 8);
    }
    EXPECT_TRUE(std::isfinite(processor.inputGain.load()) && std::isfinite(processor.outputGain.load()));

    // The same buffer is then processed 20 times in place, so each pass takes the previous output
    // as input, and anything the wild values left unstable would build up.
    processor.prepareToPlay(48000.0, 256);
    playSilenceToSettle(processor, 48000.0, 256);
    juce::AudioBuffer<float> buffer = noiseBlock(2, 256, 1);
    for (int i = 0; i < 20; ++i)
        process(processor, buffer);
    // Only the output of the last pass is checked.
    EXPECT_TRUE(allFinite(buffer));
}

// ---------------------------------------------------------------------------
// Parameter hooks

TEST(RoVaParameterHooks, InputAndOutputLevelsFollowTheirDecibelLaws)
{
    clearBanksFolder();
    RoVaAudioApplication processor;
    struct Case
    {
        float v, input, output;
    };
    // Input gain follows -12..+12 dB and output gain -24..+24 dB, both linear in dB with 0.5 at 0
    // dB. For v = 0.25 the input gain is 10^(-6/20) = 0.5011872 and the output gain 10^(-12/20) =
    // 0.25118864.
    const Case cases[] = {{0.0f, 0.25118864f, 0.063095726f},
                          {0.25f, 0.5011872f, 0.25118864f},
                          {0.5f, 1.0f, 1.0f},
                          {0.75f, 1.9952624f, 3.981072f},
                          {1.0f, 3.981072f, 15.848933f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.v);
        setHostParameter(processor, 0, c.v);
        setHostParameter(processor, 37, c.v);
        EXPECT_FLOAT_EQ(processor.inputGain.load(), c.input);
        EXPECT_FLOAT_EQ(processor.outputGain.load(), c.output);
    }
    // Back at 0.5, both gains must be exactly 1.0, not merely near it.
    setHostParameter(processor, 0, 0.5f);
    setHostParameter(processor, 37, 0.5f);
    EXPECT_EQ(processor.inputGain.load(), 1.0f);
    EXPECT_EQ(processor.outputGain.load(), 1.0f);
}

TEST(RoVaParameterHooks, GateThresholdSwitchesBothGates)
{
    clearBanksFolder();
    RoVaAudioApplication processor;
    struct Case
    {
        float v;
        bool on;
        float thresholdDb;
    };
    // The threshold follows -90 + 90 * v dB: v = 0.0001 gives -89.991 and v = 0.5 gives -45. v = 0
    // bypasses both gates and leaves -90 dB. The cases run in order, so the last one shows that an
    // active gate goes back to bypassed.
    for (const Case& c :
         {Case{0.0001f, true, -89.991f}, Case{1.0f, true, 0.0f}, Case{0.5f, true, -45.0f}, Case{0.0f, false, -90.0f}})
    {
        SCOPED_TRACE(c.v);
        processor.onParameterChanged(1, c.v);
        for (Vantor::NoiseGate* gate : {&processor.noiseGate1, &processor.noiseGate2})
        {
            EXPECT_EQ(gate->getStatus(), c.on ? Vantor::AudioProcessor::active : Vantor::AudioProcessor::bypassed);
            EXPECT_NEAR(gate->getParameterPlainValue(1), c.thresholdDb, 1e-4f);
        }
    }
}

TEST(RoVaParameterHooks, ParametersTwoToThirtySixReachBothChainsOneLower)
{
    clearBanksFolder();
    RoVaAudioApplication processor;
    // Each value is checked exactly on both chains for every index from 2 to 36, so a hook that
    // reached only one chain or shifted the index would fail.
    for (int i = 2; i <= 36; ++i)
    {
        SCOPED_TRACE(i);
        for (float v : {0.37f, 0.0f, 1.0f, 0.62f})
        {
            processor.onParameterChanged(i, v);
            EXPECT_EQ(processor.amplifier1.getParameterValue(i - 1), v);
            EXPECT_EQ(processor.amplifier2.getParameterValue(i - 1), v);
        }
    }
    // 23 is the chains' oversampling factor; the gains stay.
    setHostParameter(processor, 23, 1.0f);
    EXPECT_EQ(processor.amplifier1.getRequestedOversamplingFactor(), 8);
    EXPECT_EQ(processor.amplifier2.getRequestedOversamplingFactor(), 8);
    // 0.0 gives oversampling 2, the low end. The input gain, parameter 0, is untouched and stays
    // 1.0.
    setHostParameter(processor, 23, 0.0f);
    EXPECT_EQ(processor.amplifier2.getRequestedOversamplingFactor(), 2);
    EXPECT_EQ(processor.inputGain.load(), 1.0f);
}

TEST(RoVaParameterHooks, EqStatusChangesNothingAudible)
{
    // Two processors are built the same way, and only a has parameter 24 at 1. Each block's
    // channel 0 must match bit for bit over four blocks of the same noise.
    auto a = readyProcessor();
    auto b = readyProcessor();
    setHostParameter(*a, 24, 1.0f);
    juce::AudioBuffer<float> x = noiseBlock(2, 256, 3), y(x);
    for (int i = 0; i < 4; ++i)
    {
        process(*a, x);
        process(*b, y);
        ASSERT_TRUE(bitEqual(x.getReadPointer(0), y.getReadPointer(0), 256));
    }
}

// ---------------------------------------------------------------------------
// Metadata hooks

TEST(RoVaMetadataHooks, RoutingNamesSetTheMode)
{
    clearBanksFolder();
    RoVaAudioApplication processor;
    struct Case
    {
        Variant value;
        int expected;
    };
    // The cases run in order, and each expectation depends on the one before. An empty string, a
    // number and null leave mode 1 from Mono/Stereo. Matching is case-sensitive, so stereo falls
    // to Mono (0), as does Quad. Every call succeeds because no lock is set.
    const Case cases[] = {
        {Variant("Stereo"), 2}, {Variant("Mono/Stereo"), 1}, {Variant(""), 1},       {Variant(3.0), 1},
        {Variant(), 1},         {Variant("Mono"), 0},        {Variant("stereo"), 0}, {Variant("Stereo"), 2},
        {Variant("Quad"), 0}};
    for (const Case& c : cases)
    {
        EXPECT_TRUE(processor.setProgramMetadata(RoVaMetadata::routingKey, c.value).success);
        EXPECT_EQ(processor.routingMode.load(), c.expected);
    }
}

TEST(RoVaMetadataHooks, RoutingLockOverridesAndRefusesRoutingChanges)
{
    clearBanksFolder();
    RoVaAudioApplication processor;
    // Locking to Stereo sets mode 2 at once. A program routing change is then refused with Routing
    // locked, yet the program still stores the new value Mono.
    processor.setSessionMetadata(RoVaMetadata::routingLockedKey, Variant("Stereo"));
    EXPECT_EQ(processor.routingMode.load(), 2);
    const Vantor::OperationResult refused = processor.setProgramMetadata(RoVaMetadata::routingKey, Variant("Mono"));
    EXPECT_FALSE(refused.success);
    EXPECT_TRUE(refused.message == String("Routing locked"));
    EXPECT_EQ(processor.routingMode.load(), 2);
    EXPECT_TRUE(processor.getProgramMetadata(RoVaMetadata::routingKey).getString() == String("Mono"));
    // A program applied under the lock keeps the locked routing.
    processor.applyCurrentProgram();
    EXPECT_EQ(processor.routingMode.load(), 2);

    // Any other value locks to "Mono"; null unlocks and leaves the mode.
    processor.setSessionMetadata(RoVaMetadata::routingLockedKey, Variant("Surround"));
    EXPECT_EQ(processor.routingMode.load(), 0);
    processor.setSessionMetadata(RoVaMetadata::routingLockedKey, Variant(2.0));
    EXPECT_EQ(processor.routingMode.load(), 0);
    processor.setSessionMetadata(RoVaMetadata::routingLockedKey, Variant("Mono/Stereo"));
    processor.setSessionMetadata(RoVaMetadata::routingLockedKey, Variant());
    EXPECT_EQ(processor.routingMode.load(), 1);
    // Once unlocked, routing changes succeed and take effect again.
    EXPECT_TRUE(processor.setProgramMetadata(RoVaMetadata::routingKey, Variant("Stereo")).success);
    EXPECT_EQ(processor.routingMode.load(), 2);
    // Other session keys change nothing.
    processor.setSessionMetadata(RoVaMetadata::activeViewKey, Variant("AmplifierBack"));
    EXPECT_EQ(processor.routingMode.load(), 2);
}

TEST(RoVaMetadataHooks, ImpulseResponsePathsGoToBothChains)
{
    clearBanksFolder();
    RoVaAudioApplication processor;
    // Both cabinet keys write the same chain key, so both chains hold whichever path was set last;
    // the program keeps each path under its own key.
    EXPECT_TRUE(processor.setProgramMetadata(RoVaMetadata::cab1IRPathKey, Variant("/cab/one.wav")).success);
    for (Vantor::Rova* chain : {&processor.amplifier1, &processor.amplifier2})
        EXPECT_TRUE(chain->getMetadata(RoVaMetadata::irPathKey).getString() == String("/cab/one.wav"));
    EXPECT_TRUE(processor.setProgramMetadata(RoVaMetadata::cab2IRPathKey, Variant("/cab/two.wav")).success);
    for (Vantor::Rova* chain : {&processor.amplifier1, &processor.amplifier2})
        EXPECT_TRUE(chain->getMetadata(RoVaMetadata::irPathKey).getString() == String("/cab/two.wav"));
    // Kept in the program (and so in states and bank files).
    EXPECT_TRUE(processor.getProgramMetadata(RoVaMetadata::cab1IRPathKey).getString() == String("/cab/one.wav"));
    // Programs and banks holding these paths still pass validation, so they can be saved and
    // restored.
    EXPECT_TRUE(processor.validateProgram(*processor.findCurrentProgram()).success);
    EXPECT_TRUE(processor.validateProgramBank(*processor.findCurrentBank()).success);
}

// ---------------------------------------------------------------------------
// Preparation

TEST(RoVaPreparation, RateReachesGatesChainsAndMeters)
{
    clearBanksFolder();
    RoVaAudioApplication processor;
    // The rates come in no particular order, to show each preparation replaces the last one's
    // rate. Gates, chains, meters and block size all follow, with the chain head at four times the
    // rate.
    for (double rate : {48000.0, 96000.0, 44100.0, 192000.0, 88200.0})
    {
        SCOPED_TRACE(rate);
        processor.prepareToPlay(rate, 512);
        const float r = static_cast<float>(rate);
        EXPECT_EQ(processor.noiseGate1.getSampleRate(), r);
        EXPECT_EQ(processor.noiseGate2.getSampleRate(), r);
        EXPECT_EQ(processor.amplifier1.getSampleRate(), r);
        EXPECT_EQ(processor.amplifier2.getHead().getSampleRate(), 4.0f * r);
        EXPECT_EQ(processor.amplifier1.getBlockSize(), 512);
        // Computed in float with the same expression, so the exact comparison holds. At 48000 Hz
        // this is 1 - exp(-1000 / 9600000) ≈ 1.0417e-4.
        const float coefficient = 1.0f - std::exp(-1000.0f / (r * 200.0f));
        EXPECT_EQ(processor.outputMeterRight.getCoefficient(), coefficient);
        EXPECT_EQ(processor.inputMeterLeft.getSampleRate(), r);
    }
    // Oversampling 8 shows in the head rate at the next preparation: 8 * 48000 = 384000 Hz for
    // both chains.
    setHostParameter(processor, 23, 1.0f);
    processor.prepareToPlay(48000.0, 512);
    EXPECT_EQ(processor.amplifier1.getHead().getSampleRate(), 384000.0f);
    EXPECT_EQ(processor.amplifier2.getHead().getSampleRate(), 384000.0f);
}

// ---------------------------------------------------------------------------
// Block processing

// The first block after a preparation plays its input, after construction
// and after the program's audio device restarts (release, then prepare).
TEST(RoVaProcessing, FirstBlockAfterAPreparationSounds)
{
    clearBanksFolder();
    RoVaAudioApplication processor;
    // Pass 0 runs right after construction and pass 1 after a release and a new preparation. No
    // silence is played first, and each pass uses a different seed.
    for (int start = 0; start < 2; ++start)
    {
        if (start > 0)
            processor.releaseResources();
        processor.prepareToPlay(48000.0, 512);
        juce::AudioBuffer<float> buffer = noiseBlock(2, 512, 10u + unsigned(start));
        process(processor, buffer);
        EXPECT_GT(energy(buffer.getReadPointer(0), 512), 0.0) << start;
    }
}

TEST(RoVaProcessing, MonoCopiesChannelZeroAndMirrorsTheMeters)
{
    // Mono reads only channel 0, so the right input meter stays 0. The output is written to both
    // channels bit for bit, and the right output meter equals the left.
    auto processor = readyProcessor();
    juce::AudioBuffer<float> buffer = noiseBlock(2, 256, 20);
    process(*processor, buffer);
    EXPECT_GT(energy(buffer.getReadPointer(0), 256), 0.0);
    EXPECT_TRUE(bitEqual(buffer.getReadPointer(0), buffer.getReadPointer(1), 256));
    EXPECT_GT(processor->inputMeterLeft.getState(), 0.0f);
    EXPECT_EQ(processor->inputMeterRight.getState(), 0.0f);
    EXPECT_GT(processor->outputMeterLeft.getState(), 0.0f);
    EXPECT_EQ(processor->outputMeterRight.getState(), processor->outputMeterLeft.getState());
}

TEST(RoVaProcessing, InputMeterFollowsThePeakRuleAfterTheInputGain)
{
    auto processor = readyProcessor();
    setHostParameter(*processor, 0, 0.75f);
    juce::AudioBuffer<float> buffer = noiseBlock(2, 256, 21);
    const std::vector<float> x(buffer.getReadPointer(0), buffer.getReadPointer(0) + 256);
    const float start = processor->inputMeterLeft.getState();
    const float c = processor->inputMeterLeft.getCoefficient();
    const float gain = processor->inputGain.load();
    // The expected meter is rebuilt from the same input: each |x * gain| above the level replaces
    // it, and anything lower pulls the level toward it by the coefficient. The comparison is
    // exact, so this expression must match the meter's arithmetic.
    float level = start;
    for (float v : x)
    {
        const float a = std::fabs(v * gain);
        level = a > level ? a : (a - level) * c + level;
    }
    process(*processor, buffer);
    EXPECT_EQ(processor->inputMeterLeft.getState(), level);
}

TEST(RoVaProcessing, EveryRoutingRunsMonoWithOneOutput)
{
    // The reference keeps the default Mono routing. In every routing, a processor with one input
    // and one output must give the reference's channel 0, with its right input meter at 0 and its
    // right output meter copying the left.
    for (const char* routing : {"Mono", "Mono/Stereo", "Stereo"})
    {
        SCOPED_TRACE(routing);
        clearBanksFolder();
        RoVaAudioApplication mono;
        RoVaAudioApplication reference;
        ASSERT_TRUE(mono.setBusesLayout({{juce::AudioChannelSet::mono()}, {juce::AudioChannelSet::mono()}}));
        setRouting(mono, routing);
        for (auto* p : {&mono, &reference})
        {
            p->prepareToPlay(48000.0, 256);
            playSilenceToSettle(*p, 48000.0, 256);
        }
        juce::AudioBuffer<float> one = noiseBlock(1, 256, 30);
        // The same seed as above, so both buffers have an identical channel 0.
        juce::AudioBuffer<float> two = noiseBlock(2, 256, 30);
        process(mono, one);
        process(reference, two);
        EXPECT_TRUE(bitEqual(one.getReadPointer(0), two.getReadPointer(0), 256));
        EXPECT_EQ(mono.inputMeterRight.getState(), 0.0f);
        EXPECT_EQ(mono.outputMeterRight.getState(), mono.outputMeterLeft.getState());
    }
}

TEST(RoVaProcessing, MonoStereoLeftIsTheMonoPathAndRightComesFromTheCabinet)
{
    auto mono = readyProcessor(48000.0, 256, "Mono");
    auto monoStereo = readyProcessor(48000.0, 256, "Mono/Stereo");
    // Right-channel energy is summed over 8 blocks rather than checked per block, because the
    // right side starts late. At 48 kHz, 20 ms is 960 samples, reached in the fourth block of 256.
    double rightEnergy = 0.0;
    for (int block = 0; block < 8; ++block)
    {
        juce::AudioBuffer<float> a = noiseBlock(2, 256, 40u + unsigned(block));
        juce::AudioBuffer<float> b(a);
        process(*mono, a);
        process(*monoStereo, b);
        ASSERT_TRUE(bitEqual(a.getReadPointer(0), b.getReadPointer(0), 256)) << block;
        rightEnergy += energy(b.getReadPointer(1), 256);
    }
    EXPECT_GT(rightEnergy, 0.0);
    EXPECT_EQ(monoStereo->inputMeterRight.getState(), 0.0f);
    EXPECT_GT(monoStereo->outputMeterRight.getState(), 0.0f);
    // The right output meter follows its own cabinet signal, unlike Mono, where it equals the
    // left.
    EXPECT_NE(monoStereo->outputMeterRight.getState(), monoStereo->outputMeterLeft.getState());
}

TEST(RoVaProcessing, StereoRunsOneGateAndChainPerChannel)
{
    auto stereo = readyProcessor(48000.0, 256, "Stereo");
    auto left = readyProcessor(48000.0, 256, "Mono");
    auto right = readyProcessor(48000.0, 256, "Mono");
    // Parameter 1 at 0.2 activates the gates at -90 + 18 = -72 dB on all three processors, so the
    // gates take part in the comparison.
    for (auto* p : {stereo.get(), left.get(), right.get()})
        setHostParameter(*p, 1, 0.2f);
    for (int block = 0; block < 6; ++block)
    {
        juce::AudioBuffer<float> both = noiseBlock(2, 256, 50u + unsigned(block));
        // Each mono reference gets one channel of the stereo input on its channel 0 and silence on
        // channel 1, which Mono does not read.
        juce::AudioBuffer<float> l(2, 256), r(2, 256);
        l.copyFrom(0, 0, both, 0, 0, 256);
        r.copyFrom(0, 0, both, 1, 0, 256);
        process(*stereo, both);
        process(*left, l);
        process(*right, r);
        ASSERT_TRUE(bitEqual(both.getReadPointer(0), l.getReadPointer(0), 256)) << block;
        ASSERT_TRUE(bitEqual(both.getReadPointer(1), r.getReadPointer(0), 256)) << block;
    }
    EXPECT_EQ(stereo->inputMeterRight.getState(), right->inputMeterLeft.getState());
    EXPECT_EQ(stereo->outputMeterRight.getState(), right->outputMeterLeft.getState());
}

TEST(RoVaProcessing, StereoWithOneInputProcessesSilenceOnTheSecondChannel)
{
    clearBanksFolder();
    RoVaAudioApplication processor;
    // Mono input bus with a stereo output: the second channel reaches its chain as silence, and
    // after settling that chain outputs exactly 0.
    ASSERT_TRUE(processor.setBusesLayout({{juce::AudioChannelSet::mono()}, {juce::AudioChannelSet::stereo()}}));
    setRouting(processor, "Stereo");
    processor.prepareToPlay(48000.0, 256);
    playSilenceToSettle(processor, 48000.0, 256);
    juce::AudioBuffer<float> buffer = noiseBlock(2, 256, 60);
    process(processor, buffer);
    EXPECT_GT(energy(buffer.getReadPointer(0), 256), 0.0);
    EXPECT_EQ(energy(buffer.getReadPointer(1), 256), 0.0);
    EXPECT_EQ(processor.inputMeterRight.getState(), 0.0f);
}

TEST(RoVaProcessing, NonFiniteOutputIsCleanedAndResetsOnce)
{
    // Stereo with a NaN only on the right. The left must leave bit-equal to an undisturbed
    // reference, and the right is cleaned. The single reset clears every meter, including the left
    // output meter, whose channel was fine.
    auto processor = readyProcessor<CountingProcessor>(48000.0, 256, "Stereo");
    auto reference = readyProcessor<CountingProcessor>(48000.0, 256, "Stereo");
    juce::AudioBuffer<float> buffer = noiseBlock(2, 256, 70);
    juce::AudioBuffer<float> expected(buffer);
    buffer.setSample(1, 100, std::numeric_limits<float>::quiet_NaN());
    process(*processor, buffer);
    process(*reference, expected);
    // Channel 0 leaves as it would have; channel 1's non-finite samples are 0.
    EXPECT_TRUE(bitEqual(buffer.getReadPointer(0), expected.getReadPointer(0), 256));
    EXPECT_TRUE(allFinite(buffer));
    EXPECT_EQ(processor->resets, 1);
    EXPECT_EQ(processor->outputMeterLeft.getState(), 0.0f);
    EXPECT_EQ(processor->inputMeterRight.getState(), 0.0f);

    // The next block is finite and sounds again.
    juce::AudioBuffer<float> next = noiseBlock(2, 256, 71);
    process(*processor, next);
    EXPECT_TRUE(allFinite(next));
    EXPECT_GT(energy(next.getReadPointer(1), 256), 0.0);
    EXPECT_EQ(processor->resets, 1);
}

TEST(RoVaProcessing, NonFiniteInBothChannelsResetsOnce)
{
    for (const char* routing : {"Mono/Stereo", "Stereo", "Mono"})
    {
        SCOPED_TRACE(routing);
        // Blocks of 128 with +inf on the left and -inf on the right. In every routing, two faulty
        // channels cost a single reset, and in Mono the cleaned channels stay identical.
        auto processor = readyProcessor<CountingProcessor>(48000.0, 128, routing);
        juce::AudioBuffer<float> buffer = noiseBlock(2, 128, 80);
        buffer.setSample(0, 3, std::numeric_limits<float>::infinity());
        buffer.setSample(1, 7, -std::numeric_limits<float>::infinity());
        process(*processor, buffer);
        EXPECT_TRUE(allFinite(buffer));
        EXPECT_EQ(processor->resets, 1);
        if (std::string(routing) == "Mono")
        {
            EXPECT_TRUE(bitEqual(buffer.getReadPointer(0), buffer.getReadPointer(1), 128));
        }
        juce::AudioBuffer<float> next = noiseBlock(2, 128, 81);
        process(*processor, next);
        EXPECT_TRUE(allFinite(next));
        EXPECT_EQ(processor->resets, 1);
    }
}

// One input sample far beyond anything audio reaches (a broken plug-in
// upstream, a host glitch) stays finite through the chain, but the filters
// and detectors would hold it for seconds and silence the output. Whatever
// finite sample came, once the input is back to normal the output is back to
// its normal level within the next block: within 6 dB of a processor that
// never saw the sample, over that block (a restarted sag lets the first
// block through up to 4 dB louder). A sample beyond the bound no audio
// reaches restarts the chain once, as non-finite output does; one below it
// needs no restart.
TEST(RoVaProcessing, AnyFiniteSpikeLeavesTheOutputAtItsLevelFromTheNextBlock)
{
    constexpr int n = 256;
    const float bound = RoVaAudioApplication::largestPlausibleSample;
    struct Voicing
    {
        const char* name;
        std::vector<std::pair<int, float>> parameters;
    };
    // The defaults, and a saturated voicing whose sag follows the signal.
    const Voicing voicings[] = {{"defaults", {}},
                                {"pedal into full gain with sag", {{2, 1.0f}, {3, 1.0f}, {7, 1.0f}, {18, 1.0f}}}};
    // The expected reset count is 1 exactly when |spike| > bound, so values on both sides of the
    // bound are covered: 0.5 * bound and bound itself expect none, and 1.001 * bound expects one.
    // With 2 voicings and 2 routings, this makes 36 pairs.
    const float spikes[] = {4.0f, 100.0f, 0.5f * bound, bound, 1.001f * bound, -1.0e5f, 1.0e20f, 1.0e30f, FLT_MAX};
    for (const Voicing& voicing : voicings)
        for (const char* routing : {"Mono", "Stereo"})
            for (float spike : spikes)
            {
                SCOPED_TRACE(std::string(voicing.name) + ", " + routing + ", spike " + std::to_string(spike));
                auto processor = readyProcessor<CountingProcessor>(48000.0, n, routing);
                auto reference = readyProcessor<CountingProcessor>(48000.0, n, routing);
                // The voicing is set on both processors alike, so only the spike tells them apart.
                for (const auto& [index, value] : voicing.parameters)
                {
                    setHostParameter(*processor, index, value);
                    setHostParameter(*reference, index, value);
                }
                // Forty blocks of the chord before the spike, 10240 samples or about 0.21 s at 48
                // kHz, so filters and detectors are following a playing signal when the spike
                // comes.
                for (int b = 0; b < 40; ++b)
                {
                    juce::AudioBuffer<float> a = guitarBlock(b, n), r = guitarBlock(b, n);
                    process(*processor, a);
                    process(*reference, r);
                }
                juce::AudioBuffer<float> hit = guitarBlock(40, n), clean = guitarBlock(40, n);
                // The spike replaces sample 100 of the left input only.
                hit.setSample(0, 100, spike);
                process(*processor, hit);
                process(*reference, clean);
                // Even the block holding the spike may contain no sample past the bound, whatever
                // the spike.
                EXPECT_TRUE(allFinite(hit));
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; ++i)
                        ASSERT_LE(std::fabs(hit.getSample(c, i)), bound);
                EXPECT_EQ(processor->resets, std::fabs(spike) > bound ? 1 : 0);

                juce::AudioBuffer<float> next = guitarBlock(41, n), expected = guitarBlock(41, n);
                process(*processor, next);
                process(*reference, expected);
                // Printed for every case, so the level gap can be read in the log even when the
                // check passes.
                std::printf("%-30s %-6s spike %10.4g: the next block %+5.1f dB against the undisturbed, %d restart\n",
                            voicing.name, routing, double(spike), levelDb(next, 0) - levelDb(expected, 0),
                            processor->resets);
                // The comparison covers the whole next block, on channel 0 only.
                EXPECT_NEAR(levelDb(next, 0), levelDb(expected, 0), 6.0);
            }
}

// The last defence at the output, met as a fault inside the chain brings it:
// from an ordinary guitar signal, one stage (a cabinet convolution, given for
// one block a gain no setting reaches) makes samples that are not finite or
// far beyond anything audio reaches. Nothing of that leaves the processor,
// the meters start over, the chain restarts once, and a few blocks later
// every channel plays at the level of a processor that never failed (within
// 6 dB; after a restart the right side of "Mono/Stereo" starts 20 ms late).
TEST(RoVaProcessing, AStageThatBlowsUpIsSilencedAndTheChainRestartsOnce)
{
    constexpr int n = 256;
    const float bound = RoVaAudioApplication::largestPlausibleSample;
    struct Stage
    {
        const char* routing;
        int chain; // 1 or 2
        int side;  // of the cabinet: 0 left, 1 right
    };
    // Five places a fault can start: the one chain in Mono, either cabinet side of the first chain
    // in Mono/Stereo, and each chain in Stereo. Each runs once with an infinite gain and once with
    // a finite 1e8, 10 cases in all.
    const Stage stages[] = {
        {"Mono", 1, 0}, {"Mono/Stereo", 1, 0}, {"Mono/Stereo", 1, 1}, {"Stereo", 1, 0}, {"Stereo", 2, 0}};
    const struct
    {
        const char* name;
        float gain;
    } faults[] = {{"not finite", std::numeric_limits<float>::infinity()}, {"beyond the bound", 1.0e8f}};
    for (const Stage& stage : stages)
        for (const auto& fault : faults)
        {
            SCOPED_TRACE(std::string(stage.routing) + ", chain " + std::to_string(stage.chain) + " side " +
                         std::to_string(stage.side) + ", " + fault.name);
            auto processor = readyProcessor<CountingProcessor>(48000.0, n, stage.routing);
            auto reference = readyProcessor<CountingProcessor>(48000.0, n, stage.routing);
            Vantor::CabinetSimulator& cabinet =
                (stage.chain == 1 ? processor->amplifier1 : processor->amplifier2).getCabinetSimulator();
            // The gain goes to every model of the chosen side, so the fault appears whichever
            // model the program selects. It is set for exactly one block and put back to 1 before
            // the checks.
            const auto setStageGain = [&](float gain)
            {
                for (int model = 0; model < Vantor::CabinetSimulator::numModels; ++model)
                    cabinet.getProcessor(stage.side, model).preGain = gain;
            };
            int block = 0;
            // Twenty blocks play in before the fault, so the meters are above zero when the fault
            // is met.
            for (; block < 20; ++block)
            {
                juce::AudioBuffer<float> a = guitarBlock(block, n), r = guitarBlock(block, n);
                process(*processor, a);
                process(*reference, r);
            }

            setStageGain(fault.gain);
            juce::AudioBuffer<float> hit = guitarBlock(block, n);
            process(*processor, hit);
            setStageGain(1.0f);
            // Whether the fault made infinities or merely huge finite samples, nothing past the
            // bound leaves, the chain resets once, and every meter is back at 0.
            EXPECT_EQ(sampleBeyond(hit, bound), "");
            EXPECT_EQ(processor->resets, 1);
            for (auto* meter : {&processor->inputMeterLeft, &processor->inputMeterRight, &processor->outputMeterLeft,
                                &processor->outputMeterRight})
                EXPECT_EQ(meter->getState(), 0.0f);

            // The reference processes the block the processor failed on, keeping both at the same
            // place in the chord; block then moves on to 21.
            juce::AudioBuffer<float> clean = guitarBlock(block++, n);
            process(*reference, clean);
            juce::AudioBuffer<float> next, expected;
            // Up to 8 blocks follow the fault. The first block still past the bound stops the
            // loop, and the level check then uses that block.
            for (int k = 0; k < 8; ++k, ++block)
            {
                next = guitarBlock(block, n);
                expected = guitarBlock(block, n);
                process(*processor, next);
                process(*reference, expected);
                const std::string beyond = sampleBeyond(next, bound);
                EXPECT_EQ(beyond, "") << "block " << k << " after";
                if (!beyond.empty())
                    break;
            }
            // Both channels are compared, so in Mono/Stereo the late right side must have caught
            // up within the 8 blocks; 960 samples at 48 kHz is under four blocks.
            for (int c = 0; c < 2; ++c)
                EXPECT_NEAR(levelDb(next, c), levelDb(expected, c), 6.0) << "channel " << c;
            // Still one reset: the recovery must not trigger another.
            EXPECT_EQ(processor->resets, 1);
        }
}

TEST(RoVaProcessing, ResetClearsMetersKeepsGainsAndRouting)
{
    auto processor = readyProcessor(48000.0, 128, "Mono/Stereo");
    setHostParameter(*processor, 0, 0.75f);
    // Past the right side's 20 ms.
    for (int block = 0; block < 10; ++block)
    {
        juce::AudioBuffer<float> buffer = noiseBlock(2, 128, 90u + unsigned(block));
        process(*processor, buffer);
    }
    // Ten blocks of 128 at 48 kHz make 1280 samples, more than the 960 of 20 ms, so the right side
    // has started and its meter has something to lose.
    ASSERT_GT(processor->outputMeterRight.getState(), 0.0f);
    // A direct reset clears every meter but leaves the input gain at +6 dB (1.9952624 from 0.75)
    // and the routing at Mono/Stereo (1).
    processor->resetProcessing();
    for (auto* meter : {&processor->inputMeterLeft, &processor->inputMeterRight, &processor->outputMeterLeft,
                        &processor->outputMeterRight})
        EXPECT_EQ(meter->getState(), 0.0f);
    EXPECT_FLOAT_EQ(processor->inputGain.load(), 1.9952624f);
    EXPECT_EQ(processor->routingMode.load(), 1);
}

TEST(RoVaProcessing, EmptyBlocksAndBlocksLongerThanPrepared)
{
    for (const char* routing : {"Mono", "Mono/Stereo", "Stereo"})
    {
        SCOPED_TRACE(routing);
        // An empty block changes nothing and causes no reset. One block of 1000 samples, longer
        // than the 128 prepared, must give the same samples as eight pieces: seven of 128 and one
        // of 104.
        auto whole = readyProcessor<CountingProcessor>(44100.0, 128, routing);
        auto pieces = readyProcessor<CountingProcessor>(44100.0, 128, routing);
        juce::AudioBuffer<float> empty(2, 0);
        process(*whole, empty);
        EXPECT_EQ(whole->resets, 0);

        juce::AudioBuffer<float> a = noiseBlock(2, 1000, 100);
        juce::AudioBuffer<float> b(a);
        process(*whole, a);
        for (int pos = 0; pos < 1000; pos += 128)
        {
            // This constructor refers to b's own channel data from pos onward without copying, so
            // processing the piece writes its output into b.
            juce::AudioBuffer<float> piece(b.getArrayOfWritePointers(), 2, pos, std::min(128, 1000 - pos));
            process(*pieces, piece);
        }
        // Meters and the output check see the same samples either way.
        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE(bitEqual(a.getReadPointer(c), b.getReadPointer(c), 1000)) << c;
        // Equal right output meters show the meters ran over the same samples both ways.
        EXPECT_EQ(whole->outputMeterRight.getState(), pieces->outputMeterRight.getState());
        EXPECT_GT(energy(a.getReadPointer(0), 1000), 0.0);
    }
}

TEST(RoVaState, SavedStateRestoresInAFreshProcessorByteForByte)
{
    clearBanksFolder();
    RoVaAudioApplication first;
    // Three host parameters, the program routing and the session view move away from the start
    // state, so the saved state differs from a fresh one in parameters, program metadata and
    // session metadata.
    setHostParameter(first, 7, 0.83f);
    setHostParameter(first, 30, 0.25f);
    setHostParameter(first, 23, 1.0f);
    first.setProgramMetadata(RoVaMetadata::routingKey, Variant("Mono/Stereo"));
    first.setSessionMetadata(RoVaMetadata::activeViewKey, Variant("AmplifierBack"));
    juce::MemoryBlock state;
    first.getStateInformation(state);

    RoVaAudioApplication second;
    // Before any preparation, as hosts restore a session.
    second.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    juce::MemoryBlock again;
    second.getStateInformation(again);
    // Saving again must give the same bytes, so nothing is lost or reordered on the way through.
    // Host parameter 7 arrives at chain index 6, and oversampling 8 shows as 384000 Hz once
    // prepared at 48 kHz.
    EXPECT_EQ(again, state);
    EXPECT_EQ(second.routingMode.load(), 1);
    EXPECT_EQ(second.amplifier1.getParameterValue(6), 0.83f);
    EXPECT_EQ(second.amplifier2.getRequestedOversamplingFactor(), 8);
    second.prepareToPlay(48000.0, 256);
    EXPECT_EQ(second.amplifier1.getHead().getSampleRate(), 384000.0f);
}

TEST(RoVaSanitizeBuffer, CleansWhatIsNotFiniteOrBeyondTheBound)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float bound = RoVaAudioApplication::largestPlausibleSample;
    // past is the next float above the bound, the smallest value that must be cleaned.
    const float past = std::nextafter(bound, inf);
    struct Case
    {
        std::vector<float> in;
        bool failed;
        std::vector<float> out;
    };
    // failed reports whether any sample was replaced. Replaced samples become 0, all others stay
    // bit for bit, and an empty run reports nothing to clean.
    const Case cases[] = {
        {{0.5f, -0.25f, 1.0f}, false, {0.5f, -0.25f, 1.0f}},
        // The bound itself is still sound.
        {{bound, -bound, 0.0f}, false, {bound, -bound, 0.0f}},
        {{0.5f, nan, 1.0f}, true, {0.5f, 0.0f, 1.0f}},
        {{inf, 2.0f, -inf}, true, {0.0f, 2.0f, 0.0f}},
        {{inf, -inf}, true, {0.0f, 0.0f}},
        // Finite, but no audio: cleaned as well.
        {{0.5f, past, -past, bound}, true, {0.5f, 0.0f, 0.0f, bound}},
        {{FLT_MAX, -FLT_MAX, 1.0f}, true, {0.0f, 0.0f, 1.0f}},
        {{}, false, {}},
    };
    for (size_t k = 0; k < std::size(cases); ++k)
    {
        SCOPED_TRACE(k);
        std::vector<float> x = cases[k].in;
        EXPECT_EQ(sanitizeBuffer(x.data(), static_cast<int>(x.size())), cases[k].failed);
        ASSERT_EQ(x.size(), cases[k].out.size());
        EXPECT_TRUE(bitEqual(x.data(), cases[k].out.data(), static_cast<int>(x.size())));
    }
    // Long runs: one sample anywhere is found.
    for (int n : {1, 7, 128, 8192})
        for (int at : {0, n / 2, n - 1})
        {
            // A run of 0.25 with one NaN at the start, the middle or the end. A second pass must
            // find nothing, so the first left no offending sample behind.
            std::vector<float> x(static_cast<size_t>(n), 0.25f);
            x[static_cast<size_t>(at)] = nan;
            EXPECT_TRUE(sanitizeBuffer(x.data(), n)) << n << " " << at;
            EXPECT_EQ(x[static_cast<size_t>(at)], 0.0f);
            EXPECT_FALSE(sanitizeBuffer(x.data(), n)) << n << " " << at;
        }
}

#ifdef QUARNET_COUNTS_ALLOCATIONS

TEST(RoVaAudioThread, EveryRoutingAParameterSweepAndTheBypassAllocateNothing)
{
    // The warm-up below runs before the counter exists, so whatever each model allocates on first
    // use is not counted.
    auto processor = readyProcessor(48000.0, 256);
    juce::AudioBuffer<float> buffer = noiseBlock(2, 1024, 110);
    juce::MidiBuffer midi;
    // Every model's response taken up once before counting.
    for (int k = 0; k < 22; ++k)
    {
        // Midpoints of 22 equal slices of 0..1: k = 0 gives 0.5 / 22 ≈ 0.0227, and k = 21 gives
        // about 0.977.
        const float v = (static_cast<float>(k) + 0.5f) / 22.0f;
        for (int index : {26, 28, 30})
            processor->parameterValueChanged(index, v);
        // The two routings besides Mono, the routing the processor was readied in, run during the
        // warm-up too.
        for (const char* routing : {"Mono/Stereo", "Stereo"})
        {
            setRouting(*processor, routing);
            juce::AudioBuffer<float> piece(buffer.getArrayOfWritePointers(), 2, 0, 256);
            processor->processBlock(piece, midi);
        }
    }

    // Counting starts here. All three routings, eleven parameter steps, four block sizes and one
    // faulty block per routing must allocate nothing.
    quarnet_test::AllocationCounter counter;
    for (int routing = 0; routing < 3; ++routing)
    {
        // What the metadata hook stores; the hook itself runs on the message thread.
        processor->routingMode = routing;
        for (int step = 0; step <= 10; ++step)
        {
            const float v = static_cast<float>(step) / 10.0f;
            // The host's path for a parameter change, any thread.
            for (int i = 0; i < 38; ++i)
                processor->parameterValueChanged(i, i == 37 || i == 0 ? 0.5f : v);
            // Sizes from 1 to 1024; 1024 is four times the prepared 256, so blocks longer than
            // prepared are covered too.
            for (int n : {1, 100, 256, 1024})
            {
                juce::AudioBuffer<float> piece(buffer.getArrayOfWritePointers(), 2, 0, n);
                // Every other step under the host's bypass: its cross-fades
                // and its pieces longer than the input's copy.
                if (step % 2 == 1)
                    processor->processBlockBypassed(piece, midi);
                else
                    processor->processBlock(piece, midi);
            }
        }
        // A NaN in a 64-sample block runs the output check and its reset in each routing while
        // counting.
        juce::AudioBuffer<float> faulty(buffer.getArrayOfWritePointers(), 2, 0, 64);
        faulty.setSample(0, 5, std::numeric_limits<float>::quiet_NaN());
        processor->processBlock(faulty, midi);
    }
    EXPECT_EQ(counter.count(), 0);
}

#endif

#if !defined(QUARNET_SANITIZED_BUILD) && !defined(_WIN32)

namespace
{
std::size_t heapInUse()
{
    // mallinfo2 is glibc's. uordblks counts bytes in chunks in use and hblkhd bytes mapped
    // separately, so their sum is the heap held.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
} // namespace

// The first instance in a process also fills the process-wide store of
// prepared responses; both are counted.
TEST(RoVaFootprint, ConstructionAndPreparationAt48kHoldUnder64Megabytes)
{
    clearBanksFolder();
    // Only construction and preparation are measured. The growth in heap held is reported in MB of
    // 1048576 bytes and must stay under 64, while the time is printed and recorded but not
    // checked.
    const std::size_t before = heapInUse();
    const auto start = std::chrono::steady_clock::now();
    auto processor = std::make_unique<RoVaAudioApplication>();
    processor->prepareToPlay(48000.0, 512);
    const auto end = std::chrono::steady_clock::now();
    const double megabytes = static_cast<double>(heapInUse() - before) / 1048576.0;
    const double milliseconds = std::chrono::duration<double, std::milli>(end - start).count();
    std::printf("one processor constructed and prepared at 48 kHz, blocks of 512: %.1f MB held, %.0f ms\n", megabytes,
                milliseconds);
    RecordProperty("megabytes", std::to_string(megabytes));
    RecordProperty("milliseconds", std::to_string(milliseconds));
    EXPECT_LT(megabytes, 64.0);
}

#endif

} // namespace rova_audio_application_test
