// JUCE's message manager and desktop for the whole suite: components, timers
// and parameter notifications need them, and the test thread is the message
// thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>

namespace
{

class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

::testing::Environment* const juceEnvironment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);

} // namespace
