// JUCE's message manager and desktop for the whole suite: components, timers
// and parameter notifications need them, and the test thread is the message
// thread. Each test process has its own X server, so pop-up menus and windows
// behave as on a desktop and no test depends on what holds ":0".

#include "support/PrivateDisplay.h"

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
        display.startOrFail();
        quarnet_test::PrivateDisplay::ignoreClientErrors();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override
    {
        juce.reset();
        display.stop();
    }

private:
    quarnet_test::PrivateDisplay display;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

::testing::Environment* const juceEnvironment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);

} // namespace
