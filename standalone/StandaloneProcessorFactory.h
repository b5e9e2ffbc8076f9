#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The processor the standalone program runs. Each program built on the shell
// defines it once: the product's program constructs the amplifier, test
// programs construct their own processors. Called on the message thread by
// StandalonePluginHolder::createPlugin, with JUCE told that the next
// processor belongs to a standalone program.
std::unique_ptr<juce::AudioProcessor> createStandaloneProcessor();

// The audio device types the program offers, in the order "Audio Settings"
// lists them. Each program built on the shell defines it once: the product's
// program the system's (StandaloneDeviceTypes::addSystemTypes), the tests a
// device of their own, so that no test depends on the machine's audio
// servers. Called on the message thread when the holder's device manager
// first needs its types.
void createStandaloneDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types);

// What the program prepares before the main window builds the editor under
// the processor's callback lock (the audio thread processes no block while
// that lock is held, so the slow part comes first): the product's program
// reads and decodes its editor's pictures here. Each program built on the
// shell defines it once. Message thread.
void prepareStandaloneEditor();
