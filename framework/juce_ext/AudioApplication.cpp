#include "framework/juce_ext/AudioApplication.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace Vantor
{
namespace juce_ext
{
namespace
{
juce::String toJuceString(const String& text)
{
    return text.isEmpty() ? juce::String()
                          : juce::String::fromUTF8(text.getBytes(), static_cast<int>(text.byteLength()));
}

// A host parameter of range 0..1 that holds exactly what it is given, in one
// place. JUCE's AudioParameterFloat keeps a value of its own, snapped to the
// step, so a default such as 0.833 would reach the program as 0.83 after a
// host's "reset to default" or an automation round trip; and an exact value
// kept beside that one would leave it stale for whoever reads it (get,
// operator float). The step (0.01) stays where the host shows values and
// reads typed ones: the text has two decimals, as JUCE's float parameter of
// that step shows them. A value that is not finite is ignored, as the program
// ignores it, so the host reads back what the processor holds.
//
// A value set reaches the processor from setValue itself, on whatever thread
// sets it: the hosts' wrappers set the parameter quietly on the audio thread
// (JUCE's listener calls lock a mutex, and a listener may post a message),
// and the editor's refresh reads it on its timer.
class HostParameter final : public juce::RangedAudioParameter
{
public:
    HostParameter(AudioApplication& application, int parameterIndex, const juce::String& identifier,
                  const juce::String& shownName, float defaultValue, float fallback)
        : juce::RangedAudioParameter(juce::ParameterID(identifier, 1), shownName),
          owner(application),
          index(parameterIndex),
          heldDefault(limited(defaultValue, fallback)),
          held(heldDefault)
    {
    }

    float getValue() const override { return held.load(std::memory_order_relaxed); }

    void setValue(float newValue) override
    {
        if (!std::isfinite(newValue))
            return;
        hold(newValue);
        owner.receiveParameterValue(index, newValue);
    }

    // The value alone, for a program the processor applies itself.
    void hold(float newValue)
    {
        if (std::isfinite(newValue))
            held.store(limited(newValue, 0.0f), std::memory_order_relaxed);
    }

    float getDefaultValue() const override { return heldDefault; }

    // What JUCE's float parameter tells the host whatever its step: no steps.
    int getNumSteps() const override { return juce::AudioProcessorParameter::getNumSteps(); }

    juce::String getText(float value, int maximumStringLength) const override
    {
        juce::String text = owner.getHostParameterText(index, value);
        if (text.isEmpty())
            text = juce::String(convertFrom0to1(value), 2);
        return maximumStringLength > 0 ? text.substring(0, maximumStringLength) : text;
    }

    float getValueForText(const juce::String& text) const override
    {
        float value = 0.0f;
        if (owner.readHostParameterText(index, text.trim(), value))
            return value;
        return convertTo0to1(text.getFloatValue());
    }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    static float limited(float value, float fallback)
    {
        if (!std::isfinite(value))
            return fallback;
        return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    }

    const juce::NormalisableRange<float> range{0.0f, 1.0f, 0.01f};
    AudioApplication& owner;
    const int index;
    const float heldDefault;
    std::atomic<float> held;
};
} // namespace

AudioApplication::AudioApplication(const AudioApplicationDescriptor& applicationDescriptor)
    // Stereo in and out, active from the start: a VST3 host may leave a bus
    // that is not marked active by default switched off, and then no audio
    // reaches the processor.
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      AudioApplicationCore(applicationDescriptor)
{
    // No position is known before the host gives one.
    playHeadPosition.bpm = 0.0;
    playHeadPosition.timeSigNumerator = 0;
    playHeadPosition.timeSigDenominator = 0;
}

AudioApplication::~AudioApplication()
{
    // The parameters outlive this part of the object (the JUCE base owns
    // them); nothing may call back into it while it goes.
    for (juce::AudioProcessorParameter* parameter : getParameters())
        parameter->removeListener(this);
}

const juce::String AudioApplication::getName() const
{
    return toJuceString(descriptor.getName());
}

void AudioApplication::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    if (sampleRate > 0.0 && std::isfinite(sampleRate))
        bypassFade =
            std::max(1, static_cast<int>(std::lround(std::min(sampleRate, 1.0e7) * bypassFadeMilliseconds / 1000.0)));
    const int channels = std::max({2, getTotalNumInputChannels(), getTotalNumOutputChannels()});
    const int samples = std::max(512, maximumExpectedSamplesPerBlock);
    if (channels > dryInput.getNumChannels() || samples > dryInput.getNumSamples())
        dryInput.setSize(std::max(channels, dryInput.getNumChannels()), std::max(samples, dryInput.getNumSamples()));
    onPrepareSampleRate(static_cast<float>(sampleRate));
    onPrepareBlockSize(maximumExpectedSamplesPerBlock);
}

void AudioApplication::releaseResources()
{
    onReleaseResources();
}

void AudioApplication::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processTowards(buffer, midi, false);
}

void AudioApplication::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processTowards(buffer, midi, true);
}

void AudioApplication::processTowards(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed)
{
    const juce::ScopedNoDenormals noDenormals;
    if (!buffer.hasBeenCleared())
        for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
            if (channel < buffer.getNumChannels())
                buffer.clear(channel, 0, buffer.getNumSamples());
    // Not bypassed and no fade left: the product's output as it is.
    if (!bypassed && bypassPosition == 0)
    {
        processAudioBlock(buffer, midi);
        return;
    }
    const int n = buffer.getNumSamples();
    const int piece = dryInput.getNumSamples();
    // A block no longer than prepared, in one piece: a view of the host's
    // samples allocates nothing, but going it frees its empty storage, a
    // call into the allocator that real-time checks count.
    if (n <= piece)
    {
        crossFade(buffer, midi, bypassed);
        return;
    }
    for (int start = 0; start < n; start += piece)
    {
        juce::AudioBuffer<float> part(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                      std::min(piece, n - start));
        crossFade(part, midi, bypassed);
    }
}

void AudioApplication::crossFade(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed)
{
    const int n = buffer.getNumSamples();
    const int channels = std::min(buffer.getNumChannels(), dryInput.getNumChannels());
    for (int c = 0; c < channels; ++c)
        dryInput.copyFrom(c, 0, buffer, c, 0, n);
    processAudioBlock(buffer, midi);
    const int fade = bypassFade;
    const int startPosition = std::min(bypassPosition, fade);
    int position = startPosition;
    for (int c = 0; c < channels; ++c)
    {
        float* out = buffer.getWritePointer(c);
        const float* dry = dryInput.getReadPointer(c);
        position = startPosition;
        for (int i = 0; i < n; ++i)
        {
            position = bypassed ? std::min(position + 1, fade) : std::max(position - 1, 0);
            // The input's share; at either end one signal alone, exactly.
            if (position == fade)
                out[i] = dry[i];
            else if (position > 0)
                out[i] += (dry[i] - out[i]) * (static_cast<float>(position) / static_cast<float>(fade));
        }
    }
    if (channels == 0)
        position = bypassed ? std::min(startPosition + n, fade) : std::max(startPosition - n, 0);
    bypassPosition = position;
}

void AudioApplication::getStateInformation(juce::MemoryBlock& destData)
{
    const String text = createStateText();
    const auto numBytes = static_cast<size_t>(text.byteLength());
    const char nul = 0;
    if (numBytes > 0)
        destData.append(text.getBytes(), numBytes);
    destData.append(&nul, 1);
}

void AudioApplication::setStateInformation(const void* data, int sizeInBytes)
{
    restoreState(data, sizeInBytes);
}

void AudioApplication::parameterValueChanged(int, float)
{
    // The value reached the processor when it was set (HostParameter).
}

void AudioApplication::parameterGestureChanged(int parameterIndex, bool gestureIsStarting)
{
    if (tellingHost.load())
        return;
    if (gestureIsStarting)
        undoRedoHandler.beginParameterGesture(parameterIndex);
    else
        undoRedoHandler.endParameterGesture(parameterIndex);
}

void AudioApplication::exposeParameters(const Program& program)
{
    const Program* current = findCurrentProgram();
    const int first = getParameters().size();
    for (int i = 0; i < program.getNumParameters(); ++i)
    {
        const juce::String name = toJuceString(program.parameters[i]->name);
        const float tableDefault = program.parameters[i]->defaultValue;
        const float defaultValue =
            current != nullptr && current->isValidIndex(i) ? current->parameters[i]->value.load() : tableDefault;
        auto* parameter = new HostParameter(*this, first + i, name, getHostParameterName(first + i, name), defaultValue,
                                            std::isfinite(tableDefault) ? tableDefault : 0.0f);
        parameter->addListener(this);
        addParameter(parameter);
    }
    createParameterSlots(first + program.getNumParameters());
}

juce::String AudioApplication::getHostParameterName(int, const juce::String& identifier) const
{
    return identifier;
}

juce::String AudioApplication::getHostParameterText(int, float) const
{
    return {};
}

bool AudioApplication::readHostParameterText(int, const juce::String&, float&) const
{
    return false;
}

AudioApplication::HostParameterChoices AudioApplication::getHostParameterChoices(int) const
{
    return {};
}

void AudioApplication::applyCurrentProgram()
{
    const juce::Array<juce::AudioProcessorParameter*>& parameters = getParameters();
    std::vector<float> before;
    before.reserve(static_cast<size_t>(parameters.size()));
    for (juce::AudioProcessorParameter* parameter : parameters)
        before.push_back(parameter->getValue());
    AudioApplicationCore::applyCurrentProgram();
    // The core sets the values quietly; a VST3 host learns of each one only
    // through the change message (JUCE 7.0.5's wrapper tells it no other
    // way). The processor's own listener takes nothing from the echo (a
    // value reaches the processor when it is set); the gestures are the
    // host's alone, no undo step.
    tellingHost = true;
    for (int i = 0; i < parameters.size(); ++i)
    {
        const float value = parameters[i]->getValue();
        if (value == before[static_cast<size_t>(i)])
            continue;
        parameters[i]->beginChangeGesture();
        parameters[i]->sendValueChangedMessageToListeners(value);
        parameters[i]->endChangeGesture();
    }
    tellingHost = false;
}

const juce::AudioPlayHead::CurrentPositionInfo& AudioApplication::getPlayHeadPosition()
{
    juce::AudioPlayHead* playHead = getPlayHead();
    if (playHead == nullptr)
        return playHeadPosition;
    const juce::Optional<juce::AudioPlayHead::PositionInfo> position = playHead->getPosition();
    if (!position)
        return playHeadPosition;

    juce::AudioPlayHead::CurrentPositionInfo info;
    if (const auto signature = position->getTimeSignature())
    {
        info.timeSigNumerator = signature->numerator;
        info.timeSigDenominator = signature->denominator;
    }
    if (const auto loop = position->getLoopPoints())
    {
        info.ppqLoopStart = loop->ppqStart;
        info.ppqLoopEnd = loop->ppqEnd;
    }
    if (const auto frameRate = position->getFrameRate())
        info.frameRate = *frameRate;
    if (const auto seconds = position->getTimeInSeconds())
        info.timeInSeconds = *seconds;
    if (const auto lastBarStart = position->getPpqPositionOfLastBarStart())
        info.ppqPositionOfLastBarStart = *lastBarStart;
    if (const auto ppq = position->getPpqPosition())
        info.ppqPosition = *ppq;
    if (const auto origin = position->getEditOriginTime())
        info.editOriginTime = *origin;
    if (const auto bpm = position->getBpm())
        info.bpm = *bpm;
    if (const auto samples = position->getTimeInSamples())
        info.timeInSamples = *samples;
    info.isPlaying = position->getIsPlaying();
    info.isRecording = position->getIsRecording();
    info.isLooping = position->getIsLooping();
    playHeadPosition = info;
    return playHeadPosition;
}

void AudioApplication::handleMidiMessage(juce::MidiMessage message)
{
    MidiBindings* bindings = getMidiBindings();
    if (bindings == nullptr)
        return;

    const bool isController = message.isController();
    if (!isController && !message.isProgramChange())
        return;
    const auto number =
        static_cast<unsigned char>(isController ? message.getControllerNumber() : message.getProgramChangeNumber());
    // A pending learn takes the first controller or program change; the
    // message only teaches the binding.
    if (bindings->learning)
    {
        bindings->completeLearning(isController ? MidiBinding::controller : MidiBinding::programChange, number);
        return;
    }
    if (isController ? !bindings->hasControllerBinding(number) : !bindings->hasProgramChangeBinding(number))
        return;
    const MidiBindings::BindingSet& set =
        isController ? bindings->getControllerBindings(number) : bindings->getProgramChangeBindings(number);

    float v = static_cast<float>(message.getControllerValue()) / 127.0f;
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    for (int i = 0; i < set.getSize(); ++i)
    {
        const MidiBinding& binding = set[i];
        if (MidiBinding::isPresetStep(binding.target))
        {
            const juce::WeakReference<AudioApplication> self(this);
            const std::uint32_t target = binding.target;
            juce::MessageManager::callAsync(
                [self, target]
                {
                    if (AudioApplication* application = self.get())
                        application->stepPreset(target);
                });
        }
        else if (isController)
        {
            const float x =
                binding.min > binding.max
                    ? (binding.min - binding.max) * applyCurve(1.0f - v, 0, curveShapeA, curveShapeB) + binding.max
                    : (binding.max - binding.min) * applyCurve(v, 0, curveShapeA, curveShapeB) + binding.min;
            setBoundParameter(binding.target, x);
        }
        else
        {
            const float current = getCurrentParameterValue(static_cast<int>(binding.target));
            setBoundParameter(binding.target, current >= binding.max ? binding.min : binding.max);
        }
    }
}

void AudioApplication::setBoundParameter(std::uint32_t target, float value)
{
    if (target >= static_cast<std::uint32_t>(getNumHostParameters()) || !std::isfinite(value))
        return;
    getParameters()[static_cast<int>(target)]->setValueNotifyingHost(value);
}

void AudioApplication::onPrepareSampleRate(float) {}
void AudioApplication::onPrepareBlockSize(int) {}
void AudioApplication::onReleaseResources() {}

int AudioApplication::getNumHostParameters() const
{
    return getParameters().size();
}

float AudioApplication::getHostParameterValue(int index) const
{
    return getParameters()[index]->getValue();
}

void AudioApplication::setHostParameterValue(int index, float value)
{
    if (auto* parameter = dynamic_cast<HostParameter*>(getParameters()[index]))
        parameter->hold(value);
}

void AudioApplication::setHostParameterValueNotifyingHost(int index, float value)
{
    getParameters()[index]->setValueNotifyingHost(value);
}

} // namespace juce_ext
} // namespace Vantor
