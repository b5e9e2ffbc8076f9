#pragma once

// Everything the LV2 layer copies from JUCE's LV2 wrapper, in one place: its
// descriptors (renamed by the build), the list of parameters it publishes and
// the order of its ports, the same in JUCE 7.0.5 and 8.0.6. The layer stands
// in front of that wrapper, so a JUCE of another version stops the build here
// until this knowledge has been checked against it (7.0.5's
// LV2/juce_LV2_Client.cpp, 8.0.6's juce_audio_plugin_client_LV2.cpp;
// juce_LV2Common.h, juce_LegacyAudioParameter.cpp).

#include <juce_audio_processors/juce_audio_processors.h>

#include "JuceLV2Defines.h"
#include <juce_audio_processors/format_types/juce_LV2Common.h>

#include <cstdint>
#include <set>
#include <vector>

static_assert((JUCE_MAJOR_VERSION == 7 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER == 5)
                  || (JUCE_MAJOR_VERSION == 8 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER == 6),
              "The LV2 layer copies JUCE 7.0.5's and 8.0.6's LV2 wrapper (port order, parameter names, internal sources): "
              "review plugin/LV2JuceWrapper.* against this JUCE before changing the expected version");

extern "C"
{
    // JUCE's own descriptors, renamed by the build.
    const LV2_Descriptor* quarnet_juce_lv2_descriptor(uint32_t index);
    const LV2UI_Descriptor* quarnet_juce_lv2ui_descriptor(uint32_t index);
}

namespace quarnet_lv2
{

// The feature through which juce_lv2_helper asks the plug-in to write its
// Turtle files.
constexpr const char* turtleRecallUri = "https://lv2-extensions.juce.com/turtle_recall";

struct RecallFeature
{
    int (*doRecall)(const char*);
};

// The key JUCE's wrapper saves the state block under and restores it from:
// an atom:String, the block in JUCE's base-64 (juce::MemoryBlock's).
constexpr const char* stateStringUri = JucePlugin_LV2URI ":StateString";

// The processor JUCE's wrapper made last on this thread, taken once: the
// instance being made learns its processor this way.
juce::AudioProcessor* takeProcessorMadeOnThisThread();

// One port per host parameter, in JUCE's order of parameters.
struct ParameterPort
{
    juce::AudioProcessorParameter* parameter = nullptr;
    juce::String id;     // the host parameter's identifier
    juce::String symbol; // the port's LV2 symbol
    float minimum = 0.0f, maximum = 1.0f;

    // Between the parameter's value and the port's, never snapped to a step.
    float toPort(float normalised) const;
    // A finite port value, limited to the port's range first.
    float fromPort(float v) const;
    float defaultValue() const { return toPort(parameter->getDefaultValue()); }
    float currentValue() const { return toPort(parameter->getValue()); }
};

// A lower-case LV2 symbol from an identifier (letters, digits and "_"), not
// yet in `taken`, where it is then added.
juce::String symbolFor(const juce::String& id, std::set<juce::String>& taken);

// The processor's host parameters as JUCE's wrapper publishes them, each with
// the port symbol the bundle declares; the processor's bypass parameter is
// none of them (the lv2:enabled port drives it through JUCE's wrapper).
std::vector<ParameterPort> parameterPortsOf(juce::AudioProcessor& processor);

// Where each port sits, for the host and for JUCE's wrapper. The host's
// ports: audio inputs, audio outputs, latency, free-wheeling and enabled,
// then one control port per parameter (the fixed ports first, so that a
// parameter added later moves none of them). JUCE's: the same audio ports,
// then its atom input (left unconnected) and output, latency, free-wheeling
// and enabled.
struct PortLayout
{
    int inputs = 0, outputs = 0, parameters = 0;

    int audio() const { return inputs + outputs; }
    int latency() const { return audio(); }
    int freeWheeling() const { return audio() + 1; }
    int enabled() const { return audio() + 2; }
    int firstParameter() const { return audio() + 3; }
    int end() const { return firstParameter() + parameters; }
    int juceAtomOutput() const { return audio() + 1; }
    int juceLatency() const { return audio() + 2; }
    int juceFreeWheeling() const { return audio() + 3; }
    int juceEnabled() const { return audio() + 4; }
};

} // namespace quarnet_lv2
