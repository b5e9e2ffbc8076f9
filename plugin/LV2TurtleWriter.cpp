/*
 * Writes the three Turtle files of the LV2 bundle from the processor: dspTurtle describes the
 * plug-in, its port groups and its ports, manifestTurtle names the binary and points to dsp.ttl
 * and ui.ttl, and uiTurtle describes the UI. Port indices come from one counter that dspTurtle
 * advances in order: audio inputs, audio outputs, then the latency, free-wheeling and enabled
 * ports, then one port per parameter, so reordering those steps renumbers the ports. The UI is
 * declared in dsp and manifest output only when the processor has an editor.
 */
#include "LV2TurtleWriter.h"

#include "LV2JuceWrapper.h"
#include "TurtleLiterals.h"
#include "framework/juce_ext/AudioApplication.h"

#include <map>

using quarnet_lv2::ParameterPort;
using quarnet_lv2::parameterPortsOf;
using quarnet_lv2::turtleNumber;
using quarnet_lv2::turtleText;

juce::String LV2TurtleWriter::dspTurtle() const
{
    const juce::String plugin = "<" JucePlugin_LV2URI ">";
    // Only the first bus of each direction gets a group; its URI ends in input_group_1 or
    // output_group_1.
    const auto group = [](bool input)
    { return juce::String("<" JucePlugin_LV2URI ":") + (input ? "input" : "output") + "_group_1>"; };
    juce::String ttl;
    ttl << "@prefix bufs:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
           "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
           "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
           "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
           "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
           "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
           "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
           "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
           "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
           "\n";

    for (const bool input : {true, false})
        if (const auto* bus = processor.getBus(input, 0))
            ttl << group(input) << "\n"
                << "\ta pg:" << (input ? "InputGroup" : "OutputGroup") << " ;\n"
                << "\tlv2:name " << turtleText(bus->getName()) << " ;\n"
                << "\tlv2:symbol \"" << (input ? "input" : "output") << "_group_1\" .\n\n";

    // When QUARNET_LV2_CLASS is defined it names one more lv2 class beside lv2:Plugin.
    ttl << plugin << "\n"
        << "\ta lv2:Plugin , doap:Project"
#ifdef QUARNET_LV2_CLASS
        << " , lv2:" QUARNET_LV2_CLASS
#endif
        << " ;\n"
        << "\tdoap:name " << turtleText(JucePlugin_Name) << " ;\n"
        << "\tdoap:description " << turtleText(JucePlugin_Desc) << " ;\n"
        << "\tdoap:maintainer [\n\t\ta foaf:Organization ;\n\t\tfoaf:name " << turtleText(JucePlugin_Manufacturer)
        << " ;\n\t] ;\n"
#ifdef QUARNET_LV2_LICENSE
        << "\tdoap:license <" QUARNET_LV2_LICENSE "> ;\n"
#endif
        // An even minor version: a released plug-in (an odd one, or 0, is
        // experimental and hidden by hosts); see LV2TurtleWriter.h.
        << "\tlv2:minorVersion " << minorVersion << " ;\n"
        << "\tlv2:microVersion " << microVersion << " ;\n"
        << "\tdoap:release [\n\t\ta doap:Version ;\n\t\tdoap:revision " << turtleText(JucePlugin_VersionString)
        << " ;\n\t] ;\n";
    // Written under the same condition as the UI's entry in manifestTurtle, so the UI named here
    // is declared there too.
    if (processor.hasEditor())
        ttl << "\tui:ui <" JucePlugin_LV2URI ":UI> ;\n";
    // These are optional, so a host without them still loads the plug-in; LV2PluginPorts supplies
    // its own URID map and maximum block length when a host gives none.
    ttl << "\tlv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options , bufs:boundedBlockLength ;\n"
           "\tlv2:extensionData state:interface ;\n"
           "\topts:supportedOption bufs:maxBlockLength ;\n";
    for (const bool input : {true, false})
        if (processor.getBus(input, 0) != nullptr)
            ttl << "\tpg:" << (input ? "mainInput " : "mainOutput ") << group(input) << " ;\n";

    juce::StringArray ports;
    // JUCE's table maps a designation URI to a channel type; inverted here so a channel's type
    // finds its URI, and where two URIs give one type, emplace keeps the first.
    const auto designations = []
    {
        std::map<juce::AudioChannelSet::ChannelType, juce::String> result;
        for (const auto& pair : juce::lv2_shared::channelDesignationMap)
            result.emplace(pair.second, pair.first);
        return result;
    }();
    // The index runs on across inputs, outputs and control ports: a plug-in with a stereo input
    // and a stereo output has audio ports 0 to 3, latency 4, freeWheeling 5, enabled 6 and its
    // first parameter at 7.
    int index = 0;
    for (const bool input : {true, false})
    {
        // Channels are numbered across all buses of one direction: with two stereo input buses the
        // symbols run audio_in_1 to audio_in_4, and only the first two are in the input group.
        int channel = 0;
        for (int b = 0; b < processor.getBusCount(input); ++b)
        {
            const auto* bus = processor.getBus(input, b);
            for (int c = 0; c < bus->getNumberOfChannels(); ++c, ++channel)
            {
                juce::String port;
                port << "\t\ta lv2:" << (input ? "InputPort" : "OutputPort") << " , lv2:AudioPort ;\n"
                     << "\t\tlv2:index " << index++ << " ;\n"
                     << "\t\tlv2:symbol \"audio_" << (input ? "in_" : "out_") << (channel + 1) << "\" ;\n"
                     << "\t\tlv2:name \"Audio " << (input ? "In " : "Out ") << (channel + 1) << "\" ;\n";
                if (b == 0)
                    port << "\t\tpg:group " << group(input) << " ;\n";
                const auto designation = designations.find(bus->getCurrentLayout().getTypeOfChannel(c));
                // A channel whose type has no LV2 designation is written without one.
                if (designation != designations.end())
                    port << "\t\tlv2:designation <" << designation->second << "> ;\n";
                ports.add(port);
            }
        }
    }
    // A control port: its direction, symbol and name, then what else it says.
    const auto controlPort =
        [&index](bool input, const juce::String& symbol, const juce::String& name, const juce::String& rest)
    {
        // Captures index by reference, so each call takes the next index and the order of the
        // calls below fixes the control ports' numbers.
        return juce::String("\t\ta lv2:") + (input ? "InputPort" : "OutputPort") + " , lv2:ControlPort ;\n" +
               "\t\tlv2:index " + juce::String(index++) + " ;\n" + "\t\tlv2:symbol \"" + symbol + "\" ;\n" +
               "\t\tlv2:name " + turtleText(name) + " ;\n" + rest;
    };
    // The only output control port; reportsLatency marks it as the plug-in's latency report, and
    // connectionOptional lets a host leave it unconnected.
    ports.add(controlPort(false, "latency", "Latency",
                          "\t\tlv2:designation lv2:latency ;\n"
                          "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , "
                          "pprop:notOnGUI ;\n"
                          "\t\tunits:unit units:frame ;\n"));
    // Shared by the two designated toggles below: a 0..1 on/off range that hosts may leave
    // unconnected and need not show.
    const juce::String toggle = "\t\tlv2:minimum 0.0 ;\n"
                                "\t\tlv2:maximum 1.0 ;\n"
                                "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n";
    ports.add(controlPort(true, "freeWheeling", "Free Wheeling",
                          "\t\tlv2:designation lv2:freeWheeling ;\n\t\tlv2:default 0.0 ;\n" + toggle));
    ports.add(
        controlPort(true, "enabled", "Enabled", "\t\tlv2:designation lv2:enabled ;\n\t\tlv2:default 1.0 ;\n" + toggle));
    // The parameters' defaults are the values of the program the processor
    // starts on (the build gives it the factory bank): a new instance plays
    // what its ports say from the first run.
    // The ports stay normalised, the levels too: a host would show a dB unit
    // on the 0..1 number, not the level.
    for (const ParameterPort& p : parameterPortsOf(processor))
        ports.add(controlPort(true, p.symbol, p.parameter->getName(1024),
                              "\t\tlv2:default " + turtleNumber(p.currentValue()) + " ;\n\t\tlv2:minimum " +
                                  turtleNumber(p.minimum) + " ;\n\t\tlv2:maximum " + turtleNumber(p.maximum) + " ;\n" +
                                  choicesTurtle(p)));
    // Ports A and B become "lv2:port [" A "] , [" B "] ." in one statement; the three control
    // ports always keep the list from being empty.
    ttl << "\tlv2:port [\n" << ports.joinIntoString("\t] , [\n") << "\t] .\n";
    return ttl;
}

juce::String LV2TurtleWriter::choicesTurtle(const ParameterPort& port) const
{
    // Only a processor that is an AudioApplication offers choices; any other processor's ports get
    // no enumeration.
    const auto* application = dynamic_cast<const Vantor::juce_ext::AudioApplication*>(&processor);
    if (application == nullptr)
        return {};
    const auto choices = application->getHostParameterChoices(port.parameter->getParameterIndex());
    // A parameter with no choices stays a continuous port.
    if (choices.values.empty())
        return {};
    juce::String ttl;
    ttl << "\t\tlv2:portProperty lv2:enumeration ;\n";
    // Each point's value is converted with toPort onto the port's scale, while its label is the
    // parameter's text for the unconverted value.
    juce::StringArray points;
    // Each labelled as the parameter shows the value to a VST3 host.
    for (const float value : choices.values)
        points.add("\t\t\trdfs:label " + turtleText(port.parameter->getText(value, 1024)) + " ;\n\t\t\trdf:value " +
                   turtleNumber(port.toPort(value)) + " ;\n");
    ttl << "\t\tlv2:scalePoint [\n" << points.joinIntoString("\t\t] , [\n") << "\t\t] ;\n";
    return ttl;
}

juce::String LV2TurtleWriter::manifestTurtle(const juce::File& library) const
{
    // Only the file name, escaped for use in a URI, so the binary is found relative to the bundle
    // the manifest sits in.
    const juce::String binary = "<" + juce::URL::addEscapeChars(library.getFileName(), false) + ">";
    juce::String ttl;
    ttl << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n"
           "\n"
           "<" JucePlugin_LV2URI ">\n"
           "\ta lv2:Plugin ;\n"
           "\tlv2:binary "
        << binary
        << " ;\n"
           "\trdfs:seeAlso <dsp.ttl> .\n";
    // The UI names the same binary as the plug-in.
    if (processor.hasEditor())
        ttl << "\n"
               "<" JucePlugin_LV2URI ":UI>\n"
               "\ta ui:X11UI ;\n"
               "\tlv2:binary "
            << binary
            << " ;\n"
               "\trdfs:seeAlso <ui.ttl> .\n";
    return ttl;
}

// The editor sizes itself (its
// own corner and size steps) and asks the host to follow; the host offers no
// resizing of its own. (No editor is made here: that needs a display.)
juce::String LV2TurtleWriter::uiTurtle()
{
    // A host lacking any required feature, such as the idle interface or instance access, does not
    // instantiate the UI; the optional ones it may leave out.
    return "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
           "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
           "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
           "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
           "\n"
           "<" JucePlugin_LV2URI ":UI>\n"
           "\tlv2:extensionData ui:idleInterface , opts:interface , ui:resize ;\n"
           "\tlv2:requiredFeature ui:idleInterface , urid:map , ui:parent , "
           "<http://lv2plug.in/ns/ext/instance-access> ;\n"
           "\tlv2:optionalFeature ui:noUserResize , ui:resize , ui:touch , opts:options ;\n"
           "\topts:supportedOption ui:scaleFactor , param:sampleRate .\n";
}
