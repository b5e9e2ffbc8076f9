// The shell's processor factory for the tests and the test build of the
// program.

#include "StandaloneTestProcessors.h"

#include "standalone/StandaloneProcessorFactory.h"

namespace standalone_test
{
std::function<std::unique_ptr<juce::AudioProcessor>()> processorFactory;
} // namespace standalone_test

std::unique_ptr<juce::AudioProcessor> createStandaloneProcessor()
{
    if (standalone_test::processorFactory)
        return standalone_test::processorFactory();
    return std::make_unique<standalone_test::StandaloneTestApplication>();
}
