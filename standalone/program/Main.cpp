// The standalone program's start: JUCE's application start-up with the
// shell's application object. The processor comes from the program's own
// definition of createStandaloneProcessor.

#include "standalone/StandalonePluginWrapper.h"

START_JUCE_APPLICATION(StandalonePluginWrapper)
