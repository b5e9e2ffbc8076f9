// The main window: title bar with the "Audio Settings" button, the editor
// under the muted-input bar and the lost-device bar, sizes that follow the
// editor and the bars, the saved position, the close button, and the
// look-and-feel the editor brings.

#include "StandaloneTestProcessors.h"
#include "StandaloneTestSupport.h"
#include "TestAudioDevice.h"

#include "standalone/StandalonePluginEditor.h"

#include <gtest/gtest.h>

#include <thread>

using standalone_test::pumpMessages;
using standalone_test::pumpUntil;
using standalone_test::StandaloneTestApplication;
using standalone_test::TestSettingsFile;
using Content = StandalonePluginEditor::MainContentComponent;
using InOuts = StandalonePluginEditor::PluginInOuts;

namespace
{

// Each test gets its own home folder and settings file; the destructor clears the global factory
// hooks so that one test's processor or editor preparation never reaches the next test.
class StandaloneWindow : public ::testing::Test
{
protected:
    ~StandaloneWindow() override
    {
        standalone_test::processorFactory = nullptr;
        standalone_test::editorPreparation = nullptr;
    }

    // The default channel list is the set of input/output layouts the holder may use; a processor
    // without inputs is given an empty list instead.
    std::unique_ptr<StandalonePluginEditor> makeWindow(const juce::Array<InOuts>& channels = {
                                                           InOuts{1, 2}, InOuts{1, 1}, InOuts{2, 2}})
    {
        // The background colour is taken from JUCE's default look-and-feel at the moment the
        // window is made, before any editor has installed its own.
        auto window = std::make_unique<StandalonePluginEditor>(
            "Quarnet", juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
            settings.get(), false, juce::String(), nullptr, channels);
        // The window is put on screen before the tests read its bounds, take snapshots or open
        // dialogs from it.
        window->setVisible(true);
        return window;
    }

    static Content& contentOf(StandalonePluginEditor& window)
    {
        // A reference dynamic_cast throws on a wrong type, so content of another class fails the
        // test at once.
        return dynamic_cast<Content&>(*window.getContentComponent());
    }

    static StandaloneTestApplication& processorOf(StandalonePluginEditor& window)
    {
        // The processor reached through the holder must be the test application for the counters
        // and flags read by the tests.
        return dynamic_cast<StandaloneTestApplication&>(*window.getPluginHolder()->processor);
    }

    static juce::Rectangle<int> mainDisplayArea()
    {
        // userArea leaves out the parts of the display that the system reserves, and it is what
        // centring and containment are measured against.
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    }

    // Members are built in declaration order: the home comes first, and `settings` is opened from
    // `settingsFile` after that file exists.
    const standalone_test::ScopedHome home;
    TestSettingsFile settingsFile;
    std::unique_ptr<juce::PropertiesFile> settings = settingsFile.open();
};

} // namespace

// The program's slow preparation of its editor (reading and decoding
// pictures) comes before the callback lock is taken: the audio thread could
// process blocks meanwhile.
TEST_F(StandaloneWindow, PreparesTheEditorBeforeTakingTheCallbackLock)
{
    // The factory records the processor it makes, so that the preparation hook can reach its lock
    // before the window gives access to it.
    juce::AudioProcessor* processor = nullptr;
    standalone_test::processorFactory = [&processor]
    {
        auto made = std::make_unique<StandaloneTestApplication>();
        processor = made.get();
        return std::unique_ptr<juce::AudioProcessor>(std::move(made));
    };
    int preparations = 0;
    bool lockFreeWhilePreparing = false;
    standalone_test::editorPreparation = [&]
    {
        ++preparations;
        // As the audio thread would take it.
        std::thread audio(
            [&]
            {
                lockFreeWhilePreparing = processor->getCallbackLock().tryEnter();
                if (lockFreeWhilePreparing)
                    processor->getCallbackLock().exit();
            });
        // The join finishes the probe before the flag is read, and before the window goes on to
        // take the lock.
        audio.join();
    };
    const auto window = makeWindow();
    EXPECT_EQ(preparations, 1);
    EXPECT_TRUE(lockFreeWhilePreparing);
    // The preparation comes first, and the editor is still made and registered with the processor
    // afterwards.
    EXPECT_NE(processorOf(*window).getActiveEditor(), nullptr);
}

TEST_F(StandaloneWindow, FirstStartShowsTheBarAboveTheEditorInACentredWindow)
{
    const auto window = makeWindow();
    EXPECT_EQ(window->getName(), "Quarnet");
    EXPECT_FALSE(window->isUsingNativeTitleBar());
    EXPECT_NE(window->getCloseButton(), nullptr);
    EXPECT_NE(window->getMinimiseButton(), nullptr);
    EXPECT_EQ(window->getMaximiseButton(), nullptr);

    Content& content = contentOf(*window);
    ASSERT_NE(content.getEditor(), nullptr);
    EXPECT_TRUE(content.isNotificationShown());
    Content::NotificationArea& bar = content.getNotificationArea();
    EXPECT_TRUE(bar.isVisible());
    // The muted-input bar is 30 high and as wide as the 400-wide editor, and it sits at the top of
    // the content.
    EXPECT_EQ(bar.getBounds(), juce::Rectangle<int>(0, 0, 400, 30));
    EXPECT_EQ(bar.getLabel().getName(), "notification");
    EXPECT_EQ(bar.getLabel().getText(), "Audio input is muted to avoid feedback loop");
    EXPECT_EQ(bar.getLabel().findColour(juce::Label::textColourId), juce::Colour(0xFF000000));
    EXPECT_EQ(bar.getSettingsButton().getButtonText(), "Settings...");
    // Inside the bar less 5 pixels all round: the button 70 wide at the right.
    EXPECT_EQ(bar.getSettingsButton().getBounds(), juce::Rectangle<int>(325, 5, 70, 20));
    // The label fills the rest of the padded bar: from x 5 up to the button at 325, which makes it
    // 320 wide.
    EXPECT_EQ(bar.getLabel().getBounds(), juce::Rectangle<int>(5, 5, 320, 20));
    EXPECT_TRUE(bar.isOpaque());

    // The editor sits below the bar, so the content is 30 + 300 = 330 high.
    EXPECT_EQ(content.getEditor()->getBounds(), juce::Rectangle<int>(0, 30, 400, 300));
    EXPECT_EQ(content.getWidth(), 400);
    EXPECT_EQ(content.getHeight(), 330);
    const juce::BorderSize<int> border = window->getContentComponentBorder();
    // The window is the content plus the border it adds (title bar and frame).
    EXPECT_EQ(window->getHeight(), 330 + border.getTopAndBottom());
    EXPECT_EQ(window->getWidth(), 400 + border.getLeftAndRight());
    // The window is centred within one pixel, allowing for integer halving of odd sizes.
    EXPECT_LE(std::abs(window->getBounds().getCentreX() - mainDisplayArea().getCentreX()), 1);
    EXPECT_LE(std::abs(window->getBounds().getCentreY() - mainDisplayArea().getCentreY()), 1);
}

TEST_F(StandaloneWindow, NotificationBarPaintsPaleYellowOverADarkGoldLine)
{
    const auto window = makeWindow();
    const juce::Image image = contentOf(*window).getNotificationArea().createComponentSnapshot({0, 0, 400, 30});
    // The fill is checked near the top and at row 28; row 29, the last of the 30 rows, holds the
    // line.
    EXPECT_EQ(image.getPixelAt(2, 2), juce::Colour(0xFFFAFAD2));
    EXPECT_EQ(image.getPixelAt(2, 28), juce::Colour(0xFFFAFAD2));
    EXPECT_EQ(image.getPixelAt(2, 29), juce::Colour(0xFFB8860B));
}

TEST_F(StandaloneWindow, AudioSettingsButtonSitsInTheTitleBarAndOpensTheDialog)
{
    const auto window = makeWindow();
    juce::TextButton& button = window->getAudioSettingsButton();
    // The button's parent is the window itself, not the content, which puts it in the title bar.
    EXPECT_EQ(button.getParentComponent(), window.get());
    EXPECT_EQ(button.getButtonText(), "Audio Settings");
    EXPECT_TRUE(button.isVisible());
    EXPECT_EQ(button.getBounds(), juce::Rectangle<int>(8, 6, 60, window->getTitleBarHeight() - 8));
    // Together with the line above, this pins the title bar height at 18 + 8 = 26.
    EXPECT_EQ(button.getBounds(), juce::Rectangle<int>(8, 6, 60, 18));

    // triggerClick posts the click as a message, so the dialog shows only once messages have been
    // pumped.
    button.triggerClick();
    ASSERT_TRUE(pumpUntil([] { return standalone_test::findWindow<juce::DialogWindow>("Audio Settings") != nullptr; }));
    juce::DialogWindow* dialog = standalone_test::findWindow<juce::DialogWindow>("Audio Settings");
    EXPECT_EQ(dialog->getContentComponent()->getWidth(), 500);
    EXPECT_EQ(dialog->getContentComponent()->getHeight(), 550);
    // The dialog is closed and waited out, so that the next check sees a dialog opened by the
    // bar's button and not this one.
    dialog->exitModalState(0);
    ASSERT_TRUE(pumpUntil([] { return standalone_test::findWindow<juce::DialogWindow>("Audio Settings") == nullptr; }));

    contentOf(*window).getNotificationArea().getSettingsButton().triggerClick();
    EXPECT_TRUE(pumpUntil([] { return standalone_test::findWindow<juce::DialogWindow>("Audio Settings") != nullptr; }));
}

TEST_F(StandaloneWindow, UnmutingRemovesTheBarAndShrinksTheWindowBy30)
{
    const auto window = makeWindow();
    // This height includes the 30-pixel bar.
    const int tall = window->getHeight();
    Content& content = contentOf(*window);

    // Value listeners are called asynchronously, so the bar goes only after pumping.
    window->getPluginHolder()->getMuteInputValue() = false;
    ASSERT_TRUE(pumpUntil([&] { return !content.isNotificationShown(); }));
    EXPECT_FALSE(content.getNotificationArea().isVisible());
    EXPECT_EQ(content.getEditor()->getBounds(), juce::Rectangle<int>(0, 0, 400, 300));
    // 330 content minus the 30-pixel bar leaves 300: the editor alone.
    EXPECT_EQ(window->getHeight(), tall - 30);

    window->getPluginHolder()->getMuteInputValue() = true;
    ASSERT_TRUE(pumpUntil([&] { return content.isNotificationShown(); }));
    EXPECT_EQ(window->getHeight(), tall);
}

TEST_F(StandaloneWindow, FollowsTheEditorsSize)
{
    const auto window = makeWindow();
    Content& content = contentOf(*window);
    const juce::BorderSize<int> border = window->getContentComponentBorder();

    // The content follows the editor without any pumping: 30 + 360 = 390 high.
    content.getEditor()->setSize(640, 360);
    EXPECT_EQ(content.getWidth(), 640);
    EXPECT_EQ(content.getHeight(), 390);
    EXPECT_EQ(window->getWidth(), 640 + border.getLeftAndRight());
    EXPECT_EQ(window->getHeight(), 390 + border.getTopAndBottom());
    EXPECT_EQ(content.getEditor()->getBounds(), juce::Rectangle<int>(0, 30, 640, 360));
    // The title bar keeps its button.
    EXPECT_EQ(window->getAudioSettingsButton().getBounds(), juce::Rectangle<int>(8, 6, 60, 18));

    // Moving the editor alone changes nothing.
    content.getEditor()->setTopLeftPosition(0, 30);
    // The height stays the bar plus the editor's height, whatever the editor's position.
    EXPECT_EQ(content.getHeight(), 390);
}

TEST_F(StandaloneWindow, BuildsTheEditorUnderTheCallbackLockAndReleasesItsRecord)
{
    const auto window = makeWindow();
    StandaloneTestApplication& processor = processorOf(*window);
    // The test processor sets this flag inside createEditor when it finds the callback lock held.
    EXPECT_TRUE(processor.callbackLockHeldDuringCreateEditor);
    EXPECT_EQ(processor.editorsCreated, 1);
    EXPECT_EQ(processor.getActiveEditor(), contentOf(*window).getEditor());

    // Clearing the content deletes the editor, and the processor's record of it goes with it.
    window->clearContentComponent();
    EXPECT_EQ(processor.getActiveEditor(), nullptr);
}

TEST_F(StandaloneWindow, TakesAnEditorTheProcessorAlreadyHas)
{
    standalone_test::processorFactory = []
    {
        auto processor = std::make_unique<StandaloneTestApplication>();
        // The processor already has an editor here; the window must adopt it, so the count stays
        // at 1.
        processor->createEditorIfNeeded();
        return processor;
    };
    const auto window = makeWindow();
    StandaloneTestApplication& processor = processorOf(*window);
    EXPECT_EQ(processor.editorsCreated, 1);
    EXPECT_EQ(processor.getActiveEditor(), contentOf(*window).getEditor());
}

TEST_F(StandaloneWindow, WithoutAFeedbackLoopThereIsNoBar)
{
    standalone_test::processorFactory = [] { return standalone_test::BusTestProcessor::outputOnly(); };
    // An output-only processor has no input to feed back, so there is no bar, and the content is
    // the 300x200 editor alone.
    const auto window = makeWindow({});
    Content& content = contentOf(*window);
    EXPECT_FALSE(content.isNotificationShown());
    EXPECT_FALSE(content.getNotificationArea().isVisible());
    EXPECT_EQ(content.getHeight(), 200);
    EXPECT_EQ(content.getEditor()->getBounds(), juce::Rectangle<int>(0, 0, 300, 200));
}

TEST_F(StandaloneWindow, ComesBackWhereItWasWhenThatIsOnScreen)
{
    settings->setValue("windowX", 300);
    settings->setValue("windowY", 200);
    const auto window = makeWindow();
    // A saved position that is on screen is used as it stands.
    EXPECT_EQ(window->getPosition(), juce::Point<int>(300, 200));
}

// Saved on a display that is no longer attached: centred on the main one,
// not left in a corner with a few pixels showing.
TEST_F(StandaloneWindow, IsCentredWhenItsSavedDisplayIsGone)
{
    // x 4000 is taken to be off every display the tests run on.
    settings->setValue("windowX", 4000);
    settings->setValue("windowY", 100);
    const auto window = makeWindow();
    EXPECT_TRUE(mainDisplayArea().contains(window->getBounds()));
    EXPECT_LE(std::abs(window->getBounds().getCentreX() - mainDisplayArea().getCentreX()), 1);
}

TEST_F(StandaloneWindow, CloseButtonWritesTheStateAndAsksToQuit)
{
    const auto window = makeWindow();
    EXPECT_FALSE(settings->containsKey("filterState"));
    window->closeButtonPressed();
    // The state is written only now, and what was written decodes back.
    EXPECT_TRUE(StandaloneSettings::decodeState(settings->getValue("filterState")).has_value());
    // The close button asks the message loop to stop rather than deleting the window itself.
    EXPECT_TRUE(juce::MessageManager::getInstance()->hasStopMessageBeenSent());
}

TEST_F(StandaloneWindow, GoingWritesThePositionAndDeviceSetUpButNotTheState)
{
    auto window = makeWindow();
    window->setTopLeftPosition(123, 77);
    // The pumped messages let the move settle; the position read afterwards is what the platform
    // actually applied.
    pumpMessages(20);
    const juce::Point<int> position = window->getPosition();
    // Deleting the window writes its position and the device set-up; the filter state is written
    // only by the close button.
    window.reset();
    EXPECT_EQ(settings->getIntValue("windowX", -1), position.x);
    EXPECT_EQ(settings->getIntValue("windowY", -1), position.y);
    EXPECT_EQ(settings->getValue("shouldMuteInput"), "1");
    EXPECT_TRUE(settings->containsKey("audioSetup"));
    EXPECT_FALSE(settings->containsKey("filterState"));
}

// The window has no look-and-feel of its own: an editor that installs its
// look as JUCE's default (as the product's editor does) restyles the title
// bar's buttons, the "Audio Settings" button and the dialog.
TEST_F(StandaloneWindow, TakesTheLookAndFeelTheEditorInstalls)
{
    standalone_test::processorFactory = []
    {
        StandaloneTestApplication::EditorOptions options;
        options.installLookAndFeel = true;
        return std::make_unique<StandaloneTestApplication>(options);
    };
    const auto window = makeWindow();
    juce::LookAndFeel& installed = juce::LookAndFeel::getDefaultLookAndFeel();
    // ASSERT stops the test here, before names are compared against a look-and-feel of another
    // class.
    ASSERT_NE(dynamic_cast<standalone_test::MarkedLookAndFeel*>(&installed), nullptr);
    ASSERT_NE(window->getCloseButton(), nullptr);
    // The title bar's buttons come from the look-and-feel, and the marked one gives them this
    // name.
    EXPECT_EQ(window->getCloseButton()->getName(), standalone_test::MarkedLookAndFeel::buttonName);
    EXPECT_EQ(window->getMinimiseButton()->getName(), standalone_test::MarkedLookAndFeel::buttonName);
    EXPECT_EQ(&window->getAudioSettingsButton().getLookAndFeel(), &installed);

    window->getPluginHolder()->showAudioSettingsDialog();
    // The dialog is found straight after showAudioSettingsDialog returns, with no pumping in
    // between.
    juce::DialogWindow* dialog = standalone_test::findWindow<juce::DialogWindow>("Audio Settings");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(&dialog->getContentComponent()->getLookAndFeel(), &installed);

    // Once the editor is gone, JUCE's own look is back.
    window->clearContentComponent();
    // Deleting the editor puts JUCE's own default look back.
    EXPECT_EQ(dynamic_cast<standalone_test::MarkedLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

// A device that stops by itself (as JUCE's JACK device does when its server
// goes away) is said lost in a second bar below the muted-input one, and is
// rejoined with the same set-up once its type lists it again.
TEST_F(StandaloneWindow, ALostDeviceShowsABarUntilItIsRejoined)
{
    const auto window = makeWindow();
    StandalonePluginHolder& holder = *window->getPluginHolder();
    // This switches the device manager to the test device, the one that can be told to fail.
    standalone_test::TestAudioDevice* device = standalone_test::useTestDevice(holder.deviceManager);
    ASSERT_NE(device, nullptr);
    // The set-up before the failure is kept, so the rejoined device can be compared with it.
    const juce::AudioDeviceManager::AudioDeviceSetup before = holder.deviceManager.getAudioDeviceSetup();
    Content& content = contentOf(*window);
    EXPECT_FALSE(content.isDeviceLostShown());
    EXPECT_EQ(content.getHeight(), 330);

    device->startRunning();
    // The device is left to run a few blocks first, so that it fails while running.
    ASSERT_TRUE(pumpUntil([&] { return device->blocksRun.load() > 2; }));
    device->failWhileRunning();
    ASSERT_TRUE(pumpUntil([&] { return content.isDeviceLostShown(); })) << "no bar for the lost device";
    Content::NotificationArea& bar = content.getDeviceLostArea();
    EXPECT_TRUE(bar.isVisible());
    // The second bar sits under the first at y 30; the editor moves down to 60, and the content
    // grows to 30 + 30 + 300 = 360.
    EXPECT_EQ(bar.getBounds(), juce::Rectangle<int>(0, 30, 400, 30));
    EXPECT_EQ(bar.getLabel().getText(), "The audio device stopped (Test: Test Device): it is rejoined when it is back");
    EXPECT_EQ(content.getEditor()->getBounds(), juce::Rectangle<int>(0, 60, 400, 300));
    EXPECT_EQ(content.getHeight(), 360);

    // The test device type lists its device all along: the next look rejoins.
    ASSERT_TRUE(pumpUntil([&] { return !content.isDeviceLostShown(); })) << "not rejoined";
    juce::AudioIODevice* rejoined = holder.deviceManager.getCurrentAudioDevice();
    ASSERT_NE(rejoined, nullptr);
    EXPECT_TRUE(rejoined->isPlaying());
    // The rejoined device has the same active channels as the lost one.
    EXPECT_EQ(rejoined->getActiveInputChannels(), before.inputChannels);
    EXPECT_EQ(rejoined->getActiveOutputChannels(), before.outputChannels);
    EXPECT_EQ(holder.deviceManager.getAudioDeviceSetup().outputDeviceName, before.outputDeviceName);
    EXPECT_FALSE(bar.isVisible());
    // The lost-device bar is gone, and the height is back to the muted bar plus the editor.
    EXPECT_EQ(content.getHeight(), 330);
}

// The lost device is looked for a whole rejoin wait after it stopped (JACK's
// threads may still run its code a moment longer), however often the device
// check comes meanwhile: here every few milliseconds.
TEST_F(StandaloneWindow, ALostDeviceIsRejoinedNoSoonerThanTheRejoinWaitAfterItStopped)
{
    const auto window = makeWindow();
    StandalonePluginHolder& holder = *window->getPluginHolder();
    standalone_test::TestAudioDevice* device = standalone_test::useTestDevice(holder.deviceManager);
    ASSERT_NE(device, nullptr);
    device->startRunning();
    ASSERT_TRUE(pumpUntil([&] { return device->blocksRun.load() > 2; }));

    // Times are taken in milliseconds from the high-resolution counter and compared with the
    // rejoin wait.
    const double failedAt = juce::Time::getMillisecondCounterHiRes();
    device->failWhileRunning();
    ASSERT_TRUE(pumpUntil([&] { return device->failed.load(); }));
    // The holder's device check, called as its timer would (a C-style cast
    // reaches the private base).
    juce::Timer& deviceCheck = (juce::Timer&)holder;
    // The holder's own check marks the device lost first; the calls below only take part in
    // rejoining.
    ASSERT_TRUE(pumpUntil([&] { return bool(holder.getDeviceLostValue().getValue()); }));
    const auto rejoined = [&]
    {
        juce::AudioIODevice* current = holder.deviceManager.getCurrentAudioDevice();
        // Rejoined means the lost flag is cleared and there is a current device that plays.
        return !bool(holder.getDeviceLostValue().getValue()) && current != nullptr && current->isPlaying();
    };
    double rejoinedAt = 0.0;
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            // Each poll runs the device check directly, far more often than its timer would, to
            // show that frequent checks do not shorten the wait.
            deviceCheck.timerCallback();
            if (!rejoined())
                return false;
            rejoinedAt = juce::Time::getMillisecondCounterHiRes();
            return true;
        },
        std::chrono::milliseconds(10000)))
        << "not rejoined";
    // The rejoin came at least one whole rejoin wait after the failure.
    EXPECT_GE(rejoinedAt - failedAt, StandalonePluginHolder::rejoinMilliseconds);
}
