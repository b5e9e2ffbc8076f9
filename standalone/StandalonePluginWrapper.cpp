#include "standalone/StandalonePluginWrapper.h"

#include "standalone/StandaloneSettings.h"

#include "core/platform/FileLock.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

StandalonePluginWrapper::StandalonePluginWrapper()
{
    // Opened on first use: a second instance, which ends before
    // initialise, never reads or writes the file.
    appProperties.setStorageParameters(StandaloneSettings::getOptions());
}

StandalonePluginWrapper::~StandalonePluginWrapper()
{
    mainWindow.reset();
    Vantor::Platform::closeFile(instanceLock);
}

juce::File StandalonePluginWrapper::getInstanceLockFile()
{
    return StandaloneSettings::getOptions().getDefaultFile().withFileExtension(".lock");
}

bool StandalonePluginWrapper::takeInstanceLock()
{
    const juce::File file = getInstanceLockFile();
    file.getParentDirectory().createDirectory();
    instanceLock = Vantor::Platform::openLockFile(file.getFullPathName().toRawUTF8());
    if (instanceLock == Vantor::Platform::noFileHandle)
        return true;
    if (Vantor::Platform::tryLockFile(instanceLock) != Vantor::Platform::LockAttempt::busy)
        return true;
    Vantor::Platform::closeFile(instanceLock);
    instanceLock = Vantor::Platform::noFileHandle;
    return false;
}

const juce::String StandalonePluginWrapper::getApplicationName()
{
    return StandaloneSettings::getApplicationName();
}

const juce::String StandalonePluginWrapper::getApplicationVersion()
{
    return StandaloneSettings::getApplicationVersion();
}

void StandalonePluginWrapper::initialise(const juce::String&)
{
    // Before anything makes the new settings folder.
    juce::String leftInPlace;
    if (StandaloneSettings::moveEarlierFolder(leftInPlace) == StandaloneSettings::EarlierFolder::leftInPlace)
        std::fprintf(stderr, "%s\n", leftInPlace.toRawUTF8());

    // A second start of this user's program does nothing.
    if (!takeInstanceLock())
    {
        quit();
        return;
    }

    // Without a display the window could not be shown, and its position
    // would be saved from a screen that does not exist.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "%s needs a display, and none could be opened (DISPLAY is %s).\n",
                     getApplicationName().toRawUTF8(), display != nullptr ? display : "not set");
        setApplicationReturnValue(1);
        quit();
        return;
    }

#if !JUCE_WINDOWS
    terminationWatcher = std::make_unique<TerminationSignalWatcher>([this] { systemRequestedQuit(); });
#endif

    // A damaged file is kept beside the new one rather than overwritten. One
    // that cannot be moved is neither read nor saved over: the program runs
    // without settings.
    const juce::File settingsFile = StandaloneSettings::getOptions().getDefaultFile();
    if (StandaloneSettings::setAsideIfUnreadable(settingsFile) == StandaloneSettings::FileCheck::unusable)
    {
        settingsUsable = false;
        std::fprintf(stderr,
                     "%s could not set its damaged settings file %s aside: it starts with default settings, and "
                     "leaves the file as it is.\n",
                     getApplicationName().toRawUTF8(), settingsFile.getFullPathName().toRawUTF8());
    }

    mainWindow.reset(createWindow());
    mainWindow->getPluginHolder()->onSettingRefused = [this] { tellSettingsFileKept(); };
    mainWindow->setVisible(true);
}

void StandalonePluginWrapper::tellSettingsFileKept()
{
    if (toldSettingsFileKept)
        return;
    toldSettingsFileKept = true;
    std::fprintf(stderr,
                 "%s keeps its settings file %s as it is: with this session's settings it could not be read at the "
                 "next start.\n",
                 getApplicationName().toRawUTF8(),
                 StandaloneSettings::getOptions().getDefaultFile().getFullPathName().toRawUTF8());
}

StandalonePluginEditor* StandalonePluginWrapper::createWindow()
{
    // The product's look arrives with its editor, after the window exists.
    const juce::Colour background =
        juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId);
    // The factory sounds' routing, "Mono/Stereo" (one input, both outputs),
    // first: that is what a first start asks of the device, so that they
    // play in stereo.
    using InOuts = StandalonePluginEditor::PluginInOuts;
    const juce::Array<InOuts> channels{InOuts{1, 2}, InOuts{1, 1}, InOuts{2, 2}};
    return new StandalonePluginEditor(getApplicationName(), background,
                                      settingsUsable ? appProperties.getUserSettings() : nullptr, false, {}, nullptr,
                                      channels);
}

void StandalonePluginWrapper::shutdown()
{
    mainWindow.reset();
    appProperties.saveIfNeeded();
#if !JUCE_WINDOWS
    terminationWatcher.reset();
#endif
}

void StandalonePluginWrapper::systemRequestedQuit()
{
    juce::ModalComponentManager* modal = juce::ModalComponentManager::getInstance();
    const int numModal = modal->getNumModalComponents();
    if (numModal == 0)
    {
        quit();
        return;
    }

    // The most recent first; collected before any of them goes.
    std::vector<juce::Component::SafePointer<juce::Component>> open;
    for (int i = 0; i < numModal; ++i)
        open.emplace_back(modal->getModalComponent(i));
    for (juce::Component::SafePointer<juce::Component>& component : open)
        if (component != nullptr)
            component->exitModalState(0);

    juce::Timer::callAfterDelay(100,
                                []
                                {
                                    if (juce::JUCEApplicationBase* app = juce::JUCEApplicationBase::getInstance())
                                        app->systemRequestedQuit();
                                });
}
