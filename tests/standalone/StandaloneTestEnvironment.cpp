// The standalone shell's tests open real windows and dialogs: each test
// process starts its own X server (Xvfb, 1920 x 1080, the display number
// chosen by the server itself so that parallel tests never collide) before
// JUCE starts, and stops it at the end. The test thread is the message thread.
// JUCE is told that the process is the standalone program, as it is when the
// program runs: it then sets X up for threads and handles X errors itself.

#include "standalone/StandalonePluginWrapper.h"
#include "support/PrivateDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{

juce::JUCEApplicationBase* createApplication()
{
    return new StandalonePluginWrapper();
}

class StandaloneEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        display.startOrFail();
        juce::JUCEApplicationBase::createInstance = &createApplication;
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

::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new StandaloneEnvironment);

} // namespace
