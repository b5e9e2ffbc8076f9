// The front panel inside the editor: layout, which parameter each knob
// writes (one gesture, one undo action), the model keys and lists of the
// impedance curve and the cabinet, and the refresh.

#include "editor/RoVaEditorTestSupport.h"

#include <gtest/gtest.h>

using namespace EditorTest;

namespace
{

class FrontPanel : public ::testing::Test
{
protected:
    // Unlike the back panel's fixture, no view is set, so the editor starts on the front panel.
    AmplifierFrontComponent& panel() { return e.editor->frontPanel; }
    EditorOnProcessor e;
};

// The models' band middles on the host parameters' 0.01 grid, as the
// selectors write them: (n + 0.5) / 9 and (n + 0.5) / 22, rounded to
// hundredths.
constexpr float impedanceCurve[9] = {0.06f, 0.17f, 0.28f, 0.39f, 0.5f, 0.61f, 0.72f, 0.83f, 0.94f};
// Worked example: cabinet 12 is 11.5 / 22, about 0.523, giving 0.52; cabinet 13 is 12.5 / 22,
// about 0.568, giving 0.57.
constexpr float cabinet1 = 0.02f, cabinet12 = 0.52f, cabinet13 = 0.57f, cabinet22 = 0.98f;

} // namespace

TEST_F(FrontPanel, ControlsAtTheirPointsAtFullAndHalfSize)
{
    AmplifierFrontComponent& p = panel();
    const int knob = p.gainKnob.getFrameWidth();
    // A zero frame width means the artwork is missing, and every placement below would be wrong.
    ASSERT_GT(knob, 0) << "the tests' resource archive";
    const struct
    {
        juce::Component* control;
        int x, y, width, height;
    } cases[] = {
        {&p.impedanceCurvePreviousButton, 246, 525, 18, 36},
        {&p.impedanceCurveList, 317, 521, 110, 50},
        {&p.impedanceCurveNextButton, 384, 525, 18, 36},
        {&p.gainKnob, 458, 521, knob, knob},
        {&p.bassKnob, 550, 521, knob, knob},
        {&p.midsKnob, 645, 521, knob, knob},
        {&p.trebleKnob, 739, 521, knob, knob},
        {&p.volumeKnob, 833, 521, knob, knob},
        {&p.presenceKnob, 927, 521, knob, knob},
        {&p.depthKnob, 1022, 521, knob, knob},
        {&p.cabinetPreviousButton, 1080, 523, 18, 36},
        {&p.cabinetList, 1170, 521, 154, 50},
        {&p.cabinetNextButton, 1271, 523, 18, 36},
    };
    for (const double scale : {1.0, 0.5})
    {
        // 1620 × 0.5 is 810 exactly; the height is given as 387 because 775 / 2 is 387.5.
        e.editor->setSize(juce::roundToInt(1620 * scale), scale == 1.0 ? 775 : 387);
        for (const auto& c : cases)
        {
            // std::nearbyint under the default rounding mode rounds halves to even. For example,
            // 525 × 0.5 = 262.5 gives 262, and 317 × 0.5 = 158.5 gives 158.
            const Placement expected{
                static_cast<int>(std::nearbyint(c.x * scale)), static_cast<int>(std::nearbyint(c.y * scale)),
                static_cast<int>(std::nearbyint(c.width * scale)), static_cast<int>(std::nearbyint(c.height * scale))};
            EXPECT_EQ(placementOf(*c.control), expected) << "at scale " << scale;
        }
    }
    // Both lists are fully transparent, so only the panel's artwork shows where they sit.
    EXPECT_EQ(p.impedanceCurveList.getAlpha(), 0.0f);
    EXPECT_EQ(p.cabinetList.getAlpha(), 0.0f);
    // 129 frames, like the installed knob strip the resource test checks.
    EXPECT_EQ(p.gainKnob.getFrameCount(), 129);
}

TEST_F(FrontPanel, EachKnobWritesItsParameterInOneUndoableGesture)
{
    AmplifierFrontComponent& p = panel();
    const struct
    {
        FilmStripKnob* knob;
        int parameter;
    } cases[] = {{&p.gainKnob, 7},    {&p.bassKnob, 8},   {&p.midsKnob, 9},     {&p.trebleKnob, 10},
                 {&p.volumeKnob, 11}, {&p.depthKnob, 15}, {&p.presenceKnob, 16}};
    for (const auto& c : cases)
    {
        // The helper drives the knob through one gesture and checks the single undo action against
        // the given parameter index.
        expectOneUndoableGesture(e, *c.knob, c.parameter);
        // Double-click brings the parameter's default back.
        EXPECT_EQ(c.knob->getDoubleClickReturnValue(), 0.5);
    }
    // Host values come back to the knobs on the next tick, and go nowhere else.
    for (const auto& c : cases)
        e.hostSets(c.parameter, 0.25f);
    // Host values set in the previous loop reach the knobs on this tick only.
    e.tick();
    for (const auto& c : cases)
        EXPECT_EQ(c.knob->getValue(), 0.25) << c.parameter;
    // The refresh only moves the knobs; it never writes the values back.
    EXPECT_TRUE(e.recorder.takeWrites().empty());
}

TEST_F(FrontPanel, KeysStepOneModelAndWrapAroundWithoutUndo)
{
    AmplifierFrontComponent& p = panel();
    const struct
    {
        FilmStripKickButton* key;
        int parameter;
        float before;
        float written;
    } cases[] = {
        {&p.impedanceCurveNextButton, 26, 1.0f, impedanceCurve[0]},
        {&p.impedanceCurvePreviousButton, 26, 0.0f, impedanceCurve[8]},
        {&p.impedanceCurveNextButton, 26, 0.30f, impedanceCurve[3]},
        {&p.impedanceCurvePreviousButton, 26, 0.30f, impedanceCurve[1]},
        {&p.cabinetNextButton, 30, 1.0f, cabinet1},
        {&p.cabinetNextButton, 30, cabinet22, cabinet1},
        {&p.cabinetPreviousButton, 30, 0.0f, cabinet22},
        {&p.cabinetNextButton, 30, 0.5f, cabinet13},
    };
    for (const auto& c : cases)
    {
        // The host value picks the starting model. For example, 0.30 × 9 = 2.7 is impedance curve
        // model 2 counted from zero, so Next writes model 3's middle, 3.5 / 9 = 0.39, and Previous
        // writes model 1's, 0.17. The edges 1.0 and 0.0 wrap to the first and the last model.
        e.hostSets(c.parameter, c.before);
        click(*c.key);
        const auto writes = e.recorder.takeWrites();
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].index, c.parameter);
        EXPECT_EQ(writes[0].value, c.written) << c.parameter << " from " << c.before;
    }
    // Keys leave no gesture and no undo action, unlike the knobs.
    EXPECT_TRUE(e.recorder.takeGestures().empty());
    EXPECT_EQ(e.undoActions(), 0);
}

TEST_F(FrontPanel, ListClickFillsEveryModelTicksTheCurrentOneAndWritesItsBandMiddle)
{
    AmplifierFrontComponent& p = panel();
    // The list holds no items until it is clicked; it is filled on demand.
    EXPECT_EQ(p.impedanceCurveList.getNumItems(), 0);
    e.hostSets(26, 0.30f);
    p.impedanceCurveList.clickCallback();
    ASSERT_EQ(p.impedanceCurveList.getNumItems(), 9);
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(p.impedanceCurveList.getItemText(i), "Impedance Curve " + juce::String(i + 1));
        EXPECT_EQ(p.impedanceCurveList.getItemId(i), i + 1);
    }
    // 0.30 lies in model 2 counted from zero, which is item id 3.
    EXPECT_EQ(p.impedanceCurveList.getSelectedId(), 3);
    // The value is written through a posted message, so it changes only once that message is
    // delivered.
    ASSERT_TRUE(deliverPostedMessages());
    // The host's 0.30 is replaced by the band middle of the ticked model, 2.5 / 9 = 0.28.
    EXPECT_EQ(e.value(26), impedanceCurve[2]);

    // Again, with the list filled from before: the same single write.
    e.hostSets(26, 0.95f);
    // The list already holds 9 items, so a second click must not refill it and must write once.
    p.impedanceCurveList.clickCallback();
    EXPECT_EQ(p.impedanceCurveList.getNumItems(), 9);
    // 0.95 × 9 = 8.55, model 8 counted from zero, which is item id 9.
    EXPECT_EQ(p.impedanceCurveList.getSelectedId(), 9);
    ASSERT_TRUE(deliverPostedMessages());
    const auto writes = e.recorder.takeWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].value, impedanceCurve[8]);

    e.hostSets(30, 1.0f);
    p.cabinetList.clickCallback();
    ASSERT_EQ(p.cabinetList.getNumItems(), 22);
    EXPECT_EQ(p.cabinetList.getItemText(0), "Cabinet 1");
    EXPECT_EQ(p.cabinetList.getItemText(21), "Cabinet 22");
    // 1.0 lies past the last band and shows the last model, item id 22.
    EXPECT_EQ(p.cabinetList.getSelectedId(), 22);
    // A choice in the list writes that model's band middle.
    p.cabinetList.setSelectedId(12, juce::sendNotificationSync);
    // A synchronous choice writes at once. Delivering posted messages afterwards must not write a
    // different value.
    EXPECT_EQ(e.value(30), cabinet12);
    ASSERT_TRUE(deliverPostedMessages());
    EXPECT_EQ(e.value(30), cabinet12);
    // Choosing from the lists records no undo action.
    EXPECT_EQ(e.undoActions(), 0);
}

TEST_F(FrontPanel, ListOpensItsPopUpWithTheCurrentModelTicked)
{
    AmplifierFrontComponent& p = panel();
    // The editor is put on the desktop and shown so the pop-up has a window to open over.
    e.editor->addToDesktop(0);
    e.editor->setVisible(true);
    e.hostSets(30, 0.5f);
    p.cabinetList.showPopup();
    ASSERT_TRUE(deliverPostedMessages());
    EXPECT_TRUE(p.cabinetList.isPopupActive());
    EXPECT_EQ(p.cabinetList.getNumItems(), 22);
    // 0.5 × 22 = 11, the twelfth model, so the list shows Cabinet 12 once the pop-up opens.
    EXPECT_EQ(p.cabinetList.getText(), "Cabinet 12");
    // Dismissed without a choice: the band middle written on the click stays.
    juce::PopupMenu::dismissAllActiveMenus();
    // pumpUntil keeps delivering messages until the pop-up has gone, or gives up and fails.
    EXPECT_TRUE(pumpUntil([&] { return !p.cabinetList.isPopupActive(); })) << "the list stays open";
    EXPECT_EQ(e.value(30), cabinet12);
    // Taken off the desktop again so no window outlives the test.
    e.editor->removeFromDesktop();
}
