/*
 * Tests of the editor's resize helper, which sizes and centres child components from positions
 * given in the editor's 1620 x 775 reference size. The fixture builds an editor on a one-parameter
 * test processor, and resizeEditorTo changes only the width, so the scale s is width / 1620. The
 * tests cover half-to-even rounding of scaled lengths and a smallest scale that limits size but
 * not position. They also cover a component's size being remembered the first time it is scaled,
 * moves that keep the size, transforms, null components and a zero reference width.
 */
#include "framework/juce_ext/ComponentResizeHelper.h"
#include "framework/juce_ext/AudioApplicationEditor.h"

#include "juce_ext/EditorTestProcessor.h"

#include <gtest/gtest.h>

using QuarnetTest::EditorTestProcessor;
using Vantor::juce_ext::AudioApplicationEditor;
using Vantor::juce_ext::ComponentResizeHelper;

namespace
{

// An editor with the product's reference size, resized to a given width.
class ScaledEditor : public ::testing::Test
{
protected:
    // The reference size is set after construction, so every test starts from the same 1620 x 775
    // reference.
    ScaledEditor() : processor({0.5f}), editor(processor, {}) { editor.setReferenceSize(1620, 775); }

    ComponentResizeHelper& helper() { return *editor.getResizeHelper(); }

    // The height is kept as it is, because only the width sets the scale.
    void resizeEditorTo(int width) { editor.setSize(width, editor.getHeight()); }

    EditorTestProcessor processor;
    AudioApplicationEditor editor;
};

} // namespace

TEST_F(ScaledEditor, PlaceScalesTheSizeAndCentresOnTheScaledPoint)
{
    resizeEditorTo(810); // s = 0.5
    juce::Component component;
    component.setSize(101, 51);
    // The point (20, 25) becomes (10, 12.5) at s = 0.5, and the y coordinate rounds to 12.
    helper().placeComponent(&component, 20, 25);
    // 50.5 gives 50, 25.5 gives 26 (halves to even).
    EXPECT_EQ(component.getWidth(), 50);
    EXPECT_EQ(component.getHeight(), 26);
    // 12.5 gives 12.
    EXPECT_EQ(component.getBounds().getCentre(), juce::Point<int>(10, 12));
}

TEST_F(ScaledEditor, PlaceWithASmallestScaleShrinksTheSizeNoFurther)
{
    juce::Component component;
    component.setSize(40, 16);
    const struct
    {
        int width;
        juce::Rectangle<int> bounds;
    } cases[] = {
        // Above the smallest scale as placeComponent places it: s = 0.875,
        // 35 x 14 centred on (175, 175).
        {1417, {158, 168, 35, 14}},
        // At or below 0.75 the size is 30 x 12; the centre still follows s.
        {1215, {135, 144, 30, 12}},
        {810, {85, 94, 30, 12}},
    };
    for (const auto& c : cases)
    {
        resizeEditorTo(c.width);
        // The same component is placed again each time: its remembered 40 x 16 is scaled, not its
        // current bounds.
        helper().placeComponent(&component, 200, 200, 0.75);
        EXPECT_EQ(component.getBounds(), c.bounds) << c.width;
    }
    // The size is remembered at first sight, as placeComponent remembers it.
    EXPECT_EQ(helper().sizes.count, 1);
    resizeEditorTo(1620);
    helper().placeComponent(&component, 200, 200, 0.75);
    // At s = 1 the remembered 40 x 16 comes back, centred on (200, 200), which puts its top-left
    // at (180, 192).
    EXPECT_EQ(component.getBounds(), juce::Rectangle<int>(180, 192, 40, 16));
}

TEST_F(ScaledEditor, ScaledLengthsRoundHalvesToEven)
{
    resizeEditorTo(810);
    struct Case
    {
        int reference;
        int expected;
    };
    // At s = 0.5: 5 → 2.5 → 2, 7 → 3.5 → 4, 9 → 4.5 → 4, 3 → 1.5 → 2, and negative halves round
    // the same way (-5 → -2, -7 → -4).
    const Case cases[] = {{5, 2}, {7, 4}, {9, 4}, {-5, -2}, {-7, -4}, {1620, 810}, {0, 0}, {3, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(helper().scaled(c.reference), c.expected) << c.reference;

    resizeEditorTo(1215);              // s = 0.75
    EXPECT_EQ(helper().scaled(2), 2);  // 1.5 gives 2
    EXPECT_EQ(helper().scaled(10), 8); // 7.5 gives 8
    EXPECT_EQ(helper().scaled(6), 4);  // 4.5 gives 4
    EXPECT_DOUBLE_EQ(helper().getScale(), 0.75);
}

TEST_F(ScaledEditor, SizeIsRememberedAtFirstSightAndScaledFromThere)
{
    resizeEditorTo(810);
    juce::Component component;
    component.setSize(100, 40);
    // First seen at half size: 100 x 40 is taken as its reference size.
    helper().scaleComponent(&component);
    // The component is not placed, so it stays at the origin and only its size changes.
    EXPECT_EQ(component.getBounds(), juce::Rectangle<int>(0, 0, 50, 20));
    // Scaling again does not shrink it twice: the remembered size counts.
    helper().scaleComponent(&component);
    EXPECT_EQ(component.getBounds(), juce::Rectangle<int>(0, 0, 50, 20));

    resizeEditorTo(1620);
    // Back at s = 1, the remembered 100 x 40 is used and not the shrunken 50 x 20.
    helper().placeComponent(&component, 300, 200);
    EXPECT_EQ(component.getWidth(), 100);
    EXPECT_EQ(component.getHeight(), 40);
    EXPECT_EQ(component.getBounds().getCentre(), juce::Point<int>(300, 200));
    EXPECT_EQ(helper().sizes.count, 1);
}

TEST_F(ScaledEditor, EditorHeightPlaysNoPart)
{
    // The height is far from 775 × 0.5, yet 80 x 60 still halves to 40 x 30, so only the width
    // drives s.
    editor.setSize(810, 2000);
    juce::Component component;
    component.setSize(80, 60);
    helper().scaleComponent(&component);
    EXPECT_EQ(component.getBounds(), juce::Rectangle<int>(0, 0, 40, 30));
}

TEST_F(ScaledEditor, MoveKeepsTheSizeAndRemembersNothing)
{
    resizeEditorTo(810);
    juce::Component component;
    component.setSize(30, 10);
    helper().moveComponent(&component, 400, 100);
    EXPECT_EQ(component.getWidth(), 30);
    EXPECT_EQ(component.getHeight(), 10);
    // The centre (400, 100) scales to (200, 50), while the 30 x 10 size is left unscaled.
    EXPECT_EQ(component.getBounds().getCentre(), juce::Point<int>(200, 50));
    EXPECT_EQ(helper().sizes.count, 0);

    // The size at the first scaling is what is remembered.
    component.setSize(60, 20);
    helper().scaleComponent(&component);
    // Because the move remembered nothing, the 60 x 20 present at the first scaling becomes the
    // reference, giving 30 x 10 at s = 0.5.
    EXPECT_EQ(component.getBounds(), juce::Rectangle<int>(0, 0, 30, 10));
}

TEST_F(ScaledEditor, CentreTakesATransformIntoAccount)
{
    juce::Component component;
    component.setSize(40, 20);
    component.setTransform(juce::AffineTransform::translation(100.0f, 30.0f));
    helper().placeComponent(&component, 500, 300);
    // getBoundsInParent applies the 100 x 30 translation, so this centre holds only if placement
    // allows for the transform.
    EXPECT_EQ(component.getBoundsInParent().getCentre(), juce::Point<int>(500, 300));
    helper().moveComponent(&component, 250, 120);
    EXPECT_EQ(component.getBoundsInParent().getCentre(), juce::Point<int>(250, 120));
}

TEST_F(ScaledEditor, NullComponentsAreIgnored)
{
    helper().scaleComponent(nullptr);
    helper().placeComponent(nullptr, 1, 2);
    helper().moveComponent(nullptr, 1, 2);
    EXPECT_EQ(helper().sizes.count, 0);
}

// With a zero reference width the test expects the placed component to collapse to 0 x 0.
TEST(ComponentResizeHelperWithoutReferenceWidth, ScaleWithoutMeaningPlacesAtTheOrigin)
{
    EditorTestProcessor processor({0.5f});
    AudioApplicationEditor editor(processor, {});
    editor.setReferenceSize(0, 0);
    editor.setSize(300, 200);
    juce::Component component;
    component.setSize(40, 20);
    editor.getResizeHelper()->placeComponent(&component, 10, 10);
    EXPECT_EQ(component.getWidth(), 0);
    EXPECT_EQ(component.getHeight(), 0);
}
