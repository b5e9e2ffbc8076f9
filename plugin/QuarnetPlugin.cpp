// The VST3 plug-in's entry: JUCE's wrapper creates the processor for each
// instance the host makes.

#include "amp/processor/RoVaAudioApplication.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new RoVaAudioApplication();
}
