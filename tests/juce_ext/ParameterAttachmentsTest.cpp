// Sliders and buttons attached to host parameters, as the editor's panels
// attach theirs: what a drag, a click or a value change sends to the host,
// the way back to a parameter's default, undo on the framework's processor,
// and detaching while a drag is under way.

#include "framework/juce_ext/ParameterAttachments.h"

#include "juce_ext/EditorTestProcessor.h"
#include "juce_ext/TestApplication.h"
#include "support/MessageLoopWaiting.h"

#include <gtest/gtest.h>

#include <string>

using QuarnetTest::EditorTestProcessor;
using Vantor::juce_ext::ParameterAttachments;

namespace
{

// Mouse events delivered straight to a component, as its peer would.
class MouseDriver
{
public:
    // The driver keeps a reference to the target, so the target must outlive it.
    explicit MouseDriver(juce::Component& target) : component(target) {}

    void down(float x, juce::ModifierKeys modifiers = {})
    {
        // The press is placed at the vertical middle, so on a horizontal slider only x decides the
        // value.
        downPosition = {x, static_cast<float>(component.getHeight()) / 2.0f};
        downTime = juce::Time::getCurrentTime();
        // The left-button flag is added to any caller modifiers, so an alt-click is still a
        // left-button press.
        component.mouseDown(event(downPosition, modifiers.withFlags(juce::ModifierKeys::leftButtonModifier), false));
    }
    void drag(float x)
    {
        // Drags reuse the press height and report the press position and time as the event's
        // origin.
        component.mouseDrag(event({x, downPosition.y}, juce::ModifierKeys::leftButtonModifier, true));
    }
    // The release carries no button flags.
    void up(float x) { component.mouseUp(event({x, downPosition.y}, {}, true)); }

private:
    juce::MouseEvent event(juce::Point<float> position, juce::ModifierKeys modifiers, bool dragged) const
    {
        // Pressure, orientation, rotation and tilt are zero, the click count is 1, and the target
        // is both the event component and the originator.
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
    // Parameter 0 defaults to 0.25 and parameter 1 to 0.5, and the slider maps 0..10 across 200
    // pixels.
    AttachedSlider() : processor({0.25f, 0.5f}), attachments(processor)
    {
        slider.setSliderStyle(juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange(0.0, 10.0);
        slider.setBounds(0, 0, 200, 20);
    }

    EditorTestProcessor processor;
    ParameterAttachments attachments;
    juce::Slider slider;
};

} // namespace

// ---------------------------------------------------------------------------
// Sliders

TEST_F(AttachedSlider, DoubleClickReturnsToTheParameterDefault)
{
    attachments.attachSlider(slider, 0);
    EXPECT_TRUE(slider.isDoubleClickReturnEnabled());
    // The default 0.25 of the 0..10 range gives 2.5.
    EXPECT_DOUBLE_EQ(slider.getDoubleClickReturnValue(), 2.5);

    juce::Slider other;
    other.setRange(-10.0, 30.0);
    attachments.attachSlider(other, 1);
    // The return value uses this slider's own range: -10 + 0.5 × 40 = 10.
    EXPECT_DOUBLE_EQ(other.getDoubleClickReturnValue(), 10.0);
}

TEST_F(AttachedSlider, ValueChangesReachTheHostAsProportionsOfTheRange)
{
    attachments.attachSlider(slider, 1);
    // 7.5 on the 0..10 range reaches the host as 0.75.
    slider.setValue(7.5, juce::sendNotificationSync);
    slider.setValue(0.0, juce::sendNotificationSync);
    slider.setValue(10.0, juce::sendNotificationSync);
    // Without a drag there is no gesture.
    EXPECT_EQ(processor.describeEvents(), "value 1 0.7500; value 1 0.0000; value 1 1.0000");
    EXPECT_FLOAT_EQ(processor.getParameters()[1]->getValue(), 1.0f);
}

TEST_F(AttachedSlider, ValueSetWithoutNotificationDoesNotWriteTheParameter)
{
    attachments.attachSlider(slider, 0);
    slider.setValue(5.0, juce::dontSendNotification);
    // A silent setValue must leave both the event list and the stored value untouched.
    EXPECT_TRUE(processor.events.empty());
    EXPECT_FLOAT_EQ(processor.getParameters()[0]->getValue(), 0.25f);
}

TEST_F(AttachedSlider, DragIsOneGestureAroundItsValueChanges)
{
    attachments.attachSlider(slider, 0);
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
    // Every event between the first and the last must be a value for parameter 0.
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
    attachments.attachSlider(slider, 0);
    slider.setValue(9.0, juce::sendNotificationSync);
    // The events from the setup write are cleared, so only what the alt-click sends is inspected.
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

TEST_F(AttachedSlider, ParameterOutsideTheListIsLeftAlone)
{
    // Index 7 is past the two parameters the processor has, so the slider gets no default and
    // sends nothing.
    attachments.attachSlider(slider, 7);
    EXPECT_FALSE(slider.isDoubleClickReturnEnabled());
    MouseDriver mouse(slider);
    mouse.down(60.0f);
    mouse.drag(120.0f);
    mouse.up(120.0f);
    EXPECT_TRUE(processor.events.empty());
}

// ---------------------------------------------------------------------------
// Buttons

TEST(AttachedButton, ClickSendsTheToggleStateInsideAGesture)
{
    EditorTestProcessor processor({0.0f});
    ParameterAttachments attachments(processor);
    juce::ToggleButton button;
    button.setClickingTogglesState(true);
    attachments.attachButton(button, 0);

    // triggerClick posts its click rather than acting at once, so the message loop is pumped until
    // the state flips.
    button.triggerClick();
    EXPECT_TRUE(quarnet_test::pumpUntil([&] { return button.getToggleState(); })) << "the click did not arrive";
    // Each click is sent as a begin, value, end trio.
    EXPECT_EQ(processor.describeEvents(), "begin 0; value 0 1.0000; end 0");

    processor.events.clear();
    button.triggerClick();
    EXPECT_TRUE(quarnet_test::pumpUntil([&] { return !button.getToggleState(); })) << "the click did not arrive";
    EXPECT_EQ(processor.describeEvents(), "begin 0; value 0 0.0000; end 0");
}

TEST(AttachedButton, ButtonThatDoesNotToggleSendsItsState)
{
    EditorTestProcessor processor({0.0f, 0.0f});
    ParameterAttachments attachments(processor);
    juce::TextButton button;
    attachments.attachButton(button, 1);
    // The TextButton does not toggle on a click, so its state is set silently beforehand, and the
    // click then sends that state as 1.0.
    button.setToggleState(true, juce::dontSendNotification);
    button.triggerClick();
    EXPECT_TRUE(quarnet_test::pumpUntil([&] { return !processor.events.empty(); })) << "the click did not arrive";
    EXPECT_EQ(processor.describeEvents(), "begin 1; value 1 1.0000; end 1");
}

// ---------------------------------------------------------------------------
// On the framework's processor: gestures become undo actions

namespace
{

class AttachedOnApplication : public ::testing::Test
{
protected:
    AttachedOnApplication() : attachments(application)
    {
        slider.setSliderStyle(juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        // A 0..1 range with 0.01 steps on a 101-pixel track lines pixel positions up with
        // parameter steps.
        slider.setRange(0.0, 1.0, 0.01);
        slider.setBounds(0, 0, 101, 20);
    }

    float programValue(int index)
    {
        // The bank list folds host changes into the current program.
        application.getProgramBankAggregator();
        // The value is read from the current program rather than from the host parameter.
        return application.findCurrentProgram()->parameters[index]->value.load();
    }

    juce_ext_test::TestApplication application;
    ParameterAttachments attachments;
    juce::Slider slider;
};

} // namespace

TEST_F(AttachedOnApplication, SliderDragIsOneUndoableParameterChange)
{
    // Drive: default 0.2.
    attachments.attachSlider(slider, 1);
    EXPECT_NEAR(slider.getDoubleClickReturnValue(), 0.2, 1e-6);
    // The slider starts at the default without notifying anything, so the drag's old value is 0.2.
    slider.setValue(0.2, juce::dontSendNotification);

    MouseDriver mouse(slider);
    mouse.down(30.0f);
    mouse.drag(50.0f);
    mouse.drag(70.0f);
    mouse.up(70.0f);

    const double dragged = slider.getValue();
    ASSERT_GT(dragged, 0.3);
    EXPECT_NEAR(programValue(1), dragged, 1e-6);
    // The whole drag makes exactly one action, with the value from before the press as old and the
    // final value as new.
    ASSERT_EQ(application.undoRedoHandler.getNumActions(), 1);
    const auto& action = application.undoRedoHandler.getAction(0);
    EXPECT_EQ(std::string(action.kind.getString().getBytes()), "Parameter");
    EXPECT_EQ(action.key.getInt(), 1);
    EXPECT_NEAR(action.oldValue.getDouble(), 0.2, 1e-6);
    EXPECT_NEAR(action.newValue.getDouble(), dragged, 1e-6);

    // Undo must restore both the host parameter and the program's copy.
    ASSERT_TRUE(application.undoRedoHandler.undo());
    EXPECT_NEAR(application.getParameters()[1]->getValue(), 0.2f, 1e-6f);
    EXPECT_NEAR(programValue(1), 0.2f, 1e-6f);
}

TEST_F(AttachedOnApplication, ValueChangeWithoutDragRecordsNoUndo)
{
    attachments.attachSlider(slider, 0);
    slider.setValue(0.75, juce::sendNotificationSync);
    EXPECT_NEAR(programValue(0), 0.75f, 1e-6f);
    // The processor's gain follows parameter 0.
    EXPECT_FLOAT_EQ(application.gain.load(), 0.75f);
    // A plain value change opens no gesture, so nothing is added to the undo history.
    EXPECT_EQ(application.undoRedoHandler.getNumActions(), 0);
}

TEST_F(AttachedOnApplication, ToggleClickIsOneUndoableParameterChange)
{
    // Tone: default 0.8.
    juce::ToggleButton button;
    button.setClickingTogglesState(true);
    attachments.attachButton(button, 2);
    button.triggerClick();
    ASSERT_TRUE(quarnet_test::pumpUntil([&] { return button.getToggleState(); })) << "the click did not arrive";

    EXPECT_FLOAT_EQ(programValue(2), 1.0f);
    ASSERT_EQ(application.undoRedoHandler.getNumActions(), 1);
    // The toggle moves Tone from 0.8 to 1.0 as a single action.
    EXPECT_NEAR(application.undoRedoHandler.getAction(0).oldValue.getDouble(), 0.8, 1e-6);
    EXPECT_NEAR(application.undoRedoHandler.getAction(0).newValue.getDouble(), 1.0, 1e-6);
}

TEST_F(AttachedOnApplication, DetachingEndsADragInProgressAndSilencesTheControls)
{
    attachments.attachSlider(slider, 1);
    juce::ToggleButton button;
    attachments.attachButton(button, 2);
    slider.setValue(0.2, juce::dontSendNotification);
    MouseDriver mouse(slider);
    mouse.down(30.0f);
    mouse.drag(60.0f);
    const float dragged = application.getParameters()[1]->getValue();
    ASSERT_GT(dragged, 0.25f);
    // No action exists while the gesture is still open.
    ASSERT_EQ(application.undoRedoHandler.getNumActions(), 0);

    // The controls' owner closes mid-drag: the gesture ends once, with the
    // value reached.
    attachments.detach();
    // Detaching closes the open gesture, and that produces the single action.
    ASSERT_EQ(application.undoRedoHandler.getNumActions(), 1);
    EXPECT_NEAR(application.undoRedoHandler.getAction(0).newValue.getDouble(), dragged, 1e-6);
    // These drags, the release and the click all come after detaching, so none of them should
    // reach the host.
    mouse.drag(90.0f);
    mouse.up(90.0f);
    button.triggerClick();
    // The posted click is delivered here, so the check below would catch a click that still got
    // through.
    ASSERT_TRUE(quarnet_test::deliverPostedMessages());
    // The exact equality shows that parameter 1 kept the value reached before detaching.
    EXPECT_EQ(application.getParameters()[1]->getValue(), dragged);
    EXPECT_NEAR(application.getParameters()[2]->getValue(), 0.8f, 1e-6f);
    EXPECT_EQ(application.undoRedoHandler.getNumActions(), 1);
}
