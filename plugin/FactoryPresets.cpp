#include "FactoryPresets.h"

#include "core/JSON.h"
#include "framework/juce_ext/AudioApplication.h"

#include <memory>

namespace
{

juce::String fromVantor(const Vantor::String& s)
{
    return s.isEmpty() ? juce::String() : juce::String::fromUTF8(s.getBytes(), static_cast<int>(s.byteLength()));
}

// The state block a host session holds after the program was chosen, less
// the session metadata: the program's document, then one NUL byte.
juce::MemoryBlock stateOf(Vantor::Program& program)
{
    Vantor::Variant document = Vantor::Variant::createObject();
    program.toJSON(document);
    const Vantor::String text = Vantor::JSON::toString(document);
    juce::MemoryBlock block(text.getBytes(), static_cast<size_t>(text.byteLength()));
    const char nul = 0;
    block.append(&nul, 1);
    return block;
}

} // namespace

FactoryPresets::FactoryPresets()
{
    const std::unique_ptr<juce::AudioProcessor> processor(createPluginFilter());
    auto* application = dynamic_cast<Vantor::juce_ext::AudioApplication*>(processor.get());
    if (application == nullptr)
        return;
    Vantor::ProgramBankAggregator& list = application->getProgramBankAggregator();
    for (int b = 0; b < list.banks.getSize(); ++b)
    {
        // A bank that came from no file is the processor's fallback, no
        // factory bank.
        if (list.banks[b].file.getPath().isEmpty())
            continue;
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
            Preset preset{fromVantor(list.banks[b].name), fromVantor(program->name), {}, stateOf(*program)};
            for (const juce::AudioProcessorParameter* parameter : processor->getParameters())
                preset.parameterValues.push_back(parameter->getValue());
            presets.push_back(std::move(preset));
        }
    }
}
