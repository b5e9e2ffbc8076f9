#include "framework/juce_ext/AudioApplicationEditor.h"

#include "juce_ext/EditorTestProcessor.h"
#include "juce_ext/TestApplication.h"
#include "support/MessageLoopWaiting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using QuarnetTest::EditorTestProcessor;
using Vantor::juce_ext::AudioApplicationEditor;

namespace
{

// An editor that counts what the base calls on it.
class ProbeEditor : public AudioApplicationEditor
{
public:
    explicit ProbeEditor(juce::AudioProcessor& processor, const juce::String& name = {})
        : AudioApplicationEditor(processor, name)
    {
    }

    void refresh() override { ++refreshCalls; }
    void layout() override { ++layoutCalls; }
    void sliderValueChanged(juce::Slider*) override { ++sliderChanges; }
    void buttonClicked(juce::Button*) override { ++buttonClicks; }
    void comboBoxChanged(juce::ComboBox*) override { ++comboBoxChanges; }
    using AudioApplicationEditor::addSlider;
    void addSlider(juce::Slider* slider, int zOrder) override
    {
        ++pointerSliderAdds;
        AudioApplicationEditor::addSlider(slider, zOrder);
    }
    void addSlider(juce::Slider& slider, int zOrder) override
    {
        ++referenceSliderAdds;
        AudioApplicationEditor::addSlider(slider, zOrder);
    }

    int refreshCalls = 0;
    int layoutCalls = 0;
    int sliderChanges = 0;
    int buttonClicks = 0;
    int comboBoxChanges = 0;
    int pointerSliderAdds = 0;
    int referenceSliderAdds = 0;
};

// The editor's children in z-order, without JUCE's splash screen, which JUCE
// adds to every processor editor and keeps on top for a while.
std::vector<juce::Component*> childrenOf(const juce::Component& parent)
{
    std::vector<juce::Component*> children;
    for (juce::Component* child : parent.getChildren())
        if (dynamic_cast<juce::JUCESplashScreen*>(child) == nullptr)
            children.push_back(child);
    return children;
}

int zIndexOf(const juce::Component& parent, const juce::Component* child)
{
    const auto children = childrenOf(parent);
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i] == child)
            return static_cast<int>(i);
    return -1;
}

juce::String percentText(float value)
{
    return juce::String(juce::roundToInt(value * 100.0f)) + "%";
}

// Mouse events delivered straight to a component, as its peer would.
class MouseDriver
{
public:
    explicit MouseDriver(juce::Component& target) : component(target) {}

    void down(float x, juce::ModifierKeys modifiers = {})
    {
        downPosition = {x, static_cast<float>(component.getHeight()) / 2.0f};
        downTime = juce::Time::getCurrentTime();
        component.mouseDown(event(downPosition, modifiers.withFlags(juce::ModifierKeys::leftButtonModifier), false));
    }
    void drag(float x)
    {
        component.mouseDrag(event({x, downPosition.y}, juce::ModifierKeys::leftButtonModifier, true));
    }
    void up(float x) { component.mouseUp(event({x, downPosition.y}, {}, true)); }

private:
    juce::MouseEvent event(juce::Point<float> position, juce::ModifierKeys modifiers, bool dragged) const
    {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, modifiers, 0.0f, 0.0f,
                                0.0f, 0.0f, 0.0f, &component, &component, juce::Time::getCurrentTime(), downPosition,
                                downTime, 1, dragged);
    }

    juce::Component& component;
    juce::Point<float> downPosition;
    juce::Time downTime;
};

class AttachedSlider : public ::testing::Test
{
protected:
    AttachedSlider() : processor({0.25f, 0.5f}), editor(processor)
    {
        slider.setSliderStyle(juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange(0.0, 10.0);
        slider.setBounds(0, 0, 200, 20);
    }

    EditorTestProcessor processor;
    ProbeEditor editor;
    juce::Slider slider;
};

} // namespace

// ---------------------------------------------------------------------------
// Sliders attached to host parameters

TEST_F(AttachedSlider, DoubleClickReturnsToTheParameterDefault)
{
    editor.attachSliderToParameter(slider, 0, -1);
    EXPECT_TRUE(slider.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ(slider.getDoubleClickReturnValue(), 2.5);

    juce::Slider other;
    other.setRange(-10.0, 30.0);
    editor.attachSliderToParameter(&other, 1, -1);
    EXPECT_DOUBLE_EQ(other.getDoubleClickReturnValue(), 10.0);
}

TEST_F(AttachedSlider, ValueChangesReachTheHostAsProportionsOfTheRange)
{
    editor.attachSliderToParameter(&slider, 1, -1);
    slider.setValue(7.5, juce::sendNotificationSync);
    slider.setValue(0.0, juce::sendNotificationSync);
    slider.setValue(10.0, juce::sendNotificationSync);
    // Without a drag there is no gesture.
    EXPECT_EQ(processor.describeEvents(), "value 1 0.7500; value 1 0.0000; value 1 1.0000");
    EXPECT_FLOAT_EQ(processor.getParameters()[1]->getValue(), 1.0f);
    // The editor is not the attached slider's listener.
    EXPECT_EQ(editor.sliderChanges, 0);
}

TEST_F(AttachedSlider, ValueSetWithoutNotificationDoesNotWriteTheParameter)
{
    editor.attachSliderToParameter(slider, 0, -1);
    slider.setValue(5.0, juce::dontSendNotification);
    EXPECT_TRUE(processor.events.empty());
    EXPECT_FLOAT_EQ(processor.getParameters()[0]->getValue(), 0.25f);
}

TEST_F(AttachedSlider, DragIsOneGestureAroundItsValueChanges)
{
    editor.attachSliderToParameter(slider, 0, -1);
    MouseDriver mouse(slider);
    mouse.down(60.0f);
    mouse.drag(100.0f);
    mouse.drag(150.0f);
    mouse.up(150.0f);

    const auto& events = processor.events;
    ASSERT_GE(events.size(), 3u) << processor.describeEvents();
    EXPECT_EQ(events.front().kind, EditorTestProcessor::Event::Begin);
    EXPECT_EQ(events.back().kind, EditorTestProcessor::Event::End);
    int values = 0;
    for (size_t i = 1; i + 1 < events.size(); ++i)
    {
        EXPECT_EQ(events[i].kind, EditorTestProcessor::Event::Value) << processor.describeEvents();
        EXPECT_EQ(events[i].index, 0);
        ++values;
    }
    EXPECT_GE(values, 2) << processor.describeEvents();
    // The last value sent is the slider's final position as a proportion.
    EXPECT_FLOAT_EQ(events[events.size() - 2].value, static_cast<float>(slider.getValue() / 10.0));
    EXPECT_GT(slider.getValue(), 5.0);
}

TEST_F(AttachedSlider, AltClickPutsTheParameterBackOnItsDefault)
{
    editor.attachSliderToParameter(slider, 0, -1);
    slider.setValue(9.0, juce::sendNotificationSync);
    processor.events.clear();

    MouseDriver mouse(slider);
    mouse.down(190.0f, juce::ModifierKeys::altModifier);
    mouse.up(190.0f);
    EXPECT_DOUBLE_EQ(slider.getValue(), 2.5);
    ASSERT_FALSE(processor.events.empty());
    bool sentDefault = false;
    for (const auto& e : processor.events)
        sentDefault = sentDefault || (e.kind == EditorTestProcessor::Event::Value && e.value == 0.25f);
    EXPECT_TRUE(sentDefault) << processor.describeEvents();
}

TEST_F(AttachedSlider, AttachingMakesTheSliderAVisibleChildAtItsZOrder)
{
    juce::Slider below;
    editor.attachSliderToParameter(slider, 0, -1);
    editor.attachSliderToParameter(below, 1, 0);
    EXPECT_EQ(slider.getParentComponent(), &editor);
    EXPECT_TRUE(slider.isVisible());
    EXPECT_EQ(zIndexOf(editor, &below), 0);
    EXPECT_EQ(zIndexOf(editor, &slider), 1);
}

TEST_F(AttachedSlider, ParameterOutsideTheListIsLeftAlone)
{
    editor.attachSliderToParameter(slider, 7, -1);
    EXPECT_FALSE(slider.isDoubleClickReturnEnabled());
    MouseDriver mouse(slider);
    mouse.down(60.0f);
    mouse.drag(120.0f);
    mouse.up(120.0f);
    EXPECT_TRUE(processor.events.empty());
    EXPECT_EQ(slider.getParentComponent(), &editor);
}

TEST_F(AttachedSlider, ValueLabelTakesTheTextFunctionAndFollowsTheSlider)
{
    KnobListeningValueLabel label;
    editor.attachSliderToParameter(slider, 0, label, percentText, 0);
    EXPECT_EQ(label.getParentComponent(), &editor);
    EXPECT_FALSE(label.isVisible());
    EXPECT_EQ(zIndexOf(editor, &label), static_cast<int>(childrenOf(editor).size()) - 1);

    slider.setValue(7.5, juce::sendNotificationSync);
    EXPECT_EQ(label.getText(), "75%");
    EXPECT_EQ(processor.describeEvents(), "value 0 0.7500");

    // The pointer form; a label that was visible stays so.
    juce::Slider second;
    second.setRange(0.0, 2.0);
    KnobListeningValueLabel secondLabel;
    secondLabel.setVisible(true);
    editor.attachSliderToParameter(&second, 1, &secondLabel, percentText, -1);
    EXPECT_TRUE(secondLabel.isVisible());
    second.setValue(0.5, juce::sendNotificationSync);
    EXPECT_EQ(secondLabel.getText(), "25%");

    // A null label: the slider is attached all the same.
    juce::Slider third;
    editor.attachSliderToParameter(&third, 1, nullptr, percentText, -1);
    EXPECT_EQ(third.getParentComponent(), &editor);
}

// ---------------------------------------------------------------------------
// Buttons attached to host parameters

TEST(AttachedButton, ClickSendsTheToggleStateInsideAGesture)
{
    EditorTestProcessor processor({0.0f});
    ProbeEditor editor(processor);
    juce::ToggleButton button;
    button.setClickingTogglesState(true);
    editor.attachButtonToParameter(button, 0, -1);
    EXPECT_EQ(button.getParentComponent(), &editor);
    EXPECT_TRUE(button.isVisible());

    button.triggerClick();
    EXPECT_TRUE(quarnet_test::pumpUntil([&] { return button.getToggleState(); })) << "the click did not arrive";
    EXPECT_EQ(processor.describeEvents(), "begin 0; value 0 1.0000; end 0");

    processor.events.clear();
    button.triggerClick();
    EXPECT_TRUE(quarnet_test::pumpUntil([&] { return !button.getToggleState(); })) << "the click did not arrive";
    EXPECT_EQ(processor.describeEvents(), "begin 0; value 0 0.0000; end 0");
    // The editor is not the attached button's listener.
    EXPECT_EQ(editor.buttonClicks, 0);
}

TEST(AttachedButton, ButtonThatDoesNotToggleSendsItsState)
{
    EditorTestProcessor processor({0.0f, 0.0f});
    ProbeEditor editor(processor);
    juce::TextButton button;
    editor.attachButtonToParameter(&button, 1, -1);
    button.setToggleState(true, juce::dontSendNotification);
    button.triggerClick();
    EXPECT_TRUE(quarnet_test::pumpUntil([&] { return !processor.events.empty(); })) << "the click did not arrive";
    EXPECT_EQ(processor.describeEvents(), "begin 1; value 1 1.0000; end 1");

    editor.attachButtonToParameter(static_cast<juce::Button*>(nullptr), 0, -1);
    EXPECT_EQ(childrenOf(editor).size(), 1u);
}

// ---------------------------------------------------------------------------
// Adding controls

TEST(AddingControls, EditorListensToTheControlsItAdds)
{
    EditorTestProcessor processor({0.5f});
    ProbeEditor editor(processor);
    juce::Slider slider;
    juce::TextButton button;
    juce::ComboBox comboBox;
    comboBox.addItem("One", 1);
    comboBox.addItem("Two", 2);

    editor.addSlider(slider, -1);
    editor.addButton(&button, -1);
    editor.addButton(button, -1); // a second registration is not added
    editor.addComboBox(comboBox, -1);

    for (juce::Component* c : {static_cast<juce::Component*>(&slider), static_cast<juce::Component*>(&button),
                               static_cast<juce::Component*>(&comboBox)})
    {
        EXPECT_EQ(c->getParentComponent(), &editor);
        EXPECT_TRUE(c->isVisible());
    }

    slider.setValue(3.0, juce::sendNotificationSync);
    EXPECT_EQ(editor.sliderChanges, 1);
    button.triggerClick();
    EXPECT_TRUE(quarnet_test::pumpUntil([&] { return editor.buttonClicks > 0; })) << "the click did not arrive";
    EXPECT_EQ(editor.buttonClicks, 1);
    comboBox.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(editor.comboBoxChanges, 1);
    // Adding touches no host parameter.
    EXPECT_TRUE(processor.events.empty());
}

TEST(AddingControls, ZOrderPlacesTheChild)
{
    EditorTestProcessor processor({0.5f});
    ProbeEditor editor(processor);
    juce::TextButton first, second, bottom;
    editor.addButton(first, -1);
    editor.addButton(second, -1);
    editor.addButton(&bottom, 0);
    EXPECT_EQ(zIndexOf(editor, &bottom), 0);
    EXPECT_EQ(zIndexOf(editor, &first), 1);
    EXPECT_EQ(zIndexOf(editor, &second), 2);
}

TEST(AddingControls, NullControlsAreIgnored)
{
    EditorTestProcessor processor({0.5f});
    ProbeEditor editor(processor);
    KnobListeningValueLabel label;
    editor.addSlider(static_cast<juce::Slider*>(nullptr), -1);
    editor.addButton(static_cast<juce::Button*>(nullptr), -1);
    editor.addComboBox(static_cast<juce::ComboBox*>(nullptr), -1);
    editor.addSlider(nullptr, &label, percentText, -1);
    editor.attachSliderToParameter(static_cast<juce::Slider*>(nullptr), 0, -1);
    editor.attachSliderToParameter(nullptr, 0, &label, percentText, -1);
    EXPECT_TRUE(childrenOf(editor).empty());
    // The label keeps its own text function (the value with one decimal).
    EXPECT_EQ(label.textFunction(0.5f), "0.5");
}

TEST(AddingControls, SliderWithLabelGoesThroughThePlainFormOfItsKind)
{
    EditorTestProcessor processor({0.5f});
    ProbeEditor editor(processor);
    juce::Slider a, b;
    KnobListeningValueLabel labelA, labelB;
    a.setRange(0.0, 4.0);

    editor.addSlider(&a, &labelA, percentText, -1);
    EXPECT_EQ(editor.pointerSliderAdds, 1);
    EXPECT_EQ(editor.referenceSliderAdds, 0);
    editor.addSlider(b, labelB, percentText, -1);
    EXPECT_EQ(editor.pointerSliderAdds, 1);
    EXPECT_EQ(editor.referenceSliderAdds, 1);

    // Label on top, hidden; the editor and the label both follow the slider.
    EXPECT_EQ(zIndexOf(editor, &labelB), static_cast<int>(childrenOf(editor).size()) - 1);
    EXPECT_FALSE(labelA.isVisible());
    a.setValue(1.0, juce::sendNotificationSync);
    EXPECT_EQ(labelA.getText(), "25%");
    EXPECT_EQ(editor.sliderChanges, 1);

    // Without a label the slider is still added.
    juce::Slider c;
    editor.addSlider(&c, nullptr, percentText, -1);
    EXPECT_EQ(c.getParentComponent(), &editor);
}

// ---------------------------------------------------------------------------
// Construction, reference size, refresh

TEST(EditorLifecycle, ConstructionNamesTheEditorAndLeavesItIdle)
{
    EditorTestProcessor processor({0.5f});
    ProbeEditor editor(processor, "AmplifierFront");
    EXPECT_EQ(editor.getName(), "AmplifierFront");
    EXPECT_FALSE(editor.isTimerRunning());
    EXPECT_EQ(editor.getResizeHelper(), nullptr);
    EXPECT_EQ(editor.getAudioProcessor(), &processor);
}

TEST(EditorLifecycle, OnlyTheFirstReferenceSizeCounts)
{
    EditorTestProcessor processor({0.5f});
    ProbeEditor editor(processor);
    editor.setTopLeftPosition(5, 7);
    editor.setReferenceSize(1620, 775);
    auto* helper = editor.getResizeHelper();
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->referenceWidth, 1620);
    EXPECT_EQ(helper->referenceHeight, 775);
    EXPECT_EQ(helper->editor, &editor);
    EXPECT_EQ(editor.getBounds(), juce::Rectangle<int>(5, 7, 1620, 775));
    EXPECT_EQ(editor.layoutCalls, 1);

    editor.setReferenceSize(800, 400);
    EXPECT_EQ(editor.getResizeHelper(), helper);
    EXPECT_EQ(helper->referenceWidth, 1620);
    EXPECT_EQ(editor.getBounds(), juce::Rectangle<int>(5, 7, 1620, 775));
    EXPECT_EQ(editor.layoutCalls, 1);

    editor.setSize(810, 387);
    EXPECT_EQ(editor.layoutCalls, 2);
}

TEST(EditorLifecycle, TimerTickRefreshesOnlyAVisibleEditor)
{
    EditorTestProcessor processor({0.5f});
    ProbeEditor editor(processor);
    editor.timerCallback();
    EXPECT_EQ(editor.refreshCalls, 0);
    editor.setVisible(true);
    editor.timerCallback();
    EXPECT_EQ(editor.refreshCalls, 1);

    // A panel counts as visible by its own flag, even inside a hidden parent.
    ProbeEditor parent(processor);
    ProbeEditor panel(processor, "Panel");
    parent.addAndMakeVisible(panel);
    ASSERT_FALSE(panel.isShowing());
    panel.timerCallback();
    EXPECT_EQ(panel.refreshCalls, 1);
}

TEST(EditorLifecycle, RunningTimerRefreshesAndStopsWithTheEditor)
{
    EditorTestProcessor processor({0.5f});
    auto editor = std::make_unique<ProbeEditor>(processor);
    editor->setVisible(true);
    editor->startTimer(5);
    EXPECT_TRUE(quarnet_test::pumpUntil([&] { return editor->refreshCalls > 0; })) << "no refresh";
    editor.reset();
    // No tick may reach the destroyed editor.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
}

// ---------------------------------------------------------------------------
// On the framework's processor: gestures become undo actions

namespace
{

class EditorOnApplication : public ::testing::Test
{
protected:
    EditorOnApplication() : editor(application)
    {
        slider.setSliderStyle(juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange(0.0, 1.0, 0.01);
        slider.setBounds(0, 0, 101, 20);
    }

    float programValue(int index)
    {
        // The bank list folds host changes into the current program.
        application.getProgramBankAggregator();
        return application.findCurrentProgram()->parameters[index]->value.load();
    }

    juce_ext_test::TestApplication application;
    ProbeEditor editor;
    juce::Slider slider;
};

} // namespace

TEST_F(EditorOnApplication, SliderDragIsOneUndoableParameterChange)
{
    // Drive: default 0.2.
    editor.attachSliderToParameter(slider, 1, -1);
    EXPECT_NEAR(slider.getDoubleClickReturnValue(), 0.2, 1e-6);
    slider.setValue(0.2, juce::dontSendNotification);

    MouseDriver mouse(slider);
    mouse.down(30.0f);
    mouse.drag(50.0f);
    mouse.drag(70.0f);
    mouse.up(70.0f);

    const double dragged = slider.getValue();
    ASSERT_GT(dragged, 0.3);
    EXPECT_NEAR(programValue(1), dragged, 1e-6);
    ASSERT_EQ(application.undoRedoHandler.getNumActions(), 1);
    const auto& action = application.undoRedoHandler.getAction(0);
    EXPECT_EQ(std::string(action.kind.getString().getBytes()), "Parameter");
    EXPECT_EQ(action.key.getInt(), 1);
    EXPECT_NEAR(action.oldValue.getDouble(), 0.2, 1e-6);
    EXPECT_NEAR(action.newValue.getDouble(), dragged, 1e-6);

    ASSERT_TRUE(application.undoRedoHandler.undo());
    EXPECT_NEAR(application.getParameters()[1]->getValue(), 0.2f, 1e-6f);
    EXPECT_NEAR(programValue(1), 0.2f, 1e-6f);
}

TEST_F(EditorOnApplication, ValueChangeWithoutDragRecordsNoUndo)
{
    editor.attachSliderToParameter(slider, 0, -1);
    slider.setValue(0.75, juce::sendNotificationSync);
    EXPECT_NEAR(programValue(0), 0.75f, 1e-6f);
    EXPECT_FLOAT_EQ(application.gain.load(), 0.75f);
    EXPECT_EQ(application.undoRedoHandler.getNumActions(), 0);
}

TEST_F(EditorOnApplication, ToggleClickIsOneUndoableParameterChange)
{
    // Tone: default 0.8.
    juce::ToggleButton button;
    button.setClickingTogglesState(true);
    editor.attachButtonToParameter(&button, 2, -1);
    button.triggerClick();
    ASSERT_TRUE(quarnet_test::pumpUntil([&] { return button.getToggleState(); })) << "the click did not arrive";

    EXPECT_FLOAT_EQ(programValue(2), 1.0f);
    ASSERT_EQ(application.undoRedoHandler.getNumActions(), 1);
    EXPECT_NEAR(application.undoRedoHandler.getAction(0).oldValue.getDouble(), 0.8, 1e-6);
    EXPECT_NEAR(application.undoRedoHandler.getAction(0).newValue.getDouble(), 1.0, 1e-6);
}

// ---------------------------------------------------------------------------
// What a refresh sets is never written back; a closing editor lets go

namespace
{

// A refresh that sets its controls loudly, as a careless panel might.
class LoudRefreshEditor : public ProbeEditor
{
public:
    using ProbeEditor::ProbeEditor;
    void refresh() override
    {
        slider->setValue(0.9, juce::sendNotificationSync);
        button->setToggleState(!button->getToggleState(), juce::sendNotificationSync);
    }
    juce::Slider* slider = nullptr;
    juce::Button* button = nullptr;
};

} // namespace

TEST_F(EditorOnApplication, ValuesSetDuringARefreshAreNotWrittenBack)
{
    LoudRefreshEditor loud(application);
    juce::ToggleButton button;
    button.setClickingTogglesState(true);
    loud.slider = &slider;
    loud.button = &button;
    loud.attachSliderToParameter(slider, 1, -1);
    loud.attachButtonToParameter(&button, 2, -1);
    const float drive = application.getParameters()[1]->getValue();
    const float tone = application.getParameters()[2]->getValue();

    loud.setVisible(true);
    loud.timerCallback();
    EXPECT_EQ(slider.getValue(), 0.9);
    EXPECT_EQ(application.getParameters()[1]->getValue(), drive);
    EXPECT_EQ(application.getParameters()[2]->getValue(), tone);
    EXPECT_EQ(application.undoRedoHandler.getNumActions(), 0);
    EXPECT_FALSE(Vantor::juce_ext::AudioApplicationEditor::isRefreshing());

    // Outside a refresh the same calls do write.
    slider.setValue(0.3, juce::sendNotificationSync);
    EXPECT_NEAR(application.getParameters()[1]->getValue(), 0.3f, 1e-6f);
}

TEST_F(EditorOnApplication, DetachingEndsADragInProgressAndSilencesTheControls)
{
    editor.attachSliderToParameter(slider, 1, -1);
    juce::ToggleButton button;
    editor.attachButtonToParameter(&button, 2, -1);
    slider.setValue(0.2, juce::dontSendNotification);
    MouseDriver mouse(slider);
    mouse.down(30.0f);
    mouse.drag(60.0f);
    const float dragged = application.getParameters()[1]->getValue();
    ASSERT_GT(dragged, 0.25f);
    ASSERT_EQ(application.undoRedoHandler.getNumActions(), 0);

    // The editor closes mid-drag: the gesture ends once, with the value reached.
    editor.detachFromParameters();
    ASSERT_EQ(application.undoRedoHandler.getNumActions(), 1);
    EXPECT_NEAR(application.undoRedoHandler.getAction(0).newValue.getDouble(), dragged, 1e-6);
    mouse.drag(90.0f);
    mouse.up(90.0f);
    button.triggerClick();
    ASSERT_TRUE(quarnet_test::deliverPostedMessages());
    EXPECT_EQ(application.getParameters()[1]->getValue(), dragged);
    EXPECT_NEAR(application.getParameters()[2]->getValue(), 0.8f, 1e-6f);
    EXPECT_EQ(application.undoRedoHandler.getNumActions(), 1);
}
