// The test VST3 bundle: the test processor behind JUCE's VST3 wrapper.

#include "juce_ext/TestApplication.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new juce_ext_test::TestApplication();
}
