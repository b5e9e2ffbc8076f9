#pragma once
// An audio device type for tests: one two-in, two-out device, "Test Device",
// whose blocks the test runs itself on its own thread (as if it were the
// device's audio thread), or lets a thread of the device run, and which can
// fail while running the way a device that is unplugged or whose server
// dies does: it reports an error and stops from its own thread.

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <thread>

namespace standalone_test
{

class TestAudioDevice : public juce::AudioIODevice
{
public:
    static constexpr const char* deviceName = "Test Device";
    static constexpr const char* typeName = "Test";

    TestAudioDevice() : juce::AudioIODevice(deviceName, typeName) {}
    ~TestAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return {"Out 1", "Out 2"}; }
    juce::StringArray getInputChannelNames() override { return {"In 1", "In 2"}; }
    juce::Array<double> getAvailableSampleRates() override { return {44100.0, 48000.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {64, 256, 512, 1024}; }
    int getDefaultBufferSize() override { return 256; }

    juce::String open(const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate,
                      int bufferSizeSamples) override
    {
        // Two channels each way; requests beyond them are dropped.
        activeInputs = inputs.getBitRange(0, 2);
        activeOutputs = outputs.getBitRange(0, 2);
        sampleRate = rate;
        bufferSize = bufferSizeSamples;
        opened = true;
        return {};
    }

    void close() override
    {
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    void start(juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback == nullptr || callback != nullptr)
            return;
        newCallback->audioDeviceAboutToStart(this);
        callback = newCallback;
    }

    void stop() override
    {
        stopRunning();
        if (juce::AudioIODeviceCallback* old = callback.exchange(nullptr))
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // One block through the callback on the calling thread, every input
    // sample set to inputValue. The device's own buffers hold up to
    // maximumBlock samples, so a block allocates nothing on this side.
    void runBlock(float inputValue, int numSamples)
    {
        const int numIns = activeInputs.countNumberOfSetBits();
        const int numOuts = activeOutputs.countNumberOfSetBits();
        inputs.setSize(juce::jmax(1, numIns), numSamples, false, false, true);
        outputs.setSize(juce::jmax(1, numOuts), numSamples, false, false, true);
        for (int c = 0; c < inputs.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill(inputs.getWritePointer(c), inputValue, numSamples);
        outputs.clear();
        if (juce::AudioIODeviceCallback* current = callback.load())
            current->audioDeviceIOCallbackWithContext(inputs.getArrayOfReadPointers(), numIns,
                                                      outputs.getArrayOfWritePointers(), numOuts, numSamples, {});
    }

    static constexpr int maximumBlock = 8192;

    // A thread of the device runs blocks of the current size until stopped
    // or failed.
    void startRunning()
    {
        running = true;
        thread = std::thread(
            [this]
            {
                while (running)
                {
                    if (failRequested)
                    {
                        failOnThisThread();
                        return;
                    }
                    runBlock(0.5f, bufferSize);
                    blocksRun.fetch_add(1);
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            });
    }

    // The running thread reports an error, then stops the device from its
    // own thread and ends.
    void failWhileRunning() { failRequested = true; }

    std::atomic<int> blocksRun{0};
    std::atomic<bool> failed{false};

private:
    void failOnThisThread()
    {
        if (juce::AudioIODeviceCallback* current = callback.load())
            current->audioDeviceError("The device has gone away");
        if (juce::AudioIODeviceCallback* old = callback.exchange(nullptr))
            old->audioDeviceStopped();
        failed = true;
    }

    void stopRunning()
    {
        running = false;
        if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
            thread.join();
    }

    juce::AudioBuffer<float> inputs{2, maximumBlock};
    juce::AudioBuffer<float> outputs{2, maximumBlock};
    juce::BigInteger activeInputs, activeOutputs;
    double sampleRate = 44100.0;
    int bufferSize = 256;
    bool opened = false;
    std::atomic<juce::AudioIODeviceCallback*> callback{nullptr};
    std::atomic<bool> running{false};
    std::atomic<bool> failRequested{false};
    std::thread thread;
};

class TestAudioDeviceType : public juce::AudioIODeviceType
{
public:
    TestAudioDeviceType() : juce::AudioIODeviceType(TestAudioDevice::typeName) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool) const override { return {TestAudioDevice::deviceName}; }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool) const override
    {
        return device != nullptr && device->getName() == TestAudioDevice::deviceName ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }

    juce::AudioIODevice* createDevice(const juce::String& outputName, const juce::String& inputName) override
    {
        if (outputName != TestAudioDevice::deviceName && inputName != TestAudioDevice::deviceName)
            return nullptr;
        return new TestAudioDevice();
    }
};

// The device types of the holders in the tests and of the test program
// (createStandaloneDeviceTypes): the test device type alone unless a test
// sets others.
extern std::function<void(juce::OwnedArray<juce::AudioIODeviceType>&)> deviceTypesFactory;

// The holder's device manager on the test device, chosen as the user would
// choose it (so it is written as the device set-up).
inline TestAudioDevice* useTestDevice(juce::AudioDeviceManager& manager)
{
    bool known = false;
    for (juce::AudioIODeviceType* type : manager.getAvailableDeviceTypes())
        known = known || type->getTypeName() == TestAudioDevice::typeName;
    if (!known)
        manager.addAudioDeviceType(std::make_unique<TestAudioDeviceType>());
    manager.setCurrentAudioDeviceType(TestAudioDevice::typeName, true);
    return dynamic_cast<TestAudioDevice*>(manager.getCurrentAudioDevice());
}

} // namespace standalone_test
