#pragma once

#include "framework/AudioApplicationCore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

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
    // The host's bypass (the VST3's bypass parameter, LV2's "enabled" port):
    // the input passes. The product keeps processing underneath, so it is
    // current when the bypass ends, and each switch cross-fades between its
    // output and the input over bypassFadeMilliseconds.
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;
    static constexpr double bypassFadeMilliseconds = 10.0;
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

    // juce::AudioProcessorParameter::Listener: the editor's gestures become
    // undo steps. Values reach the processor when a host parameter is set,
    // quietly or not, on any thread (never through a listener: the audio
    // thread sets them quietly).
    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int parameterIndex, bool gestureIsStarting) override;

    // One JUCE host parameter (0..1, step 0.01 in the text it shows) per
    // parameter of the program, named after it; defaults from the current
    // program when a bank is current, else the program's defaults. Values
    // and defaults pass exactly, not snapped to the step; values that are not
    // finite are ignored. Construction only.
    virtual void exposeParameters(const Program& program);
    // What a host shows of host parameter `index`: its name (the identifier
    // unless the product names it otherwise; the identifier itself, which
    // sessions and symbols hold, never changes) and the text of a value
    // (empty: the value with two decimals). readHostParameterText reads a
    // typed text back into a value; false leaves it to the number.
    virtual juce::String getHostParameterName(int index, const juce::String& identifier) const;
    virtual juce::String getHostParameterText(int index, float value) const;
    virtual bool readHostParameterText(int index, const juce::String& text, float& value) const;
    // The values at which host parameter `index` names a choice (none for a
    // plain number), each shown with getHostParameterText: what a typed
    // choice reads as, and what an LV2 host offers alone (the port an
    // enumeration of these scale points). The factory programs hold these
    // values.
    struct HostParameterChoices
    {
        std::vector<float> values;
    };
    virtual HostParameterChoices getHostParameterChoices(int index) const;
    // Applies the current program as the core does, then tells the host of
    // every host parameter whose value it changed (a gesture each), so that
    // a host showing or recording the values has the program's.
    void applyCurrentProgram() override;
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
    // One block toward the product's output or toward the input; pieces no
    // longer than the input's copy while a cross-fade or a bypass runs.
    void processTowards(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed);
    void crossFade(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypassed);

    // The input of a piece, kept for the cross-fade; sized when the host
    // prepares (and for a stereo block of 512 before that).
    juce::AudioBuffer<float> dryInput{2, 512};
    // Samples of a cross-fade at the prepared rate, and where the output
    // stands: 0 the product's output, bypassFade the input. Audio thread.
    int bypassFade = 441;
    int bypassPosition = 0;

    // Sets a bound host parameter; targets that are no host parameter (or
    // values that are not finite) are ignored.
    void setBoundParameter(std::uint32_t target, float value);

    // While the host is told of a program's values: their echo is no edit.
    std::atomic<bool> tellingHost{false};

    // Preset steps posted to the message thread find out whether the
    // processor still exists.
    JUCE_DECLARE_WEAK_REFERENCEABLE(AudioApplication)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioApplication)
};

} // namespace juce_ext
} // namespace Vantor
