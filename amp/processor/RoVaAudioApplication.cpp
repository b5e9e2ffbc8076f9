#include "amp/processor/RoVaAudioApplication.h"

#include "amp/KnobTaper.h"
#include "amp/MetadataKeys.h"
#include "amp/head/RovaAmplifier.h"
#include "amp/simulators/CabinetSimulator.h"
#include "amp/simulators/EqCurveSimulator.h"
#include "amp/simulators/ImpedanceCurveSimulator.h"
#include "dsp/PolyphaseIIROversamplingCascade.h"
#include "editor/RoVaAudioApplicationEditor.h"
#include "framework/FactoryBankCopy.h"
#include "framework/GenericParameter.h"
#include "framework/PluginProperties.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

using Vantor::applyGainUnlessUnity;
using Vantor::OperationResult;
using Vantor::String;
using Vantor::Variant;

namespace
{
constexpr float constructionRate = 44100.0f;
constexpr float meterMilliseconds = 200.0f;
// How long the chains run on silence before the first block.
constexpr double settlingMilliseconds = 250.0;

using Host = RoVaAudioApplication;

struct ParameterDefinition
{
    int index;
    const char* name;
    float defaultValue;
};

// The oversampling factor keeps its generic record.
const ParameterDefinition parameterTable[] = {
    {Host::inputLevelParameter, "Input Level", 0.5f},
    {Host::noiseGateThresholdParameter, "Noise Gate Threshold", 0.0f},
    {Host::overdriveStatusParameter, "Overdrive Status", 0.0f},
    {Host::overdriveBoostParameter, "Overdrive Boost", 0.0f},
    {Host::overdriveLowParameter, "Overdrive Low", 0.0f},
    {Host::preampStatusParameter, "Preamp Status", 1.0f},
    {Host::preampModeParameter, "Preamp Mode", 0.0f},
    {Host::preampGainParameter, "Preamp Gain", 0.5f},
    {Host::preampBassParameter, "Preamp Bass", 0.5f},
    {Host::preampMidsParameter, "Preamp Mids", 0.5f},
    {Host::preampTrebleParameter, "Preamp Treble", 0.5f},
    {Host::preampVolumeParameter, "Preamp Volume", 0.5f},
    {Host::powerampStatusParameter, "Poweramp Status", 1.0f},
    {Host::powerampInputGainParameter, "Poweramp Input Gain", 0.833f},
    {Host::powerampVolumeParameter, "Poweramp Volume", 0.5f},
    {Host::powerampDepthParameter, "Poweramp Depth", 0.5f},
    {Host::powerampPresenceParameter, "Poweramp Presence", 0.5f},
    {Host::powerampFeedbackParameter, "Poweramp Feedback", 1.0f},
    {Host::powerampSagParameter, "Poweramp Sag", 0.0f},
    {Host::powerampResonanceParameter, "Poweramp Resonance", 0.0f},
    {Host::powerampBiasParameter, "Poweramp Bias", 0.5f},
    {Host::powerampTubesTypeParameter, "Poweramp Tubes Type", 0.0f},
    {Host::powerampOutputLevelParameter, "Poweramp Output Level", 0.5f},
    {Host::eqStatusParameter, "Eq Status", 0.0f},
    {Host::impedanceCurveStatusParameter, "Impedance Curve Status", 1.0f},
    {Host::impedanceCurveModelParameter, "Impedance Curve Model", 0.0f},
    {Host::eqCurveStatusParameter, "Eq Curve Status", 1.0f},
    {Host::eqCurveModelParameter, "Eq Curve Model", 0.0f},
    {Host::cabinetStatusParameter, "Cabinet Status", 1.0f},
    {Host::cabinetModelParameter, "Cabinet Model", 0.0f},
    {Host::cabinetLeftHighPassParameter, "Cab L HPF", 0.0f},
    {Host::cabinetLeftLowPassParameter, "Cab L LPF", 1.0f},
    {Host::cabinetLeftResonanceParameter, "Cab L Resonance", 0.0f},
    {Host::cabinetRightHighPassParameter, "Cab R HPF", 0.0f},
    {Host::cabinetRightLowPassParameter, "Cab R LPF", 1.0f},
    {Host::cabinetRightResonanceParameter, "Cab R Resonance", 0.0f},
    {Host::outputLevelParameter, "Output Level", 0.5f},
};

const Vantor::ParameterRange unitRange{0.0f, 1.0f, 0, true, true};

// How a host shows a parameter's value.
enum class Shown
{
    number,
    inputLevel,
    outputLevel,
    onOff,
    valveType,
    oversampling,
    impedanceCurve,
    eqCurve,
    cabinet
};

Shown shownOf(int index)
{
    switch (index)
    {
        case Host::inputLevelParameter:
            return Shown::inputLevel;
        case Host::outputLevelParameter:
            return Shown::outputLevel;
        case Host::overdriveStatusParameter:
        case Host::overdriveBoostParameter:
        case Host::overdriveLowParameter:
        case Host::preampStatusParameter:
        case Host::preampModeParameter:
        case Host::powerampStatusParameter:
        case Host::eqStatusParameter:
        case Host::impedanceCurveStatusParameter:
        case Host::eqCurveStatusParameter:
        case Host::cabinetStatusParameter:
            return Shown::onOff;
        case Host::powerampTubesTypeParameter:
            return Shown::valveType;
        case Host::oversamplingParameter:
            return Shown::oversampling;
        case Host::impedanceCurveModelParameter:
            return Shown::impedanceCurve;
        case Host::eqCurveModelParameter:
            return Shown::eqCurve;
        case Host::cabinetModelParameter:
            return Shown::cabinet;
        default:
            return Shown::number;
    }
}

// The dB the footer's labels show: input 24 v - 12, output 48 v - 24.
const Vantor::ParameterTextToValueMapper& levelText(Shown shown)
{
    static const Vantor::ParameterTextToValueMapper input(-12.0f, 12.0f, 1, "dB");
    static const Vantor::ParameterTextToValueMapper output(-24.0f, 24.0f, 1, "dB");
    return shown == Shown::inputLevel ? input : output;
}

// The values of a parameter's choices: the switches' ends; the oversampling
// factor's and the valve type's ends and middle, where the editor's list and
// the factory bank put them; the models' band middles on the parameters'
// 0.01 grid, which the editor writes and the factory bank holds.
std::vector<float> choicesOf(Shown shown)
{
    int count = 0;
    switch (shown)
    {
        case Shown::onOff:
            return {0.0f, 1.0f};
        case Shown::oversampling:
        case Shown::valveType:
            return {0.0f, 0.5f, 1.0f};
        case Shown::impedanceCurve:
            count = Vantor::BuiltInImpulseResponses::numImpedanceCurveModels;
            break;
        case Shown::eqCurve:
            count = Vantor::BuiltInImpulseResponses::numEqCurveModels;
            break;
        case Shown::cabinet:
            count = Vantor::BuiltInImpulseResponses::numCabinetModels;
            break;
        default:
            return {};
    }
    std::vector<float> values;
    for (int i = 0; i < count; ++i)
        values.push_back(Vantor::switchValue(i, count));
    return values;
}

juce::String toJuceText(const String& text)
{
    return juce::String::fromUTF8(text.getBytes(), static_cast<int>(text.byteLength()));
}

// 10^((span·v − span/2)·0.05) in single precision: −span/2 dB at 0, unity at
// 0.5, +span/2 dB at 1.
float levelGain(float v, float spanDb)
{
    return std::pow(10.0f, (spanDb * v - 0.5f * spanDb) * 0.05f);
}

// Each meter is built for 44.1 kHz and 1 ms, then given its 200 ms release.
void setUpMeter(Vantor::PeakDetector<float>& meter)
{
    meter.setTime(meterMilliseconds);
}

// A bypassed gate copies its channel through double precision and back, which
// gives every sample back unchanged: the call is skipped.
void gate(Vantor::NoiseGate& noiseGate, float* samples, int numSamples)
{
    if (noiseGate.getEffectiveState() != Vantor::AudioProcessor::bypassed)
        noiseGate.process(samples, samples, numSamples);
}

using Meter = Vantor::PeakDetector<float>;

// Feeds M meters, each with its own channel, in one pass. Each meter's level
// depends on its previous value; running the independent recurrences side by
// side lets the processor overlap them. Same levels as feeding them one after
// another.
template <int M>
void feedMeters(Meter* const (&meters)[M], const float* const (&channels)[M], int numSamples)
{
    float level[M];
    float coefficient[M];
    for (int k = 0; k < M; ++k)
    {
        level[k] = meters[k]->getState();
        coefficient[k] = meters[k]->getCoefficient();
    }
    for (int i = 0; i < numSamples; ++i)
        for (int k = 0; k < M; ++k)
            level[k] = Meter::peakStep(std::fabs(channels[k][i]), level[k], coefficient[k]);
    for (int k = 0; k < M; ++k)
        meters[k]->setState(level[k]);
}
} // namespace

// ---------------------------------------------------------------------------

bool sanitizeBuffer(float* samples, int numSamples)
{
    // One pass decides for the usual block; only a failed one is cleaned.
    const float bound = RoVaAudioApplication::largestPlausibleSample;
    if (!holdsSamplesBeyond(samples, numSamples, bound))
        return false;
    for (int i = 0; i < numSamples; ++i)
        if (!(std::fabs(samples[i]) <= bound))
            samples[i] = 0.0f;
    return true;
}

namespace
{
// Four samples per step, in every build (a distribution's -O2 leaves the
// one-sample loop scalar): their magnitudes as the sign bit cleared.
typedef float FourSamples __attribute__((vector_size(16), aligned(4), may_alias));
typedef std::int32_t FourMasks __attribute__((vector_size(16)));
} // namespace

bool holdsSamplesBeyond(const float* samples, int numSamples, float bound)
{
    // NaN fails the comparison too.
    const FourSamples limit = {bound, bound, bound, bound};
    const FourMasks magnitude = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    FourMasks within = {-1, -1, -1, -1};
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        // Vector casts keep the bits.
        const FourMasks bits = (FourMasks) * reinterpret_cast<const FourSamples*>(samples + i);
        within &= (FourSamples)(bits & magnitude) <= limit;
    }
    int allWithin = (within[0] & within[1] & within[2] & within[3]) != 0 ? 1 : 0;
    for (; i < numSamples; ++i)
        allWithin &= static_cast<int>(std::fabs(samples[i]) <= bound);
    return allWithin == 0;
}

// ---------------------------------------------------------------------------

Vantor::Program RoVaAudioApplication::createStartProgram()
{
    Vantor::Program program{String(), numParameters};
    for (const ParameterDefinition& p : parameterTable)
        program.defineParameter(p.index, p.name, p.defaultValue, unitRange);
    program.addMetadata(RoVaMetadata::cab1IRPathKey, Variant());
    program.addMetadata(RoVaMetadata::cab2IRPathKey, Variant());
    program.addMetadata(RoVaMetadata::routingKey, Variant(RoVaMetadata::monoRouting));
    program.setName("Default");
    return program;
}

RoVaAudioApplication::RoVaAudioApplication()
    : Vantor::juce_ext::AudioApplication(PluginProperties::getInstance()),
      noiseGate1("Noise Gate", constructionRate),
      noiseGate2("Noise Gate", constructionRate),
      inputMeterLeft(constructionRate, 1.0f),
      inputMeterRight(constructionRate, 1.0f),
      outputMeterLeft(constructionRate, 1.0f),
      outputMeterRight(constructionRate, 1.0f),
      amplifier1("Kelm Audio ROVA", constructionRate),
      amplifier2("Kelm Audio ROVA", constructionRate)
{
    for (Vantor::NoiseGate* gate : {&noiseGate1, &noiseGate2})
    {
        gate->setParameterRange(Vantor::NoiseGate::threshold, {-90.0f, 0.0f, 0, true, true});
        gate->setParameter(Vantor::NoiseGate::threshold, 0.0f);
        gate->setParameterRange(Vantor::NoiseGate::attack, {0.01f, 50.0f, 0, true, true});
        gate->setParameterPlainValue(Vantor::NoiseGate::attack, 5.0f);
        gate->setParameterRange(Vantor::NoiseGate::decay, {1.0f, 200.0f, 0, true, true});
        gate->setParameterPlainValue(Vantor::NoiseGate::decay, 10.0f);
        gate->storeCurrentAsDefaults();
    }
    for (Vantor::PeakDetector<float>* meter : {&inputMeterLeft, &inputMeterRight, &outputMeterLeft, &outputMeterRight})
        setUpMeter(*meter);
    // From the overdrive's status to the right cabinet's resonance, each one
    // drives the chains' parameter of the same name.
    static_assert(cabinetRightResonanceParameter - overdriveStatusParameter ==
                  Vantor::Rova::cabinetRightResonanceParameter - Vantor::Rova::overdriveStatusParameter);
    for (int i = overdriveStatusParameter; i <= cabinetRightResonanceParameter; ++i)
        parameterBinder.bind(i, i - overdriveStatusParameter + Vantor::Rova::overdriveStatusParameter);

    const Vantor::Program startProgram = createStartProgram();
    exposeParameters(startProgram);
    // A user's first start after a system-wide installation gets its factory
    // banks; a Banks folder that exists is left as it is.
    const PluginProperties& properties = PluginProperties::getInstance();
    Vantor::copyFactoryBanksAtFirstStart(properties.getBanksFolder(), properties.getFactoryBanksFolder(), ".bank");
    loadBanks(properties.getBanksFolder(), ".bank", "KELM AUDIO", startProgram);
    addSessionMetadata(RoVaMetadata::guiScalingFactorKey, Variant(1.0));
    addSessionMetadata(RoVaMetadata::routingLockedKey, Variant());
    addSessionMetadata(RoVaMetadata::activeViewKey, Variant(RoVaMetadata::amplifierFrontView));
    validateProgramBanks();
    applyCurrentProgram();
}

RoVaAudioApplication::~RoVaAudioApplication() = default;

// The host or the standalone window owns and deletes the editor.
juce::AudioProcessorEditor* RoVaAudioApplication::createEditor()
{
    return new RoVaAudioApplicationEditor(*this);
}

bool RoVaAudioApplication::hasEditor() const
{
    return true;
}

bool RoVaAudioApplication::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto isMonoOrStereo = [](const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };
    return layouts.inputBuses.size() == 1 && layouts.outputBuses.size() == 1 &&
           isMonoOrStereo(layouts.getMainInputChannelSet()) && isMonoOrStereo(layouts.getMainOutputChannelSet());
}

const Vantor::AudioApplicationDescriptor& RoVaAudioApplication::getDescriptor() const
{
    return PluginProperties::getInstance();
}

// ---------------------------------------------------------------------------
// Hooks

void RoVaAudioApplication::onParameterChanged(int index, float value)
{
    // Values from banks, states and callers outside the host path may be
    // anything: a value that is no number changes nothing, others are held
    // at the ends of 0..1 before they become gains or selectors.
    if (!std::isfinite(value))
        return;
    const float v = std::clamp(value, 0.0f, 1.0f);
    switch (index)
    {
        case inputLevelParameter:
            inputGain = levelGain(v, 24.0f);
            return;
        case noiseGateThresholdParameter:
            for (Vantor::NoiseGate* gate : {&noiseGate1, &noiseGate2})
            {
                gate->setParameter(Vantor::NoiseGate::threshold, v);
                gate->setParameter(Vantor::NoiseGate::status, v > 0.0f ? 1.0f : 0.0f);
            }
            return;
        case outputLevelParameter:
            outputGain = levelGain(v, 48.0f);
            return;
        default:
            break;
    }
    if (!parameterBinder.hasTarget(index))
        return;
    amplifier1.setParameter(parameterBinder.getTarget(index), v);
    amplifier2.setParameter(parameterBinder.getTarget(index), v);
}

OperationResult RoVaAudioApplication::onValidateProgramMetadata(const String& name, const Variant& value)
{
    if (name == RoVaMetadata::routingKey && !getSessionMetadata(RoVaMetadata::routingLockedKey).isNull())
        return OperationResult::failure("Routing locked");
    if (name == RoVaMetadata::cab1IRPathKey)
        return amplifier1.validateImpulseResponsePath(value);
    if (name == RoVaMetadata::cab2IRPathKey)
        return amplifier2.validateImpulseResponsePath(value);
    return OperationResult::ok();
}

void RoVaAudioApplication::onProgramMetadataChanged(const String& name, const Variant& value)
{
    if (name == RoVaMetadata::routingKey)
    {
        if (value.isString() && !value.getString().isEmpty())
            routingMode = routingModeFor(value.getString());
    }
    else if (name == RoVaMetadata::cab1IRPathKey || name == RoVaMetadata::cab2IRPathKey)
    {
        amplifier1.setMetadata(RoVaMetadata::irPathKey, value);
        amplifier2.setMetadata(RoVaMetadata::irPathKey, value);
    }
}

void RoVaAudioApplication::onSessionMetadataChanged(const String& name, const Variant& value)
{
    if (name == RoVaMetadata::routingLockedKey && !value.isNull())
        routingMode = value.isString() ? routingModeFor(value.getString()) : static_cast<int>(monoRouting);
}

int RoVaAudioApplication::routingModeFor(const String& name)
{
    if (name == RoVaMetadata::monoStereoRouting)
        return monoStereoRouting;
    if (name == RoVaMetadata::stereoRouting)
        return stereoRouting;
    return monoRouting;
}

void RoVaAudioApplication::onResetProcessing()
{
    noiseGate1.reset();
    noiseGate2.reset();
    for (Vantor::PeakDetector<float>* meter : {&inputMeterLeft, &inputMeterRight, &outputMeterLeft, &outputMeterRight})
        meter->reset();
    amplifier1.reset();
    amplifier2.reset();
}

void RoVaAudioApplication::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    AudioApplication::prepareToPlay(sampleRate, maximumExpectedSamplesPerBlock);
    // Every format prepares before the first block of a start or a
    // re-activation, off the audio thread and while no block runs. The LV2
    // wrapper's prepare at instantiate is followed by activate's before any
    // run: settling twice would double the instance's start-up cost.
    const bool activatePreparesAgain = wrapperType == wrapperType_LV2 && !preparedBefore;
    preparedBefore = true;
    if (activatePreparesAgain)
        resetProcessing();
    else
        startFromRest();
}

void RoVaAudioApplication::startFromRest()
{
    resetProcessing();
    settleChains();
}

void RoVaAudioApplication::settleChains()
{
    // From cleared state the power valves' operating points move to the
    // bias's, a step that dies away at their 10 Hz coupling corner; a quarter
    // second of silence leaves nothing of it to hear. Each chain runs its
    // mono-to-stereo path, which holds every state of the other routings'
    // paths (the right side's delay and cabinet too), in pieces no longer
    // than the prepared block; this also takes up a newly chosen factor. The
    // gates close as they do in silence.
    constexpr int longestPiece = 256;
    alignas(32) float left[longestPiece];
    alignas(32) float right[longestPiece];
    const double rate = static_cast<double>(amplifier1.getSampleRate());
    if (!(rate > 0.0) || !std::isfinite(rate))
        return;
    const auto total = static_cast<long>(std::ceil(rate * settlingMilliseconds / 1000.0));
    const int piece = std::clamp(amplifier1.getBlockSize(), 1, longestPiece);
    for (long done = 0; done < total; done += piece)
    {
        const int n = static_cast<int>(std::min<long>(piece, total - done));
        for (Vantor::NoiseGate* noiseGate : {&noiseGate1, &noiseGate2})
        {
            std::fill(left, left + n, 0.0f);
            gate(*noiseGate, left, n);
        }
        for (Vantor::Rova* chain : {&amplifier1, &amplifier2})
        {
            std::fill(left, left + n, 0.0f);
            chain->processMonoToStereo(left, left, right, n);
        }
    }
}

void RoVaAudioApplication::onPrepareSampleRate(float rate)
{
    // A host rate that is no positive number would give the filters and
    // meters no valid coefficient: it is ignored.
    if (!(rate > 0.0f) || !std::isfinite(rate))
        return;
    noiseGate1.setSampleRate(rate);
    noiseGate2.setSampleRate(rate);
    amplifier1.setSampleRate(rate);
    amplifier2.setSampleRate(rate);
    for (Vantor::PeakDetector<float>* meter : {&inputMeterLeft, &inputMeterRight, &outputMeterLeft, &outputMeterRight})
        meter->setSampleRate(rate);
}

void RoVaAudioApplication::onPrepareBlockSize(int maximumBlockSize)
{
    if (maximumBlockSize > meterInputLeft.size)
    {
        meterInputLeft.resize(maximumBlockSize);
        meterInputRight.resize(maximumBlockSize);
    }
    noiseGate1.setBlockSize(maximumBlockSize);
    noiseGate2.setBlockSize(maximumBlockSize);
    amplifier1.setBlockSize(maximumBlockSize);
    amplifier2.setBlockSize(maximumBlockSize);
}

OperationResult RoVaAudioApplication::onValidateProgram(const Vantor::Program&)
{
    return OperationResult::ok();
}

OperationResult RoVaAudioApplication::onValidateProgramBank(const Vantor::ProgramBank&)
{
    return OperationResult::ok();
}

juce::String RoVaAudioApplication::getHostParameterName(int index, const juce::String& identifier) const
{
    return index == oversamplingParameter ? juce::String("Oversampling") : identifier;
}

juce::String RoVaAudioApplication::getHostParameterText(int index, float value) const
{
    // The host may ask for any value: one that is no number reads as 0, as
    // the selectors take it.
    const float v = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
    const Shown shown = shownOf(index);
    switch (shown)
    {
        case Shown::inputLevel:
        case Shown::outputLevel:
            return toJuceText(levelText(shown).convertToTextWithUnit(v));
        case Shown::onOff:
            return v >= 0.5f ? "On" : "Off";
        case Shown::valveType:
        {
            static const char* const names[3] = {"EL34", "6L6", "KT88"};
            const int type = Vantor::RovaAmplifier::valveTypeFor(v);
            return type >= 0 && type < 3 ? names[type] : "";
        }
        case Shown::oversampling:
            // The chains' oversamplers reach 8x, as the editor's list.
            return juce::String(Vantor::PolyphaseIIROversamplingCascade<double, 1>::factorForNormalisedValue(v, 8)) +
                   "x";
        case Shown::impedanceCurve:
            return "Impedance Curve " + juce::String(Vantor::ImpedanceCurveSimulator::modelForSelector(v) + 1);
        case Shown::eqCurve:
            return Vantor::EqCurveSimulator::modelNames[Vantor::EqCurveSimulator::modelForSelector(v)];
        case Shown::cabinet:
            return "Cabinet " + juce::String(Vantor::CabinetSimulator::modelForSelector(v) + 1);
        case Shown::number:
            break;
    }
    return {};
}

bool RoVaAudioApplication::readHostParameterText(int index, const juce::String& text, float& value) const
{
    const Shown shown = shownOf(index);
    if (shown == Shown::inputLevel || shown == Shown::outputLevel)
    {
        float read = 0.0f;
        if (!levelText(shown).parseTextWithUnit(String(text.toRawUTF8()), read))
            return false;
        value = read;
        return true;
    }
    for (const float choice : choicesOf(shown))
        if (getHostParameterText(index, choice).equalsIgnoreCase(text))
        {
            value = choice;
            return true;
        }
    return false;
}

RoVaAudioApplication::HostParameterChoices RoVaAudioApplication::getHostParameterChoices(int index) const
{
    return {choicesOf(shownOf(index))};
}

// ---------------------------------------------------------------------------
// Block processing

bool RoVaAudioApplication::keepMeterInput(const float* left, const float* right, int n)
{
    if (n > meterInputLeft.size)
    {
        inputMeterLeft.processBlockAbsolute(left, n);
        if (right != nullptr)
            inputMeterRight.processBlockAbsolute(right, n);
        return false;
    }
    std::memcpy(meterInputLeft.data, left, static_cast<size_t>(n) * sizeof(float));
    if (right != nullptr)
        std::memcpy(meterInputRight.data, right, static_cast<size_t>(n) * sizeof(float));
    return true;
}

bool RoVaAudioApplication::processMono(float* channel, int n)
{
    applyGainUnlessUnity(inputGain, channel, n);
    const bool kept = keepMeterInput(channel, nullptr, n);
    inputMeterRight.reset();
    gate(noiseGate1, channel, n);
    amplifier1.process(channel, channel, n);
    applyGainUnlessUnity(outputGain, channel, n);
    if (kept)
        feedMeters({&inputMeterLeft, &outputMeterLeft}, {meterInputLeft.data, channel}, n);
    else
        outputMeterLeft.processBlockAbsolute(channel, n);
    outputMeterRight.setState(outputMeterLeft.getState());
    return sanitizeBuffer(channel, n);
}

bool RoVaAudioApplication::processMonoToStereo(float* left, float* right, int n)
{
    applyGainUnlessUnity(inputGain, left, n);
    const bool kept = keepMeterInput(left, nullptr, n);
    inputMeterRight.reset();
    gate(noiseGate1, left, n);
    amplifier1.processMonoToStereo(left, left, right, n);
    const float gain = outputGain;
    applyGainUnlessUnity(gain, left, n);
    applyGainUnlessUnity(gain, right, n);
    if (kept)
    {
        feedMeters({&inputMeterLeft, &outputMeterLeft, &outputMeterRight}, {meterInputLeft.data, left, right}, n);
    }
    else
    {
        feedMeters({&outputMeterLeft, &outputMeterRight}, {left, right}, n);
    }
    const bool leftFailed = sanitizeBuffer(left, n);
    const bool rightFailed = sanitizeBuffer(right, n);
    return leftFailed || rightFailed;
}

bool RoVaAudioApplication::processStereo(float* left, float* right, int n)
{
    const float inGain = inputGain;
    applyGainUnlessUnity(inGain, left, n);
    applyGainUnlessUnity(inGain, right, n);
    const bool kept = keepMeterInput(left, right, n);
    gate(noiseGate1, left, n);
    gate(noiseGate2, right, n);
    Vantor::Rova::processPair(amplifier1, amplifier2, left, right, n);
    const float outGain = outputGain;
    applyGainUnlessUnity(outGain, left, n);
    applyGainUnlessUnity(outGain, right, n);
    if (kept)
    {
        feedMeters({&inputMeterLeft, &inputMeterRight, &outputMeterLeft, &outputMeterRight},
                   {meterInputLeft.data, meterInputRight.data, left, right}, n);
    }
    else
    {
        feedMeters({&outputMeterLeft, &outputMeterRight}, {left, right}, n);
    }
    const bool leftFailed = sanitizeBuffer(left, n);
    const bool rightFailed = sanitizeBuffer(right, n);
    return leftFailed || rightFailed;
}

void RoVaAudioApplication::processAudioBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int n = buffer.getNumSamples();
    const int outs = std::min(getTotalNumOutputChannels(), buffer.getNumChannels());
    if (n < 1 || outs < 1)
        return;

    const int mode = outs < 2 ? static_cast<int>(monoRouting) : routingMode.load();
    // A sample beyond anything audio reaches passes the chain as a finite
    // value, but its filters and detectors then hold it for seconds and the
    // output stays silent. Such a block restarts the whole chain once, as a
    // block whose output fails the check does, so the next block sounds as
    // it should.
    const bool implausible =
        holdsSamplesBeyond(buffer.getReadPointer(0), n, largestPlausibleSample) ||
        (mode == stereoRouting && holdsSamplesBeyond(buffer.getReadPointer(1), n, largestPlausibleSample));
    bool failed;
    if (mode == stereoRouting)
    {
        failed = processStereo(buffer.getWritePointer(0), buffer.getWritePointer(1), n);
    }
    else if (mode == monoStereoRouting)
    {
        failed = processMonoToStereo(buffer.getWritePointer(0), buffer.getWritePointer(1), n);
    }
    else
    {
        failed = processMono(buffer.getWritePointer(0), n);
    }
    if (failed || implausible)
        resetProcessing();
    // The copy carries the cleaned samples.
    if (mode == monoRouting && outs == 2)
        std::memcpy(buffer.getWritePointer(1), buffer.getReadPointer(0), static_cast<size_t>(n) * sizeof(float));
}
