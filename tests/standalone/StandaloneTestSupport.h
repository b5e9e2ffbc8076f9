#pragma once
// Message-loop helpers and settings files of their own for the standalone
// shell's tests.

#include "standalone/StandaloneSettings.h"
#include "support/MessageLoopWaiting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>

// How a check of the settings file reads in a test's failure.
inline void PrintTo(StandaloneSettings::FileCheck check, std::ostream* out)
{
    *out << (check == StandaloneSettings::FileCheck::usable     ? "usable"
             : check == StandaloneSettings::FileCheck::setAside ? "set aside"
                                                                 : "unusable");
}

namespace standalone_test
{

// Runs the message loop (timers, asynchronous updates, window events) for a
// while, where nothing is read afterwards.
inline void pumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

using quarnet_test::deliverPostedMessages;
using quarnet_test::pumpUntil;

// A folder of the test's own in the temporary folder, deleted afterwards.
// Named after the process too: test processes started at the same moment
// would otherwise find the same name free and share the folder (and the
// program's once-per-user lock in it).
class TestFolder
{
public:
    TestFolder()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("standalone-test-" + juce::String(::getpid()), "", false))
    {
        folder.createDirectory();
    }
    ~TestFolder() { folder.deleteRecursively(); }

    const juce::File& get() const { return folder; }

private:
    juce::File folder;
};

// A settings file with the program's options in a folder of its own.
class TestSettingsFile
{
    TestFolder folder;

public:
    const juce::File file = folder.get().getChildFile("Quarnet.settings");

    std::unique_ptr<juce::PropertiesFile> open() const
    {
        return std::make_unique<juce::PropertiesFile>(file, StandaloneSettings::getOptions());
    }

    // The file as a fresh reader sees it.
    std::unique_ptr<juce::PropertiesFile> reread() const { return open(); }
};

// HOME pointed at a folder of the test's own while it lives, and
// XDG_CONFIG_HOME unset, so that the settings folder is the one in that home
// (~/.config/Quarnet), never the user's.
class ScopedHome
{
public:
    ScopedHome()
        : previous(std::getenv("HOME") != nullptr ? std::getenv("HOME") : ""),
          previousConfiguration(std::getenv("XDG_CONFIG_HOME") != nullptr ? std::getenv("XDG_CONFIG_HOME") : ""),
          hadConfiguration(std::getenv("XDG_CONFIG_HOME") != nullptr)
    {
        ::setenv("HOME", folder.get().getFullPathName().toRawUTF8(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    ~ScopedHome()
    {
        ::setenv("HOME", previous.c_str(), 1);
        if (hadConfiguration)
            ::setenv("XDG_CONFIG_HOME", previousConfiguration.c_str(), 1);
    }

    const juce::File& get() const { return folder.get(); }
    // The settings folder in this home.
    juce::File settingsFolder() const { return folder.get().getChildFile(".config/Quarnet"); }

private:
    TestFolder folder;
    std::string previous;
    std::string previousConfiguration;
    bool hadConfiguration;
};

// The desktop window with the given name, or null.
template <typename WindowType>
WindowType* findWindow(const juce::String& name)
{
    juce::Desktop& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<WindowType*>(desktop.getComponent(i)))
            if (window->getName() == name)
                return window;
    return nullptr;
}

} // namespace standalone_test
