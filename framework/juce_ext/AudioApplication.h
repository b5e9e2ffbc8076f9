#pragma once

#include "framework/AudioApplicationCore.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace Vantor
{
namespace juce_ext
{

// The framework's JUCE plug-in processor: the preset side of
// AudioApplicationCore with one JUCE float parameter per program parameter,
// the host state block, and block processing with denormals flushed. The
// product derives from it, implements getDescriptor and processAudioBlock,
// and overrides the hooks it needs.
class AudioApplication : public juce::AudioProcessor,
                         public juce::AudioProcessorParameter::Listener,
                         public AudioApplicationCore
{
public:
    explicit AudioApplication(const AudioApplicationDescriptor& applicationDescriptor);
    ~AudioApplication() override;

    // juce::AudioProcessor
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    // The host sees one program, "Default"; presets live in the banks.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}
    // Appends the state block: the current program's document and the session
    // metadata as UTF-8 JSON, then one NUL byte.
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // juce::AudioProcessorParameter::Listener
    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int parameterIndex, bool gestureIsStarting) override;

    // One JUCE host parameter (0..1, step 0.01 in the text it shows) per
    // parameter of the program, named after it; defaults from the current
    // program when a bank is current, else the program's defaults. Values
    // and defaults pass exactly, not snapped to the step; values that are not
    // finite are ignored. Construction only.
    virtual void exposeParameters(const Program& program);
    // The host play head's position; the last known one when the host has
    // no play head or gives no position.
    virtual const juce::AudioPlayHead::CurrentPositionInfo& getPlayHeadPosition();
    virtual void onPrepareSampleRate(float rate);
    virtual void onPrepareBlockSize(int maximumBlockSize);
    virtual void onReleaseResources();
    virtual void processAudioBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;
    // Drives the host parameters from the installed MIDI bindings: a
    // controller sets its bound parameters across their range, a program
    // change toggles them between their two ends; preset steps are posted to
    // the message thread. Nothing without a holder; the channel is ignored.
    // While a learn is pending, the first controller or program change
    // completes it and drives nothing.
    virtual void handleMidiMessage(juce::MidiMessage message);

    // AudioApplicationCore's host parameters
    int getNumHostParameters() const override;
    float getHostParameterValue(int index) const override;
    void setHostParameterValue(int index, float value) override;
    void setHostParameterValueNotifyingHost(int index, float value) override;

    juce::AudioPlayHead::CurrentPositionInfo playHeadPosition;

private:
    // Sets a bound host parameter; targets that are no host parameter (or
    // values that are not finite) are ignored.
    void setBoundParameter(std::uint32_t target, float value);

    // Preset steps posted to the message thread find out whether the
    // processor still exists.
    JUCE_DECLARE_WEAK_REFERENCEABLE(AudioApplication)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioApplication)
};

} // namespace juce_ext
} // namespace Vantor
