// A device type behind the time limit, as the program keeps JACK: it passes
// everything on while the type answers, and when a call into the type never
// returns (as jack_client_close can with a JACK server running) the program
// goes on: the holder starts and "Audio Settings" opens, the type offering no
// device, and the device closes at quit.

#include "StandaloneTestSupport.h"
#include "TestAudioDevice.h"

#include "standalone/StandaloneDeviceTypes.h"
#include "standalone/StandalonePluginHolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using standalone_test::pumpUntil;
using standalone_test::TestAudioDevice;
using standalone_test::TestAudioDeviceType;

namespace
{

// Long enough for a call that ends, also on a loaded machine under the
// sanitizers; the calls that hang are given up after it.
constexpr std::chrono::milliseconds limit{2000};

// What the stuck calls wait for: released at the end of the test, so that
// their threads end and free what they hold.
struct Gate
{
    void wait()
    {
        ++waiting;
        std::unique_lock<std::mutex> hold(lock);
        opened.wait(hold, [this] { return open; });
        --waiting;
    }
    void release()
    {
        {
            const std::lock_guard<std::mutex> hold(lock);
            open = true;
        }
        opened.notify_all();
    }

    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> waiting{0};
    std::atomic<int> devicesDeleted{0};
};

// The test device type, with scans and device deletions that hang when told.
class StuckType : public TestAudioDeviceType
{
public:
    StuckType(Gate& gateToWaitAt, bool scanHangs, bool deletionHangs)
        : gate(gateToWaitAt), hangInScan(scanHangs), hangInDeletion(deletionHangs)
    {
    }

    void scanForDevices() override
    {
        if (hangInScan)
            gate.wait();
    }

    juce::AudioIODevice* createDevice(const juce::String& output, const juce::String& input) override
    {
        if (output != TestAudioDevice::deviceName && input != TestAudioDevice::deviceName)
            return nullptr;
        return new Device(gate, hangInDeletion);
    }

private:
    class Device : public TestAudioDevice
    {
    public:
        Device(Gate& gateToWaitAt, bool hangs) : gate(gateToWaitAt), hang(hangs) {}
        ~Device() override
        {
            if (hang)
                gate.wait();
            ++gate.devicesDeleted;
        }

    private:
        Gate& gate;
        bool hang;
    };

    Gate& gate;
    bool hangInScan;
    bool hangInDeletion;
};

class TimeLimitedTypes : public ::testing::Test
{
protected:
    ~TimeLimitedTypes() override
    {
        standalone_test::deviceTypesFactory = nullptr;
        gate.release();
        // The threads left to themselves end now.
        EXPECT_TRUE(pumpUntil([this] { return gate.waiting.load() == 0; })) << gate.waiting.load() << " still waiting";
        EXPECT_TRUE(standalone_test::deliverPostedMessages());
    }

    std::unique_ptr<TimeLimitedDeviceType> guard(bool scanHangs, bool deletionHangs)
    {
        return std::make_unique<TimeLimitedDeviceType>(std::make_unique<StuckType>(gate, scanHangs, deletionHangs),
                                                       limit);
    }

    Gate gate;
};

} // namespace

TEST_F(TimeLimitedTypes, PassEverythingOnWhileTheTypeAnswers)
{
    const auto type = guard(false, false);
    EXPECT_EQ(type->getTypeName(), TestAudioDevice::typeName);
    type->scanForDevices();
    EXPECT_EQ(type->getDeviceNames(false), juce::StringArray(TestAudioDevice::deviceName));
    EXPECT_EQ(type->getDeviceNames(true), juce::StringArray(TestAudioDevice::deviceName));
    EXPECT_EQ(type->getDefaultDeviceIndex(false), 0);
    EXPECT_FALSE(type->hasSeparateInputsAndOutputs());

    std::unique_ptr<juce::AudioIODevice> device(type->createDevice(TestAudioDevice::deviceName, {}));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getName(), TestAudioDevice::deviceName);
    EXPECT_EQ(device->getTypeName(), TestAudioDevice::typeName);
    EXPECT_EQ(type->getIndexOfDevice(device.get(), false), 0);
    EXPECT_EQ(device->getOutputChannelNames(), juce::StringArray({"Out 1", "Out 2"}));
    EXPECT_EQ(device->open(3, 3, 48000.0, 256), "");
    EXPECT_TRUE(device->isOpen());
    EXPECT_EQ(device->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ(device->getActiveOutputChannels(), juce::BigInteger(3));
    device->close();
    EXPECT_FALSE(device->isOpen());
    EXPECT_EQ(type->createDevice("elsewhere", "elsewhere"), nullptr);

    device.reset();
    EXPECT_EQ(gate.devicesDeleted.load(), 1);
    EXPECT_FALSE(type->hasGivenUp());
}

TEST_F(TimeLimitedTypes, AScanThatNeverEndsLeavesTheTypeWithoutDevices)
{
    const auto type = guard(true, false);
    const auto start = std::chrono::steady_clock::now();
    type->scanForDevices();
    EXPECT_LT(std::chrono::steady_clock::now() - start, limit * 5);
    EXPECT_TRUE(type->hasGivenUp());
    EXPECT_TRUE(type->getDeviceNames(false).isEmpty());
    EXPECT_TRUE(type->getDeviceNames(true).isEmpty());
    EXPECT_EQ(type->createDevice(TestAudioDevice::deviceName, {}), nullptr);
    // Nothing more is asked of it: a second scan returns at once.
    type->scanForDevices();
    ASSERT_TRUE(quarnet_test::waitUntil([this] { return gate.waiting.load() > 0; })) << "no scan under way";
    EXPECT_EQ(gate.waiting.load(), 1);
}

TEST_F(TimeLimitedTypes, ADeviceThatNeverClosesDoesNotHoldUpItsDeletion)
{
    const auto type = guard(false, true);
    type->scanForDevices();
    std::unique_ptr<juce::AudioIODevice> device(type->createDevice(TestAudioDevice::deviceName, {}));
    ASSERT_NE(device, nullptr);
    const auto start = std::chrono::steady_clock::now();
    device.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, limit * 5);
    EXPECT_TRUE(type->hasGivenUp());
    EXPECT_EQ(gate.devicesDeleted.load(), 0);
    // No other device of the type is made, whose deletion would hang again.
    EXPECT_EQ(type->createDevice(TestAudioDevice::deviceName, {}), nullptr);
}

// The program's start, "Audio Settings" and quit, with a type whose scan, or
// whose device's deletion, hangs.
TEST_F(TimeLimitedTypes, TheHolderStartsOpensItsSettingsAndQuitsAnyway)
{
    for (const bool scanHangs : {true, false})
    {
        SCOPED_TRACE(scanHangs ? "the scan hangs" : "closing the device hangs");
        standalone_test::deviceTypesFactory = [this, scanHangs](juce::OwnedArray<juce::AudioIODeviceType>& types)
        { types.add(new TimeLimitedDeviceType(std::make_unique<StuckType>(gate, scanHangs, !scanHangs), limit)); };
        const auto start = std::chrono::steady_clock::now();
        {
            using InOuts = StandalonePluginHolder::PluginInOuts;
            const juce::Array<InOuts> channels{InOuts{1, 2}, InOuts{1, 1}, InOuts{2, 2}};
            StandalonePluginHolder holder(nullptr, false, {}, nullptr, channels);
            // No device when the scan hung. (When deletions hang, setting up
            // the device may already have deleted one, and nothing more of
            // the type is used.)
            if (scanHangs)
            {
                EXPECT_EQ(holder.deviceManager.getCurrentAudioDevice(), nullptr);
            }
            holder.showAudioSettingsDialog();
            EXPECT_TRUE(
                pumpUntil([] { return standalone_test::findWindow<juce::DialogWindow>("Audio Settings") != nullptr; }));
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, limit * 6);
        EXPECT_EQ(standalone_test::findWindow<juce::DialogWindow>("Audio Settings"), nullptr);
        ASSERT_TRUE(quarnet_test::waitUntil([this] { return gate.waiting.load() > 0; })) << "nothing stuck";
        EXPECT_EQ(gate.waiting.load(), 1);
        gate.release();
        ASSERT_TRUE(pumpUntil([this] { return gate.waiting.load() == 0; }));
        gate.open = false;
    }
}

// The device types the program offers, as JUCE names them: on Windows,
// Windows Audio (shared mode) and DirectSound, and no ASIO (its SDK is not
// here); on Linux, ALSA and JACK.
TEST(SystemDeviceTypes, AreTheSystemsOwn)
{
    juce::OwnedArray<juce::AudioIODeviceType> types;
    StandaloneDeviceTypes::addSystemTypes(types);
    juce::StringArray names;
    for (const juce::AudioIODeviceType* type : types)
        names.add(type->getTypeName());
#if JUCE_WINDOWS
    EXPECT_EQ(names.joinIntoString(", "), "Windows Audio, DirectSound");
#else
    EXPECT_EQ(names.joinIntoString(", "), "ALSA, JACK");
#endif
}
