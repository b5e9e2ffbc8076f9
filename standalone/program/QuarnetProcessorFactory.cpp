// The product's program runs the amplifier.

#include "amp/processor/RoVaAudioApplication.h"
#include "editor/RoVaAudioApplicationEditor.h"
#include "standalone/StandaloneDeviceTypes.h"
#include "standalone/StandaloneProcessorFactory.h"

// This program's definition of the shell's processor hook: each call returns a new amplifier
// processor, and the caller owns it.
std::unique_ptr<juce::AudioProcessor> createStandaloneProcessor()
{
    return std::make_unique<RoVaAudioApplication>();
}

// Offers the system's device types and adds none of its own.
void createStandaloneDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    StandaloneDeviceTypes::addSystemTypes(types);
}

void prepareStandaloneEditor()
{
    RoVaAudioApplicationEditor::prepareResources();
}
