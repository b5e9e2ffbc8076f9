#pragma once

// The plug-in's and its UI's description in the bundle's Turtle files, from
// the processor as it starts (LV2BundleWriter writes them). JUCE's own writer
// is not used: its files declare the parameters as patch parameters, and
// lv2_validate finds faults in its ui.ttl and its preset of the one program,
// which sets nothing.

#include <juce_audio_processors/juce_audio_processors.h>

namespace quarnet_lv2
{
struct ParameterPort;
}

class LV2TurtleWriter
{
public:
    // The plug-in's LV2 version. The minor version is even (a released
    // plug-in) and steps by 2 whenever the ports change: a parameter port
    // added later comes after the others, marked lv2:connectionOptional, so
    // that sessions saved with the earlier ports load unchanged.
    static constexpr int minorVersion = 2;
    static constexpr int microVersion = 0;

    explicit LV2TurtleWriter(juce::AudioProcessor& processorToDescribe) : processor(processorToDescribe) {}

    // dsp.ttl: the plug-in, its ports and their groups.
    juce::String dspTurtle() const;
    // ui.ttl: what JUCE's UI needs and offers.
    static juce::String uiTurtle();
    // manifest.ttl: the plug-in in the library (dsp.ttl) and its UI (ui.ttl,
    // when there is an editor); the bundle's other files add their entries.
    juce::String manifestTurtle(const juce::File& library) const;

private:
    // A parameter port's named choices (switches, factors, valve types,
    // models): an enumeration of scale points, labelled with the texts the
    // parameter shows.
    juce::String choicesTurtle(const quarnet_lv2::ParameterPort& port) const;

    juce::AudioProcessor& processor;
};
