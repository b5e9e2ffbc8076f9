#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Plays the host for the processor in the standalone program: owns the
// processor, the audio device manager and the player that feeds the one from
// the other, restores the device set-up and the processor's state from the
// settings and writes them back, keeps the audio input muted until the user
// says otherwise (a microphone next to a speaker would howl), and opens the
// "Audio Settings" dialog.
//
// It also watches the device: one that stops by itself (a JACK server that
// went away, a card unplugged) is said to be lost, and the holder looks for
// it again every second and rejoins it with the same set-up (the same ports,
// connected as before) once it is back.
//
// Everything runs on the message thread except the audio callback, which
// reads the mute setting through an atomic copy.
class StandalonePluginHolder : private juce::AudioIODeviceCallback, private juce::Timer, private juce::ChangeListener
{
public:
    // One allowed channel configuration. The first one given is what the
    // default device set-up asks of a device; the dialog offers the range of
    // them all.
    struct PluginInOuts
    {
        short numIns;
        short numOuts;
    };

    // The channel limits the "Audio Settings" dialog offers.
    struct ChannelLimits
    {
        int minIns;
        int maxIns;
        int minOuts;
        int maxOuts;
    };

    class SettingsComponent;

    // Creates the processor, opens the audio device with the saved set-up
    // (else the default device; a preferred set-up is not used at start),
    // restores the saved state and starts playing. A null settings object
    // means nothing is read or saved.
    StandalonePluginHolder(juce::PropertySet* settingsToUse, bool takeOwnershipOfSettings = false,
                           const juce::String& preferredDefaultDeviceName = {},
                           const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                           const juce::Array<PluginInOuts>& channels = {});
    // Stops playing and deletes the processor, then writes the device set-up
    // and the mute setting.
    ~StandalonePluginHolder() override;

    // Constructs the processor from the program's factory, marked as a
    // standalone one, and decides whether input and output can form a loop.
    void createPlugin();
    void deletePlugin();

    void init(bool enableAudioInput, const juce::String& preferredDefaultDeviceName);
    void startPlaying();
    // Takes the processor out of the player (under the player's lock); the
    // player releases its resources.
    void stopPlaying();

    // Opens "Audio Settings" asynchronously (modal, deleted when dismissed).
    void showAudioSettingsDialog();
    ChannelLimits getAudioSettingsChannelLimits() const;

    void saveAudioDeviceState();
    // Sets one value of the settings (StandaloneSettings::store); a value
    // refused, since the file would no longer read with it, goes to
    // onSettingRefused. Nothing without settings.
    void storeSetting(const char* key, const juce::var& value);
    void reloadAudioDeviceState(bool enableAudioInput, const juce::String& preferredDefaultDeviceName,
                                const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions);
    void reloadPluginState();
    // Writes "filterState"; called by the main window's close button only.
    void savePluginState();

    juce::Value& getMuteInputValue() { return shouldMuteInput; }
    // True while the device is lost; the main window shows a bar then.
    juce::Value& getDeviceLostValue() { return deviceLost; }
    // The lost device as the user knows it ("JACK: system"); empty while none
    // is lost.
    juce::String getLostDeviceName() const;
    // Told of each value the settings did not take; the application says so.
    std::function<void()> onSettingRefused;
    bool getProcessorHasPotentialFeedbackLoop() const { return processorHasPotentialFeedbackLoop; }

    // The device manager over the program's own device types
    // (createStandaloneDeviceTypes).
    class DeviceManager : public juce::AudioDeviceManager
    {
    public:
        void createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types) override;
    };

    juce::OptionalScopedPointer<juce::PropertySet> settings;
    std::unique_ptr<juce::AudioProcessor> processor;
    DeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    juce::Array<PluginInOuts> channelConfiguration;
    bool processorHasPotentialFeedbackLoop = true;
    // Shared with the dialog's toggle and the main window's notification.
    juce::Value shouldMuteInput;
    // Silence that stands in for the device input while muted.
    juce::AudioBuffer<float> emptyBuffer;

    // How often the device is checked, and how often a lost one is looked
    // for.
    static constexpr int deviceCheckMilliseconds = 250;
    static constexpr int rejoinMilliseconds = 1000;

private:
    class MuteValueSource;

    // What the device ran with when it was lost.
    struct LostDevice
    {
        juce::String typeName;
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        // The stopped device, still the manager's until the first look for
        // it again; null once closed. Compared, never used.
        const juce::AudioIODevice* stopped;
    };

    void timerCallback() override;
    // The device manager's news: JACK's own messages are shown while JACK
    // is the device type (StandaloneDeviceTypes::showJackMessages).
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    // Whether the lost device's type lists its devices again; if so, opens it
    // with its set-up.
    bool tryToRejoin();
    // Called by the device's thread: notes the time, then the news.
    void noteStoppedByItself();

    // Closes the "Audio Settings" dialog while the holder still exists: its
    // device selector works on this holder's device manager.
    void closeAudioSettingsDialog();

    void audioDeviceIOCallbackWithContext(const float* const* inputChannelData, int numInputChannels,
                                          float* const* outputChannelData, int numOutputChannels, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError(const juce::String& errorMessage) override;

    // The audio thread's copy of the mute setting, written by the setting's
    // own value source whenever anything sets it.
    std::atomic<bool> muteInput{true};
    // Set by the device's own thread when the device stopped or failed
    // there, not through the device manager on the message thread.
    std::atomic<bool> deviceStoppedByItself{false};
    // When it did (JUCE's high-resolution millisecond counter): a lost
    // device is looked for a whole rejoin wait after it stopped.
    std::atomic<double> stoppedAtMilliseconds{0.0};
    std::optional<LostDevice> lostDevice;
    juce::Value deviceLost{juce::var(false)};
    double nextRejoinMilliseconds = 0.0;
    juce::Component::SafePointer<juce::DialogWindow> audioSettingsDialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StandalonePluginHolder)
};

// The "Audio Settings" dialog's content: the device selector and, where the
// processor could feed its output back into its input, the mute toggle.
class StandalonePluginHolder::SettingsComponent : public juce::Component
{
public:
    SettingsComponent(StandalonePluginHolder& pluginHolder, juce::AudioDeviceManager& manager, int minIns, int maxIns,
                      int minOuts, int maxOuts);

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::AudioDeviceSelectorComponent& getDeviceSelector() { return deviceSelector; }
    juce::ToggleButton& getMuteButton() { return shouldMuteButton; }
    juce::Label& getMuteLabel() { return shouldMuteLabel; }

private:
    StandalonePluginHolder& owner;
    juce::AudioDeviceSelectorComponent deviceSelector;
    juce::Label shouldMuteLabel;
    juce::ToggleButton shouldMuteButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SettingsComponent)
};
