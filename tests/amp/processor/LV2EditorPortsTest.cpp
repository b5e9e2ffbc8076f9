// The editor's UI and the host writing the same ports, through lilv and the
// plug-in's UI as jalv hosts them: the editor owns a parameter between its
// gesture's begin and end (the host's port, lagging behind, is not taken
// meanwhile), the host otherwise; when the host folds two of the editor's
// writes into one run, a later change of the host's to the first of them is
// taken; a state restored with the UI open (on its thread or another) writes
// nothing to the host, whose restored ports play; the UI's first idle writes
// nothing the host has or will apply; and a second UI of one instance is
// refused (it would share the first's editor, which the first one's clean-up
// deletes).

#include "LV2TestHost.h"
#include "ProcessorTestSupport.h"

#include <memory>
#include <thread>
#include <vector>

using namespace processor_test;
using namespace lv2_test;

namespace
{

constexpr int block = 512;
constexpr int bass = RoVaAudioApplication::preampBassParameter;

class LV2EditorPorts : public testing::Test
{
protected:
    void SetUp() override
    {
        clearBanksFolder();
        installFactoryBank();
        made = std::make_unique<Instance>(block, block);
        ASSERT_TRUE(instance());
        instance().run(block, generator);
        shown = std::make_unique<EditorUi>(instance());
        ASSERT_TRUE(ui());
        ui().tellPorts();
        ui().idle();
    }
    void TearDown() override
    {
        shown.reset();
        made.reset();
        clearBanksFolder();
    }

    Instance& instance() { return *made; }
    EditorUi& ui() { return *shown; }
    // The editor moves a parameter as a knob does, within its gesture.
    juce::AudioProcessorParameter& editorParameter(int i) { return *instance().application().getParameters()[i]; }

    std::unique_ptr<Instance> made;
    std::unique_ptr<EditorUi> shown;
    std::mt19937 generator{8};
};

} // namespace

TEST_F(LV2EditorPorts, AHostChangeToAValueTheEditorSentEarlierIsTakenWhenTheHostFoldedTheWrites)
{
    juce::AudioProcessorParameter& parameter = editorParameter(bass);
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(0.25f);
    instance().run(block, generator);
    ui().idle();
    parameter.setValueNotifyingHost(0.75f);
    instance().run(block, generator);
    ui().idle();
    parameter.endChangeGesture();
    ui().idle();
    // The host had both writes before its next run: it ran with the last.
    ASSERT_EQ(instance().parameterPort(bass), 0.75f);
    instance().run(block, generator);
    EXPECT_EQ(instance().parameter(bass), 0.75f);
    // Then the host's automation sets the first value the editor sent.
    instance().parameterPort(bass) = 0.25f;
    instance().run(block, generator);
    EXPECT_EQ(instance().parameter(bass), 0.25f);
    ui().tellPorts();
    ui().idle();
    instance().run(block, generator);
    EXPECT_EQ(instance().parameter(bass), 0.25f);
    EXPECT_EQ(instance().parameterPort(bass), 0.25f);
}

TEST_F(LV2EditorPorts, TheEditorOwnsAParameterDuringItsGestureAndTheHostAfterIt)
{
    juce::AudioProcessorParameter& parameter = editorParameter(bass);
    parameter.beginChangeGesture();
    ASSERT_FALSE(ui().touches.empty());
    EXPECT_EQ(ui().touches.back().port, firstParameterPort + bass);
    EXPECT_EQ(ui().touches.back().value, 1.0f);
    parameter.setValueNotifyingHost(0.3f);
    // A value of the host's arrives late (one the editor sent before): the
    // editor's stands while the gesture lasts.
    instance().parameterPort(bass) = 0.6f;
    instance().run(block, generator);
    EXPECT_EQ(instance().parameter(bass), 0.3f);
    ui().idle();
    parameter.setValueNotifyingHost(0.35f);
    parameter.endChangeGesture();
    EXPECT_EQ(ui().touches.back().value, 0.0f);
    // The gesture's last value reached the host's port before the release.
    EXPECT_EQ(instance().parameterPort(bass), 0.35f);
    instance().run(block, generator);
    EXPECT_EQ(instance().parameter(bass), 0.35f);
    // The host owns it again: its next change is taken.
    instance().parameterPort(bass) = 0.6f;
    instance().run(block, generator);
    EXPECT_EQ(instance().parameter(bass), 0.6f);
}

// A state restored with the UI open, on the UI's thread (jalv's preset menu)
// or on another (a host loading a session): the program the state applies
// reaches neither the host's ports nor its touch, whose interface belongs to
// the UI's thread, and whose writes would land after the ports the host
// restores (jalv applies them at its next cycle). The restored ports play,
// as they do with no UI open; nothing is sent back to the host.
TEST_F(LV2EditorPorts, ARestoreWithTheUiOpenPlaysTheRestoredPorts)
{
    for (const bool onTheUiThread : {true, false})
    {
        SCOPED_TRACE(onTheUiThread ? "restored on the UI's thread" : "restored on another thread");
        // A session whose state disagrees with its ports: a program chosen
        // in an instance with no UI open.
        Instance other(block, block);
        ASSERT_TRUE(other);
        other.run(block, generator);
        other.application().selectProgram(
            other.application().findCurrentBank()->indexOfProgram(Vantor::String("High Gain Lead")), false);
        other.run(block, generator);
        ASSERT_NE(other.parameter(RoVaAudioApplication::preampGainParameter),
                  other.parameterPort(RoVaAudioApplication::preampGainParameter));
        LilvState* state = saveState(other);
        ASSERT_NE(state, nullptr);
        std::vector<float> saved(38);
        for (int i = 0; i < 38; ++i)
            saved[static_cast<size_t>(i)] = other.parameterPort(i);

        const size_t writes = ui().writes.size(), touches = ui().touches.size();
        if (onTheUiThread)
            restoreState(state, instance());
        else
            std::thread([&] { restoreState(state, instance()); }).join();
        lilv_state_free(state);
        const std::vector<EditorUi::Write> fromTheRestore(ui().writes.begin() + static_cast<long>(writes),
                                                          ui().writes.end());
        EXPECT_TRUE(fromTheRestore.empty()) << fromTheRestore.size() << " writes, the first to port "
                                            << fromTheRestore.front().port;
        EXPECT_EQ(ui().touches.size(), touches);
        // The host applies what the UI wrote after the ports it restored.
        for (const EditorUi::Write& w : fromTheRestore)
            instance().controls[w.port] = w.value;
        ui().tellPorts();
        for (int run = 0; run < 2; ++run)
        {
            instance().run(block, generator);
            ui().idle();
        }
        for (int i = 0; i < 38; ++i)
        {
            EXPECT_EQ(instance().parameter(i), saved[static_cast<size_t>(i)]) << "parameter " << i;
            EXPECT_EQ(instance().parameterPort(i), saved[static_cast<size_t>(i)]) << "parameter " << i;
        }
        EXPECT_EQ(ui().writes.size(), writes + fromTheRestore.size());
        for (const EditorUi::Write& w : ui().writes)
            EXPECT_EQ(w.thread, std::this_thread::get_id()) << "a write to port " << w.port << " off the UI's thread";
    }
}

// A session's values on the ports, the UI made before the first run (while
// the processor still holds the program it started on): the UI writes
// nothing, and the run brings the processor to the session.
TEST(LV2EditorPortsAtStart, TheFirstIdleWritesNothingTheHostAlreadyHas)
{
    clearBanksFolder();
    installFactoryBank();
    Instance instance(block, block);
    ASSERT_TRUE(instance);
    for (int i = 0; i < 38; ++i)
        instance.parameterPort(i) = i % 2 == 0 ? 0.125f : 0.625f;
    const std::vector<float> session = instance.controls;
    EditorUi ui(instance);
    ASSERT_TRUE(ui);
    ui.tellPorts();
    ui.idle();
    ui.idle();
    EXPECT_TRUE(ui.writes.empty()) << ui.writes.size() << " writes, the first to port " << ui.writes.front().port;
    EXPECT_EQ(instance.controls, session);
    std::mt19937 generator(9);
    instance.run(block, generator);
    ui.idle();
    instance.run(block, generator);
    ui.idle();
    EXPECT_TRUE(ui.writes.empty());
    for (int i = 0; i < 38; ++i)
        EXPECT_EQ(instance.parameter(i), i % 2 == 0 ? 0.125f : 0.625f) << i;
    clearBanksFolder();
}

TEST(LV2EditorPortsAtStart, ASecondUiOfOneInstanceIsRefusedUntilTheFirstIsGone)
{
    clearBanksFolder();
    installFactoryBank();
    Instance instance(block, block);
    ASSERT_TRUE(instance);
    std::mt19937 generator(10);
    instance.run(block, generator);
    auto first = std::make_unique<EditorUi>(instance);
    ASSERT_TRUE(*first);
    {
        EditorUi second(instance);
        EXPECT_FALSE(second);
        first->idle();
    }
    first->idle();
    first.reset();
    // Once the first is gone, another may open, work and close.
    EditorUi third(instance);
    ASSERT_TRUE(third);
    third.tellPorts();
    third.idle();
    instance.application().getParameters()[bass]->beginChangeGesture();
    instance.application().getParameters()[bass]->setValueNotifyingHost(0.5f);
    instance.application().getParameters()[bass]->endChangeGesture();
    third.idle();
    EXPECT_EQ(instance.parameterPort(bass), 0.5f);
    third.close();
    clearBanksFolder();
}
