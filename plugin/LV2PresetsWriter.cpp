/*
 * Turns the factory programs into LV2 preset Turtle. The constructor walks the programs once,
 * giving each bank a URI the first time a program names it and each program a preset holding its
 * port values and its base-64 state block. manifestEntries and presetsTurtle then only format what
 * it collected, so both describe the programs as they were at construction.
 */
#include "LV2PresetsWriter.h"

#include "LV2JuceWrapper.h"
#include "TurtleLiterals.h"

#include <map>
#include <set>

using quarnet_lv2::ParameterPort;
using quarnet_lv2::turtleNumber;
using quarnet_lv2::turtleText;

LV2PresetsWriter::LV2PresetsWriter(const FactoryPresets& factory, const std::vector<ParameterPort>& ports)
{
    // The names in URIs as in port symbols (letters, digits and "_", which
    // hosts' command lines take: jalv's takes letters, digits and "_:/-.#"),
    // numbered where two names give one.
    std::set<juce::String> bankNames;
    // Per bank name: its URI name and the URI names already given to its programs, so program
    // names are made distinct only within one bank; the bank's part of each preset URI keeps
    // presets of different banks apart.
    std::map<juce::String, std::pair<juce::String, std::set<juce::String>>> bankUris; // name: URI, program names
    for (const FactoryPresets::Preset& program : factory.getPresets())
    {
        auto bank = bankUris.find(program.bank);
        // A bank joins banks when a program first names it, so banks are listed in the order of
        // their first programs.
        if (bank == bankUris.end())
        {
            const juce::String uriName = quarnet_lv2::symbolFor(program.bank, bankNames);
            bank = bankUris.emplace(program.bank, std::make_pair(uriName, std::set<juce::String>())).first;
            banks.emplace_back(JucePlugin_LV2URI ":bank:" + uriName, program.bank);
        }
        const juce::String& bankUriName = bank->second.first;
        Preset preset{JucePlugin_LV2URI ":preset:" + bankUriName + ":" +
                          quarnet_lv2::symbolFor(program.name, bank->second.second),
                      JucePlugin_LV2URI ":bank:" + bankUriName,
                      program.name,
                      {},
                      program.state.toBase64Encoding()};
        // A port whose parameter index lies outside this program's values gets no pset:value entry
        // in this preset.
        for (const ParameterPort& port : ports)
        {
            const int index = port.parameter->getParameterIndex();
            if (index >= 0 && static_cast<size_t>(index) < program.parameterValues.size())
                preset.portValues.emplace_back(port.symbol,
                                               port.toPort(program.parameterValues[static_cast<size_t>(index)]));
        }
        presets.push_back(std::move(preset));
    }
}

juce::String LV2PresetsWriter::manifestEntries() const
{
    juce::StringArray entries;
    // Each preset points to presetsFileName for its details; with no presets the result is an
    // empty string.
    for (const Preset& preset : presets)
        entries.add("<" + preset.uri + ">\n\ta pset:Preset ;\n\tlv2:appliesTo <" JucePlugin_LV2URI "> ;\n" +
                    "\trdfs:seeAlso <" + presetsFileName + "> .\n");
    return entries.joinIntoString("\n");
}

juce::String LV2PresetsWriter::presetsTurtle() const
{
    juce::String ttl;
    ttl << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           "\n"
           // The key JUCE's wrapper keeps the state block under, declared
           // for validators; hosts pass it on unread.
           "<"
        << quarnet_lv2::stateStringUri
        << ">\n"
           "\ta rdf:Property ;\n"
           "\trdfs:label \"state block\" ;\n"
           "\trdfs:comment \"The plug-in's state block, in JUCE's base-64.\" .\n";
    for (const auto& [uri, name] : banks)
        ttl << "\n<" << uri << ">\n"
            << "\ta pset:Bank ;\n"
            << "\trdfs:label " << turtleText(name) << " .\n";
    for (const Preset& preset : presets)
    {
        ttl << "\n<" << preset.uri << ">\n"
            << "\ta pset:Preset ;\n"
               "\tlv2:appliesTo <" JucePlugin_LV2URI "> ;\n"
               "\trdfs:label "
            << turtleText(preset.name) << " ;\n"
            << "\tpset:bank <" << preset.bankUri << "> ;\n";
        juce::StringArray ports;
        for (const auto& [symbol, value] : preset.portValues)
            ports.add("\t\tlv2:symbol \"" + symbol + "\" ;\n\t\tpset:value " + turtleNumber(value) + "\n");
        // Two values A and B join as "lv2:port [" A "] , [" B "] ;", one blank node each; with
        // none the lv2:port statement is left out rather than written as an empty node.
        if (!ports.isEmpty())
            ttl << "\tlv2:port [\n" << ports.joinIntoString("\t] , [\n") << "\t] ;\n";
        // Every preset carries its state block, under the key declared at the top of the file,
        // even when it has no port values.
        ttl << "\tstate:state [\n"
               "\t\t<"
            << quarnet_lv2::stateStringUri << "> " << turtleText(preset.state) << "\n\t] .\n";
    }
    return ttl;
}
