// JUCE's message manager and desktop for the whole suite: components, timers
// and parameter notifications need them, and the test thread is the message
// thread. Each test process has its own X server, so pop-up menus and windows
// behave as on a desktop and no test depends on what holds ":0". On Windows
// the process has the desktop Windows (or Wine) gives it.

#ifndef _WIN32
#include "support/PrivateDisplay.h"
#endif

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{

class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
#ifndef _WIN32
        display.startOrFail();
        quarnet_test::PrivateDisplay::ignoreClientErrors();
#endif
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override
    {
        juce.reset();
#ifndef _WIN32
        display.stop();
#endif
    }

private:
#ifndef _WIN32
    quarnet_test::PrivateDisplay display;
#endif
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

::testing::Environment* const juceEnvironment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);

} // namespace
