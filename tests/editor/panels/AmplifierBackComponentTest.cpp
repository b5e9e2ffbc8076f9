// The back panel inside the editor: layout, which parameter each knob and
// switch writes and which of them record an undo action, the cabinet keys
// and labels, and the refresh.

#include "editor/RoVaEditorTestSupport.h"

#include <gtest/gtest.h>

using namespace EditorTest;

namespace
{

class BackPanel : public ::testing::Test
{
protected:
    BackPanel() { e.editor->setActiveView(1); }
    AmplifierBackComponent& panel() { return e.editor->backPanel; }
    EditorOnProcessor e;
};

constexpr float cabinetStep = 0.0454545468f, cabinetHalf = 0.0227272734f;

} // namespace

TEST_F(BackPanel, ControlsAtTheirPointsAndDrawnSizes)
{
    AmplifierBackComponent& p = panel();
    ASSERT_GT(p.biasKnob.getFrameWidth(), 0) << "the tests' resource archive";
    const auto frame = [](const FilmStripKnob& knob) { return knob.getFrameWidth(); };
    const auto strip = [](const FilmStripToggleButton& button) { return button.getFilmStrip(); };
    const struct
    {
        juce::Component* control;
        int x, y, width, height;
        float drawnAt;
    } cases[] = {
        {&p.preampModeSwitch, 318, 526, strip(p.preampModeSwitch).frameWidth, strip(p.preampModeSwitch).frameHeight,
         0.75f},
        {&p.overdriveSwitch, 429, 488, strip(p.overdriveSwitch).frameWidth, strip(p.overdriveSwitch).frameHeight, 1.0f},
        {&p.overdriveBoostSwitch, 477, 488, strip(p.overdriveSwitch).frameWidth, strip(p.overdriveSwitch).frameHeight,
         1.0f},
        {&p.overdriveLowSwitch, 525, 488, strip(p.overdriveSwitch).frameWidth, strip(p.overdriveSwitch).frameHeight,
         1.0f},
        {&p.noiseGateKnob, 473, 558, frame(p.noiseGateKnob), frame(p.noiseGateKnob), 1.0f},
        {&p.valveTypeKnob, 627, 528, frame(p.valveTypeKnob), frame(p.valveTypeKnob), 1.0f},
        {&p.biasKnob, 743, 498, frame(p.biasKnob), frame(p.biasKnob), 0.75f},
        {&p.sagKnob, 810, 498, frame(p.sagKnob), frame(p.sagKnob), 0.75f},
        {&p.feedbackKnob, 743, 564, frame(p.feedbackKnob), frame(p.feedbackKnob), 0.75f},
        {&p.resonanceKnob, 810, 564, frame(p.resonanceKnob), frame(p.resonanceKnob), 0.75f},
        {&p.outputLevelKnob, 1032, 528, frame(p.outputLevelKnob), frame(p.outputLevelKnob), 1.0f},
        {&p.cabinetPreviousButton, 1102, 482, 36, 36, 1.0f},
        {&p.leftCabinetLabel, 1188, 482, 120, 36, 1.0f},
        {&p.cabinetLeftResonanceKnob, 1192, 554, frame(p.cabinetLeftResonanceKnob), frame(p.cabinetLeftResonanceKnob),
         1.0f},
        {&p.cabinetSwitch, 1271, 540, strip(p.cabinetSwitch).frameWidth, strip(p.cabinetSwitch).frameHeight, 1.0f},
        {&p.cabinetLamp, 1272, 482, strip(p.cabinetLamp).frameWidth, strip(p.cabinetLamp).frameHeight, 0.2f},
        {&p.rightCabinetLabel, 1354, 482, 120, 36, 1.0f},
        {&p.cabinetRightResonanceKnob, 1358, 554, frame(p.cabinetRightResonanceKnob),
         frame(p.cabinetRightResonanceKnob), 1.0f},
        {&p.cabinetNextButton, 1440, 482, 36, 36, 1.0f},
    };
    for (const double scale : {1.0, 0.5})
    {
        e.editor->setSize(juce::roundToInt(1620 * scale), scale == 1.0 ? 775 : 387);
        for (const auto& c : cases)
        {
            SCOPED_TRACE(juce::String(c.x) + ", " + juce::String(c.y) + " at scale " + juce::String(scale));
            const Placement actual = placementOf(*c.control);
            const bool transformed = c.drawnAt != 1.0f;
            EXPECT_NEAR(actual.x, std::nearbyint(c.x * scale), transformed ? 1 : 0);
            EXPECT_NEAR(actual.y, std::nearbyint(c.y * scale), transformed ? 1 : 0);
            EXPECT_EQ(actual.width, std::nearbyint(c.width * scale));
            EXPECT_EQ(actual.height, std::nearbyint(c.height * scale));
            EXPECT_EQ(c.control->getTransform(),
                      transformed ? juce::AffineTransform::scale(c.drawnAt) : juce::AffineTransform());
        }
    }
    EXPECT_EQ(p.leftCabinetLabel.findColour(juce::Label::backgroundColourId), juce::Colour(0xFF231F20));
    EXPECT_EQ(p.leftCabinetLabel.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ(p.cabinetNextButton.findColour(juce::ComboBox::outlineColourId), juce::Colour(0x00000000));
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
        const bool wasOn = e.value(c.parameter) >= 0.5f;
        const int actions = e.undoActions();
        click(*c.button);
        EXPECT_EQ(e.value(c.parameter), wasOn ? 0.0f : 1.0f);
        EXPECT_EQ(e.undoActions(), actions + (c.undoable ? 1 : 0));
        EXPECT_EQ(e.recorder.takeGestures().size(), c.undoable ? 2u : 0u);
        const auto writes = e.recorder.takeWrites();
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].index, c.parameter);
    }
    // The cabinet switch and its lamp show the same state on the next tick.
    e.hostSets(29, 0.0f);
    e.tick();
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
    e.hostSets(30, 0.5f);
    e.tick();
    EXPECT_EQ(p.leftCabinetLabel.getText(), "Cabinet 12");
    EXPECT_EQ(p.rightCabinetLabel.getText(), "Cabinet 12");

    e.hostSets(30, 1.0f);
    click(p.cabinetNextButton);
    EXPECT_EQ(e.value(30), 0.0227272734f);
    e.tick();
    EXPECT_EQ(p.leftCabinetLabel.getText(), "Cabinet 1");
    click(p.cabinetPreviousButton);
    EXPECT_EQ(e.value(30), 21 * cabinetStep + cabinetHalf);
    EXPECT_NEAR(e.value(30), 0.9772727f, 1e-6f);
    e.tick();
    EXPECT_EQ(p.rightCabinetLabel.getText(), "Cabinet 22");
    EXPECT_TRUE(e.recorder.takeGestures().empty());
    EXPECT_EQ(e.undoActions(), 0);

    // Labels are written only when the model changes.
    p.leftCabinetLabel.setText("touched", juce::dontSendNotification);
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
    EXPECT_EQ(p.valveTypeKnob.frameForValue(p.valveTypeKnob.getValue()), 1);
    EXPECT_EQ(p.noiseGateKnob.getValue(), static_cast<double>(0.8f));
    EXPECT_TRUE(p.overdriveSwitch.getToggleState());
    EXPECT_FALSE(p.preampModeSwitch.getToggleState());
    EXPECT_TRUE(e.recorder.takeWrites().empty());
    // The hidden front panel is not refreshed meanwhile.
    e.hostSets(7, 0.9f);
    e.tick();
    EXPECT_NE(e.editor->frontPanel.gainKnob.getValue(), static_cast<double>(0.9f));
}
