#pragma once

#include "standalone/StandalonePluginHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The standalone program's main window: JUCE's own title bar (so that it can
// carry the "Audio Settings" button) with minimise and close buttons, the
// plug-in holder, and as content the processor's editor under the
// muted-input and lost-device notifications. The window has no look-and-feel of its own: it
// draws with JUCE's default one, which the product's editor replaces with
// the product's look while it exists, title-bar buttons included.
class StandalonePluginEditor : public juce::DocumentWindow, private juce::Button::Listener
{
public:
    using PluginInOuts = StandalonePluginHolder::PluginInOuts;

    class MainContentComponent;

    // Builds the holder (processor, device, saved state, playback), then the
    // content, then places the window at the saved position (moved wholly
    // onto the screen when it would lie partly off it, centred when its
    // display is gone) or centres it.
    StandalonePluginEditor(const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settings,
                           bool takeOwnershipOfSettings, const juce::String& preferredDefaultDeviceName = {},
                           const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                           const juce::Array<PluginInOuts>& channels = {});
    // Writes the window position, stops playing, deletes the content (and
    // with it the editor), then the holder (which writes the device set-up).
    ~StandalonePluginEditor() override;

    void resized() override;
    // Writes "filterState", then asks the application to quit.
    void closeButtonPressed() override;

    virtual StandalonePluginHolder* getPluginHolder() { return pluginHolder.get(); }
    juce::TextButton& getAudioSettingsButton() { return audioSettingsButton; }

private:
    void buttonClicked(juce::Button* button) override;

    std::unique_ptr<StandalonePluginHolder> pluginHolder;
    juce::TextButton audioSettingsButton{"Audio Settings"};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StandalonePluginEditor)
};

// The window's content: the processor's editor, with notification bars above
// it: one while the audio input is muted, and below that one while the audio
// device is lost. It follows the editor's size, 30 pixels taller for each bar
// shown, and the window follows it.
class StandalonePluginEditor::MainContentComponent : public juce::Component,
                                                     private juce::Value::Listener,
                                                     private juce::Button::Listener,
                                                     private juce::ComponentListener
{
public:
    static constexpr int notificationHeight = 30;

    class NotificationArea;

    // Creates the processor's editor (or takes the active one) with the
    // processor's callback lock held.
    explicit MainContentComponent(StandalonePluginEditor& mainWindow);
    ~MainContentComponent() override;

    void resized() override;

    juce::AudioProcessorEditor* getEditor() const { return editor.get(); }
    NotificationArea& getNotificationArea() { return *notification; }
    bool isNotificationShown() const { return shouldShowNotification; }
    NotificationArea& getDeviceLostArea() { return *deviceLostNotification; }
    bool isDeviceLostShown() const { return shouldShowDeviceLost; }

private:
    void valueChanged(juce::Value& value) override;
    void buttonClicked(juce::Button* button) override;
    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;

    void showNotification(bool shouldShow);
    void showDeviceLost(bool shouldShow);
    void resizeToEditor();

    StandalonePluginEditor& owner;
    std::unique_ptr<NotificationArea> notification;
    std::unique_ptr<NotificationArea> deviceLostNotification;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool shouldShowNotification = false;
    bool shouldShowDeviceLost = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainContentComponent)
};

// A yellow bar with a message (the input is muted, the device is lost) and a
// button to the dialog.
class StandalonePluginEditor::MainContentComponent::NotificationArea : public juce::Component
{
public:
    static constexpr const char* mutedInputText = "Audio input is muted to avoid feedback loop";

    explicit NotificationArea(juce::Button::Listener* settingsButtonListener,
                              const juce::String& text = mutedInputText);

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::Label& getLabel() { return notification; }
    juce::TextButton& getSettingsButton() { return settingsButton; }

private:
    juce::Label notification;
    juce::TextButton settingsButton{"Settings..."};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NotificationArea)
};
