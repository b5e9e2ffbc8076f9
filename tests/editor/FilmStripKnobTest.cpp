/*
 * Checks the film-strip controls and the icon button by painting them and reading pixels back. A
 * knob picks one frame of a vertical strip from its value, stretches that frame to its own size,
 * and keeps the resampled copy until the frame or the size changes. The toggle and kick buttons
 * show the strip's lower frame while on or held down. An icon button fits its image, aspect kept,
 * into a centred share of its bounds. Each frame check compares a pixel with frameColour of the
 * frame expected, and null images and a zero frame count are expected to draw nothing or fall
 * back.
 */
#include "editor/controls/FilmStripKnob.h"
#include "editor/controls/IconButton.h"

#include "editor/EditorTestSupport.h"
#include "support/MessageLoopWaiting.h"

#include <gtest/gtest.h>

using EditorTest::frameColour;
using EditorTest::makeStrip;
using EditorTest::pixelOf;

// ---------------------------------------------------------------------------
// Film-strip geometry and frame choice

TEST(FilmStripKnob, FrameHeightIsTheImageHeightOverTheFrameCount)
{
    // Three spare rows below the last frame: integer division drops them.
    const FilmStripKnob knob(makeStrip(5, 4, 129, 3), 129, "Gain");
    // Each frame is 5 x 4 and there are 129 of them, so 516 rows; the three spare rows make 519,
    // and 519 / 129 is still 4 in integer division.
    EXPECT_EQ(knob.getFrameWidth(), 5);
    EXPECT_EQ(knob.getFrameHeight(), 4);
    EXPECT_EQ(knob.getFrameCount(), 129);
    // On construction the knob takes one frame's size as its own size.
    EXPECT_EQ(knob.getWidth(), 5);
    EXPECT_EQ(knob.getHeight(), 4);
    EXPECT_EQ(knob.getName(), "Gain");
}

TEST(FilmStripKnob, ConstructionSetsUpARotaryKnobOverZeroToOne)
{
    FilmStripKnob knob(makeStrip(4, 4, 8), 8, {});
    EXPECT_EQ(knob.getMinimum(), 0.0);
    EXPECT_EQ(knob.getMaximum(), 1.0);
    EXPECT_EQ(knob.getInterval(), 0.0);
    EXPECT_EQ(knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ(knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_TRUE(knob.isDoubleClickReturnEnabled());
    EXPECT_EQ(knob.getDoubleClickReturnValue(), 0.5);
}

TEST(FilmStripKnob, ValuePicksItsFrame)
{
    // Every case agrees with the value times the frame count, rounded down and held to the last
    // frame. For example, 0.5 x 129 = 64.5 gives 64, 0.999 x 129 = 128.9 gives 128, 1.0 x 129 =
    // 129 is held to 128, and 0.34 x 3 = 1.02 gives 1.
    const struct
    {
        int frames;
        double value;
        int frame;
    } cases[] = {{129, 0.0, 0}, {129, 0.5, 64}, {129, 0.999, 128}, {129, 1.0, 128}, {3, 0.33, 0},
                 {3, 0.34, 1},  {3, 0.67, 2},   {3, 1.0, 2},       {128, 0.5, 64},  {101, 0.75, 75},
                 {1, 0.7, 0},   {2, 0.49, 0},   {2, 0.5, 1}};
    for (const auto& c : cases)
    {
        const FilmStripKnob knob(makeStrip(2, 2, c.frames), c.frames, {});
        EXPECT_EQ(knob.frameForValue(c.value), c.frame) << c.frames << " frames at " << c.value;
    }
    // Values no range holds never index outside the strip.
    const FilmStripKnob knob(makeStrip(2, 2, 10), 10, {});
    // NaN falls to the first frame, and a huge value falls to frame 9, the last of ten.
    EXPECT_EQ(knob.frameForValue(std::nan("")), 0);
    EXPECT_EQ(knob.frameForValue(-3.0), 0);
    EXPECT_EQ(knob.frameForValue(1.0e30), 9);
}

TEST(FilmStripKnob, PaintsItsFrameStretchedToItsSize)
{
    // Each 4 x 3 frame is stretched tenfold to 40 x 30. The centre pixel and the far corner (39,
    // 29) both must show the chosen frame, so the frame reaches the last pixel.
    FilmStripKnob knob(makeStrip(4, 3, 129), 129, {});
    knob.setSize(40, 30);
    for (const auto& [value, frame] : {std::pair<double, int>{0.5, 64}, {1.0, 128}, {0.0, 0}})
    {
        knob.setValue(value, juce::dontSendNotification);
        EXPECT_TRUE(EditorTest::sameColour(pixelOf(knob, 20, 15), frameColour(frame))) << value;
        EXPECT_TRUE(EditorTest::sameColour(pixelOf(knob, 39, 29), frameColour(frame))) << value;
    }
}

TEST(FilmStripKnob, ResampledFrameIsKeptUntilTheFrameOrTheSizeChanges)
{
    // An 8 x 8 frame drawn at 6 x 6 has to be resampled, which is what makes a kept copy
    // observable.
    FilmStripKnob knob(makeStrip(8, 8, 129), 129, {});
    knob.setSize(6, 6);
    knob.setValue(0.5, juce::dontSendNotification);
    // The first paint makes the resampled frame, and getScaledFrame then reads the kept copy.
    pixelOf(knob, 3, 3);
    // Held here, so that a new frame can never take the old one's place.
    const juce::Image firstFrame = knob.getScaledFrame();
    // A plain pointer on JUCE 7, a counted one on JUCE 8.
    const auto first = firstFrame.getPixelData();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(knob.getScaledFrameIndex(), 64);

    // Repaints, and a value within the same frame, resample nothing.
    pixelOf(knob, 3, 3);
    // 0.501 x 129 = 64.6, which still falls in frame 64, so the kept copy must serve.
    knob.setValue(0.501, juce::dontSendNotification);
    EXPECT_TRUE(EditorTest::sameColour(pixelOf(knob, 3, 3), frameColour(64)));
    EXPECT_EQ(knob.getScaledFrame().getPixelData(), first);

    // Another frame or another size: resampled once, then kept again.
    knob.setValue(0.9, juce::dontSendNotification);
    EXPECT_TRUE(EditorTest::sameColour(pixelOf(knob, 3, 3), frameColour(116)));
    const juce::Image secondFrame = knob.getScaledFrame();
    const auto second = secondFrame.getPixelData();
    EXPECT_NE(second, first);
    // A new size with the same frame resamples again, this time to the new width of 5.
    knob.setSize(5, 5);
    EXPECT_TRUE(EditorTest::sameColour(pixelOf(knob, 2, 2), frameColour(116)));
    EXPECT_NE(knob.getScaledFrame().getPixelData(), second);
    EXPECT_EQ(knob.getScaledFrame().getWidth(), 5);
}

TEST(FilmStripKnob, NullImageDrawsNothingAndStillTurns)
{
    // With a null image the knob has no size and no frames, yet as a slider it still holds a
    // value.
    FilmStripKnob knob(juce::Image(), 129, {});
    EXPECT_EQ(knob.getWidth(), 0);
    EXPECT_EQ(knob.getFrameHeight(), 0);
    knob.setSize(20, 20);
    EXPECT_EQ(pixelOf(knob, 10, 10).getAlpha(), 0);
    knob.setValue(0.3);
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.3);

    // A frame count of zero is taken as one frame, not as a division by zero.
    const FilmStripKnob single(makeStrip(3, 3, 1), 0, {});
    EXPECT_EQ(single.getFrameHeight(), 3);
}

// ---------------------------------------------------------------------------
// Mouse: right click types, left double click returns

TEST(FilmStripKnob, RightClickOpensTheValueLabelWithoutTurningTheKnob)
{
    // setValue here sends no notification, so only the mouse handlers could move the knob away
    // from 0.25.
    FilmStripKnob knob(makeStrip(10, 10, 16), 16, {});
    knob.setSize(40, 40);
    knob.setValue(0.25, juce::dontSendNotification);
    const juce::ModifierKeys right(juce::ModifierKeys::rightButtonModifier);

    // Without a label a right click does nothing at all.
    knob.mouseDown(EditorTest::mouseEvent(knob, {20.0f, 20.0f}, right));
    knob.mouseUp(EditorTest::mouseEvent(knob, {20.0f, 20.0f}, right));
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.25);

    // The mapper spans -12 to 12 dB with one decimal. Once the knob has the label, a right click
    // opens the label for typing.
    KnobListeningValueLabel label;
    knob.setValueLabel(&label, Vantor::ParameterTextToValueMapper(-12.0f, 12.0f, 1, Vantor::String("dB")));
    EXPECT_EQ(knob.getValueLabel(), &label);
    EXPECT_FALSE(label.isVisible());
    knob.mouseDown(EditorTest::mouseEvent(knob, {20.0f, 20.0f}, right));
    EXPECT_TRUE(label.isVisible());
    EXPECT_TRUE(label.isBeingEdited());
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.25);

    // A right double click does not return the knob either; a left one does.
    knob.mouseDoubleClick(EditorTest::mouseEvent(knob, {20.0f, 20.0f}, right, 2));
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.25);
    knob.mouseDoubleClick(
        EditorTest::mouseEvent(knob, {20.0f, 20.0f}, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 2));
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.5);
}

// ---------------------------------------------------------------------------
// Switches and push buttons

TEST(FilmStripButtons, ToggleShowsTheLowerFrameWhileOnAtAnySize)
{
    // The strip has two 6 x 5 frames, upper for off and lower for on. Stretched to 30 x 50, the
    // chosen frame must fill every checked corner.
    FilmStripToggleButton button(makeStrip(6, 5, 2), "Switch");
    EXPECT_EQ(button.getWidth(), 6);
    EXPECT_EQ(button.getHeight(), 5);
    EXPECT_EQ(button.getName(), "Switch");
    button.setSize(30, 50);
    EXPECT_TRUE(EditorTest::sameColour(pixelOf(button, 15, 49), frameColour(0)));
    button.setToggleState(true, juce::dontSendNotification);
    EXPECT_TRUE(EditorTest::sameColour(pixelOf(button, 15, 0), frameColour(1)));
    EXPECT_TRUE(EditorTest::sameColour(pixelOf(button, 29, 49), frameColour(1)));

    // Clicking toggles, as any toggle button.
    button.triggerClick();
    // triggerClick delivers its click through the message loop, so the state is awaited rather
    // than read at once.
    EXPECT_TRUE(quarnet_test::pumpUntil([&] { return !button.getToggleState(); })) << "still on";
}

TEST(FilmStripButtons, KickButtonShowsTheLowerFrameOnlyWhileHeldDown)
{
    FilmStripKickButton button(makeStrip(4, 8, 2), {});
    button.setSize(18, 36);
    EXPECT_TRUE(EditorTest::sameColour(pixelOf(button, 9, 18), frameColour(0)));
    // buttonOver still shows the upper frame; only buttonDown switches to the lower one. Going
    // back to normal leaves no toggle state behind.
    button.setState(juce::Button::buttonOver);
    EXPECT_TRUE(EditorTest::sameColour(pixelOf(button, 9, 18), frameColour(0)));
    button.setState(juce::Button::buttonDown);
    EXPECT_TRUE(EditorTest::sameColour(pixelOf(button, 9, 18), frameColour(1)));
    button.setState(juce::Button::buttonNormal);
    EXPECT_FALSE(button.getToggleState());
    EXPECT_TRUE(EditorTest::sameColour(pixelOf(button, 9, 18), frameColour(0)));
}

TEST(FilmStripButtons, NullImageDrawsNothing)
{
    // Null images give zero-sized buttons. Drawing them at 10 x 10 leaves the checked pixels
    // transparent, even with the toggle on.
    FilmStripToggleButton toggle(juce::Image(), {});
    FilmStripKickButton kick(juce::Image(), {});
    EXPECT_EQ(toggle.getWidth(), 0);
    EXPECT_EQ(kick.getHeight(), 0);
    toggle.setSize(10, 10);
    kick.setSize(10, 10);
    toggle.setToggleState(true, juce::dontSendNotification);
    EXPECT_EQ(pixelOf(toggle, 5, 5).getAlpha(), 0);
    EXPECT_EQ(pixelOf(kick, 5, 5).getAlpha(), 0);
}

// ---------------------------------------------------------------------------
// Icon buttons

TEST(IconButton, SquareIconFillsTheMiddleOfTheButtonAtItsScale)
{
    // A white 64 x 64 icon at scale 0.75. The button starts at the icon's size and shows no text
    // even though it has a name.
    juce::Image icon(juce::Image::ARGB, 64, 64, true);
    icon.clear(icon.getBounds(), juce::Colours::white);
    IconButton button(icon, 0.75f, "Next");
    EXPECT_EQ(button.getWidth(), 64);
    EXPECT_EQ(button.getHeight(), 64);
    EXPECT_EQ(button.getButtonText(), "");

    button.setSize(32, 32);
    // 0.75 of 32 is 24, centred with (32 - 24) / 2 = 4 on each side.
    EXPECT_EQ(button.iconArea(), juce::Rectangle<float>(4.0f, 4.0f, 24.0f, 24.0f));
    // The icon covers 4..27 and leaves the button's own background around it.
    button.setColour(juce::TextButton::buttonColourId, juce::Colours::black);
    button.setColour(juce::ComboBox::outlineColourId, juce::Colours::black);
    for (const auto& [x, y] : {std::pair<int, int>{4, 4}, {27, 27}, {16, 16}, {4, 27}})
        EXPECT_EQ(pixelOf(button, x, y), juce::Colours::white) << x << "," << y;
    for (const auto& [x, y] : {std::pair<int, int>{3, 16}, {28, 16}, {16, 3}, {16, 28}})
        EXPECT_NE(pixelOf(button, x, y), juce::Colours::white) << x << "," << y;
}

TEST(IconButton, WideIconKeepsItsAspectCentred)
{
    juce::Image icon(juce::Image::ARGB, 64, 32, true);
    icon.clear(icon.getBounds(), juce::Colours::white);
    // A 2:1 icon in a square area is limited by its width, so it leaves a band above and below.
    IconButton button(icon, 0.75f, {});
    button.setColour(juce::TextButton::buttonColourId, juce::Colours::black);
    button.setSize(36, 36);
    // 27 x 27 area from (4.5, 4.5): the icon is 27 x 13.5, centred at y 18.
    EXPECT_EQ(pixelOf(button, 18, 18), juce::Colours::white);
    EXPECT_NE(pixelOf(button, 18, 8), juce::Colours::white);
    EXPECT_NE(pixelOf(button, 18, 28), juce::Colours::white);

    // Without an image only the button background is drawn.
    IconButton empty(juce::Image(), 0.75f, {});
    EXPECT_EQ(empty.getWidth(), 0);
    empty.setColour(juce::TextButton::buttonColourId, juce::Colours::black);
    empty.setColour(juce::ComboBox::outlineColourId, juce::Colours::black);
    empty.setSize(32, 32);
    // The button background fills the middle, where an icon would otherwise be drawn.
    EXPECT_EQ(pixelOf(empty, 16, 16), juce::Colours::black);
}
