#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <chrono>
#include <memory>

// The audio device types of the standalone program, and a guard around the
// calls into a device type that can hang.
//
// JACK's client library can hang for good in jack_client_close (seen with a
// running JACK server: in one of a few hundred clients opened and closed, in
// the scan that lists JACK's ports and in closing a device). JUCE makes those
// calls on the message thread, at every start (the scan), in "Audio
// Settings" and at quit, so the program would freeze. TimeLimitedDeviceType
// runs them on a thread of their own and waits a limited time: a call that
// does not end by then is left to itself, the type then offers no device for
// the rest of the run, and the program goes on.
class StandaloneDeviceTypes
{
public:
    // The program's device types on this platform. Linux: ALSA, and JACK
    // behind the time limit; JACK's client library is first given the
    // program's own error and information functions (before JUCE's first
    // scan opens a client): its messages reach standard error only while
    // showJackMessages says so. Windows: Windows Audio and DirectSound.
    static void addSystemTypes(juce::OwnedArray<juce::AudioIODeviceType>& types);

    // JACK's own messages ("Cannot connect to server socket", about ten at
    // every look for a server that is not running) are for a user who chose
    // JACK; everyone else is spared them. Off until set. Once JUCE has made a
    // JACK device it takes JACK's messages itself (and shows none).
    static void showJackMessages(bool shown);

    // Longest wait for a scan, a device's creation or its deletion.
    static constexpr std::chrono::milliseconds callTimeLimit{5000};
};

// Another device type behind the time limit: its scan, its devices' creation
// and their deletion run on a thread of their own. It offers the same names
// and devices; after a call that did not end in time, none.
class TimeLimitedDeviceType : public juce::AudioIODeviceType
{
public:
    TimeLimitedDeviceType(std::unique_ptr<juce::AudioIODeviceType> typeToGuard, std::chrono::milliseconds limit);
    ~TimeLimitedDeviceType() override;

    void scanForDevices() override;
    juce::StringArray getDeviceNames(bool wantInputNames) const override;
    int getDefaultDeviceIndex(bool forInput) const override;
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice(const juce::String& outputDeviceName,
                                      const juce::String& inputDeviceName) override;

    // True once a call did not end in time.
    bool hasGivenUp() const { return state->gaveUp.load(); }

private:
    class Device;

    // The guarded type's news of changed device lists, passed on while the
    // guarding type exists.
    class ListenerForwarder : public juce::AudioIODeviceType::Listener
    {
    public:
        void audioDeviceListChanged() override;

        std::atomic<TimeLimitedDeviceType*> owner{nullptr};
    };

    // What the guarding type shares with the calls it runs, which may
    // outlive it when left to themselves.
    struct Shared
    {
        std::atomic<bool> gaveUp{false};
        ListenerForwarder forwarder;
    };

    // Runs the call on a thread of its own; false (and the type given up)
    // when it did not end within the limit.
    bool runGuarded(std::function<void()> call);

    std::shared_ptr<juce::AudioIODeviceType> guarded;
    std::shared_ptr<Shared> state = std::make_shared<Shared>();
    std::chrono::milliseconds timeLimit;
    juce::StringArray inputNames, outputNames;
    int defaultInput = -1, defaultOutput = -1;
    bool separateInputsAndOutputs = false;

    JUCE_DECLARE_NON_COPYABLE(TimeLimitedDeviceType)
};
