#pragma once

// The bundle's Turtle files, written beside the library at build time
// (JUCE's juce_lv2_helper loads the plug-in and asks for them through the
// turtle_recall feature). JUCE's own writer is not used: its files declare
// the parameters as patch parameters, and lv2_validate finds faults in its
// ui.ttl and its preset of the one program, which sets nothing.

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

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

    // A Turtle file of the bundle besides manifest.ttl, and what the manifest
    // says of it (its subjects, with rdfs:seeAlso the file); the entry may be
    // empty.
    struct File
    {
        juce::String name;
        juce::String text;
        juce::String manifestEntry;
    };

    explicit LV2TurtleWriter(juce::AudioProcessor& processorToDescribe) : processor(processorToDescribe) {}

    // dsp.ttl: the plug-in, its ports and their groups.
    juce::String dspTurtle() const;
    // ui.ttl: what JUCE's UI needs and offers.
    static juce::String uiTurtle();
    // manifest.ttl: the plug-in in the library, its UI, and each file's entry.
    juce::String manifestTurtle(const juce::File& library, const std::vector<File>& files) const;
    // Every file but the manifest: dsp.ttl, ui.ttl when there is an editor,
    // then the files added to the bundle (extraFiles).
    std::vector<File> bundleFiles() const;

    // A number and a text as Turtle literals: the shortest decimal that
    // reads back as the same float, and a quoted string.
    static juce::String turtleNumber(float v);
    static juce::String turtleText(const juce::String& s);

    // Writes the bundle of the library at that path (absolute, or relative
    // to the working folder): 0 on success, as juce_lv2_helper expects.
    static int writeBundle(const char* libraryPath);

private:
    // A parameter port's named choices (switches, factors, valve types,
    // models) as scale points, labelled with the texts the parameter shows;
    // an enumeration when the parameter takes no other values.
    juce::String choicesTurtle(const quarnet_lv2::ParameterPort& port) const;

    // Files the bundle holds beyond the plug-in's and the UI's description:
    // their text and manifest entries come from the processor as it starts.
    std::vector<File> extraFiles() const;

    juce::AudioProcessor& processor;
};
