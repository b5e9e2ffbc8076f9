// The editor's UI and the host writing the same ports, through lilv and the
// plug-in's UI as jalv hosts them: the editor owns a parameter between its
// gesture's begin and end (the host's port, lagging behind, is not taken
// meanwhile), the host otherwise; when the host folds two of the editor's
// writes into one run, a later change of the host's to the first of them is
// taken; the host's touch of a port outlasts the editor's last write to it,
// and each value of a program reaches the host inside its own port's touch
// (so that a host recording touched ports records it); a state restored with
// the UI open (on its thread or another) writes nothing to the host, whose
// restored ports play; the UI's first idle writes
// nothing the host has or will apply; a second UI of one instance is
// refused (it would share the first's editor, which the first one's clean-up
// deletes); a UI loaded from another copy of the plug-in's binary shows the
// instance's own editor.

#include "LV2TestHost.h"
#include "ProcessorTestSupport.h"
#include "support/Waiting.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// This file's own names, apart from the other files' of its suite (they share
// translation units).
namespace lv2_editor_ports_test
{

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
    // The gesture's last value reached the host's port, whose touch is
    // released later (see TheHostsTouchOutlastsTheEditorsLastWrite).
    EXPECT_EQ(ui().touches.back().value, 1.0f);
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

namespace
{

// The UI, told the ports, passes on to the host's port a value the editor
// sets within a gesture.
void expectAGestureToReachTheHost(EditorUi& ui, Instance& instance, float value)
{
    ui.tellPorts();
    ui.idle();
    juce::AudioProcessorParameter& parameter = *instance.application().getParameters()[bass];
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(value);
    parameter.endChangeGesture();
    ui.idle();
    EXPECT_EQ(instance.parameterPort(bass), value);
}

} // namespace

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
    expectAGestureToReachTheHost(third, instance, 0.5f);
    third.close();
    clearBanksFolder();
}

namespace
{

// The file of the binary whose code made that object (of a class with
// virtual functions: its virtual table's).
std::string binaryOf(const void* object)
{
    Dl_info where{};
    if (object == nullptr || dladdr(*static_cast<const void* const*>(object), &where) == 0 ||
        where.dli_fname == nullptr)
        return {};
    return where.dli_fname;
}

} // namespace

// Two installations of the plug-in (the package's and a build in ~/.lv2,
// say): a host may load the UI from the other one's binary (JUCE's LV2
// hosting, pluginval's, did) and hand it this instance. The editor is shown
// by the instance's own copy of the binary, as under its own UI: each copy
// has a JUCE of its own, and the other copy's UI had held the editor in a
// window of the other JUCE, stopping that JUCE's message thread while the
// instance's went on dispatching the editor's messages as it was built
// (pluginval crashed in about one run in ten). The UI works as the
// instance's own; once it is closed, the instance's own UI opens.
TEST(LV2EditorPortsAtStart, AUiFromAnotherCopyOfThePluginsBinaryShowsTheInstancesOwnEditor)
{
    clearBanksFolder();
    installFactoryBank();
    const juce::TemporaryFile copy(".so");
    ASSERT_TRUE(juce::File(QUARNET_LV2_BUNDLE "/Quarnet.so").copyFileTo(copy.getFile()));
    Instance instance(block, block);
    ASSERT_TRUE(instance);
    std::mt19937 generator(11);
    instance.run(block, generator);
    {
        EditorUi other(instance, copy.getFile().getFullPathName().toStdString());
        ASSERT_TRUE(other);
        const juce::AudioProcessorEditor* editor = instance.application().getActiveEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(binaryOf(editor->getParentComponent()), binaryOf(editor));
        // A second UI of the instance, its own copy's, is refused meanwhile.
        EXPECT_FALSE(EditorUi(instance));
        expectAGestureToReachTheHost(other, instance, 0.25f);
        EXPECT_FALSE(other.touches.empty());
    }
    EditorUi own(instance);
    ASSERT_TRUE(own);
    expectAGestureToReachTheHost(own, instance, 0.5f);
    own.close();
    clearBanksFolder();
}

namespace
{

// Whether the host got a write of that value to the port while it held the
// port touched.
bool writtenWhileTouched(const std::vector<EditorUi::Call>& calls, uint32_t port, float value)
{
    bool touched = false;
    for (const EditorUi::Call& call : calls)
        if (call.what.port == port)
        {
            if (call.kind != EditorUi::Call::write)
                touched = call.kind == EditorUi::Call::grab;
            else if (touched && call.what.value == value)
                return true;
        }
    return false;
}

} // namespace

// A value the editor sets at one instant (a switch clicked, each parameter
// of a program chosen): the host's touch of the port lasts past the write and
// ends from a later idle callback. A host that records touched ports while it
// plays (Ardour's Touch automation) keeps only the port's earlier value of a
// write released at once, and plays that back.
TEST_F(LV2EditorPorts, TheHostsTouchOutlastsTheEditorsLastWrite)
{
    const uint32_t port = firstParameterPort + bass;
    ui().calls.clear();
    juce::AudioProcessorParameter& parameter = editorParameter(bass);
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(0.25f);
    parameter.endChangeGesture();
    ui().idle();
    ASSERT_TRUE(writtenWhileTouched(ui().calls, port, 0.25f));
    const auto released = [&]
    {
        return std::any_of(ui().calls.begin(), ui().calls.end(), [port](const EditorUi::Call& c)
                           { return c.kind == EditorUi::Call::release && c.what.port == port; });
    };
    EXPECT_TRUE(quarnet_test::waitUntil(released,
                                        [&]
                                        {
                                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                            instance().run(block, generator);
                                            ui().idle();
                                        }))
        << "the port is still touched";
    const auto write = std::find_if(ui().calls.begin(), ui().calls.end(),
                                    [](const EditorUi::Call& c) { return c.kind == EditorUi::Call::write; });
    const auto release = std::find_if(ui().calls.begin(), ui().calls.end(),
                                      [](const EditorUi::Call& c) { return c.kind == EditorUi::Call::release; });
    ASSERT_NE(release, ui().calls.end());
    EXPECT_GE(release->what.time - write->what.time, std::chrono::milliseconds(50));
    // A gesture on the port while it is still held keeps it touched: one
    // grab, one release.
    ui().calls.clear();
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(0.5f);
    parameter.endChangeGesture();
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost(0.75f);
    parameter.endChangeGesture();
    EXPECT_TRUE(writtenWhileTouched(ui().calls, port, 0.75f));
    EXPECT_TRUE(quarnet_test::waitUntil(released,
                                        [&]
                                        {
                                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                            ui().idle();
                                        }));
    EXPECT_EQ(std::count_if(ui().calls.begin(), ui().calls.end(),
                            [](const EditorUi::Call& c) { return c.kind == EditorUi::Call::grab; }),
              1);
}

// A program chosen in the editor sets its values, then tells the host each
// in a gesture of its own; the audio thread may run in between and report
// them all. Each value still reaches the host inside its own port's touch,
// not before it (where a host recording touched ports keeps the earlier
// value).
TEST_F(LV2EditorPorts, EachValueOfAProgramReachesTheHostInsideItsOwnTouch)
{
    const int gain = RoVaAudioApplication::preampGainParameter;
    ui().calls.clear();
    // As the program sets them: quietly, then the run reports them.
    editorParameter(bass).setValue(0.125f);
    editorParameter(gain).setValue(0.875f);
    instance().run(block, generator);
    for (const int i : {bass, gain})
    {
        editorParameter(i).beginChangeGesture();
        editorParameter(i).sendValueChangedMessageToListeners(editorParameter(i).getValue());
        editorParameter(i).endChangeGesture();
    }
    ui().idle();
    EXPECT_TRUE(writtenWhileTouched(ui().calls, firstParameterPort + bass, 0.125f));
    EXPECT_TRUE(writtenWhileTouched(ui().calls, firstParameterPort + static_cast<uint32_t>(gain), 0.875f));
}

} // namespace lv2_editor_ports_test
