#include "LV2PresetsWriter.h"

#include "LV2JuceWrapper.h"
#include "LV2TurtleWriter.h"

#include "core/JSON.h"
#include "framework/juce_ext/AudioApplication.h"

#include <set>

using quarnet_lv2::ParameterPort;

namespace
{

juce::String fromVantor(const Vantor::String& s)
{
    return s.isEmpty() ? juce::String() : juce::String::fromUTF8(s.getBytes(), static_cast<int>(s.byteLength()));
}

// The state block a host session holds after the program was chosen, less
// the session metadata: the program's document, then one NUL byte.
juce::String stateOf(Vantor::Program& program)
{
    Vantor::Variant document = Vantor::Variant::createObject();
    program.toJSON(document);
    const Vantor::String text = Vantor::JSON::toString(document);
    juce::MemoryBlock block(text.getBytes(), static_cast<size_t>(text.byteLength()));
    const char nul = 0;
    block.append(&nul, 1);
    return block.toBase64Encoding();
}

} // namespace

LV2PresetsWriter::LV2PresetsWriter(juce::AudioProcessor& processor, const std::vector<ParameterPort>& ports)
{
    auto* application = dynamic_cast<Vantor::juce_ext::AudioApplication*>(&processor);
    if (application == nullptr)
        return;
    // The names in URIs as in port symbols (letters, digits and "_", which
    // hosts' command lines take: jalv's takes letters, digits and "_:/-.#"),
    // numbered where two names give one.
    std::set<juce::String> bankNames;
    Vantor::ProgramBankAggregator& list = application->getProgramBankAggregator();
    for (int b = 0; b < list.banks.getSize(); ++b)
    {
        // A bank that came from no file is the processor's fallback, no
        // factory bank.
        if (list.banks[b].file.getPath().isEmpty())
            continue;
        const juce::String bankName = fromVantor(list.banks[b].name);
        const juce::String bankUriName = quarnet_lv2::symbolFor(bankName, bankNames);
        const juce::String bankUri = JucePlugin_LV2URI ":bank:" + bankUriName;
        std::set<juce::String> programNames;
        bool listed = false;
        for (int p = 0; p < list.banks[b].programs.getSize(); ++p)
        {
            // As the editor's menu chooses a program.
            if (Vantor::Program* left = application->findCurrentProgram())
                left->resetToDefaults(true);
            application->selectBank(b);
            application->selectProgram(p, true);
            Vantor::Program* program = application->findCurrentProgram();
            if (program == nullptr || program != list.banks[b].programs[p])
                continue;
            const juce::String name = fromVantor(program->name);
            Preset preset{JucePlugin_LV2URI ":preset:" + bankUriName + ":" + quarnet_lv2::symbolFor(name, programNames),
                          bankUri,
                          name,
                          {},
                          stateOf(*program)};
            for (const ParameterPort& port : ports)
                preset.portValues.emplace_back(port.symbol, port.currentValue());
            presets.push_back(std::move(preset));
            listed = true;
        }
        if (listed)
            banks.emplace_back(bankUri, bankName);
    }
}

juce::String LV2PresetsWriter::manifestEntries() const
{
    juce::StringArray entries;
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
            << "\trdfs:label " << LV2TurtleWriter::turtleText(name) << " .\n";
    for (const Preset& preset : presets)
    {
        ttl << "\n<" << preset.uri << ">\n"
            << "\ta pset:Preset ;\n"
               "\tlv2:appliesTo <" JucePlugin_LV2URI "> ;\n"
               "\trdfs:label "
            << LV2TurtleWriter::turtleText(preset.name) << " ;\n"
            << "\tpset:bank <" << preset.bankUri << "> ;\n";
        juce::StringArray ports;
        for (const auto& [symbol, value] : preset.portValues)
            ports.add("\t\tlv2:symbol \"" + symbol + "\" ;\n\t\tpset:value " + LV2TurtleWriter::turtleNumber(value) +
                      "\n");
        if (!ports.isEmpty())
            ttl << "\tlv2:port [\n" << ports.joinIntoString("\t] , [\n") << "\t] ;\n";
        ttl << "\tstate:state [\n"
               "\t\t<"
            << quarnet_lv2::stateStringUri << "> " << LV2TurtleWriter::turtleText(preset.state) << "\n\t] .\n";
    }
    return ttl;
}
