#include "standalone/StandalonePluginHolder.h"

#include "standalone/StandaloneDeviceTypes.h"
#include "standalone/StandaloneProcessorFactory.h"
#include "standalone/StandaloneSettings.h"

#include <climits>

// The mute setting's value: every write, from the dialog's toggle or from the
// settings, also lands in the audio thread's atomic copy at once, so the
// audio callback never reads the juce::var the message thread rewrites.
class StandalonePluginHolder::MuteValueSource : public juce::Value::ValueSource
{
public:
    explicit MuteValueSource(std::atomic<bool>& audioCopy) : flag(audioCopy) { flag.store(true); }

    juce::var getValue() const override { return value; }

    void setValue(const juce::var& newValue) override
    {
        const bool muted = static_cast<bool>(newValue);
        if (muted == value)
            return;
        value = muted;
        flag.store(muted, std::memory_order_relaxed);
        sendChangeMessage(false);
    }

private:
    std::atomic<bool>& flag;
    bool value = true;
};

namespace
{

constexpr int dialogWidth = 500;
constexpr int dialogHeight = 550;

// JUCE's mark of the wrapper that constructs a processor, set only for the
// one construction of the program's processor.
class ScopedWrapperType
{
public:
    explicit ScopedWrapperType(juce::AudioProcessor::WrapperType type)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(type);
    }
    ~ScopedWrapperType() { juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined); }
};

struct ChannelCounts
{
    int ins;
    int outs;
};

// The channels the program asks of a device: the first configuration's when
// there is one, else the processor's main buses (none without a processor).
ChannelCounts mainChannels(const juce::Array<StandalonePluginHolder::PluginInOuts>& configurations,
                           const juce::AudioProcessor* processor)
{
    if (!configurations.isEmpty())
        return {configurations.getReference(0).numIns, configurations.getReference(0).numOuts};
    if (processor == nullptr)
        return {0, 0};
    return {processor->getMainBusNumInputChannels(), processor->getMainBusNumOutputChannels()};
}

} // namespace

void StandalonePluginHolder::DeviceManager::createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    createStandaloneDeviceTypes(types);
}

StandalonePluginHolder::StandalonePluginHolder(juce::PropertySet* settingsToUse, bool takeOwnershipOfSettings,
                                               const juce::String& preferredDefaultDeviceName,
                                               const juce::AudioDeviceManager::AudioDeviceSetup*,
                                               const juce::Array<PluginInOuts>& channels)
    : settings(settingsToUse, takeOwnershipOfSettings), channelConfiguration(channels)
{
    shouldMuteInput.referTo(juce::Value(new MuteValueSource(muteInput)));
    createPlugin();
    init(true, preferredDefaultDeviceName);
}

StandalonePluginHolder::~StandalonePluginHolder()
{
    stopTimer();
    deviceManager.removeChangeListener(this);
    closeAudioSettingsDialog();
    stopPlaying();
    processor.reset();
    saveAudioDeviceState();
    deviceManager.removeMidiInputDeviceCallback({}, &player);
    deviceManager.removeAudioCallback(this);
}

void StandalonePluginHolder::createPlugin()
{
    if (processor != nullptr)
    {
        stopPlaying();
        processor.reset();
    }
    {
        const ScopedWrapperType standalone(juce::AudioProcessor::wrapperType_Standalone);
        processor = createStandaloneProcessor();
    }
    if (processor == nullptr)
        return;

    processor->disableNonMainBuses();
    // Until a device reports its own.
    processor->setRateAndBufferSizeDetails(44100.0, 512);

    const ChannelCounts channels = mainChannels(channelConfiguration, processor.get());
    processorHasPotentialFeedbackLoop = channels.ins >= 1 && channels.outs >= 1;
}

void StandalonePluginHolder::deletePlugin()
{
    stopPlaying();
    processor.reset();
}

void StandalonePluginHolder::init(bool enableAudioInput, const juce::String& preferredDefaultDeviceName)
{
    deviceManager.addAudioCallback(this);
    // An empty identifier: every enabled MIDI input.
    deviceManager.addMidiInputDeviceCallback({}, &player);
    reloadAudioDeviceState(enableAudioInput, preferredDefaultDeviceName, nullptr);
    reloadPluginState();
    startPlaying();
    deviceManager.addChangeListener(this);
    startTimer(deviceCheckMilliseconds);
}

void StandalonePluginHolder::changeListenerCallback(juce::ChangeBroadcaster*)
{
    StandaloneDeviceTypes::showJackMessages(deviceManager.getCurrentAudioDeviceType() == "JACK");
}

void StandalonePluginHolder::startPlaying()
{
    player.setProcessor(processor.get());
}

void StandalonePluginHolder::stopPlaying()
{
    player.setProcessor(nullptr);
}

void StandalonePluginHolder::reloadAudioDeviceState(
    bool enableAudioInput, const juce::String& preferredDefaultDeviceName,
    const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions)
{
    std::unique_ptr<juce::XmlElement> savedState;
    if (settings != nullptr)
    {
        savedState = StandaloneSettings::readAudioSetup(*settings);
        shouldMuteInput.setValue(StandaloneSettings::readMuteInput(*settings));
    }

    // Before the device types' first scan, which looks for a JACK server.
    StandaloneDeviceTypes::showJackMessages(savedState != nullptr &&
                                            savedState->getStringAttribute("deviceType") == "JACK");

    const ChannelCounts channels = mainChannels(channelConfiguration, processor.get());
    // A device that cannot be opened leaves the program silent until one is
    // chosen in the dialog; the error text has no one to go to.
    deviceManager.initialise(enableAudioInput ? channels.ins : 0, channels.outs, savedState.get(), true,
                             preferredDefaultDeviceName, preferredSetupOptions);
}

void StandalonePluginHolder::saveAudioDeviceState()
{
    if (settings == nullptr)
        return;
    // No set-up chosen yet stores an empty value.
    const std::unique_ptr<juce::XmlElement> xml = deviceManager.createStateXml();
    storeSetting(StandaloneSettings::audioSetupKey,
                 xml != nullptr ? xml->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                : juce::String());
    storeSetting(StandaloneSettings::shouldMuteInputKey, static_cast<bool>(shouldMuteInput.getValue()));
}

void StandalonePluginHolder::storeSetting(const char* key, const juce::var& value)
{
    if (settings != nullptr && !StandaloneSettings::store(*settings, key, value) && onSettingRefused)
        onSettingRefused();
}

void StandalonePluginHolder::reloadPluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;
    const std::optional<juce::MemoryBlock> block =
        StandaloneSettings::decodeState(settings->getValue(StandaloneSettings::filterStateKey));
    if (block)
        processor->setStateInformation(block->getData(), static_cast<int>(block->getSize()));
}

void StandalonePluginHolder::savePluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;
    juce::MemoryBlock data;
    processor->getStateInformation(data);
    storeSetting(StandaloneSettings::filterStateKey, data.toBase64Encoding());
}

StandalonePluginHolder::ChannelLimits StandalonePluginHolder::getAudioSettingsChannelLimits() const
{
    ChannelLimits limits{INT_MAX, 0, INT_MAX, 0};
    for (const PluginInOuts& configuration : channelConfiguration)
    {
        limits.minIns = juce::jmin(limits.minIns, static_cast<int>(configuration.numIns));
        limits.maxIns = juce::jmax(limits.maxIns, static_cast<int>(configuration.numIns));
        limits.minOuts = juce::jmin(limits.minOuts, static_cast<int>(configuration.numOuts));
        limits.maxOuts = juce::jmax(limits.maxOuts, static_cast<int>(configuration.numOuts));
    }
    if (processor != nullptr)
    {
        if (const juce::AudioProcessor::Bus* bus = processor->getBus(true, 0))
        {
            const int n = bus->getDefaultLayout().size();
            limits.minIns = juce::jmin(limits.minIns, n);
            limits.maxIns = juce::jmax(limits.maxIns, n);
        }
        if (const juce::AudioProcessor::Bus* bus = processor->getBus(false, 0))
        {
            const int n = bus->getDefaultLayout().size();
            limits.minOuts = juce::jmin(limits.minOuts, n);
            limits.maxOuts = juce::jmax(limits.maxOuts, n);
        }
    }
    limits.minIns = juce::jmin(limits.minIns, limits.maxIns);
    limits.minOuts = juce::jmin(limits.minOuts, limits.maxOuts);
    return limits;
}

void StandalonePluginHolder::showAudioSettingsDialog()
{
    if (juce::DialogWindow* open = audioSettingsDialog.getComponent())
    {
        open->toFront(true);
        return;
    }

    const ChannelLimits limits = getAudioSettingsChannelLimits();
    auto content = std::make_unique<SettingsComponent>(*this, deviceManager, limits.minIns, limits.maxIns,
                                                       limits.minOuts, limits.maxOuts);
    content->setSize(dialogWidth, dialogHeight);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = TRANS("Audio Settings");
    options.dialogBackgroundColour = content->getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId);
    options.content.setOwned(content.release());
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    audioSettingsDialog = options.launchAsync();

    // JUCE sizes the dialog for its own title bar and only then switches to
    // the native one, which would stretch the content by that title bar's
    // size: the content gets its own size back, the dialog centred again.
    if (juce::DialogWindow* dialog = audioSettingsDialog.getComponent())
    {
        dialog->setContentComponentSize(dialogWidth, dialogHeight);
        dialog->centreAroundComponent(nullptr, dialog->getWidth(), dialog->getHeight());
    }
}

void StandalonePluginHolder::closeAudioSettingsDialog()
{
    // Deleting a modal component ends its modal state first.
    delete audioSettingsDialog.getComponent();
}

void StandalonePluginHolder::audioDeviceIOCallbackWithContext(const float* const* inputChannelData,
                                                              int numInputChannels, float* const* outputChannelData,
                                                              int numOutputChannels, int numSamples,
                                                              const juce::AudioIODeviceCallbackContext& context)
{
    if (muteInput.load(std::memory_order_relaxed))
    {
        // A device may deliver more samples than it announced; the player
        // then gets no input at all, which it treats as silence too.
        if (numSamples <= emptyBuffer.getNumSamples() && emptyBuffer.getNumChannels() > 0)
        {
            emptyBuffer.clear();
            inputChannelData = emptyBuffer.getArrayOfReadPointers();
            numInputChannels = juce::jmin(numInputChannels, emptyBuffer.getNumChannels());
        }
        else
        {
            inputChannelData = nullptr;
            numInputChannels = 0;
        }
    }
    player.audioDeviceIOCallbackWithContext(inputChannelData, numInputChannels, outputChannelData, numOutputChannels,
                                            numSamples, context);
}

void StandalonePluginHolder::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    // The current buffer size, not only the default one: a device opened with
    // a larger buffer calls back with that many samples.
    emptyBuffer.setSize(device->getActiveInputChannels().countNumberOfSetBits(),
                        juce::jmax(device->getDefaultBufferSize(), device->getCurrentBufferSizeSamples()));
    emptyBuffer.clear();
    player.audioDeviceAboutToStart(device);
}

void StandalonePluginHolder::audioDeviceStopped()
{
    player.audioDeviceStopped();
    emptyBuffer.setSize(0, 0);
    // The device manager stops a device on the message thread; a device
    // that stops on a thread of its own has stopped by itself (JUCE's JACK
    // device when its server shuts down).
    if (!juce::MessageManager::existsAndIsCurrentThread())
        noteStoppedByItself();
}

void StandalonePluginHolder::audioDeviceError(const juce::String&)
{
    // Lost only when it also stopped playing (timerCallback looks).
    noteStoppedByItself();
}

void StandalonePluginHolder::noteStoppedByItself()
{
    stoppedAtMilliseconds = juce::Time::getMillisecondCounterHiRes();
    deviceStoppedByItself = true;
}

juce::String StandalonePluginHolder::getLostDeviceName() const
{
    if (!lostDevice)
        return {};
    const juce::AudioDeviceManager::AudioDeviceSetup& setup = lostDevice->setup;
    const juce::String& name = setup.outputDeviceName.isNotEmpty() ? setup.outputDeviceName : setup.inputDeviceName;
    return lostDevice->typeName + ": " + name;
}

void StandalonePluginHolder::timerCallback()
{
    if (lostDevice)
    {
        // A device the user chose meanwhile ends the search.
        juce::AudioIODevice* current = deviceManager.getCurrentAudioDevice();
        if ((current != nullptr && current != lostDevice->stopped) ||
            deviceManager.getCurrentAudioDeviceType() != lostDevice->typeName)
        {
            lostDevice.reset();
            deviceLost = false;
            return;
        }
        // Measured, not counted in ticks: a tick may come sooner than its
        // period.
        const double now = juce::Time::getMillisecondCounterHiRes();
        if (now < nextRejoinMilliseconds)
            return;
        nextRejoinMilliseconds = now + rejoinMilliseconds;
        // Only now does the stopped device go: the threads that stopped it
        // (JACK's, after its server went) may run its code a moment longer.
        // The set-up stays the manager's, and is what the settings keep.
        if (current != nullptr)
        {
            deviceManager.closeAudioDevice();
            lostDevice->stopped = nullptr;
        }
        if (tryToRejoin())
        {
            lostDevice.reset();
            deviceLost = false;
        }
        return;
    }

    if (!deviceStoppedByItself.exchange(false))
        return;
    juce::AudioIODevice* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr || device->isPlaying())
        return;
    lostDevice = LostDevice{deviceManager.getCurrentAudioDeviceType(), deviceManager.getAudioDeviceSetup(), device};
    nextRejoinMilliseconds = stoppedAtMilliseconds.load() + rejoinMilliseconds;
    deviceLost = true;
}

bool StandalonePluginHolder::tryToRejoin()
{
    juce::AudioIODeviceType* type = nullptr;
    for (juce::AudioIODeviceType* each : deviceManager.getAvailableDeviceTypes())
        if (each->getTypeName() == lostDevice->typeName)
            type = each;
    if (type == nullptr)
        return false;
    // A JACK server that is not there refuses the scan's client at once.
    type->scanForDevices();
    const juce::AudioDeviceManager::AudioDeviceSetup& setup = lostDevice->setup;
    if ((setup.outputDeviceName.isNotEmpty() && !type->getDeviceNames(false).contains(setup.outputDeviceName)) ||
        (setup.inputDeviceName.isNotEmpty() && !type->getDeviceNames(true).contains(setup.inputDeviceName)))
        return false;
    // Not as a choice of the user's: the settings keep what they had.
    const juce::String error = deviceManager.setAudioDeviceSetup(setup, false);
    juce::AudioIODevice* device = deviceManager.getCurrentAudioDevice();
    return error.isEmpty() && device != nullptr && device->isPlaying();
}

StandalonePluginHolder::SettingsComponent::SettingsComponent(StandalonePluginHolder& pluginHolder,
                                                             juce::AudioDeviceManager& manager, int minIns, int maxIns,
                                                             int minOuts, int maxOuts)
    : owner(pluginHolder),
      deviceSelector(manager, minIns, maxIns, minOuts, maxOuts, false, false, false, false),
      shouldMuteLabel("Feedback Loop:", "Feedback Loop:"),
      shouldMuteButton("Mute audio input")
{
    setOpaque(true);
    shouldMuteButton.setClickingTogglesState(true);
    shouldMuteButton.getToggleStateValue().referTo(owner.shouldMuteInput);

    addAndMakeVisible(deviceSelector);
    if (owner.getProcessorHasPotentialFeedbackLoop())
    {
        addAndMakeVisible(shouldMuteButton);
        addAndMakeVisible(shouldMuteLabel);
        shouldMuteLabel.attachToComponent(&shouldMuteButton, true);
    }
}

void StandalonePluginHolder::SettingsComponent::paint(juce::Graphics& g)
{
    g.fillAll(getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId));
}

void StandalonePluginHolder::SettingsComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    if (!owner.getProcessorHasPotentialFeedbackLoop())
    {
        deviceSelector.setBounds(getLocalBounds());
        return;
    }
    const int t = deviceSelector.getItemHeight();
    shouldMuteButton.setBounds(static_cast<int>(w * 0.35), t / 2, static_cast<int>(w * 0.6), t);
    const int top = juce::jmin(h, t);
    const int y = top + juce::jmin(h - top, t / 2);
    deviceSelector.setBounds(0, y, w, h - y);
}
