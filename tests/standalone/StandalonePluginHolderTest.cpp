// The holder: the processor it makes, the muted input, the device set-up and
// state it restores and saves, the "Audio Settings" dialog, and a device that
// fails while running.

#include "StandaloneTestProcessors.h"
#include "StandaloneTestSupport.h"
#include "TestAudioDevice.h"
#include "support/AllocationCounter.h"

#include "standalone/StandalonePluginHolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <iterator>
#include <regex>

using standalone_test::BusTestProcessor;
using standalone_test::pumpMessages;
using standalone_test::pumpUntil;
using standalone_test::StandaloneTestApplication;
using standalone_test::TestAudioDevice;
using standalone_test::TestSettingsFile;
using standalone_test::useTestDevice;
using InOuts = StandalonePluginHolder::PluginInOuts;

namespace
{

// Three configurations as {ins, outs}. The dialog test traces them to limits {1, 2, 1, 2}: inputs
// range from 1 to 2 and outputs from 1 to 2 across the three.
const juce::Array<InOuts> programChannels{InOuts{1, 2}, InOuts{1, 1}, InOuts{2, 2}};

class StandaloneHolder : public ::testing::Test
{
protected:
    // Tests that pick a processor kind set this global, and clearing it here keeps a later test
    // that sets none from inheriting that kind.
    ~StandaloneHolder() override { standalone_test::processorFactory = nullptr; }

    // Each holder differs only in its settings and its channel configurations; every other
    // constructor argument is the same in every test.
    std::unique_ptr<StandalonePluginHolder> makeHolder(juce::PropertySet* properties,
                                                       const juce::Array<InOuts>& channels = programChannels)
    {
        return std::make_unique<StandalonePluginHolder>(properties, false, juce::String(), nullptr, channels);
    }

    // A reference dynamic_cast throws std::bad_cast for another processor kind, so call this only
    // for holders made without a processor factory.
    static StandaloneTestApplication& testProcessor(StandalonePluginHolder& holder)
    {
        return dynamic_cast<StandaloneTestApplication&>(*holder.processor);
    }

    // The test processor reads its banks from the Documents folder there.
    const standalone_test::ScopedHome home;
    // Declared after home so it is created inside the scoped home; settings is declared next, so
    // it is opened from this file and destroyed before it.
    TestSettingsFile settingsFile;
    std::unique_ptr<juce::PropertiesFile> settings = settingsFile.open();
};

} // namespace

TEST_F(StandaloneHolder, MakesTheProgramsProcessorMarkedAsAStandaloneOne)
{
    const auto holder = makeHolder(settings.get());
    // Checked as a pointer first, so a wrong kind fails the test here instead of throwing from
    // testProcessor below.
    ASSERT_NE(dynamic_cast<StandaloneTestApplication*>(holder->processor.get()), nullptr);
    EXPECT_EQ(testProcessor(*holder).constructedAs, juce::AudioProcessor::wrapperType_Standalone);
    // The mark is for that one processor only.
    EXPECT_EQ(BusTestProcessor::outputOnly()->wrapperType, juce::AudioProcessor::wrapperType_Undefined);
    // No device here yet: the rate and block size it was given.
    if (holder->deviceManager.getCurrentAudioDevice() == nullptr)
    {
        // Checked only when no device opened, since an opened device would impose its own rate and
        // block size.
        EXPECT_EQ(holder->processor->getSampleRate(), 44100.0);
        EXPECT_EQ(holder->processor->getBlockSize(), 512);
    }
}

namespace
{

// Chooses which processor the factory returns, and with it which buses the holder sees when no
// configuration decides.
enum class TestProcessorKind
{
    framework,      // JUCE's default buses: stereo, switched on only when played
    stereoInAndOut, // stereo buses switched on from the start
    outputOnly,
};

// The lambda captures the kind by value and builds a fresh processor on each call, so every holder
// gets its own.
std::function<std::unique_ptr<juce::AudioProcessor>()> factoryFor(TestProcessorKind kind)
{
    return [kind]() -> std::unique_ptr<juce::AudioProcessor>
    {
        switch (kind)
        {
            case TestProcessorKind::stereoInAndOut:
                return BusTestProcessor::stereoInAndOut();
            case TestProcessorKind::outputOnly:
                return BusTestProcessor::outputOnly();
            case TestProcessorKind::framework:
                // Falls out of the switch to the default StandaloneTestApplication; any value not
                // listed ends there too.
                break;
        }
        return std::make_unique<StandaloneTestApplication>();
    };
}

} // namespace

// Each case pairs configurations with a processor kind. With {0, 2} first, no loop is reported
// even though {2, 2} follows. A {1, 1} configuration reports a loop even over a processor with no
// input bus.
TEST_F(StandaloneHolder, SeesAPotentialFeedbackLoopWhereInputAndOutputMeet)
{
    const struct
    {
        const char* what;
        juce::Array<InOuts> channels;
        TestProcessorKind processor;
        bool loop;
    } cases[] = {
        {"the program's configurations", programChannels, TestProcessorKind::framework, true},
        {"the first configuration decides", {InOuts{0, 2}, InOuts{2, 2}}, TestProcessorKind::stereoInAndOut, false},
        {"a configuration without outputs", {InOuts{1, 0}}, TestProcessorKind::stereoInAndOut, false},
        {"no configuration, active stereo buses", {}, TestProcessorKind::stereoInAndOut, true},
        {"no configuration, the framework processor's buses active from the start",
         {},
         TestProcessorKind::framework,
         true},
        {"no configuration, no input", {}, TestProcessorKind::outputOnly, false},
        {"a configuration over a processor without input", {InOuts{1, 1}}, TestProcessorKind::outputOnly, true},
    };
    // The factory is set before each holder because the holder builds its processor when
    // constructed.
    for (const auto& c : cases)
    {
        standalone_test::processorFactory = factoryFor(c.processor);
        // No settings are passed, so nothing saved earlier can affect the verdict.
        const auto holder = makeHolder(nullptr, c.channels);
        EXPECT_EQ(holder->getProcessorHasPotentialFeedbackLoop(), c.loop) << c.what;
    }
}

TEST_F(StandaloneHolder, FirstStartMutesTheInputSoSilenceReachesTheProcessor)
{
    const auto holder = makeHolder(settings.get());
    // With no saved setting, the input starts muted.
    EXPECT_TRUE(static_cast<bool>(holder->getMuteInputValue().getValue()));

    TestAudioDevice* device = useTestDevice(holder->deviceManager);
    ASSERT_NE(device, nullptr);
    // The default set-up: one input and both output channels.
    EXPECT_EQ(device->getActiveInputChannels().countNumberOfSetBits(), 1);
    EXPECT_EQ(device->getActiveOutputChannels().countNumberOfSetBits(), 2);

    StandaloneTestApplication& processor = testProcessor(*holder);
    // The device feeds 0.5 on its input, yet the processor sees a peak of 0 because the muted
    // input is replaced by silence.
    device->runBlock(0.5f, 256);
    EXPECT_EQ(processor.blocksProcessed.load(), 1);
    EXPECT_EQ(processor.inputPeak.load(), 0.0f);

    // Unmuted at once, from the message thread, without waiting for the
    // value's listeners.
    holder->getMuteInputValue() = false;
    device->runBlock(0.5f, 256);
    EXPECT_EQ(processor.inputPeak.load(), 0.5f);

    holder->getMuteInputValue() = true;
    device->runBlock(0.5f, 256);
    EXPECT_EQ(processor.inputPeak.load(), 0.0f);
}

#if QUARNET_COUNTS_ALLOCATIONS
// Each mute state gets one block outside the count, so only steady-state callbacks are counted,
// including a block shorter than the one before.
TEST_F(StandaloneHolder, AudioCallbackAllocatesNothingMutedOrNot)
{
    const auto holder = makeHolder(settings.get());
    TestAudioDevice* device = useTestDevice(holder->deviceManager);
    ASSERT_NE(device, nullptr);
    for (const bool muted : {true, false})
    {
        holder->getMuteInputValue() = muted;
        device->runBlock(0.5f, 256);
        const quarnet_test::AllocationCounter allocations;
        device->runBlock(0.5f, 256);
        device->runBlock(0.5f, 100);
        EXPECT_EQ(allocations.count(), 0) << (muted ? "muted" : "unmuted");
    }
}
#endif

// The silence that replaces the input must cover every sample of a block: a
// device opened with a buffer larger than its default calls back with that
// many samples, and a device may deliver more than it announced.
TEST_F(StandaloneHolder, MutedInputCoversBlocksLargerThanTheDevicesDefault)
{
    const auto holder = makeHolder(settings.get());
    TestAudioDevice* device = useTestDevice(holder->deviceManager);
    ASSERT_NE(device, nullptr);
    juce::AudioDeviceManager::AudioDeviceSetup setup = holder->deviceManager.getAudioDeviceSetup();
    setup.bufferSize = 1024;
    ASSERT_EQ(holder->deviceManager.setAudioDeviceSetup(setup, true), "");
    // Changing the set-up may reopen the device, so the pointer is fetched again instead of
    // reusing the earlier one.
    device = dynamic_cast<TestAudioDevice*>(holder->deviceManager.getCurrentAudioDevice());
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->getCurrentBufferSizeSamples(), 1024);
    // The silence buffer must be at least as long as the new buffer size, here 1024 samples.
    EXPECT_GE(holder->emptyBuffer.getNumSamples(), 1024);

    StandaloneTestApplication& processor = testProcessor(*holder);
    device->runBlock(0.5f, 1024);
    EXPECT_EQ(processor.inputPeak.load(), 0.0f);
    // This block is four times what the device announced; it must still be fully silenced.
    device->runBlock(0.5f, 4096);
    EXPECT_EQ(processor.inputPeak.load(), 0.0f);
    // Two blocks processed shows neither oversized block was dropped.
    EXPECT_EQ(processor.blocksProcessed.load(), 2);
}

// The device set-up and mute setting are written only when the holder is destroyed, and the
// processor state is never written on its own. The checks inside the scope confirm nothing is
// written earlier.
TEST_F(StandaloneHolder, WritesTheDeviceSetUpAndMuteSettingWhenDestroyedAndNeverTheState)
{
    {
        const auto holder = makeHolder(settings.get());
        TestAudioDevice* device = useTestDevice(holder->deviceManager);
        ASSERT_NE(device, nullptr);
        juce::AudioDeviceManager::AudioDeviceSetup setup = holder->deviceManager.getAudioDeviceSetup();
        setup.sampleRate = 48000.0;
        setup.bufferSize = 512;
        ASSERT_EQ(holder->deviceManager.setAudioDeviceSetup(setup, true), "");
        EXPECT_FALSE(settings->containsKey("audioSetup"));
        EXPECT_FALSE(settings->containsKey("shouldMuteInput"));
    }
    EXPECT_EQ(settings->getValue("shouldMuteInput"), "1");
    // No savePluginState call was made, so no state may appear.
    EXPECT_FALSE(settings->containsKey("filterState"));
    const std::unique_ptr<juce::XmlElement> setup = settings->getXmlValue("audioSetup");
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->getTagName(), "DEVICESETUP");
    EXPECT_EQ(setup->getStringAttribute("deviceType"), TestAudioDevice::typeName);
    EXPECT_EQ(setup->getDoubleAttribute("audioDeviceRate"), 48000.0);
    EXPECT_EQ(setup->getIntAttribute("audioDeviceBufferSize"), 512);

    // The next start opens that device again.
    const auto next = makeHolder(settings.get());
    juce::AudioIODevice* device = next->deviceManager.getCurrentAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getTypeName(), TestAudioDevice::typeName);
    EXPECT_EQ(device->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ(device->getCurrentBufferSizeSamples(), 512);
}

TEST_F(StandaloneHolder, AnUnmutedInputStaysUnmutedAtTheNextStart)
{
    {
        const auto holder = makeHolder(settings.get());
        // The limits 1, 2, 1, 2 match those that programChannels yields in the dialog test.
        StandalonePluginHolder::SettingsComponent content(*holder, holder->deviceManager, 1, 2, 1, 2);
        content.getMuteButton().triggerClick();
        // The toggle reaches the value through the message loop, so the test pumps until it
        // changes.
        ASSERT_TRUE(pumpUntil([&] { return !static_cast<bool>(holder->getMuteInputValue().getValue()); }));
    }
    EXPECT_EQ(settings->getValue("shouldMuteInput"), "0");
    const auto next = makeHolder(settings.get());
    EXPECT_FALSE(static_cast<bool>(next->getMuteInputValue().getValue()));
}

// The state is saved with JUCE's MemoryBlock base64 form, "size.encoded". For example, a 40-byte
// block is saved as "40." followed by its encoding, and the decoded size must equal that prefix.
TEST_F(StandaloneHolder, SavedStateIsJucesBase64OfTheStateBlockAndRestoresTheProgram)
{
    {
        const auto holder = makeHolder(settings.get());
        holder->processor->getParameters()[0]->setValueNotifyingHost(0.25f);
        holder->savePluginState();
    }
    const juce::String text = settings->getValue("filterState");
    ASSERT_TRUE(std::regex_match(text.toStdString(), std::regex("^\\d+\\.[.A-Za-z0-9+]*$"))) << text;
    juce::MemoryBlock block;
    ASSERT_TRUE(block.fromBase64Encoding(text));
    EXPECT_EQ(static_cast<juce::int64>(block.getSize()),
              text.upToFirstOccurrenceOf(".", false, false).getLargeIntValue());
    ASSERT_GT(block.getSize(), 1u);
    // The block ends in a terminating zero byte, so its data can be read as a C string below.
    EXPECT_EQ(static_cast<const char*>(block.getData())[block.getSize() - 1], '\0');
    const juce::String json = juce::String::fromUTF8(static_cast<const char*>(block.getData()));
    EXPECT_TRUE(json.contains("\"Session Metadata\"")) << json;

    const auto next = makeHolder(settings.get());
    // The tolerance allows for the parameter's own rounding of 0.25.
    EXPECT_NEAR(next->processor->getParameters()[0]->getValue(), 0.25f, 1e-6f);
}

TEST_F(StandaloneHolder, ADamagedStateRestoresNothingAndLosesNothingElse)
{
    // 17 is the length of the text without its terminator, so the encoding holds exactly those
    // characters.
    const juce::String garbage = juce::MemoryBlock("not a state block", 17).toBase64Encoding();
    const char* const states[] = {
        "0.",             // decodes to nothing
        "2000000000.AAA", // claims two gigabytes
        "-8.AAAAAAAAAAA", // claims a negative size
        "hello",          //
        "12.&&&&&&&&&&&&&&&&",
    };
    // Counted: the array has no null pointer at its end to stop at.
    juce::StringArray cases(states, static_cast<int>(std::size(states)));
    cases.add(garbage); // decodes fine, but is no state block
    // The gain of a freshly constructed processor; a rejected state must leave the parameter at
    // this value.
    const float constructedGain = StandaloneTestApplication().getParameters()[0]->getValue();
    for (const juce::String& state : cases)
    {
        settings->setValue("filterState", state);
        // An unmuted setting beside each bad state shows a failed restore discards only the state.
        settings->setValue("shouldMuteInput", "0");
        const auto holder = makeHolder(settings.get());
        EXPECT_EQ(holder->processor->getParameters()[0]->getValue(), constructedGain) << state;
        EXPECT_FALSE(static_cast<bool>(holder->getMuteInputValue().getValue())) << state;
    }
}

// This test passes if none of these calls crash without a settings object; the only expectation is
// the default mute.
TEST_F(StandaloneHolder, WithoutSettingsReadsAndWritesNothing)
{
    const auto holder = makeHolder(nullptr);
    EXPECT_TRUE(static_cast<bool>(holder->getMuteInputValue().getValue()));
    holder->savePluginState();
    holder->saveAudioDeviceState();
    holder->reloadPluginState();
}

TEST_F(StandaloneHolder, RunsWithoutAnyAudioDevice)
{
    const auto holder = makeHolder(settings.get());
    holder->deviceManager.closeAudioDevice();
    ASSERT_EQ(holder->deviceManager.getCurrentAudioDevice(), nullptr);
    // The dialog must open and close its message handling even with the device closed.
    holder->showAudioSettingsDialog();
    pumpMessages(50);
    holder->savePluginState();
    // The state can still be saved with no device open.
    EXPECT_TRUE(settings->containsKey("filterState"));
}

// Each case lists the expected {minIns, maxIns, minOuts, maxOuts}. The program's configurations
// give inputs 1 to 2 and outputs 1 to 2. With no configuration, the processor's buses set the
// limits, so an output-only processor gets 0 inputs.
TEST_F(StandaloneHolder, DialogOffersTheChannelsOfEveryConfigurationAndTheProcessorsBuses)
{
    const struct
    {
        const char* what;
        juce::Array<InOuts> channels;
        TestProcessorKind processor;
        StandalonePluginHolder::ChannelLimits limits;
    } cases[] = {
        {"program over a stereo processor", programChannels, TestProcessorKind::framework, {1, 2, 1, 2}},
        {"{2, 2} over a stereo processor", {InOuts{2, 2}}, TestProcessorKind::framework, {2, 2, 2, 2}},
        {"no configuration, stereo processor", {}, TestProcessorKind::framework, {2, 2, 2, 2}},
        {"no configuration, no input bus", {}, TestProcessorKind::outputOnly, {0, 0, 2, 2}},
        {"{1, 1} over a processor without input", {InOuts{1, 1}}, TestProcessorKind::outputOnly, {1, 1, 1, 2}},
    };
    for (const auto& c : cases)
    {
        standalone_test::processorFactory = factoryFor(c.processor);
        const auto holder = makeHolder(nullptr, c.channels);
        const StandalonePluginHolder::ChannelLimits limits = holder->getAudioSettingsChannelLimits();
        EXPECT_EQ(limits.minIns, c.limits.minIns) << c.what;
        EXPECT_EQ(limits.maxIns, c.limits.maxIns) << c.what;
        EXPECT_EQ(limits.minOuts, c.limits.minOuts) << c.what;
        EXPECT_EQ(limits.maxOuts, c.limits.maxOuts) << c.what;
    }
}

TEST_F(StandaloneHolder, AudioSettingsDialogHoldsTheDeviceSelectorAndTheMuteToggle)
{
    const auto holder = makeHolder(settings.get());
    holder->showAudioSettingsDialog();
    juce::DialogWindow* dialog = standalone_test::findWindow<juce::DialogWindow>("Audio Settings");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isCurrentlyModal());
    EXPECT_TRUE(dialog->isUsingNativeTitleBar());
    EXPECT_FALSE(dialog->isResizable());
    auto* content = dynamic_cast<StandalonePluginHolder::SettingsComponent*>(dialog->getContentComponent());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->getWidth(), 500);
    EXPECT_EQ(content->getHeight(), 550);
    EXPECT_TRUE(content->isOpaque());

    // Layout is measured in selector rows. With t = 24, the button sits at y 12 with height 24,
    // and the selector starts at y 36.
    const int t = content->getDeviceSelector().getItemHeight();
    EXPECT_EQ(content->getMuteButton().getButtonText(), "Mute audio input");
    EXPECT_EQ(content->getMuteButton().getBounds(), juce::Rectangle<int>(175, t / 2, 300, t));
    EXPECT_TRUE(content->getMuteButton().isVisible());
    EXPECT_EQ(content->getMuteLabel().getText(), "Feedback Loop:");
    EXPECT_EQ(content->getMuteLabel().getName(), "Feedback Loop:");
    EXPECT_TRUE(content->getMuteLabel().isVisible());
    // The label must end at or before the button's left edge so the two do not overlap.
    EXPECT_LT(content->getMuteLabel().getRight(), content->getMuteButton().getX() + 1);
    // The selector then takes its own height from the rows it shows.
    EXPECT_EQ(content->getDeviceSelector().getPosition(), juce::Point<int>(0, t + t / 2));
    EXPECT_EQ(content->getDeviceSelector().getWidth(), 500);

    // The toggle is the setting itself.
    EXPECT_TRUE(content->getMuteButton().getToggleState());
    content->getMuteButton().triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return !static_cast<bool>(holder->getMuteInputValue().getValue()); }));

    // A second request shows the open dialog.
    holder->showAudioSettingsDialog();
    // Desktop components are counted by name, since a second request must bring back the same
    // dialog rather than add one.
    int dialogs = 0;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        dialogs += juce::Desktop::getInstance().getComponent(i)->getName() == "Audio Settings" ? 1 : 0;
    EXPECT_EQ(dialogs, 1);
}

TEST_F(StandaloneHolder, AudioSettingsDialogWithoutFeedbackLoopIsTheDeviceSelectorAlone)
{
    standalone_test::processorFactory = factoryFor(TestProcessorKind::outputOnly);
    const auto holder = makeHolder(nullptr, {});
    // An output-only processor with no configuration has no feedback loop, so the mute row is
    // hidden and the selector moves to the top.
    StandalonePluginHolder::SettingsComponent content(*holder, holder->deviceManager, 0, 0, 2, 2);
    content.setSize(500, 550);
    EXPECT_FALSE(content.getMuteButton().isVisible());
    EXPECT_FALSE(content.getMuteLabel().isVisible());
    EXPECT_EQ(content.getDeviceSelector().getPosition(), juce::Point<int>(0, 0));
    EXPECT_EQ(content.getDeviceSelector().getWidth(), 500);
}

// The dialog's device selector works on the holder's device manager: the
// dialog must not outlive the holder, whatever ends the program first.
TEST_F(StandaloneHolder, ClosesItsDialogWhenItGoes)
{
    auto holder = makeHolder(settings.get());
    holder->showAudioSettingsDialog();
    // A SafePointer becomes null once its component is deleted, which shows whether the holder
    // removed the dialog.
    juce::Component::SafePointer<juce::DialogWindow> dialog =
        standalone_test::findWindow<juce::DialogWindow>("Audio Settings");
    ASSERT_NE(dialog, nullptr);
    holder.reset();
    // The dialog must be gone as soon as the reset returns, without pumping messages.
    EXPECT_EQ(dialog, nullptr);
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    // Any messages still queued for the removed dialog are delivered here, while the test is still
    // running.
    pumpMessages(50);
}

// A device that dies while running (unplugged, its server gone) reports an
// error and stops from its own thread; the message thread goes on, the
// dialog opens, and the holder still goes promptly.
TEST_F(StandaloneHolder, ADeviceFailingWhileRunningNeverHoldsUpTheMessageThread)
{
    auto holder = makeHolder(settings.get());
    TestAudioDevice* device = useTestDevice(holder->deviceManager);
    ASSERT_NE(device, nullptr);
    device->startRunning();
    // More than five blocks ensures the device is truly running on its own thread before it fails.
    ASSERT_TRUE(pumpUntil([&] { return device->blocksRun.load() > 5; }));
    device->failWhileRunning();
    // The failure is reported from the device's thread, so the test waits for it.
    ASSERT_TRUE(pumpUntil([&] { return device->failed.load(); }));

    bool timerFired = false;
    // A short timer firing proves the message thread still runs its loop after the failure.
    juce::Timer::callAfterDelay(10, [&] { timerFired = true; });
    EXPECT_TRUE(pumpUntil([&] { return timerFired; })) << "the message thread is held up";
    // After the failure the holder's silence buffer is empty, at zero samples.
    EXPECT_EQ(holder->emptyBuffer.getNumSamples(), 0);

    holder->showAudioSettingsDialog();
    EXPECT_TRUE(pumpUntil([] { return standalone_test::findWindow<juce::DialogWindow>("Audio Settings") != nullptr; }))
        << "no dialog";

    const auto start = std::chrono::steady_clock::now();
    holder.reset();
    // Destruction must not wait on the dead device; two seconds bounds that wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The device set-up is still written at destruction, even after the device failed.
    EXPECT_TRUE(settings->containsKey("audioSetup"));
}
