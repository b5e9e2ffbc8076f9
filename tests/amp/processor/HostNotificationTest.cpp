// A program chosen or loaded inside the plug-in reaches the host: every
// parameter whose value the program changes is announced to the processor's
// listeners (which JUCE's VST3 and LV2 wrappers are) with its new value,
// inside a gesture, and nothing else is; the echo is no edit of the program
// and no undo step.

#include "ProcessorTestSupport.h"

#include <map>
#include <vector>

// This file's own names, apart from the other files' of its suite (they share
// translation units).
namespace host_notification_test
{

using namespace processor_test;

namespace
{

// What a format wrapper hears of the processor.
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        values[index] = value;
        ++changes;
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { ++begun[index]; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { ++ended[index]; }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    std::map<int, float> values;
    std::map<int, int> begun, ended;
    int changes = 0;
};

std::vector<float> valuesOf(const Vantor::Program& program)
{
    std::vector<float> values;
    for (int i = 0; i < RoVaAudioApplication::numParameters; ++i)
        values.push_back(program.parameters[i]->value.load());
    return values;
}

} // namespace

TEST(HostNotification, EveryValueAProgramChangeMovesIsAnnouncedInAGestureAndNoOther)
{
    clearBanksFolder();
    installFactoryBank();
    RoVaAudioApplication processor;
    Vantor::ProgramBank& bank = *processor.findCurrentBank();
    ASSERT_GE(bank.programs.getSize(), 3);
    const std::vector<float> from = valuesOf(*processor.findCurrentProgram());

    HostListener host;
    processor.addListener(&host);
    const int target = 2;
    const std::vector<float> to = valuesOf(*bank.programs[target]);
    processor.selectProgram(target, false);

    int differing = 0;
    for (int i = 0; i < RoVaAudioApplication::numParameters; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(processor.getParameters()[i]->getValue(), to[size_t(i)]);
        if (from[size_t(i)] == to[size_t(i)])
        {
            EXPECT_EQ(host.values.count(i), 0u) << "unchanged, yet announced";
            continue;
        }
        ++differing;
        ASSERT_EQ(host.values.count(i), 1u) << "changed, not announced";
        EXPECT_EQ(host.values[i], to[size_t(i)]);
        EXPECT_EQ(host.begun[i], 1);
        EXPECT_EQ(host.ended[i], 1);
    }
    EXPECT_GT(differing, 5);
    EXPECT_EQ(host.changes, differing);
    // The echo left the chosen program as the bank holds it.
    processor.getProgramBankAggregator();
    EXPECT_EQ(valuesOf(*processor.findCurrentProgram()), to);
    processor.removeListener(&host);
}

} // namespace host_notification_test
