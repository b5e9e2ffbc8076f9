// The back panel inside the editor: layout, which parameter each knob and
// switch writes and which of them record an undo action, the cabinet keys
// and labels, and the refresh.

#include "editor/RoVaEditorTestSupport.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

using namespace EditorTest;

namespace
{

class BackPanel : public ::testing::Test
{
protected:
    // View 1 shows the back panel; the last test checks that the front panel, hidden meanwhile, is
    // not refreshed.
    BackPanel() { e.editor->setActiveView(1); }
    AmplifierBackComponent& panel() { return e.editor->backPanel; }
    EditorOnProcessor e;
};

// Cabinets 1 and 22's band middles on the host parameters' 0.01 grid, as the
// keys write them: 0.5 / 22 and 21.5 / 22, rounded to hundredths.
constexpr float cabinet1 = 0.02f, cabinet22 = 0.98f;

} // namespace

TEST_F(BackPanel, ControlsAtTheirDrawnSizesScaleAndStayApartInsideThePanelAtEverySize)
{
    AmplifierBackComponent& p = panel();
    // A zero frame width means the artwork was not loaded from the resource archive. Every size
    // check below would then be meaningless, so the test stops.
    ASSERT_GT(p.biasKnob.getFrameWidth(), 0) << "the tests' resource archive";
    const auto frame = [](const FilmStripKnob& knob) { return knob.getFrameWidth(); };
    // A toggle's expected size comes from its film strip's frame, not from the control. The boost
    // and low switches reuse the overdrive switch's strip dimensions.
    const auto strip = [](const FilmStripToggleButton& button) { return button.getFilmStrip(); };
    // At full size a film-strip control is one frame of its strip, shown at
    // a fraction of it where the panel's artwork asks for less; 0 for the
    // controls without a strip.
    const struct
    {
        juce::Component* control;
        int width, height;
        // The scale of the transform expected on the control; 1.0 means no transform.
        float drawnAt;
    } cases[] = {
        {&p.preampModeSwitch, strip(p.preampModeSwitch).frameWidth, strip(p.preampModeSwitch).frameHeight, 0.75f},
        {&p.overdriveSwitch, strip(p.overdriveSwitch).frameWidth, strip(p.overdriveSwitch).frameHeight, 1.0f},
        {&p.overdriveBoostSwitch, strip(p.overdriveSwitch).frameWidth, strip(p.overdriveSwitch).frameHeight, 1.0f},
        {&p.overdriveLowSwitch, strip(p.overdriveSwitch).frameWidth, strip(p.overdriveSwitch).frameHeight, 1.0f},
        {&p.noiseGateKnob, frame(p.noiseGateKnob), frame(p.noiseGateKnob), 1.0f},
        {&p.valveTypeKnob, frame(p.valveTypeKnob), frame(p.valveTypeKnob), 1.0f},
        {&p.biasKnob, frame(p.biasKnob), frame(p.biasKnob), 0.75f},
        {&p.sagKnob, frame(p.sagKnob), frame(p.sagKnob), 0.75f},
        {&p.feedbackKnob, frame(p.feedbackKnob), frame(p.feedbackKnob), 0.75f},
        {&p.resonanceKnob, frame(p.resonanceKnob), frame(p.resonanceKnob), 0.75f},
        {&p.outputLevelKnob, frame(p.outputLevelKnob), frame(p.outputLevelKnob), 1.0f},
        {&p.cabinetPreviousButton, 0, 0, 1.0f},
        {&p.leftCabinetLabel, 0, 0, 1.0f},
        {&p.cabinetLeftResonanceKnob, frame(p.cabinetLeftResonanceKnob), frame(p.cabinetLeftResonanceKnob), 1.0f},
        {&p.cabinetSwitch, strip(p.cabinetSwitch).frameWidth, strip(p.cabinetSwitch).frameHeight, 1.0f},
        {&p.cabinetLamp, strip(p.cabinetLamp).frameWidth, strip(p.cabinetLamp).frameHeight, 0.2f},
        {&p.rightCabinetLabel, 0, 0, 1.0f},
        {&p.cabinetRightResonanceKnob, frame(p.cabinetRightResonanceKnob), frame(p.cabinetRightResonanceKnob), 1.0f},
        {&p.cabinetNextButton, 0, 0, 1.0f},
    };
    // 1620 by 775 is the editor's full size; at this size the expected sizes are the artwork's
    // own.
    e.editor->setSize(1620, 775);
    std::vector<Placement> full;
    for (const auto& c : cases)
    {
        full.push_back(placementOf(*c.control));
        SCOPED_TRACE(::testing::PrintToString(full.back()));
        // Width 0 marks the buttons and labels without a strip; only their placement and transform
        // are checked.
        if (c.width > 0)
        {
            EXPECT_EQ(c.control->getWidth(), c.width);
            EXPECT_EQ(c.control->getHeight(), c.height);
        }
        // A control drawn below full size must carry exactly scale(drawnAt), for example 0.2 for
        // the cabinet lamp, and every other control the identity.
        EXPECT_EQ(c.control->getTransform(),
                  c.drawnAt != 1.0f ? juce::AffineTransform::scale(c.drawnAt) : juce::AffineTransform());
    }

    // At half size every control keeps its point and size, halved; one drawn
    // at a fraction of its frame may land a pixel off.
    e.editor->setSize(810, 387);
    // The half-size editor is 810 by 387, and 387 is not exactly half of 775. Positions of scaled
    // controls can round either way, so they get one pixel of slack, while widths and heights must
    // halve exactly.
    for (size_t i = 0; i < full.size(); ++i)
    {
        SCOPED_TRACE(::testing::PrintToString(full[i]));
        const Placement expected = scaledPlacement(full[i], 0.5);
        const Placement actual = placementOf(*cases[i].control);
        const int slack = cases[i].drawnAt != 1.0f ? 1 : 0;
        EXPECT_NEAR(actual.x, expected.x, slack);
        EXPECT_NEAR(actual.y, expected.y, slack);
        EXPECT_EQ(actual.width, expected.width);
        EXPECT_EQ(actual.height, expected.height);
    }

    // No control covers another or leaves the panel, at any size.
    std::vector<juce::Component*> controls;
    for (juce::Component* child : p.getChildren())
        controls.push_back(child);
    // The panel has exactly as many children as cases, 19, so the overlap check below covers every
    // control.
    ASSERT_EQ(controls.size(), std::size(cases));
    for (const juce::Point<int> size : everyEditorSize())
    {
        e.editor->setSize(size.x, size.y);
        // Stops at the first size that fails, reporting which editor size did it.
        ASSERT_TRUE(apartAndInside(controls, p)) << "editor " << size.x << " x " << size.y;
    }
    EXPECT_EQ(p.leftCabinetLabel.findColour(juce::Label::backgroundColourId), juce::Colour(0xFF231F20));
    EXPECT_EQ(p.leftCabinetLabel.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ(p.cabinetNextButton.findColour(juce::ComboBox::outlineColourId), juce::Colour(0x00000000));
    // The valve type knob has 3 frames, the bias knob 101, and the noise gate knob 128; these
    // counts set how values map to frames.
    EXPECT_EQ(p.valveTypeKnob.getFrameCount(), 3);
    EXPECT_EQ(p.biasKnob.getFrameCount(), 101);
    EXPECT_EQ(p.noiseGateKnob.getFrameCount(), 128);
}

TEST_F(BackPanel, EachKnobWritesItsParameterInOneUndoableGesture)
{
    AmplifierBackComponent& p = panel();
    const struct
    {
        FilmStripKnob* knob;
        int parameter;
    } cases[] = {{&p.biasKnob, 20},
                 {&p.sagKnob, 18},
                 {&p.resonanceKnob, 19},
                 {&p.feedbackKnob, 17},
                 {&p.noiseGateKnob, 1},
                 {&p.outputLevelKnob, 22},
                 {&p.cabinetLeftResonanceKnob, 33},
                 {&p.cabinetRightResonanceKnob, 36},
                 {&p.valveTypeKnob, 21}};
    for (const auto& c : cases)
    {
        // Setting the host value and ticking first puts each knob at 0.5 before the gesture helper
        // drives it.
        e.hostSets(c.parameter, 0.5f);
        e.tick();
        expectOneUndoableGesture(e, *c.knob, c.parameter);
    }
}

TEST_F(BackPanel, SwitchClicksRecordOneUndoActionExceptThePreampMode)
{
    AmplifierBackComponent& p = panel();
    const struct
    {
        FilmStripToggleButton* button;
        int parameter;
        bool undoable;
    } cases[] = {{&p.overdriveSwitch, 2, true}, {&p.overdriveBoostSwitch, 3, true}, {&p.overdriveLowSwitch, 4, true},
                 {&p.cabinetSwitch, 29, true},  {&p.cabinetLamp, 29, true},         {&p.preampModeSwitch, 6, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.parameter);
        e.tick();
        // Any value from 0.5 up counts as on, and the click must then write exactly 0 or 1.
        const bool wasOn = e.value(c.parameter) >= 0.5f;
        const int actions = e.undoActions();
        click(*c.button);
        EXPECT_EQ(e.value(c.parameter), wasOn ? 0.0f : 1.0f);
        EXPECT_EQ(e.undoActions(), actions + (c.undoable ? 1 : 0));
        // Each undoable click records two gesture entries; the preamp mode switch records none and
        // adds no undo action.
        EXPECT_EQ(e.recorder.takeGestures().size(), c.undoable ? 2u : 0u);
        const auto writes = e.recorder.takeWrites();
        // Exactly one value write per click, whether or not it is undoable.
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].index, c.parameter);
    }
    // The cabinet switch and its lamp show the same state on the next tick.
    e.hostSets(29, 0.0f);
    e.tick();
    // The lamp and the cabinet switch share parameter 29. Clicking the lamp from off writes 1, and
    // after the next tick both controls read on.
    click(p.cabinetLamp);
    e.tick();
    EXPECT_TRUE(p.cabinetSwitch.getToggleState());
    EXPECT_TRUE(p.cabinetLamp.getToggleState());
}

TEST_F(BackPanel, CabinetKeysWrapAndTheLabelsNameTheModel)
{
    AmplifierBackComponent& p = panel();
    e.tick();
    EXPECT_EQ(p.leftCabinetLabel.getText(), "Cabinet 1");
    EXPECT_EQ(p.rightCabinetLabel.getText(), "Cabinet 1");
    // 0.5 × 22 = 11, the twelfth model counted from zero, so both labels read Cabinet 12.
    e.hostSets(30, 0.5f);
    e.tick();
    EXPECT_EQ(p.leftCabinetLabel.getText(), "Cabinet 12");
    EXPECT_EQ(p.rightCabinetLabel.getText(), "Cabinet 12");

    e.hostSets(30, 1.0f);
    // From 1.0, which is the last model, Next wraps to Cabinet 1 and writes its band middle, 0.02.
    click(p.cabinetNextButton);
    EXPECT_EQ(e.value(30), cabinet1);
    e.tick();
    EXPECT_EQ(p.leftCabinetLabel.getText(), "Cabinet 1");
    // From Cabinet 1, Previous wraps to the last model, 21.5 / 22, about 0.977, rounded to 0.98.
    click(p.cabinetPreviousButton);
    EXPECT_EQ(e.value(30), cabinet22);
    e.tick();
    EXPECT_EQ(p.rightCabinetLabel.getText(), "Cabinet 22");
    EXPECT_TRUE(e.recorder.takeGestures().empty());
    EXPECT_EQ(e.undoActions(), 0);

    // Labels are written only when the model changes.
    p.leftCabinetLabel.setText("touched", juce::dontSendNotification);
    // The model is unchanged, so the tick leaves the hand-set text in place.
    e.tick();
    EXPECT_EQ(p.leftCabinetLabel.getText(), "touched");
}

TEST_F(BackPanel, RefreshShowsTheHostsValues)
{
    AmplifierBackComponent& p = panel();
    e.hostSets(21, 0.34f);
    e.hostSets(1, 0.8f);
    e.hostSets(2, 0.5f);
    e.hostSets(6, 0.49f);
    e.tick();
    EXPECT_EQ(p.valveTypeKnob.getValue(), static_cast<double>(0.34f));
    // 0.34 is shown as frame 1 of the valve type knob's frames 0 to 2.
    EXPECT_EQ(p.valveTypeKnob.frameForValue(p.valveTypeKnob.getValue()), 1);
    EXPECT_EQ(p.noiseGateKnob.getValue(), static_cast<double>(0.8f));
    EXPECT_TRUE(p.overdriveSwitch.getToggleState());
    // 0.49 is just below the 0.5 on-threshold, so the switch shows off.
    EXPECT_FALSE(p.preampModeSwitch.getToggleState());
    // Showing host values writes nothing back to the processor.
    EXPECT_TRUE(e.recorder.takeWrites().empty());
    // The hidden front panel is not refreshed meanwhile.
    e.hostSets(7, 0.9f);
    e.tick();
    // A changed gain value would show on the front panel's knob only if the hidden panel still
    // refreshed.
    EXPECT_NE(e.editor->frontPanel.gainKnob.getValue(), static_cast<double>(0.9f));
}
