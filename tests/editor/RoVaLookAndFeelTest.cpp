/*
 * Tests the product's look-and-feel by checking its colour table, how it resolves typefaces, and
 * the pixels its drawing routines leave behind. Most tests use the ProductLook fixture, which
 * installs one RoVaLookAndFeel as JUCE's process-wide default for the length of a test. The shared
 * colours and typeface are checked without it, through static accessors. Drawing is checked in one
 * of two ways: a routine is called directly into a fresh transparent image through drawnAt, or the
 * look is attached to a component, sampled with EditorTest::pixelOf, and detached again before the
 * component goes.
 */
#include "editor/lookandfeel/RoVaLookAndFeel.h"

#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{

// The product's look-and-feel installed as JUCE's default for one test.
class ProductLook : public ::testing::Test
{
protected:
    // Installed in the constructor so that fonts and components made during the test resolve
    // through this look. The destructor body runs before the member is destroyed, so the default
    // is reset while the look still exists.
    ProductLook() { juce::LookAndFeel::setDefaultLookAndFeel(&look); }
    ~ProductLook() override { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }

    // The colour a look-and-feel routine leaves in the middle of a blank picture.
    template <typename Draw>
    static juce::Colour drawnAt(int width, int height, juce::Point<int> at, Draw&& draw)
    {
        // The last argument clears the image, so any pixel the routine leaves untouched reads as
        // fully transparent.
        juce::Image image(juce::Image::ARGB, width, height, true);
        {
            // The Graphics lives in its own scope, so it is gone before the pixel is read back.
            juce::Graphics g(image);
            draw(g);
        }
        return image.getPixelAt(at.x, at.y);
    }

    RoVaLookAndFeel look;
};

} // namespace

// A plain TEST with no fixture: the colours and typeface come from static accessors and need no
// installed look.
TEST(RoVaLookAndFeelShared, ColoursAndTypefaceAreProcessWide)
{
    EXPECT_EQ(RoVaLookAndFeel::getDarkColour(), juce::Colour(0xFF231F20));
    EXPECT_EQ(RoVaLookAndFeel::getGreyColour(), juce::Colour(0xFF959595));
    EXPECT_EQ(RoVaLookAndFeel::getWhiteColour(), juce::Colour(0xFFFFFFFF));
    const juce::Typeface::Ptr typeface = RoVaLookAndFeel::getEmbeddedTypeface();
    ASSERT_NE(typeface, nullptr);
    // Two calls return the same pointer, so the typeface is one shared instance rather than one
    // made per call.
    EXPECT_EQ(typeface.get(), RoVaLookAndFeel::getEmbeddedTypeface().get());
    EXPECT_EQ(typeface->getName(), "Roboto");
    // It has outlines to draw.
    juce::GlyphArrangement glyphs;
    // The word is laid out at height 20 and its path's width is measured. A face without glyph
    // outlines would give an empty path, and so no width.
    glyphs.addLineOfText(juce::Font(typeface).withHeight(20.0f), "Quarnet", 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath(outline);
    EXPECT_GT(outline.getBounds().getWidth(), 40.0f);
}

TEST_F(ProductLook, ConstructorSetsTheColourTable)
{
    // Each entry pairs a JUCE colour id with the ARGB value the constructor must set. A failing id
    // is printed in hex.
    const struct
    {
        int id;
        juce::uint32 argb;
    } colours[] = {{juce::ResizableWindow::backgroundColourId, 0xFF000000},
                   {juce::Label::backgroundColourId, 0x00000000},
                   {juce::ComboBox::backgroundColourId, 0xFF231F20},
                   {juce::ComboBox::buttonColourId, 0xFF918F8F},
                   {juce::PopupMenu::highlightedBackgroundColourId, 0x7FFFFFFF},
                   {juce::TextButton::buttonColourId, 0xFF231F20},
                   {juce::TextButton::buttonOnColourId, 0xFF918F8F},
                   {juce::Slider::trackColourId, 0xFF959595},
                   {juce::Slider::textBoxOutlineColourId, 0x00000000},
                   {juce::TooltipWindow::backgroundColourId, 0xFF959595},
                   {juce::TooltipWindow::textColourId, 0xFF000000},
                   {juce::TextEditor::focusedOutlineColourId, 0xFFFFFFFF},
                   {juce::ScrollBar::thumbColourId, 0xFF959595}};
    for (const auto& c : colours)
        EXPECT_EQ(look.findColour(c.id), juce::Colour(c.argb)) << std::hex << c.id;
    // The V4 scheme's widget background is checked apart from the id table, through the scheme
    // itself.
    EXPECT_EQ(look.getCurrentColourScheme().getUIColour(juce::LookAndFeel_V4::ColourScheme::widgetBackground),
              juce::Colour(0xFF1F1F1F));
}

TEST_F(ProductLook, DefaultSansSerifAndMissingFamiliesUseTheEmbeddedTypeface)
{
    const juce::Typeface* embedded = RoVaLookAndFeel::getEmbeddedTypeface().get();
    // Default-size fonts, a bold one, a named common family and a family that does not exist must
    // all give the embedded face, compared by pointer.
    for (const juce::Font& font : {juce::Font(12.0f), juce::Font(13.0f, juce::Font::bold),
                                   juce::Font("Arial", "Regular", 12.0f), juce::Font("No Such Family", 10.0f, 0)})
        EXPECT_EQ(font.getTypefacePtr().get(), embedded) << font.getTypefaceName();

    // A family this platform has keeps its own face.
    const juce::StringArray families = juce::Font::findAllTypefaceNames();
    // Prefers DejaVu Sans, else the first family the platform lists. The check is skipped when
    // nothing is listed or the family carries the embedded face's name.
    const juce::String installed = families.contains("DejaVu Sans") ? "DejaVu Sans" : families[0];
    if (installed.isNotEmpty() && installed != "Roboto")
    {
        EXPECT_NE(juce::Font(installed, 12.0f, 0).getTypefacePtr().get(), embedded);
    }
}

TEST_F(ProductLook, TextButtonsAreDarkUnlessHoveredOrPressed)
{
    juce::TextButton button("OK");
    button.setSize(40, 20);
    const juce::Point<int> middle(20, 10);
    // Red is passed as the button colour, yet the expected fills are the look's own, so the
    // routine must not use the colour it is handed.
    const auto fill = [&](bool highlighted, bool down)
    {
        return drawnAt(40, 20, middle,
                       [&](juce::Graphics& g)
                       { look.drawButtonBackground(g, button, juce::Colours::red, highlighted, down); });
    };

    EXPECT_EQ(fill(false, false), juce::Colour(0xFF231F20));
    button.setToggleState(true, juce::dontSendNotification);
    // The toggle stays on for the checks after it, so hover and press are tested on a toggled-on
    // button.
    EXPECT_EQ(fill(false, false), juce::Colour(0xFF231F20)) << "toggled on at rest";
    EXPECT_EQ(fill(true, false), juce::Colour(0xFF918F8F));
    EXPECT_EQ(fill(false, true), juce::Colour(0xFF918F8F).contrasting(0.2f));
    // Square corners: the corner pixel is the outline, not the background.
    button.setColour(juce::ComboBox::outlineColourId, juce::Colours::red);
    // With a red outline colour set, pixel (0, 0) is sampled. A rounded corner would leave it
    // transparent or blended, so a strongly red pixel with no green shows that the outline reaches
    // the corner.
    const juce::Colour corner =
        drawnAt(40, 20, {0, 0}, [&](juce::Graphics& g) { look.drawButtonBackground(g, button, {}, false, false); });
    EXPECT_GT(corner.getRed(), 60);
    EXPECT_EQ(corner.getGreen(), 0);
}

TEST_F(ProductLook, ComboBoxIsDarkWithTheMouseAway)
{
    juce::ComboBox box;
    box.setSize(100, 24);
    box.setLookAndFeel(&look);
    // Sampled at x 30, well left of the box's right edge.
    EXPECT_EQ(EditorTest::pixelOf(box, 30, 12), juce::Colour(0xFF231F20));
    box.setLookAndFeel(nullptr);
}

TEST_F(ProductLook, ComboBoxTextSitsLeftInTheEmbeddedFont)
{
    // The editor's boxes are 32 high at full size: the text starts 4 in and
    // leaves 24 for the arrow. Lower boxes (the editor at a smaller size)
    // take inset and arrow in proportion, so the text keeps its room.
    const struct
    {
        int width, height;
        juce::Rectangle<int> text;
        float fontHeight;
    } cases[] = {
        {120, 32, {4, 1, 96, 30}, 16.0f},
        {120, 40, {4, 1, 96, 38}, 16.0f},
        // 24 high (three quarters): inset 3, arrow 18.
        {48, 24, {3, 1, 30, 22}, 14.4f},
        // 16 high (half size): inset 2, arrow 12; "8x" keeps 20 of 32.
        {32, 16, {2, 1, 20, 14}, 9.6f},
    };
    // The cases fit one rule: the label starts at the inset, spans the box width minus the arrow,
    // and sits one pixel in from top and bottom. For example, 48 x 24 gives x 3, width 48 - 18 =
    // 30 and height 22. The font height fits 0.6 of the box height capped at 16, so 24 gives 14.4
    // and 40 gives 16.
    for (const auto& c : cases)
    {
        juce::ComboBox box;
        juce::Label label;
        box.setSize(c.width, c.height);
        look.positionComboBoxText(box, label);
        EXPECT_EQ(label.getBounds(), c.text) << c.width << " x " << c.height;
        EXPECT_EQ(label.getJustificationType(), juce::Justification::centredLeft);
        EXPECT_EQ(label.getFont().getTypefacePtr().get(), RoVaLookAndFeel::getEmbeddedTypeface().get());
        EXPECT_FLOAT_EQ(label.getFont().getHeight(), c.fontHeight);
    }
}

TEST_F(ProductLook, SliderThumbSizeFollowsTheSliderSide)
{
    juce::Slider slider;
    const struct
    {
        juce::Slider::SliderStyle style;
        int width, height, thumb;
    } cases[] = {{juce::Slider::LinearHorizontal, 200, 10, 8},
                 {juce::Slider::LinearHorizontal, 200, 40, 12},
                 {juce::Slider::LinearBar, 100, 5, 4},
                 {juce::Slider::LinearVertical, 10, 200, 8},
                 {juce::Slider::Rotary, 100, 5, 12}};
    // One slider is reused, with style and size reset for each case. The linear cases fit 0.8 of
    // the smaller side capped at 12: 10 gives 8, 5 gives 4, 40 gives 12. The rotary case gives 12
    // despite its 5-pixel side.
    for (const auto& c : cases)
    {
        slider.setSliderStyle(c.style);
        slider.setSize(c.width, c.height);
        EXPECT_EQ(look.getSliderThumbRadius(slider), c.thumb) << c.width << "x" << c.height;
    }
}

TEST_F(ProductLook, TitleBarButtonsHaveTheirShapesAndHoverColour)
{
    for (const auto& [kind, name] : {std::pair<int, const char*>{juce::DocumentWindow::closeButton, "close"},
                                     {juce::DocumentWindow::minimiseButton, "minimise"},
                                     {juce::DocumentWindow::maximiseButton, "maximise"}})
    {
        std::unique_ptr<juce::Button> button(look.createDocumentWindowButton(kind));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getName(), name);
    }
    // An unknown kind gives no button.
    EXPECT_EQ(look.createDocumentWindowButton(99), nullptr);

    std::unique_ptr<juce::Button> close(look.createDocumentWindowButton(juce::DocumentWindow::closeButton));
    close->setSize(30, 30);
    // The pixel checks call paintButton on the product's own button class, so the cast has to
    // succeed first.
    auto* windowButton = dynamic_cast<RoVaLookAndFeelDocumentWindowButton*>(close.get());
    ASSERT_NE(windowButton, nullptr);
    const auto pixel = [&](bool highlighted, juce::Point<int> at)
    { return drawnAt(30, 30, at, [&](juce::Graphics& g) { windowButton->paintButton(g, highlighted, false); }); };
    // Outside a window: grey; the white cross in the middle; hovered: the hover colour.
    EXPECT_EQ(pixel(false, {2, 2}), juce::Colour(0xFF808080));
    EXPECT_EQ(pixel(false, {15, 15}), juce::Colour(0xFFFFFFFF));
    EXPECT_EQ(pixel(true, {2, 2}), juce::Colour(0xFFC95C7D));
}

TEST_F(ProductLook, TooltipIsGreyWithABlackOutline)
{
    // With empty text, (100, 2) lies inside the fill and (0, 20) on the left edge, where the
    // outline is drawn.
    EXPECT_EQ(drawnAt(200, 40, {100, 2}, [&](juce::Graphics& g) { look.drawTooltip(g, "", 200, 40); }),
              juce::Colour(0xFF959595));
    const juce::Colour edge = drawnAt(200, 40, {0, 20}, [&](juce::Graphics& g) { look.drawTooltip(g, "", 200, 40); });
    EXPECT_LT(edge.getBrightness(), 0.5f);
}

TEST_F(ProductLook, LabelsHaveSquareOutlines)
{
    juce::Label label({}, "x");
    label.setSize(40, 16);
    label.setColour(juce::Label::outlineColourId, juce::Colours::red);
    label.setLookAndFeel(&look);
    // Opposite corners (0, 0) and (39, 15) are both fully red, so the outline is square and
    // reaches each corner pixel.
    EXPECT_EQ(EditorTest::pixelOf(label, 0, 0).getRed(), 255);
    EXPECT_EQ(EditorTest::pixelOf(label, 39, 15).getRed(), 255);
    label.setLookAndFeel(nullptr);
}
