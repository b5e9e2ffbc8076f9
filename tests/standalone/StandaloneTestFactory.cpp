// The shell's processor and device factories for the tests and the test
// build of the program: the tests' own processors, and the tests' own device
// only, so that nothing depends on the machine's sound cards or audio servers
// (a JACK server can make a client hang in its library).

#include "StandaloneTestProcessors.h"
#include "TestAudioDevice.h"

#include "standalone/StandaloneProcessorFactory.h"

namespace standalone_test
{
std::function<std::unique_ptr<juce::AudioProcessor>()> processorFactory;
std::function<void(juce::OwnedArray<juce::AudioIODeviceType>&)> deviceTypesFactory;
std::function<void()> editorPreparation;
} // namespace standalone_test

std::unique_ptr<juce::AudioProcessor> createStandaloneProcessor()
{
    if (standalone_test::processorFactory)
        return standalone_test::processorFactory();
    return std::make_unique<standalone_test::StandaloneTestApplication>();
}

void createStandaloneDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    if (standalone_test::deviceTypesFactory)
        standalone_test::deviceTypesFactory(types);
    else
        types.add(new standalone_test::TestAudioDeviceType());
}

void prepareStandaloneEditor()
{
    if (standalone_test::editorPreparation)
        standalone_test::editorPreparation();
}
