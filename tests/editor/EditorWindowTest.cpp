// The editor of each built plug-in (Quarnet.vst3 and Quarnet.lv2, whose X11
// UI is the same editor) in a host window, through JUCE's own hosting of the
// format, driven with real X input (xdotool) on the test process's private X
// server while an audio thread keeps processing: it opens at full size, the
// size button halves it, a click over the amplifier turns it around, a knob
// turned with the mouse moves its parameter in the host within one gesture,
// and the editor closes while the audio thread runs on.

#ifdef QUARNET_VST3_BUNDLE

#include "amp/processor/ProcessorTestSupport.h"
#include "editor/RoVaEditorTestSupport.h"
#include "support/QuarnetPluginFormats.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using EditorTest::clickAt;
using EditorTest::pointAt;
using EditorTest::pumpUntil;
using EditorTest::pumpUntilAfterInput;
using EditorTest::xdotool;

// What the plug-in keeps in its state block, from what the host keeps of it.
juce::String pluginState(const quarnet_test::PluginFormat& format, juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation(hostState);
    return format.pluginState(hostState).toString();
}

struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int, bool starting) override { (starting ? begun : ended)++; }
    std::atomic<int> begun{0}, ended{0};
};

class EditorInTheHost : public testing::TestWithParam<quarnet_test::PluginFormat>
{
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Formats, EditorInTheHost, testing::ValuesIn(quarnet_test::pluginFormats()),
                         quarnet_test::formatName);

TEST_P(EditorInTheHost, OpensResizesTurnsAroundTakesAKnobAndClosesWhileProcessing)
{
    std::unique_ptr<juce::AudioPluginInstance> instance = GetParam().load(48000.0, 256);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(instance->hasEditor());
    instance->prepareToPlay(48000.0, 256);

    EditorTest::BlockPlayer audio(*instance);
    juce::AudioProcessorParameter* bias = quarnet_test::processorParameters(*instance)[20];
    GestureCounter gestures;
    bias->addListener(&gestures);
    const float biasBefore = bias->getValue();

    std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    editor->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setTopLeftPosition(20, 20);
    editor->setVisible(true);
    EXPECT_TRUE(pumpUntil([&] { return editor->getWidth() == 1620 && editor->getHeight() == 775; }))
        << editor->getWidth() << " x " << editor->getHeight();
    ASSERT_NE(editor->getPeer(), nullptr);
    // The plug-in's refresh runs once it has stored the view.
    ASSERT_TRUE(pumpUntil([&] { return pluginState(GetParam(), *instance).contains("AmplifierFront"); }))
        << "no view in the plug-in's state";

    // The size button, once the plug-in's own window shows under the
    // pointer: half size, and the host's window follows.
    ASSERT_TRUE(clickAt(*editor, {40, 40}, 1, true));
    ASSERT_TRUE(pumpUntilAfterInput([&] { return editor->getWidth() == 810 && editor->getHeight() == 387; }))
        << editor->getWidth() << " x " << editor->getHeight();

    // Over the amplifier: the back view, kept in the plug-in's state.
    ASSERT_TRUE(clickAt(*editor, {405, 150}, 1, true));
    ASSERT_TRUE(pumpUntilAfterInput([&] { return pluginState(GetParam(), *instance).contains("AmplifierBack"); }))
        << "the view stays at the front";

    // The bias knob of the back view, at (743, 498) of the full size: dragged upwards.
    ASSERT_TRUE(pointAt(*editor, {372, 249}, true));
    ASSERT_TRUE(xdotool(juce::StringArray::fromTokens("mousedown 1 sleep 0.1 mousemove_relative -- 0 -10 sleep 0.1 "
                                                      "mousemove_relative -- 0 -10 sleep 0.1 "
                                                      "mousemove_relative -- 0 -10 sleep 0.1 mouseup 1",
                                                      false)));
    EXPECT_TRUE(pumpUntilAfterInput([&] { return bias->getValue() > biasBefore + 0.05f && gestures.ended.load() > 0; }))
        << "bias " << bias->getValue() << " from " << biasBefore << ", " << gestures.begun.load() << " gestures begun, "
        << gestures.ended.load() << " ended, buttons held " << quarnet_test::PrivateDisplay::underPointer().buttons;
    EXPECT_EQ(gestures.begun.load(), 1);
    EXPECT_EQ(gestures.ended.load(), 1);

    // Closed while the audio thread runs on.
    instance->editorBeingDeleted(editor.get());
    editor.reset();
    ASSERT_TRUE(EditorTest::deliverPostedMessages());
    EXPECT_TRUE(audio.playsOn(20));
    audio.stop();
    bias->removeListener(&gestures);
    instance->releaseResources();
}

// A program chosen in the plug-in's editor (its next-program button, clicked
// on the screen) reaches what a VST3 host reads of every parameter: the
// plug-in tells the host of each value the program changed.
TEST(EditorInTheVST3Host, TheProgramChosenInTheEditorIsWhatTheHostReads)
{
    processor_test::clearBanksFolder();
    processor_test::installFactoryBank();
    std::vector<float> expected;
    {
        RoVaAudioApplication reference;
        reference.selectProgram(1, false);
        for (int i = 0; i < RoVaAudioApplication::numParameters; ++i)
            expected.push_back(reference.findCurrentProgram()->parameters[i]->value.load());
    }
    const quarnet_test::PluginFormat& vst3 = quarnet_test::pluginFormats()[0];
    ASSERT_EQ(std::string(vst3.name), "VST3");
    std::unique_ptr<juce::AudioPluginInstance> instance = vst3.load(48000.0, 256);
    ASSERT_NE(instance, nullptr);
    instance->prepareToPlay(48000.0, 256);
    EditorTest::BlockPlayer audio(*instance);
    const auto& parameters = instance->getParameters();
    const auto firstDifference = [&]
    {
        for (int i = 0; i < RoVaAudioApplication::numParameters; ++i)
            if (parameters[i]->getValue() != expected[size_t(i)])
                return i;
        return -1;
    };
    ASSERT_NE(firstDifference(), -1) << "the first two factory programs are alike";

    std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    editor->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setTopLeftPosition(20, 20);
    editor->setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return editor->getWidth() == 1620 && editor->getHeight() == 775; }))
        << editor->getWidth() << " x " << editor->getHeight();
    ASSERT_NE(editor->getPeer(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return pluginState(vst3, *instance).contains("AmplifierFront"); }));

    // The next-program button, right of the program's name at the foot.
    ASSERT_TRUE(clickAt(*editor, {310, 738}, 1, true));
    EXPECT_TRUE(pumpUntilAfterInput([&] { return firstDifference() == -1; }))
        << "parameter " << firstDifference() << " reads " << parameters[std::max(firstDifference(), 0)]->getValue()
        << ", the program holds " << expected[size_t(std::max(firstDifference(), 0))];

    instance->editorBeingDeleted(editor.get());
    editor.reset();
    ASSERT_TRUE(EditorTest::deliverPostedMessages());
    audio.stop();
    instance->releaseResources();
}

#endif
