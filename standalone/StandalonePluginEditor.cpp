/*
 * Builds the standalone program's main window and its content. The constructor first puts the
 * Audio Settings button in the title bar that JUCE draws. It then creates the plug-in holder and
 * the content, and places the window at its saved position or centres it. The content builds the
 * processor's editor under the callback lock. It stacks up to two notification bars above the
 * editor, driven by the holder's mute and device-lost values. Each change to those values, or to
 * the editor's size, goes through resizeToEditor, and the window follows the size it sets. The
 * destructor tears things down in reverse, so the content goes before the holder.
 */
#include "standalone/StandalonePluginEditor.h"

#include "standalone/StandaloneProcessorFactory.h"
#include "standalone/StandaloneSettings.h"

namespace
{

// Width of the content when the processor has no editor, so that the bar and
// the title bar stay usable.
constexpr int widthWithoutEditor = 400;

// The user areas of the displays present now, the main display first.
juce::Array<juce::Rectangle<int>> getDisplayAreas()
{
    juce::Array<juce::Rectangle<int>> areas;
    const juce::Displays& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* primary = displays.getPrimaryDisplay();
    if (primary != nullptr)
        areas.add(primary->userArea);
    // Compared by address, so the main display, already added first, is not listed twice; without
    // a main display only the others are listed.
    for (const juce::Displays::Display& display : displays.displays)
        if (&display != primary)
            areas.add(display.userArea);
    return areas;
}

} // namespace

StandalonePluginEditor::StandalonePluginEditor(const juce::String& title, juce::Colour backgroundColour,
                                               juce::PropertySet* settings, bool takeOwnershipOfSettings,
                                               const juce::String& preferredDefaultDeviceName,
                                               const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                               const juce::Array<PluginInOuts>& channels)
    : juce::DocumentWindow(title, backgroundColour,
                           juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
{
    // JUCE draws the title bar, so the button can sit in it.
    setUsingNativeTitleBar(false);

    // A child of the window itself, beside the title bar's own buttons.
    audioSettingsButton.addListener(this);
    audioSettingsButton.setTriggeredOnMouseDown(true);
    juce::Component::addAndMakeVisible(audioSettingsButton);

    pluginHolder = std::make_unique<StandalonePluginHolder>(
        settings, takeOwnershipOfSettings, preferredDefaultDeviceName, preferredSetupOptions, channels);

    // After the holder: the content's constructor reads the holder's processor and values through
    // getPluginHolder, which would be null before this point.
    setContentOwned(new MainContentComponent(*this), true);

    // Without settings there is no saved position, so the window is centred.
    const std::optional<juce::Point<int>> saved =
        settings != nullptr ? StandaloneSettings::readWindowPosition(*settings) : std::nullopt;
    if (saved)
        setBoundsConstrained(
            StandaloneSettings::placeOnScreen(*saved, getWidth(), getHeight(), getTitleBarHeight(), getDisplayAreas()));
    else
        centreWithSize(getWidth(), getHeight());
}

StandalonePluginEditor::~StandalonePluginEditor()
{
    pluginHolder->storeSetting(StandaloneSettings::windowXKey, getX());
    pluginHolder->storeSetting(StandaloneSettings::windowYKey, getY());
    pluginHolder->stopPlaying();
    // The content goes before the holder because its destructor removes its listeners from the
    // holder's mute and device-lost values.
    clearContentComponent();
    pluginHolder.reset();
}

void StandalonePluginEditor::resized()
{
    juce::DocumentWindow::resized();
    // Follows the title bar's height. With a 26-pixel bar, the button is 60 by 18 at (8, 6).
    audioSettingsButton.setBounds(8, 6, 60, getTitleBarHeight() - 8);
}

void StandalonePluginEditor::closeButtonPressed()
{
    // Only the processor's state is written here; the window's destructor later writes the
    // position, and the holder writes the device set-up.
    pluginHolder->savePluginState();
    juce::JUCEApplicationBase::quit();
}

void StandalonePluginEditor::buttonClicked(juce::Button*)
{
    pluginHolder->showAudioSettingsDialog();
}

StandalonePluginEditor::MainContentComponent::MainContentComponent(StandalonePluginEditor& mainWindow)
    : owner(mainWindow),
      notification(std::make_unique<NotificationArea>(static_cast<juce::Button::Listener*>(this))),
      deviceLostNotification(std::make_unique<NotificationArea>(static_cast<juce::Button::Listener*>(this), ""))
{
    StandalonePluginHolder* holder = owner.getPluginHolder();
    // The processor can be null; then no editor is made and the content falls back to
    // widthWithoutEditor.
    if (juce::AudioProcessor* processor = holder->processor.get())
    {
        // The audio thread processes no block while the editor is built, so
        // what takes long (reading and decoding pictures) is done before.
        prepareStandaloneEditor();
        const juce::ScopedLock lock(processor->getCallbackLock());
        editor.reset(processor->createEditorIfNeeded());
    }

    if (editor != nullptr)
    {
        editor->addComponentListener(this);
        resizeToEditor();
        addAndMakeVisible(editor.get());
    }

    addChildComponent(notification.get());
    addChildComponent(deviceLostNotification.get());

    // Without a possible feedback loop the mute value is not listened to, and its bar stays
    // hidden.
    if (holder->getProcessorHasPotentialFeedbackLoop())
    {
        holder->getMuteInputValue().addListener(this);
        shouldShowNotification = static_cast<bool>(holder->getMuteInputValue().getValue());
    }
    holder->getDeviceLostValue().addListener(this);
    shouldShowDeviceLost = static_cast<bool>(holder->getDeviceLostValue().getValue());
    // These calls run even when both flags are false. Without an editor, this is where the content
    // first gets its 400-pixel width.
    showNotification(shouldShowNotification);
    showDeviceLost(shouldShowDeviceLost);
}

StandalonePluginEditor::MainContentComponent::~MainContentComponent()
{
    owner.getPluginHolder()->getMuteInputValue().removeListener(this);
    owner.getPluginHolder()->getDeviceLostValue().removeListener(this);
    if (editor != nullptr)
    {
        editor->removeComponentListener(this);
        {
            juce::AudioProcessor& processor = *editor->getAudioProcessor();
            const juce::ScopedLock lock(processor.getCallbackLock());
            // The processor is told under the same lock that guarded the editor's creation, before
            // the editor is deleted.
            processor.editorBeingDeleted(editor.get());
        }
        editor.reset();
    }
    notification.reset();
    deviceLostNotification.reset();
}

void StandalonePluginEditor::MainContentComponent::resized()
{
    juce::Rectangle<int> area = getLocalBounds();
    // The mute bar takes the top and the device-lost bar sits below it. jmin keeps each bar within
    // the height that is left, so a short content never gets a negative height.
    if (shouldShowNotification)
        notification->setBounds(area.removeFromTop(juce::jmin(area.getHeight(), notificationHeight)));
    if (shouldShowDeviceLost)
        deviceLostNotification->setBounds(area.removeFromTop(juce::jmin(area.getHeight(), notificationHeight)));
    if (editor != nullptr)
        editor->setBounds(area);
}

void StandalonePluginEditor::MainContentComponent::valueChanged(juce::Value& value)
{
    StandalonePluginHolder* holder = owner.getPluginHolder();
    // Only two values are listened to, so anything that is not the device-lost value is the mute
    // value.
    if (value.refersToSameSourceAs(holder->getDeviceLostValue()))
        showDeviceLost(static_cast<bool>(value.getValue()));
    else
        showNotification(static_cast<bool>(value.getValue()));
}

void StandalonePluginEditor::MainContentComponent::buttonClicked(juce::Button*)
{
    owner.getPluginHolder()->showAudioSettingsDialog();
}

void StandalonePluginEditor::MainContentComponent::componentMovedOrResized(juce::Component& component, bool,
                                                                           bool wasResized)
{
    // Moves are ignored, and so are other components; only a change in the editor's own size
    // resizes the content.
    if (wasResized && &component == editor.get())
        resizeToEditor();
}

void StandalonePluginEditor::MainContentComponent::showNotification(bool shouldShow)
{
    shouldShowNotification = shouldShow;
    notification->setVisible(shouldShow);
    resizeToEditor();
    // Called explicitly because setSize lays out only when the size changes. A repeated value
    // would otherwise leave the bars where they were.
    resized();
}

void StandalonePluginEditor::MainContentComponent::showDeviceLost(bool shouldShow)
{
    shouldShowDeviceLost = shouldShow;
    // The text is rebuilt each time the bar is shown, so it names the device lost most recently,
    // as "type: name".
    if (shouldShow)
        deviceLostNotification->getLabel().setText(
            "The audio device stopped (" + owner.getPluginHolder()->getLostDeviceName() +
                "): it is rejoined when it is back",
            juce::dontSendNotification);
    deviceLostNotification->setVisible(shouldShow);
    resizeToEditor();
    resized();
}

void StandalonePluginEditor::MainContentComponent::resizeToEditor()
{
    const int width = editor != nullptr ? editor->getWidth() : widthWithoutEditor;
    // Example: a 600 by 400 editor with both bars gives 600 by 460; no editor with one bar gives
    // 400 by 30.
    const int bars = (shouldShowNotification ? 1 : 0) + (shouldShowDeviceLost ? 1 : 0);
    const int height = (editor != nullptr ? editor->getHeight() : 0) + bars * notificationHeight;
    setSize(width, height);
}

StandalonePluginEditor::MainContentComponent::NotificationArea::NotificationArea(
    juce::Button::Listener* settingsButtonListener, const juce::String& text)
    : notification("notification", text)
{
    // Opaque because paint fills every pixel of the bar.
    setOpaque(true);
    notification.setColour(juce::Label::textColourId, juce::Colour(0xFF000000));
    settingsButton.addListener(settingsButtonListener);
    addAndMakeVisible(notification);
    addAndMakeVisible(settingsButton);
}

void StandalonePluginEditor::MainContentComponent::NotificationArea::paint(juce::Graphics& g)
{
    juce::Rectangle<int> area = getLocalBounds();
    g.setColour(juce::Colour(0xFFB8860B));
    // A one-pixel line along the bottom edge, then the rest filled in the second colour.
    g.fillRect(area.removeFromBottom(1));
    g.setColour(juce::Colour(0xFFFAFAD2));
    g.fillRect(area);
}

void StandalonePluginEditor::MainContentComponent::NotificationArea::resized()
{
    juce::Rectangle<int> area = getLocalBounds().reduced(5);
    // Example: a 400 by 30 bar leaves 390 by 20 inside the 5-pixel margin. The button takes the
    // right 70 pixels and the label the other 320; a bar narrower than 70 inside gives the button
    // all of it.
    settingsButton.setBounds(area.removeFromRight(juce::jmin(70, area.getWidth())));
    notification.setBounds(area);
}
