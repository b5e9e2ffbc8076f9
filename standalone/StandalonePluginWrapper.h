#pragma once

#include "standalone/StandalonePluginEditor.h"
#include "standalone/TerminationSignalWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The standalone program's application object: one instance at a time (a
// second start ends without a window), the settings file, and the main
// window. Any quit ends in shutdown, which writes the window position, the
// device set-up and the mute setting; only the window's close button also
// writes the processor's state.
class StandalonePluginWrapper : public juce::JUCEApplication
{
public:
    StandalonePluginWrapper();
    ~StandalonePluginWrapper() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return false; }

    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String&) override {}
    // Ends every modal dialog and tries again 100 ms later; with none open,
    // quits. Termination signals come here too.
    void systemRequestedQuit() override;
    void suspended() override {}
    void resumed() override {}
    void unhandledException(const std::exception*, const juce::String&, int) override {}
    void memoryWarningReceived() override {}
    bool backButtonPressed() override { return false; }

    // The main window over the settings file, with the program's channel
    // configurations {1, 1}, {1, 2} and {2, 2}.
    virtual StandalonePluginEditor* createWindow();

    StandalonePluginEditor* getMainWindow() const { return mainWindow.get(); }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<StandalonePluginEditor> mainWindow;
    std::unique_ptr<TerminationSignalWatcher> terminationWatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StandalonePluginWrapper)
};
