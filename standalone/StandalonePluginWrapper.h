#pragma once

#include "core/platform/FileSystem.h"
#include "standalone/StandalonePluginEditor.h"
#if !JUCE_WINDOWS
#include "standalone/TerminationSignalWatcher.h"
#endif

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The standalone program's application object: one instance at a time per
// user (a second start by the same user ends without a window), the settings
// file, and the main window. Any quit ends in shutdown, which writes the
// window position, the device set-up and the mute setting; only the window's
// close button also writes the processor's state.
class StandalonePluginWrapper : public juce::JUCEApplication
{
public:
    StandalonePluginWrapper();
    ~StandalonePluginWrapper() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    // JUCE's own check would take one lock for the whole machine (a file in
    // /var/tmp), so that one user's program keeps every other user's from
    // starting; initialise takes a lock of the user's own instead.
    bool moreThanOneInstanceAllowed() override { return true; }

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

    // The main window over the settings file (none when it is damaged and
    // could not be set aside), with the program's channel configurations
    // {1, 2} (what the device is asked for by default), {1, 1} and {2, 2}.
    virtual StandalonePluginEditor* createWindow();

    StandalonePluginEditor* getMainWindow() const { return mainWindow.get(); }

    // The lock file that marks this user's running program: beside the
    // settings file, in the user's own settings folder. initialise first
    // moves an earlier version's settings folder there
    // (StandaloneSettings::moveEarlierFolder).
    static juce::File getInstanceLockFile();

private:
    // The first value the settings file did not take (it would no longer
    // read with it) is told on standard error; the file keeps what it had.
    void tellSettingsFileKept();

    // Takes the lock for this process; false when another program of this
    // user holds it. A lock that cannot be taken at all (a folder the user
    // cannot write) lets the program run.
    bool takeInstanceLock();

    juce::ApplicationProperties appProperties;
    // False when the settings file is damaged and could not be set aside:
    // it is then never opened.
    bool settingsUsable = true;
    bool toldSettingsFileKept = false;
    std::unique_ptr<StandalonePluginEditor> mainWindow;
#if !JUCE_WINDOWS
    // Windows asks a GUI program to end with messages (WM_QUERYENDSESSION,
    // WM_CLOSE) that JUCE's window procedure already turns into a quit.
    std::unique_ptr<TerminationSignalWatcher> terminationWatcher;
#endif
    // Held open, and so locked, while the program runs; the system lets go
    // of it however the process ends.
    Vantor::Platform::FileHandle instanceLock = Vantor::Platform::noFileHandle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StandalonePluginWrapper)
};
