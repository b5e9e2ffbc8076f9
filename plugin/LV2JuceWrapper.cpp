/*
 * Gives the LV2 layer the processor JUCE's wrapper just made, that processor's host parameters as
 * control ports with unique lower-case symbols, and conversion between a parameter's 0–1 value and
 * its port's range. The renamed factory at the end records each new processor in a thread-local
 * slot. The caller empties that slot before instantiating and reads it once afterwards.
 */
#include "LV2JuceWrapper.h"

#include <juce_audio_processors/format_types/juce_LegacyAudioParameter.cpp>

#include <set>

namespace quarnet_lv2
{
namespace
{

// The processor JUCE's wrapper made last on this thread (see
// quarnet_juce_lv2_createPluginFilter below).
thread_local juce::AudioProcessor* processorMadeOnThisThread = nullptr;

} // namespace

juce::String symbolFor(const juce::String& id, std::set<juce::String>& taken)
{
    juce::String symbol;
    for (const juce::juce_wchar c : id)
    {
        // Each run of non-ASCII or other non-alphanumeric characters becomes one "_": "Preamp
        // Gain!" gives "preamp_gain_", trimmed below to "preamp_gain".
        if (c < 128 && juce::CharacterFunctions::isLetterOrDigit(c))
            symbol += juce::String::charToString(juce::CharacterFunctions::toLowerCase(c));
        else if (!symbol.endsWithChar('_'))
            symbol += "_";
    }
    symbol = symbol.trimCharactersAtEnd("_");
    // A symbol may not start with a digit: "3band" becomes "p_3band", and an id with no usable
    // characters becomes "p_".
    if (symbol.isEmpty() || juce::CharacterFunctions::isDigit(symbol[0]))
        symbol = "p_" + symbol;
    const juce::String base = symbol;
    // A repeat gets a counter from 2: a second "gain" becomes "gain_2", a third "gain_3".
    for (int n = 2; taken.count(symbol) != 0; ++n)
        symbol = base + "_" + juce::String(n);
    taken.insert(symbol);
    return symbol;
}

juce::AudioProcessor* takeProcessorMadeOnThisThread()
{
    juce::AudioProcessor* processor = processorMadeOnThisThread;
    // Clearing it makes a second call return null unless another processor was made in between.
    processorMadeOnThisThread = nullptr;
    return processor;
}

float ParameterPort::toPort(float normalised) const
{
    if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(parameter))
        return ranged->getNormalisableRange().convertFrom0to1(normalised);
    return normalised;
}

float ParameterPort::fromPort(float v) const
{
    // Clamped before normalising, so an out-of-range host value still maps into 0..1.
    v = std::clamp(v, minimum, maximum);
    if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(parameter))
        return ranged->getNormalisableRange().convertTo0to1(v);
    return v;
}

std::vector<ParameterPort> parameterPortsOf(juce::AudioProcessor& processor)
{
    // Pre-reserved names, so no parameter symbol collides with the fixed ports or with up to 64
    // audio ports each way.
    std::set<juce::String> taken{"latency", "freeWheeling", "enabled"};
    for (int i = 0; i < 64; ++i)
        taken.insert({"audio_in_" + juce::String(i + 1), "audio_out_" + juce::String(i + 1)});
    std::vector<ParameterPort> ports;
    const juce::LegacyAudioParametersWrapper parameters(processor, false);
    for (juce::AudioProcessorParameter* parameter : parameters)
    {
        // The bypass parameter gets no control port; the enabled port drives it instead.
        if (parameter == processor.getBypassParameter())
            continue;
        ParameterPort port;
        port.parameter = parameter;
        port.id = juce::LegacyAudioParameter::getParamID(parameter, false);
        port.symbol = symbolFor(port.id, taken);
        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(parameter))
        {
            port.minimum = ranged->getNormalisableRange().start;
            port.maximum = ranged->getNormalisableRange().end;
        }
        ports.push_back(port);
    }
    return ports;
}

} // namespace quarnet_lv2

// JUCE's LV2 wrapper makes its processor here (the build renames its call of
// createPluginFilter), so that the instance being made learns its processor.
juce::AudioProcessor* JUCE_CALLTYPE quarnet_juce_lv2_createPluginFilter()
{
    juce::AudioProcessor* processor = createPluginFilter();
    // Left here for takeProcessorMadeOnThisThread to collect.
    quarnet_lv2::processorMadeOnThisThread = processor;
    return processor;
}
