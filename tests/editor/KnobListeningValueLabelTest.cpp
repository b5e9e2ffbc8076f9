/*
 * Checks the value label that a film-strip knob shows. The label follows the knob's value through
 * a ParameterTextToValueMapper and takes typed numbers back into the knob, and through
 * ParameterAttachments into the EditorTestProcessor's parameter. It shows and hides with the
 * knob's drags and right clicks. The InputLevelLabel fixture wires one knob to host parameter 0
 * with a -12..12 dB mapper, and the processor records each value sent, so tests can see what
 * reached the host. Text entry goes through the label's own TextEditor, whose Return, Escape and
 * focus loss end the edit only once the message loop runs.
 */
#include "editor/controls/FilmStripKnob.h"
#include "framework/juce_ext/ParameterAttachments.h"

#include "editor/EditorTestSupport.h"
#include "juce_ext/EditorTestProcessor.h"
#include "support/MessageLoopWaiting.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using QuarnetTest::EditorTestProcessor;

namespace
{

// A knob attached to host parameter 0 (the input level, default 0.5), its
// label following it through a dB mapper, as the footer sets them up.
class InputLevelLabel : public ::testing::Test
{
protected:
    InputLevelLabel() : processor({0.5f, 0.5f}), attachments(processor), knob(EditorTest::makeStrip(8, 8, 128), 128, {})
    {
        panel.addAndMakeVisible(knob);
        // attachSlider binds the knob to parameter 0, so a value that the label sets shows up in
        // the processor's event record.
        attachments.attachSlider(knob, 0);
        panel.addChildComponent(label);
        // The mapper set below takes over from any text function.
        label.textFunction = [](float) { return juce::String("function"); };
        // The knob starts at 0.5, which the mapper shows as 0 dB.
        knob.setValue(0.5, juce::dontSendNotification);
        knob.setValueLabel(&label, Vantor::ParameterTextToValueMapper(-12.0f, 12.0f, 1, Vantor::String("dB")));
    }

    // Types the text into the label's editor and ends with the key.
    void type(const juce::String& text, const juce::KeyPress& key)
    {
        // showEditor creates the TextEditor that getCurrentTextEditor returns. setText with false
        // sends no change message, so only the key decides how the edit ends.
        label.showEditor();
        juce::TextEditor* textEditor = label.getCurrentTextEditor();
        ASSERT_NE(textEditor, nullptr);
        textEditor->setText(text, false);
        textEditor->keyPressed(key);
        // The editor hands Return and Escape to its listeners asynchronously.
        ASSERT_TRUE(quarnet_test::pumpUntil([this] { return !label.isBeingEdited(); })) << "the field stays open";
    }

    // Scans newest first for a value sent to parameter 0. The -1 fallback lies outside 0..1, so a
    // missing send cannot pass a NEAR check against a real value.
    float lastValueSent() const
    {
        for (auto e = processor.events.rbegin(); e != processor.events.rend(); ++e)
            if (e->kind == EditorTestProcessor::Event::Value && e->index == 0)
                return e->value;
        return -1.0f;
    }

    // Members are built in declaration order, so attachments come after processor. They are
    // destroyed in reverse, so the knob, which points at the label and is attached through
    // attachments, goes first.
    EditorTestProcessor processor;
    juce::Component panel;
    Vantor::juce_ext::ParameterAttachments attachments;
    KnobListeningValueLabel label;
    FilmStripKnob knob;
};

} // namespace

TEST(KnobListeningValueLabel, ConstructionGivesTheLabelItsLook)
{
    KnobListeningValueLabel label;
    EXPECT_EQ(label.getFont().getTypefaceName(), "Arial");
    EXPECT_EQ(label.getFont().getHeight(), 12.0f);
    EXPECT_EQ(label.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ(label.findColour(juce::Label::backgroundColourId), juce::Colour(0xFF000000));
    EXPECT_EQ(label.findColour(juce::Label::outlineColourId), juce::Colour(0xFF808080));
    EXPECT_EQ(label.findColour(juce::Label::textColourId), juce::Colour(0xFFFFFFFF));
    EXPECT_EQ(label.getWidth(), 40);
    EXPECT_EQ(label.getHeight(), 16);
    EXPECT_EQ(label.getMinimumHorizontalScale(), 0.5f);
    EXPECT_TRUE(label.isEditableOnSingleClick());
    EXPECT_FALSE(label.isEditableOnDoubleClick());
    EXPECT_FALSE(label.doesLossOfFocusDiscardChanges());
    EXPECT_FALSE(label.alwaysVisible);
    EXPECT_EQ(label.slider, nullptr);
    // The default text: the value with one decimal.
    juce::Slider knob;
    knob.setRange(0.0, 2.0);
    knob.setValue(0.5, juce::dontSendNotification);
    // 0.5 in a 0..2 range is a quarter of it. The text shows that proportion with one decimal,
    // 0.2, not the raw 0.5.
    label.sliderValueChanged(&knob);
    EXPECT_EQ(label.getText(), "0.2");
}

TEST(KnobListeningValueLabel, TextKeepsItsProportionToTheLabel)
{
    // 12 at the 16 pixels the label is made with, whatever size a layout
    // gives it afterwards; the text being typed starts in that size too.
    KnobListeningValueLabel label;
    const struct
    {
        int width, height;
        float font;
    } cases[] = {{30, 12, 9.0f}, {20, 8, 6.0f}, {60, 24, 18.0f}, {40, 16, 12.0f}};
    // The font is three quarters of the height: 12 gives 9, 8 gives 6 and 24 gives 18.
    for (const auto& c : cases)
    {
        label.setSize(c.width, c.height);
        EXPECT_FLOAT_EQ(label.getFont().getHeight(), c.font) << c.height;
        EXPECT_EQ(label.getFont().getTypefaceName(), "Arial");
    }
    label.setSize(30, 12);
    label.showEditor();
    ASSERT_NE(label.getCurrentTextEditor(), nullptr);
    EXPECT_FLOAT_EQ(label.getCurrentTextEditor()->getFont().getHeight(), 9.0f);
    label.hideEditor(true);
}

TEST_F(InputLevelLabel, ShowsTheMapperTextWithItsUnit)
{
    // The fixture's setValueLabel bound the label to the knob and cleared its text function.
    EXPECT_EQ(label.slider, &knob);
    EXPECT_FALSE(static_cast<bool>(label.textFunction));
    // 0.5 over -12..12 is 0 dB. Likewise 1.0 gives 12.0, and 0.25 gives -12 + 0.25 x 24 = -6.0.
    EXPECT_EQ(label.getText(), "0 dB");
    knob.setValue(1.0, juce::sendNotificationSync);
    EXPECT_EQ(label.getText(), "12.0 dB");
    knob.setValue(0.25, juce::sendNotificationSync);
    EXPECT_EQ(label.getText(), "-6.0 dB");

    // The output level's mapper at its minimum.
    KnobListeningValueLabel output;
    FilmStripKnob outputKnob(EditorTest::makeStrip(8, 8, 128), 128, {});
    outputKnob.setValue(0.0, juce::dontSendNotification);
    // -24..24 at 0.0 gives its lower end, -24.0 dB.
    outputKnob.setValueLabel(&output, Vantor::ParameterTextToValueMapper(-24.0f, 24.0f, 1, Vantor::String("dB")));
    EXPECT_EQ(output.getText(), "-24.0 dB");
}

TEST_F(InputLevelLabel, TypedValueWithCommaOrPointReachesTheParameter)
{
    const char* const locales[] = {"C", "de_DE.UTF-8"};
    // The numeric locale is saved so it can be restored for the rest of the process; de_DE writes
    // the decimal separator as a comma.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* locale : locales)
    {
        // A locale that is not installed leaves the C locale: the test still runs.
        std::setlocale(LC_NUMERIC, locale);
        for (const char* text : {"-3,5", "-3.5", "-3,5 dB"})
        {
            // Each round restarts from 0.5 with a cleared record, so the check reads only this
            // typed value.
            knob.setValue(0.5, juce::sendNotificationSync);
            processor.events.clear();
            type(text, juce::KeyPress(juce::KeyPress::returnKey));
            // -3.5 dB maps to (-3.5 + 12) / 24 = 0.3541667, whichever separator or unit the text
            // uses.
            EXPECT_NEAR(lastValueSent(), 0.3541667f, 1.0e-6f) << text << " in " << locale;
            EXPECT_NEAR(knob.getValue(), 0.3541667, 1.0e-6) << text;
            EXPECT_EQ(label.getText(), "-3.5 dB") << text;
            EXPECT_FALSE(label.isBeingEdited());
        }
    }
    std::setlocale(LC_NUMERIC, previous.c_str());

    // Beyond the range: the ends.
    type("40", juce::KeyPress(juce::KeyPress::returnKey));
    // 40 dB lies past 12, so the knob stops at 1.0.
    EXPECT_EQ(knob.getValue(), 1.0);
}

TEST_F(InputLevelLabel, KnobMovingWhileAValueIsTypedLeavesTheFieldAlone)
{
    // The refresh tells the label of the knob's value on every tick, and host
    // automation may move the knob meanwhile: the field stays open with what
    // was typed, and Return still takes it.
    label.setVisible(true);
    label.showEditor();
    juce::TextEditor* field = label.getCurrentTextEditor();
    ASSERT_NE(field, nullptr);
    field->setText("-3,5", false);
    for (const double value : {0.5, 0.8, 0.2})
    {
        knob.setValue(value, juce::dontSendNotification);
        // sliderValueChanged is called directly after a silent setValue, as the refresh would call
        // it.
        label.sliderValueChanged(&knob);
        // The same TextEditor stays open, so what was typed is not replaced.
        ASSERT_EQ(label.getCurrentTextEditor(), field);
        EXPECT_EQ(field->getText(), "-3,5");
    }
    field->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_TRUE(quarnet_test::pumpUntil([&] { return !label.isBeingEdited(); })) << "the field stays open";
    EXPECT_NEAR(knob.getValue(), 0.3541667, 1.0e-6);
    EXPECT_EQ(label.getText(), "-3.5 dB");
}

TEST_F(InputLevelLabel, EditorStartsFromTheBareNumber)
{
    knob.setValue(0.75, juce::dontSendNotification);
    label.showEditor();
    ASSERT_NE(label.getCurrentTextEditor(), nullptr);
    // 0.75 maps to 6.0 dB, and the field holds only the number, without the unit.
    EXPECT_EQ(label.getCurrentTextEditor()->getText(), "6.0");
    label.hideEditor(true);
}

TEST_F(InputLevelLabel, UnreadableTextEscapeAndFocusLossKeepTheValue)
{
    knob.setValue(0.75, juce::sendNotificationSync);
    label.setVisible(true);
    processor.events.clear();

    // Unreadable text, empty text and Escape each end the edit without sending a value, so the
    // event record stays empty.
    type("loud", juce::KeyPress(juce::KeyPress::returnKey));
    type("", juce::KeyPress(juce::KeyPress::returnKey));
    type("-3,5", juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.75);
    EXPECT_TRUE(processor.events.empty()) << processor.describeEvents();
    EXPECT_FALSE(label.isBeingEdited());
    // A label that is not always visible hides again, and shows the value text.
    EXPECT_FALSE(label.isVisible());
    // 6.0 dB is 0.75 mapped, so the label is back to the knob's own value.
    EXPECT_EQ(label.getText(), "6.0 dB");

    label.showEditor();
    ASSERT_NE(label.getCurrentTextEditor(), nullptr);
    label.getCurrentTextEditor()->setText("-3,5", false);
    // Focus loss also ends the edit, and the typed -3,5 does not reach the knob.
    label.getCurrentTextEditor()->focusLost(juce::Component::focusChangedDirectly);
    EXPECT_TRUE(quarnet_test::pumpUntil([&] { return !label.isBeingEdited(); })) << "the field stays open";
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.75);

    // An always visible label stays.
    label.alwaysVisible = true;
    label.setVisible(true);
    type("loud", juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_TRUE(label.isVisible());
}

TEST_F(InputLevelLabel, DraggingShowsTheLabelFromStartToEnd)
{
    knob.setSize(40, 40);
    EXPECT_FALSE(label.isVisible());
    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
    // A left mouse down shows the hidden label for the drag, and mouse up hides it again.
    knob.mouseDown(EditorTest::mouseEvent(knob, {20.0f, 20.0f}, left));
    EXPECT_TRUE(label.isVisible());
    knob.mouseUp(EditorTest::mouseEvent(knob, {20.0f, 20.0f}, {}));
    EXPECT_FALSE(label.isVisible());

    label.alwaysVisible = true;
    // With alwaysVisible set, the label stays shown after mouse up.
    label.setVisible(true);
    knob.mouseDown(EditorTest::mouseEvent(knob, {20.0f, 20.0f}, left));
    knob.mouseUp(EditorTest::mouseEvent(knob, {20.0f, 20.0f}, {}));
    EXPECT_TRUE(label.isVisible());
}

TEST_F(InputLevelLabel, LabelFollowsOnlyTheLastKnobGivenIt)
{
    FilmStripKnob other(EditorTest::makeStrip(8, 8, 128), 128, {});
    other.setValue(0.0, juce::dontSendNotification);
    // Giving the label to another knob moves label.slider there and shows that knob's mapped
    // value: 0.0 over -24..24 is -24.0 dB.
    other.setValueLabel(&label, Vantor::ParameterTextToValueMapper(-24.0f, 24.0f, 1, Vantor::String("dB")));
    EXPECT_EQ(label.slider, &other);
    EXPECT_EQ(label.getText(), "-24.0 dB");
    knob.setValue(1.0, juce::sendNotificationSync);
    // The first knob's change no longer reaches the label.
    EXPECT_EQ(label.getText(), "-24.0 dB");
    other.setValue(1.0, juce::sendNotificationSync);
    // 1.0 over -24..24 gives 24.0 dB.
    EXPECT_EQ(label.getText(), "24.0 dB");

    // A null label changes nothing.
    other.setValueLabel(nullptr, Vantor::ParameterTextToValueMapper(0.0f, 1.0f, 1, Vantor::String("")));
    // getValueLabel still returns the earlier label.
    EXPECT_EQ(other.getValueLabel(), &label);
}
