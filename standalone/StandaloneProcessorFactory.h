#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The processor the standalone program runs. Each program built on the shell
// defines it once: the product's program constructs the amplifier, test
// programs construct their own processors. Called on the message thread by
// StandalonePluginHolder::createPlugin, with JUCE told that the next
// processor belongs to a standalone program.
std::unique_ptr<juce::AudioProcessor> createStandaloneProcessor();
