#include "standalone/StandaloneDeviceTypes.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#if !JUCE_WINDOWS
#include <dlfcn.h>
#endif
#include <functional>
#include <mutex>
#include <thread>

namespace
{

std::atomic<bool> jackMessagesShown{false};

#if !JUCE_WINDOWS
// Called by JACK's client library from whichever thread met the matter.
void passOnJackMessage(const char* message)
{
    if (jackMessagesShown.load(std::memory_order_relaxed) && message != nullptr)
        std::fprintf(stderr, "%s\n", message);
}

// JUCE loads JACK's client library by name when it first scans; loaded here
// first, it is the same library, and its message functions are set before
// any client is opened. The library stays loaded (JUCE keeps it too).
void takeJackMessages()
{
    void* library = ::dlopen("libjack.so.0", RTLD_LAZY);
    if (library == nullptr)
        library = ::dlopen("libjack.so", RTLD_LAZY);
    if (library == nullptr)
        return;
    using SetMessageFunction = void (*)(void (*)(const char*));
    for (const char* name : {"jack_set_error_function", "jack_set_info_function"})
        if (auto set = reinterpret_cast<SetMessageFunction>(::dlsym(library, name)))
            set(passOnJackMessage);
}
#endif

// Runs the call on a thread of its own and waits for it up to the limit.
// False when it did not end by then: the thread and everything the call
// holds are left to themselves (the call must own what it touches). What the
// call holds is let go of before it counts as ended, so a release that hangs
// (the last owner of a device deleting it) counts against the limit here
// instead of hanging later, unseen, on the thread.
bool runWithTimeLimit(std::function<void()> call, std::chrono::milliseconds limit)
{
    struct Run
    {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
    };
    auto run = std::make_shared<Run>();
    std::thread(
        [run, call = std::move(call)]() mutable
        {
            call();
            call = nullptr;
            const std::lock_guard<std::mutex> hold(run->lock);
            run->done = true;
            run->ended.notify_all();
        })
        .detach();
    std::unique_lock<std::mutex> hold(run->lock);
    return run->ended.wait_for(hold, limit, [&run] { return run->done; });
}

} // namespace

void StandaloneDeviceTypes::addSystemTypes(juce::OwnedArray<juce::AudioIODeviceType>& types)
{
#if JUCE_WINDOWS
    // Windows Audio (shared mode) and DirectSound: what every Windows
    // machine has. No ASIO: its SDK is not free to build with here.
    if (juce::AudioIODeviceType* windowsAudio =
            juce::AudioIODeviceType::createAudioIODeviceType_WASAPI(juce::WASAPIDeviceMode::shared))
        types.add(windowsAudio);
    if (juce::AudioIODeviceType* directSound = juce::AudioIODeviceType::createAudioIODeviceType_DirectSound())
        types.add(directSound);
#else
    if (juce::AudioIODeviceType* alsa = juce::AudioIODeviceType::createAudioIODeviceType_ALSA())
        types.add(alsa);
    takeJackMessages();
    if (juce::AudioIODeviceType* jack = juce::AudioIODeviceType::createAudioIODeviceType_JACK())
        types.add(new TimeLimitedDeviceType(std::unique_ptr<juce::AudioIODeviceType>(jack), callTimeLimit));
#endif
}

void StandaloneDeviceTypes::showJackMessages(bool shown)
{
    jackMessagesShown = shown;
}

// ---------------------------------------------------------------------------

void TimeLimitedDeviceType::ListenerForwarder::audioDeviceListChanged()
{
    if (TimeLimitedDeviceType* type = owner.load())
        type->callDeviceChangeListeners();
}

// A device of the guarded type: every call passed on, its deletion behind
// the time limit. It keeps the guarded type alive, which its device may call.
class TimeLimitedDeviceType::Device : public juce::AudioIODevice
{
public:
    Device(std::shared_ptr<juce::AudioIODevice> deviceToUse, std::shared_ptr<juce::AudioIODeviceType> typeOfDevice,
           std::shared_ptr<Shared> sharedState, std::chrono::milliseconds limit)
        : juce::AudioIODevice(deviceToUse->getName(), deviceToUse->getTypeName()),
          device(std::move(deviceToUse)),
          type(std::move(typeOfDevice)),
          state(std::move(sharedState)),
          timeLimit(limit)
    {
    }

    ~Device() override
    {
        // The only owners from here on are the call's: the device goes on
        // its thread.
        if (!runWithTimeLimit(
                [deleted = std::move(device), itsType = std::move(type), shared = state]() mutable
                {
                    deleted.reset();
                    itsType.reset();
                },
                timeLimit))
            state->gaveUp = true;
    }

    juce::AudioIODevice& guardedDevice() const { return *device; }

    juce::StringArray getOutputChannelNames() override { return device->getOutputChannelNames(); }
    juce::StringArray getInputChannelNames() override { return device->getInputChannelNames(); }
    juce::Array<double> getAvailableSampleRates() override { return device->getAvailableSampleRates(); }
    juce::Array<int> getAvailableBufferSizes() override { return device->getAvailableBufferSizes(); }
    int getDefaultBufferSize() override { return device->getDefaultBufferSize(); }
    juce::String open(const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate,
                      int bufferSize) override
    {
        return device->open(inputs, outputs, rate, bufferSize);
    }
    void close() override { device->close(); }
    bool isOpen() override { return device->isOpen(); }
    void start(juce::AudioIODeviceCallback* callback) override { device->start(callback); }
    void stop() override { device->stop(); }
    bool isPlaying() override { return device->isPlaying(); }
    juce::String getLastError() override { return device->getLastError(); }
    int getCurrentBufferSizeSamples() override { return device->getCurrentBufferSizeSamples(); }
    double getCurrentSampleRate() override { return device->getCurrentSampleRate(); }
    int getCurrentBitDepth() override { return device->getCurrentBitDepth(); }
    juce::BigInteger getActiveOutputChannels() const override { return device->getActiveOutputChannels(); }
    juce::BigInteger getActiveInputChannels() const override { return device->getActiveInputChannels(); }
    int getOutputLatencyInSamples() override { return device->getOutputLatencyInSamples(); }
    int getInputLatencyInSamples() override { return device->getInputLatencyInSamples(); }
    bool hasControlPanel() const override { return device->hasControlPanel(); }
    bool showControlPanel() override { return device->showControlPanel(); }
    bool setAudioPreprocessingEnabled(bool enabled) override { return device->setAudioPreprocessingEnabled(enabled); }
    int getXRunCount() const noexcept override { return device->getXRunCount(); }

private:
    std::shared_ptr<juce::AudioIODevice> device;
    std::shared_ptr<juce::AudioIODeviceType> type;
    std::shared_ptr<Shared> state;
    std::chrono::milliseconds timeLimit;
};

TimeLimitedDeviceType::TimeLimitedDeviceType(std::unique_ptr<juce::AudioIODeviceType> typeToGuard,
                                             std::chrono::milliseconds limit)
    : juce::AudioIODeviceType(typeToGuard->getTypeName()), guarded(std::move(typeToGuard)), timeLimit(limit)
{
    state->forwarder.owner = this;
    guarded->addListener(&state->forwarder);
}

TimeLimitedDeviceType::~TimeLimitedDeviceType()
{
    state->forwarder.owner = nullptr;
    // A call left to itself may still be using the guarded type: it is not
    // touched then (it and the forwarder go with the last call).
    if (!hasGivenUp())
        guarded->removeListener(&state->forwarder);
}

bool TimeLimitedDeviceType::runGuarded(std::function<void()> call)
{
    if (hasGivenUp())
        return false;
    if (runWithTimeLimit(std::move(call), timeLimit))
        return true;
    state->gaveUp = true;
    return false;
}

void TimeLimitedDeviceType::scanForDevices()
{
    struct Found
    {
        juce::StringArray inputs, outputs;
        int defaultInput = -1, defaultOutput = -1;
        bool separate = false;
    };
    auto found = std::make_shared<Found>();
    std::shared_ptr<juce::AudioIODeviceType> type = guarded;
    const bool ended = runGuarded(
        [type, found, shared = state]
        {
            type->scanForDevices();
            found->inputs = type->getDeviceNames(true);
            found->outputs = type->getDeviceNames(false);
            found->defaultInput = type->getDefaultDeviceIndex(true);
            found->defaultOutput = type->getDefaultDeviceIndex(false);
            found->separate = type->hasSeparateInputsAndOutputs();
        });
    if (!ended)
        found = std::make_shared<Found>();
    inputNames = found->inputs;
    outputNames = found->outputs;
    defaultInput = found->defaultInput;
    defaultOutput = found->defaultOutput;
    separateInputsAndOutputs = found->separate;
}

juce::StringArray TimeLimitedDeviceType::getDeviceNames(bool wantInputNames) const
{
    return wantInputNames ? inputNames : outputNames;
}

int TimeLimitedDeviceType::getDefaultDeviceIndex(bool forInput) const
{
    return forInput ? defaultInput : defaultOutput;
}

int TimeLimitedDeviceType::getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const
{
    if (hasGivenUp())
        return -1;
    if (auto* ours = dynamic_cast<Device*>(device))
        return guarded->getIndexOfDevice(&ours->guardedDevice(), asInput);
    return -1;
}

bool TimeLimitedDeviceType::hasSeparateInputsAndOutputs() const
{
    return separateInputsAndOutputs;
}

juce::AudioIODevice* TimeLimitedDeviceType::createDevice(const juce::String& outputDeviceName,
                                                         const juce::String& inputDeviceName)
{
    auto made = std::make_shared<std::shared_ptr<juce::AudioIODevice>>();
    std::shared_ptr<juce::AudioIODeviceType> type = guarded;
    const bool ended = runGuarded([type, made, outputDeviceName, inputDeviceName, shared = state]
                                  { made->reset(type->createDevice(outputDeviceName, inputDeviceName)); });
    if (!ended || *made == nullptr)
        return nullptr;
    return new Device(*made, guarded, state, timeLimit);
}
