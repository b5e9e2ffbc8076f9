// The footer inside the editor: its layout, what each control writes (and
// whether it records an undo action), the refresh from the processor, the
// meters, and "Visit Site".

#include "editor/RoVaEditorTestSupport.h"

#include <gtest/gtest.h>

using namespace EditorTest;

namespace
{

class Footer : public ::testing::Test
{
protected:
    // The footer exists in the editor whichever view is active.
    FooterComponent& footer() { return e.editor->footer; }
    EditorOnProcessor e;
};

// The EQ curves' band middles on the host parameters' 0.01 grid, as the list
// writes them: (n + 0.5) / 13, rounded to hundredths (what a bank document
// keeps, and the factory programs hold).
constexpr float eqCurve[13] = {0.04f, 0.12f, 0.19f, 0.27f, 0.35f, 0.42f, 0.5f, 0.58f, 0.65f, 0.73f, 0.81f, 0.88f, 0.96f};

// Joins each item's id and text, such as "1 2x", so one comparison checks both the ids and the
// labels.
juce::StringArray itemTexts(const juce::ComboBox& box)
{
    juce::StringArray texts;
    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add(juce::String(box.getItemId(i)) + " " + box.getItemText(i));
    return texts;
}

} // namespace

TEST_F(Footer, ControlsAtTheirPointsAtFullAndHalfSize)
{
    FooterComponent& f = footer();
    const int knob = f.inputKnob.getFrameWidth();
    const int lamp = f.powerAmplifierIndicator.getFilmStrip().frameWidth;
    ASSERT_GT(knob, 0) << "the tests' resource archive";
    const struct
    {
        juce::Component* control;
        Placement full, half;
    } cases[] = {
        {&f.viewSwitch, {810, 300, 1395, 308}, {405, 150, 698, 154}},
        {&f.inputKnob, {562, 748, knob, knob}, {281, 374, knob / 2, knob / 2}},
        {&f.outputKnob, {1058, 748, knob, knob}, {529, 374, knob / 2, knob / 2}},
        {&f.inputMeterLeft, {639, 733, 90, 8}, {320, 366, 45, 4}},
        {&f.inputMeterRight, {639, 743, 90, 8}, {320, 372, 45, 4}},
        {&f.outputMeterLeft, {981, 733, 90, 8}, {490, 366, 45, 4}},
        {&f.outputMeterRight, {981, 743, 90, 8}, {490, 372, 45, 4}},
        // Scaled, but no smaller than at three quarters, so that their text
        // stays readable.
        {&f.inputValueLabel, {506, 760, 40, 16}, {253, 380, 30, 12}},
        {&f.outputValueLabel, {1114, 760, 40, 16}, {557, 380, 30, 12}},
        {&f.eqCurveList, {401, 738, 136, 32}, {200, 369, 68, 16}},
        {&f.oversamplingChoice, {1312, 738, 64, 32}, {656, 369, 32, 16}},
        {&f.powerAmplifierIndicator, {1460, 736, lamp, lamp}, {730, 368, lamp / 2, lamp / 2}},
        {&f.impedanceCurveIndicator, {1366, 736, lamp, lamp}, {683, 368, lamp / 2, lamp / 2}},
        {&f.visitSiteButton, {810, 738, 240, 24}, {405, 369, 120, 12}},
    };
    for (int half : {0, 1})
    {
        // At half size the footer's expected height is 388, one more than the editor's 387.
        e.editor->setSize(half ? 810 : 1620, half ? 387 : 775);
        EXPECT_EQ(f.getBounds(), juce::Rectangle<int>(0, 0, half ? 810 : 1620, half ? 388 : 775));
        for (const auto& c : cases)
        {
            const Placement expected = half ? c.half : c.full;
            const Placement actual = placementOf(*c.control);
            // Centres of controls drawn through a transform may sit half a pixel off.
            const bool transformed = !c.control->getTransform().isIdentity();
            EXPECT_NEAR(actual.x, expected.x, transformed ? 1 : 0) << c.control->getName() << expected;
            EXPECT_NEAR(actual.y, expected.y, transformed ? 1 : 0) << expected;
            EXPECT_EQ(actual.width, expected.width) << expected;
            EXPECT_EQ(actual.height, expected.height) << expected;
        }
    }
    EXPECT_EQ(f.powerAmplifierIndicator.getTransform(), juce::AffineTransform::scale(0.2f));
    // The view switch spans the middle of the amplifier.
    e.editor->setSize(1620, 775);
    // Placements give centres: 113 + 1395 / 2 = 810.5 and 146 + 308 / 2 = 300, matching the view
    // switch's full-size placement.
    EXPECT_EQ(f.viewSwitch.getBounds(), juce::Rectangle<int>(113, 146, 1395, 308));
}

TEST_F(Footer, FooterTakesNoClicksItselfAndItsInvisibleButtonsStillDo)
{
    FooterComponent& f = footer();
    bool self = true, children = false;
    // Both flags start opposite to their expected values, so the checks pass only if the call sets
    // both.
    f.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_TRUE(children);
    EXPECT_EQ(f.viewSwitch.getAlpha(), 0.0f);
    EXPECT_EQ(f.visitSiteButton.getAlpha(), 0.0f);
    EXPECT_EQ(f.visitSiteButton.getButtonText(), "Visit Site");
    // The hit test at the button's centre reaches the transparent button, so alpha 0 does not stop
    // clicks reaching it.
    EXPECT_EQ(e.editor->getComponentAt(810, 738), &f.visitSiteButton);
    for (VectorHorizontalMeter* meter :
         {&f.inputMeterLeft, &f.inputMeterRight, &f.outputMeterLeft, &f.outputMeterRight})
    {
        EXPECT_FALSE(meter->isEnabled());
        // The meters are disabled and opaque.
        EXPECT_TRUE(meter->isOpaque());
    }
    // The input meters do not fill from the left; only the output meters do.
    EXPECT_FALSE(f.inputMeterLeft.fillsFromLeft);
    EXPECT_FALSE(f.inputMeterRight.fillsFromLeft);
    EXPECT_TRUE(f.outputMeterLeft.fillsFromLeft);
    EXPECT_TRUE(f.outputMeterRight.fillsFromLeft);
}

TEST_F(Footer, OversamplingChoiceShowsAndWritesTheFactor)
{
    FooterComponent& f = footer();
    EXPECT_EQ(itemTexts(f.oversamplingChoice), juce::StringArray({"1 2x", "2 4x", "3 8x"}));
    EXPECT_EQ(f.oversamplingChoice.getText(), "4x"); // the default program's 0.5
    const struct
    {
        float value;
        const char* shown;
    } shown[] = {{0.0f, "2x"}, {0.3f, "2x"}, {0.34f, "4x"}, {0.5f, "4x"}, {0.67f, "8x"}, {1.0f, "8x"}};
    // The expected texts split the range into thirds: 0.3 × 3 = 0.9 shows 2x, 0.34 × 3 = 1.02
    // shows 4x, and 0.67 × 3 = 2.01 and 1.0 both show 8x.
    for (const auto& c : shown)
    {
        e.hostSets(RoVaAudioApplication::oversamplingParameter, c.value);
        e.tick();
        EXPECT_EQ(f.oversamplingChoice.getText(), c.shown) << c.value;
    }
    const struct
    {
        int id;
        float written;
    } chosen[] = {{1, 0.0f}, {2, 0.5f}, {3, 1.0f}};
    for (const auto& c : chosen)
    {
        // The three ids write evenly spaced values, 0, 0.5 and 1.0, to parameter 23.
        f.oversamplingChoice.setSelectedId(c.id, juce::sendNotificationSync);
        const auto writes = e.recorder.takeWrites();
        ASSERT_EQ(writes.size(), 1u) << c.id;
        EXPECT_EQ(writes[0].index, 23);
        EXPECT_EQ(writes[0].value, c.written);
    }
    // Nothing selected writes nothing.
    f.oversamplingChoice.setSelectedId(0, juce::sendNotificationSync);
    // Id 0 means no selection, and that writes nothing.
    EXPECT_TRUE(e.recorder.takeWrites().empty());
    // Neither list records an undo action.
    EXPECT_EQ(e.undoActions(), 0);
}

TEST_F(Footer, EqCurveListWritesTheMiddleOfItsModelsBand)
{
    FooterComponent& f = footer();
    ASSERT_EQ(f.eqCurveList.getNumItems(), 13);
    EXPECT_EQ(f.eqCurveList.getItemText(0), "Flat");
    EXPECT_EQ(f.eqCurveList.getItemId(12), 13);
    // From item 2 on: item 1 is selected already (the default program's 0.0).
    for (int id : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 1})
    {
        f.eqCurveList.setSelectedId(id, juce::sendNotificationSync);
        const auto writes = e.recorder.takeWrites();
        ASSERT_EQ(writes.size(), 1u) << id;
        EXPECT_EQ(writes[0].index, 28);
        // Each item writes its band middle. For example, id 2 writes 1.5 / 13, about 0.115, which
        // is 0.12.
        EXPECT_EQ(writes[0].value, eqCurve[id - 1]) << id;
    }
    // Choosing 13 and then 1 again checks the processor's value as well as the recorded write.
    f.eqCurveList.setSelectedId(13, juce::sendNotificationSync);
    EXPECT_EQ(e.value(28), eqCurve[12]);
    f.eqCurveList.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(e.value(28), eqCurve[0]);

    // The refresh shows the model the value names; 1.0 the last one.
    for (const auto& [value, id] : {std::pair<float, int>{0.0f, 1}, {0.5f, 7}, {0.99f, 13}, {1.0f, 13}})
    {
        // The value picks the shown item. 0.5 × 13 = 6.5 shows id 7, 0.99 × 13 = 12.87 shows id
        // 13, and 1.0 stays on the last item, id 13, rather than a fourteenth.
        e.hostSets(28, value);
        e.tick();
        EXPECT_EQ(f.eqCurveList.getSelectedId(), id) << value;
    }
    EXPECT_EQ(e.undoActions(), 0);
}

TEST_F(Footer, ChoiceNotYetDeliveredSurvivesARefresh)
{
    FooterComponent& f = footer();
    f.oversamplingChoice.setSelectedId(3, juce::sendNotificationAsync);
    f.eqCurveList.setSelectedId(5, juce::sendNotificationAsync);
    // The tick runs while both choices wait to be delivered. The shown selections must not revert
    // to the processor's older values.
    e.tick();
    EXPECT_EQ(f.oversamplingChoice.getSelectedId(), 3);
    EXPECT_EQ(f.eqCurveList.getSelectedId(), 5);
    ASSERT_TRUE(
        pumpUntil([&] { return !f.oversamplingChoice.hasPendingChange() && !f.eqCurveList.hasPendingChange(); }))
        << "the choices were not delivered";
    // Id 3 writes 1.0 to the oversampling value, and id 5 writes the EQ value 4.5 / 13, about
    // 0.346, which is 0.35.
    EXPECT_EQ(e.value(23), 1.0f);
    EXPECT_EQ(e.value(28), eqCurve[4]);
    // After delivery the processor agrees with the lists, so a further tick keeps both selections.
    e.tick();
    EXPECT_EQ(f.oversamplingChoice.getSelectedId(), 3);
    EXPECT_EQ(f.eqCurveList.getSelectedId(), 5);
}

TEST_F(Footer, StatusLampsToggleTheirParameterWithoutUndo)
{
    FooterComponent& f = footer();
    const struct
    {
        FilmStripToggleButton* lamp;
        int parameter;
    } lamps[] = {{&f.powerAmplifierIndicator, 12}, {&f.impedanceCurveIndicator, 25}};
    for (const auto& c : lamps)
    {
        // Like the switches, 0.7 is at or above the 0.5 on-threshold, so the lamp shows on after
        // the tick.
        e.hostSets(c.parameter, 0.7f);
        e.tick();
        EXPECT_TRUE(c.lamp->getToggleState());
        // A click from on writes exactly 0, and the next click writes exactly 1.
        click(*c.lamp);
        EXPECT_EQ(e.value(c.parameter), 0.0f);
        e.tick();
        EXPECT_FALSE(c.lamp->getToggleState());
        click(*c.lamp);
        EXPECT_EQ(e.value(c.parameter), 1.0f);
        e.tick();
        EXPECT_TRUE(c.lamp->getToggleState());
        // The lamps write without any gesture and record no undo action.
        EXPECT_TRUE(e.recorder.takeGestures().empty());
    }
    EXPECT_EQ(e.undoActions(), 0);
}

TEST_F(Footer, LevelKnobsWriteTheGainsInOneGestureAndLabelsShowDecibels)
{
    FooterComponent& f = footer();
    // At the default 0.5 the label shows "0 dB", without the decimal that other levels carry.
    EXPECT_EQ(f.inputValueLabel.getText(), "0 dB");
    EXPECT_TRUE(f.inputValueLabel.isVisible());
    EXPECT_TRUE(f.outputValueLabel.alwaysVisible);
    EXPECT_EQ(f.inputKnob.getDoubleClickReturnValue(), 0.5);

    expectOneUndoableGesture(e, f.inputKnob, 0);
    expectOneUndoableGesture(e, f.outputKnob, 37);
    // The label follows the knob during the gesture, without waiting for a tick.
    EXPECT_NE(f.inputValueLabel.getText(), "0 dB");

    // Host values reach knobs and labels on the next tick.
    e.hostSets(0, 1.0f);
    // The input spans -12 to 12 dB and the output goes down to -24 dB, so 1.0 and 0.0 show the
    // ends.
    e.hostSets(37, 0.0f);
    e.tick();
    EXPECT_EQ(f.inputKnob.getValue(), 1.0);
    EXPECT_EQ(f.inputValueLabel.getText(), "12.0 dB");
    EXPECT_EQ(f.outputValueLabel.getText(), "-24.0 dB");
    EXPECT_TRUE(e.recorder.takeWrites().empty());
}

TEST_F(Footer, MetersShowTheProcessorsLevelsOnTheirCurve)
{
    FooterComponent& f = footer();
    const struct
    {
        float input, output;
        double shownInput, shownOutput;
    } cases[] = {
        // The input is halved first: 2.0 fills the bar, 0.2 gives g(0.1) = 0.5.
        {2.0f, 1.0f, 1.0, 1.0},
        {0.2f, 0.1f, 0.5, 0.5},
        {0.0f, 0.0f, 0.0, 0.0},
        {-1.0f, 5.0f, 0.0, 1.0},
        {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.0, 0.0},
    };
    for (const auto& c : cases)
    {
        e.processor.inputMeterLeft.setState(c.input);
        e.processor.inputMeterRight.setState(c.input);
        e.processor.outputMeterLeft.setState(c.output);
        e.processor.outputMeterRight.setState(c.output);
        e.tick();
        EXPECT_EQ(f.inputMeterLeft.getShownLevel(), c.shownInput) << c.input;
        EXPECT_EQ(f.inputMeterRight.getShownLevel(), c.shownInput) << c.input;
        EXPECT_EQ(f.outputMeterLeft.getShownLevel(), c.shownOutput) << c.output;
        EXPECT_EQ(f.outputMeterRight.getShownLevel(), c.shownOutput) << c.output;
    }
}

TEST_F(Footer, VisitSiteOpensTheAddressOncePerClick)
{
    std::vector<juce::String> opened;
    // The open-site hook is static and shared, so it is saved here and put back at the end.
    const auto original = FooterComponent::openSite;
    // The replacement records the address instead of opening it and reports success.
    FooterComponent::openSite = [&opened](const juce::URL& url)
    {
        opened.push_back(url.toString(false));
        return true;
    };
    click(footer().visitSiteButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://www.example.com/");
    click(footer().visitSiteButton);
    // Each click opens the address once more; nothing is remembered between clicks.
    EXPECT_EQ(opened.size(), 2u);
    // The click leaves the active view where it was and writes no parameter.
    EXPECT_EQ(e.editor->activeView, 0);
    EXPECT_TRUE(e.recorder.takeWrites().empty());
    FooterComponent::openSite = original;
}

TEST(LevelTyping, TypedLevelsReachTheGainsWhileTheEditorRefreshesAndAudioPlays)
{
    // The field opens with a right click on the knob or a click on the
    // value, stays open through the refresh ticks, takes the keys typed and
    // is read on Return.
    EditorOnScreen screen;
    ASSERT_NE(screen.editor, nullptr);
    // The editor's timer must run, because the refresh ticks it drives are what the field has to
    // survive.
    ASSERT_TRUE(screen.editor->isTimerRunning());
    RoVaAudioApplication& processor = screen.processor;
    // The processor is prepared for 48 kHz blocks of 256 samples, so the audio keeps running
    // during the typing.
    processor.prepareToPlay(48000.0, 256);
    BlockPlayer audio(processor);
    FooterComponent& footer = screen.editor->footer;

    // Worked example for the first case: (-3.5 + 12) / 24 = 8.5 / 24, about 0.3541667. Escape
    // cancels the field, and unreadable text leaves the value at its default.
    const struct
    {
        FilmStripKnob& knob;
        KnobListeningValueLabel& label;
        bool clickTheValue;
        int parameter;
        const char* typed;
        const char* key;
        float value;
        const char* shown;
    } cases[] = {
        // -3.5 dB of -12..12 dB.
        {footer.inputKnob, footer.inputValueLabel, false, 0, "-3,5", "Return", 0.3541667f, "-3.5 dB"},
        {footer.inputKnob, footer.inputValueLabel, true, 0, "12", "Return", 1.0f, "12.0 dB"},
        {footer.outputKnob, footer.outputValueLabel, false, 37, "-24", "Return", 0.0f, "-24.0 dB"},
        // Unreadable, or not taken: the level stays.
        {footer.inputKnob, footer.inputValueLabel, false, 0, "abc", "Return", 0.5f, "0 dB"},
        {footer.outputKnob, footer.outputValueLabel, true, 37, "-3,5", "Escape", 0.5f, "0 dB"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.typed) + " " + c.key + " into parameter " + std::to_string(c.parameter));
        // Every case starts from 0.5, so a level that was not taken shows as the unchanged "0 dB".
        processor.getParameters()[c.parameter]->setValueNotifyingHost(0.5f);
        ASSERT_TRUE(pumpUntil([&] { return c.label.getText() == "0 dB"; })) << c.label.getText();

        // Button 3 is the right mouse button under X.
        ASSERT_TRUE(c.clickTheValue ? screen.clickAt(c.label) : screen.clickAt(c.knob, 3));
        // The field opens with the keyboard focus (the window's, as the X
        // server sees it, and the field's within it): what is typed goes in.
        juce::TextEditor* field = nullptr;
        // pumpUntilAfterInput waits until the field exists and holds the keyboard focus, so the
        // keys typed later go into it.
        ASSERT_TRUE(pumpUntilAfterInput(
            [&]
            {
                field = c.label.getCurrentTextEditor();
                return field != nullptr && field->hasKeyboardFocus(false);
            }))
            << (c.label.isBeingEdited() ? "open without the keyboard focus" : "no field open");
        // Several refresh ticks, the meters moving: the field stays open with
        // the keyboard focus.
        ASSERT_TRUE(refreshTicks(*screen.editor, 8,
                                 [&]() -> ::testing::AssertionResult
                                 {
                                     if (c.label.getCurrentTextEditor() != field)
                                         return ::testing::AssertionFailure() << "the field closed";
                                     if (!field->hasKeyboardFocus(false))
                                         return ::testing::AssertionFailure() << "the field lost the keyboard focus";
                                     return ::testing::AssertionSuccess();
                                 }));

        // Types with a 30 ms delay between keys. The "--" stops a leading minus, as in "-24", from
        // being read as an option.
        ASSERT_TRUE(xdotool({"type", "--delay", "30", "--", c.typed}));
        ASSERT_TRUE(xdotool({"key", c.key}));
        ASSERT_TRUE(pumpUntilAfterInput([&] { return !c.label.isBeingEdited(); })) << "the field stays open";
        // The tolerance absorbs float rounding in the decibel conversion, such as 0.3541667.
        EXPECT_NEAR(processor.getCurrentParameterValue(c.parameter), c.value, 1.0e-6f);
        // The label catches up with the new value through the refresh, so the test waits for its
        // text.
        ASSERT_TRUE(pumpUntil([&] { return c.label.getText() == c.shown; })) << c.label.getText();
    }
    // Audio blocks kept playing throughout the typing.
    EXPECT_TRUE(audio.playsOn(10));
    audio.stop();
}
