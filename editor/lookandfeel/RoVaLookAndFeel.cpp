/*
 * Provides the editor's look-and-feel: a fixed palette set in the constructor, an embedded
 * typeface that becomes the default sans-serif and stands in for font families the platform lacks,
 * and custom drawing for buttons, title-bar buttons, combo boxes, labels, text editors, menus,
 * linear sliders, tooltips and table headers. The colours and the typeface are function-local
 * statics, so every instance shares one copy, made on first use. Combo box measures scale with the
 * box height against a 32-pixel full-size box. A ComboBoxWithClickCallback with a list row height
 * set gets its own popup options.
 */
#include "editor/lookandfeel/RoVaLookAndFeel.h"

#include "core/EmbeddedData.h"
#include "editor/controls/ComboBoxWithClickCallback.h"

// The embedded typeface: see editor/resources/fonts/ and its licence file.
QUARNET_EMBEDDED_FILE(quarnetEmbeddedFont);

namespace
{

// An outline rectangle: a rounded rectangle with square corners, one pixel.
void drawOutlineRectangle(juce::Graphics& g, juce::Rectangle<float> area)
{
    g.drawRoundedRectangle(area, 0.0f, 1.0f);
}

// (0.5, 0.5) to the far edges less half a pixel, never negative.
juce::Rectangle<float> insetBounds(float width, float height)
{
    // The half-pixel inset puts a one-pixel stroke on whole pixels inside the bounds; example: 100
    // x 30 gives (0.5, 0.5, 99, 29).
    return {0.5f, 0.5f, juce::jmax(width - 1.0f, 0.0f), juce::jmax(height - 1.0f, 0.0f)};
}

// The combo box's arrow and its text's inset are measured for the editor's
// boxes at full size, 32 pixels high; a lower box takes them in proportion,
// so that at half size the text keeps most of the box (1 for 32 and more).
float comboBoxMeasure(int boxHeight)
{
    // Example: a 16-pixel box gives 0.5, which halves the arrow and the text inset; a zero or
    // negative height gives 0.
    return juce::jlimit(0.0f, 1.0f, static_cast<float>(boxHeight) / 32.0f);
}

float limitedFontHeight(float height)
{
    // Keeps a control of zero or negative height from asking for a font height that is not
    // positive.
    return juce::jlimit(0.1f, 10000.0f, height);
}

// The families this platform's font list holds, asked once.
bool platformHasFamily(const juce::String& family)
{
    // The list is read on the first call and then kept, so families installed later are not seen.
    static const juce::StringArray families = juce::Font::findAllTypefaceNames();
    return families.contains(family, true);
}

} // namespace

// ---------------------------------------------------------------------------
// Process-wide colours and typeface

juce::Colour RoVaLookAndFeel::getDarkColour()
{
    static const juce::Colour colour(0xFF231F20);
    return colour;
}

juce::Colour RoVaLookAndFeel::getGreyColour()
{
    static const juce::Colour colour(0xFF959595);
    return colour;
}

juce::Colour RoVaLookAndFeel::getWhiteColour()
{
    static const juce::Colour colour(0xFFFFFFFF);
    return colour;
}

juce::Typeface::Ptr RoVaLookAndFeel::getEmbeddedTypeface()
{
    // Made once, from the embedded data, on the first call and shared by all instances; later
    // calls return the same pointer.
    static const juce::Typeface::Ptr typeface =
        juce::Typeface::createSystemTypefaceFor(quarnetEmbeddedFont, quarnetEmbeddedFont_size);
    return typeface;
}

juce::Font RoVaLookAndFeel::embeddedFont(float height)
{
    // Button text and combo box text use this: plain style, with the height clamped.
    return juce::Font(getEmbeddedTypeface()).withHeight(limitedFontHeight(height)).withStyle(juce::Font::plain);
}

// ---------------------------------------------------------------------------
// Construction

RoVaLookAndFeel::RoVaLookAndFeel()
{
    // Straight into the scheme, without deriving the colour table again: only
    // code that reads the scheme (the title-bar buttons) sees it.
    getCurrentColourScheme().setUIColour(ColourScheme::widgetBackground, juce::Colour(0xFF1F1F1F));

    // midGrey is the dark colour with half-transparent white laid over it; it fills hovered combo
    // boxes and hovered or pressed buttons.
    const juce::Colour dark = getDarkColour();
    const juce::Colour grey = getGreyColour();
    const juce::Colour white = getWhiteColour();
    const juce::Colour translucentWhite = white.withAlpha(static_cast<juce::uint8>(127));
    const juce::Colour midGrey = dark.overlaidWith(translucentWhite);
    const juce::Colour black(0xFF000000);
    const juce::Colour clear(0x00000000);

    // Labels get a clear background so that whatever lies under them shows; the slider text box
    // colours are cleared likewise.
    setColour(juce::ResizableWindow::backgroundColourId, black);
    setColour(juce::Label::backgroundColourId, clear);
    setColour(juce::ListBox::backgroundColourId, black);
    setColour(juce::ComboBox::backgroundColourId, dark);
    setColour(juce::ComboBox::buttonColourId, midGrey);
    setColour(juce::PopupMenu::backgroundColourId, dark);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, translucentWhite);
    setColour(juce::CaretComponent::caretColourId, white);
    setColour(juce::TextButton::buttonColourId, dark);
    setColour(juce::TextButton::buttonOnColourId, midGrey);
    setColour(juce::Slider::backgroundColourId, grey);
    setColour(juce::Slider::trackColourId, grey);
    setColour(juce::Slider::thumbColourId, white);
    setColour(juce::Slider::textBoxOutlineColourId, clear);
    setColour(juce::Slider::textBoxBackgroundColourId, clear);
    setColour(juce::Slider::textBoxHighlightColourId, clear);
    setColour(juce::TooltipWindow::backgroundColourId, grey);
    setColour(juce::TooltipWindow::textColourId, black);
    setColour(juce::TooltipWindow::outlineColourId, black);
    setColour(juce::AlertWindow::backgroundColourId, black);
    setColour(juce::TextEditor::backgroundColourId, dark);
    setColour(juce::TextEditor::highlightColourId, grey);
    setColour(juce::TextEditor::focusedOutlineColourId, white);
    setColour(juce::ScrollBar::thumbColourId, grey);

    // JUCE clears its typeface cache when this changes the default.
    setDefaultSansSerifTypeface(getEmbeddedTypeface());
}

juce::Typeface::Ptr RoVaLookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    const juce::String family = font.getTypefaceName();
    const bool placeholder = family == juce::Font::getDefaultSerifFontName() ||
                             family == juce::Font::getDefaultMonospacedFontName() ||
                             family == juce::Font::getDefaultSansSerifFontName();
    // A named family that is the embedded one, or that the platform lacks, gets the embedded
    // typeface, so a missing family is drawn in the embedded face. Families the system has, and
    // JUCE's placeholder names, go to the base class.
    if (!placeholder && (family == getEmbeddedTypeface()->getName() || !platformHasFamily(family)))
        return getEmbeddedTypeface();
    // The default sans-serif font resolves to the embedded typeface here.
    return juce::LookAndFeel_V4::getTypefaceForFont(font);
}

// ---------------------------------------------------------------------------
// Buttons

void RoVaLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const juce::Rectangle<float> area =
        insetBounds(static_cast<float>(button.getWidth()), static_cast<float>(button.getHeight()));

    // A toggled-on button at rest looks like any idle one. Hovered buttons
    // take the "on" colour as it is (contrasting by nothing would only add
    // rounding), pressed ones a shade darker.
    juce::Colour colour = button.findColour(juce::TextButton::buttonColourId);
    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
    {
        // A disabled button gets the on colour at half alpha; the idle colour keeps its alpha
        // whether the button is enabled or not.
        colour =
            button.findColour(juce::TextButton::buttonOnColourId).withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f);
        if (shouldDrawButtonAsDown)
            colour = colour.contrasting(0.2f);
    }

    g.setColour(colour);
    g.fillRect(area);
    // The outline takes the combo box's outline colour, so buttons and boxes share one border
    // colour.
    g.setColour(button.findColour(juce::ComboBox::outlineColourId));
    drawOutlineRectangle(g, area);
}

void RoVaLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The font is 60% of the button height, at most 16; example: a 20-pixel button gets 12, a
    // 40-pixel one gets 16.
    const juce::Font font = embeddedFont(juce::jmin(static_cast<float>(button.getHeight()) * 0.6f, 16.0f));
    g.setFont(font);
    g.setColour(
        button
            .findColour(button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
            .withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));

    // The vertical inset is 30% of the height, at most 4; the side inset is the smaller of a
    // quarter of the shorter side and 60% of the font height. Example: a 100 x 20 button with font
    // 12 gets yIndent 4, indent min(5, 7) = 5 and text width 90.
    const int yIndent = juce::jmin(4, juce::roundToInt(static_cast<float>(button.getHeight()) * 0.3f));
    const int indent =
        juce::jmin(juce::jmin(button.getWidth(), button.getHeight()) / 4, juce::roundToInt(font.getHeight() * 0.6f));
    const int textWidth = button.getWidth() - 2 * indent;
    // A button too narrow for both side insets draws no text, rather than asking for a zero or
    // negative width.
    if (textWidth > 0)
        g.drawFittedText(button.getButtonText(), indent, yIndent, textWidth, button.getHeight() - 2 * yIndent,
                         juce::Justification::centred, 2, 0.0f);
}

juce::Button* RoVaLookAndFeel::createDocumentWindowButton(int buttonType)
{
    const juce::Colour shapeColour(0xFFFFFFFF);
    const juce::Colour hoverColour(0xFFC95C7D);
    // The line shapes use a unit square with strokes 0.15 wide; paintButton scales each path to
    // fit, so only proportions matter.
    const float thickness = 0.15f;
    juce::Path shape;

    if (buttonType == juce::DocumentWindow::closeButton)
    {
        shape.addLineSegment({0.0f, 0.0f, 1.0f, 1.0f}, thickness);
        shape.addLineSegment({1.0f, 0.0f, 0.0f, 1.0f}, thickness);
        // The close and minimise buttons use the same path whether toggled or not.
        return new RoVaLookAndFeelDocumentWindowButton("close", shapeColour, hoverColour, shape, shape);
    }
    if (buttonType == juce::DocumentWindow::minimiseButton)
    {
        shape.addLineSegment({0.0f, 0.5f, 1.0f, 0.5f}, thickness);
        return new RoVaLookAndFeelDocumentWindowButton("minimise", shapeColour, hoverColour, shape, shape);
    }
    if (buttonType == juce::DocumentWindow::maximiseButton)
    {
        // A plus sign is shown while the button is not toggled; paintButton switches to the frame
        // below while it is toggled.
        shape.addLineSegment({0.5f, 0.0f, 0.5f, 1.0f}, thickness);
        shape.addLineSegment({0.0f, 0.5f, 1.0f, 0.5f}, thickness);

        // An open corner frame over a square: the window already fills the screen.
        juce::Path frame;
        frame.startNewSubPath(45.0f, 100.0f);
        frame.lineTo(0.0f, 100.0f);
        frame.lineTo(0.0f, 0.0f);
        frame.lineTo(100.0f, 0.0f);
        frame.lineTo(100.0f, 45.0f);
        frame.addRectangle(45.0f, 45.0f, 100.0f, 100.0f);
        // The frame is stroked 30 units wide on a 0..145 grid and replaced by its filled outline,
        // because paintButton fills paths rather than stroking them.
        juce::PathStrokeType(30.0f).createStrokedPath(frame, frame);
        return new RoVaLookAndFeelDocumentWindowButton("maximise", shapeColour, hoverColour, shape, frame);
    }
    // Any other button type gets no button from here.
    return nullptr;
}

RoVaLookAndFeelDocumentWindowButton::RoVaLookAndFeelDocumentWindowButton(const juce::String& name, juce::Colour shape,
                                                                         juce::Colour hover, const juce::Path& normal,
                                                                         const juce::Path& toggled)
    : juce::Button(name), shapeColour(shape), hoverColour(hover), normalShape(normal), toggledShape(toggled)
{
}

void RoVaLookAndFeelDocumentWindowButton::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                                      bool shouldDrawButtonAsDown)
{
    // The fill comes from the enclosing window's widgetBackground scheme colour, set in this
    // class's constructor; a button outside a window, or in a window whose look-and-feel is not
    // V4, keeps the fixed colour.
    juce::Colour background(0xFF808080);
    if (auto* window = findParentComponentOfClass<juce::ResizableWindow>())
        if (auto* lookAndFeel = dynamic_cast<juce::LookAndFeel_V4*>(&window->getLookAndFeel()))
            background =
                lookAndFeel->getCurrentColourScheme().getUIColour(juce::LookAndFeel_V4::ColourScheme::widgetBackground);
    g.fillAll(background);

    // The hover fill is the hover colour, at alpha 153 of 255 while the button is pressed or
    // disabled.
    const juce::Colour colour =
        (!isEnabled() || shouldDrawButtonAsDown) ? hoverColour.withAlpha(static_cast<juce::uint8>(153)) : hoverColour;
    if (shouldDrawButtonAsHighlighted)
        g.fillAll(colour);

    g.setColour(shapeColour);
    const juce::Path& shape = getToggleState() ? toggledShape : normalShape;
    // A square of the button's height is centred in the bounds and shrunk by 30% of its side on
    // each edge, so the shape fills the middle 40%; example: 30 pixels high gives a 12-pixel
    // square.
    const int side = getHeight();
    const juce::Rectangle<float> square = juce::Justification(juce::Justification::centred)
                                              .appliedToRectangle(juce::Rectangle<int>(side, side), getLocalBounds())
                                              .toFloat()
                                              .reduced(static_cast<float>(side) * 0.3f);
    g.fillPath(shape, shape.getTransformToScaleToFit(square, true));
}

// ---------------------------------------------------------------------------
// Text editors, popup menus, combo boxes, labels

void RoVaLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& textEditor)
{
    // No outline is drawn inside alert windows or on disabled editors, and a read-only editor
    // never takes the focused colour.
    if (dynamic_cast<juce::AlertWindow*>(textEditor.getParentComponent()) != nullptr || !textEditor.isEnabled())
        return;
    const bool focused = textEditor.hasKeyboardFocus(true) && !textEditor.isReadOnly();
    g.setColour(
        textEditor.findColour(focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    drawOutlineRectangle(g, {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)});
}

void RoVaLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    g.fillAll(findColour(juce::PopupMenu::backgroundColourId));
    // The outline is the menu's text colour at alpha 153, drawn along the full edge.
    g.setColour(findColour(juce::PopupMenu::textColourId).withAlpha(static_cast<juce::uint8>(153)));
    drawOutlineRectangle(g, {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)});
}

void RoVaLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                   juce::ComboBox& box)
{
    const float w = static_cast<float>(width);
    // Hovering over the box or any of its children swaps the fill to the button colour.
    g.setColour(
        box.findColour(box.isMouseOver(true) ? juce::ComboBox::buttonColourId : juce::ComboBox::backgroundColourId));
    g.fillRect(0.0f, 0.0f, w, static_cast<float>(height));
    g.setColour(box.findColour(juce::ComboBox::outlineColourId));
    drawOutlineRectangle(g, insetBounds(w, static_cast<float>(height)));

    // The integer division comes first: an odd height such as 31 puts the arrow's middle at 15.
    const float middle = static_cast<float>(height / 2);
    const float k = comboBoxMeasure(height);
    juce::Path arrow;
    // Example at full size (k = 1) on a 200-wide box: the arrow runs from x 183 through 187 to
    // 191, 5 pixels tall, stroked 2 wide.
    arrow.startNewSubPath(w - 17.0f * k, middle - 2.0f * k);
    arrow.lineTo(w - 13.0f * k, middle + 3.0f * k);
    arrow.lineTo(w - 9.0f * k, middle - 2.0f * k);
    g.setColour(box.findColour(juce::ComboBox::arrowColourId).withAlpha(box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath(arrow, juce::PathStrokeType(2.0f * k, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void RoVaLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    const float k = comboBoxMeasure(box.getHeight());
    // Leaves 4k on the left and 20k on the right for the arrow; at k = 1 a 200 x 32 box puts the
    // label at (4, 1, 176, 30).
    label.setBounds(juce::roundToInt(4.0f * k), 1, box.getWidth() - juce::roundToInt(24.0f * k), box.getHeight() - 2);
    label.setFont(embeddedFont(juce::jmin(static_cast<float>(box.getHeight()) * 0.6f, 16.0f)));
    label.setJustificationType(juce::Justification::centredLeft);
}

juce::PopupMenu::Options RoVaLookAndFeel::getOptionsForComboBoxPopupMenu(juce::ComboBox& box, juce::Label& label)
{
    juce::PopupMenu::Options options = juce::LookAndFeel_V4::getOptionsForComboBoxPopupMenu(box, label);
    // Only boxes of the click-callback class with a row height set get that row height. They also
    // get 0 in place of the selected item as the item that must be visible, so the list is placed
    // below or above the box instead of scrolled to put the current item over it.
    if (const auto* ours = dynamic_cast<const ComboBoxWithClickCallback*>(&box);
        ours != nullptr && ours->listRowHeight > 0)
        return options.withStandardItemHeight(ours->listRowHeight).withItemThatMustBeVisible(0);
    return options;
}

void RoVaLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    g.fillAll(label.findColour(juce::Label::backgroundColourId));

    // While the label is being edited, its text editor shows the text, so only the outline is
    // drawn here.
    if (!label.isBeingEdited())
    {
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        const juce::Font font = getLabelFont(label);
        g.setColour(label.findColour(juce::Label::textColourId).withMultipliedAlpha(alpha));
        g.setFont(font);
        const juce::Rectangle<int> textArea = getLabelBorderSize(label).subtractedFrom(label.getLocalBounds());
        // Allows as many lines as whole font heights fit in the text area, at least one; example:
        // a 40-pixel area with a 16-pixel font allows 2.
        g.drawFittedText(label.getText(), textArea, label.getJustificationType(),
                         juce::jmax(1, static_cast<int>(static_cast<float>(textArea.getHeight()) / font.getHeight())),
                         label.getMinimumHorizontalScale());
        g.setColour(label.findColour(juce::Label::outlineColourId).withMultipliedAlpha(alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour(label.findColour(juce::Label::outlineColourId));
    }
    drawOutlineRectangle(g, label.getLocalBounds().toFloat());
}

// ---------------------------------------------------------------------------
// Sliders, tooltips, table headers

void RoVaLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                       float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                       juce::Slider& slider)
{
    // Bar sliders and sliders with two or three values keep JUCE's own drawing; only single-thumb
    // linear sliders are drawn here.
    if (slider.isBar() || slider.isTwoValue() || slider.isThreeValue())
    {
        juce::LookAndFeel_V4::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                               slider);
        return;
    }

    const bool horizontal = slider.isHorizontal();
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    const float fw = static_cast<float>(width);
    const float fh = static_cast<float>(height);
    // The track is a quarter of the slider's thickness, at most 6 pixels.
    const float trackWidth = juce::jmin(6.0f, horizontal ? fh * 0.25f : fw * 0.25f);
    const juce::PathStrokeType stroke(trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    // Vertical tracks start at the bottom, so the value part grows upward from the minimum.
    const juce::Point<float> start =
        horizontal ? juce::Point<float>(fx, fy + fh * 0.5f) : juce::Point<float>(fx + fw * 0.5f, fy + fh);
    const juce::Point<float> end = horizontal ? juce::Point<float>(fx + fw, start.y) : juce::Point<float>(start.x, fy);
    juce::Path track;
    track.startNewSubPath(start);
    track.lineTo(end);
    g.setColour(slider.findColour(juce::Slider::backgroundColourId));
    g.strokePath(track, stroke);

    const juce::Point<float> valuePoint =
        horizontal ? juce::Point<float>(sliderPos, fy + fh * 0.5f) : juce::Point<float>(fx + fw * 0.5f, sliderPos);
    juce::Path value;
    value.startNewSubPath(start);
    value.lineTo(valuePoint);
    g.setColour(slider.findColour(juce::Slider::trackColourId));
    g.strokePath(value, stroke);

    const float thumb = static_cast<float>(getSliderThumbRadius(slider));
    // The thumb is a circle that many pixels across, centred on the value point and outlined in
    // black at a tenth of that width.
    const juce::Rectangle<float> thumbArea = juce::Rectangle<float>(thumb, thumb).withCentre(valuePoint);
    g.setColour(slider.findColour(juce::Slider::thumbColourId));
    g.fillEllipse(thumbArea);
    g.setColour(juce::Colour(0xFF000000));
    g.drawEllipse(thumbArea, thumb * 0.1f);
}

int RoVaLookAndFeel::getSliderThumbRadius(juce::Slider& slider)
{
    // Horizontal styles measure from the height, the others from the width: 85% of it, at most 12;
    // example: a horizontal slider 10 pixels high gets 8.
    switch (slider.getSliderStyle())
    {
        case juce::Slider::LinearHorizontal:
        case juce::Slider::LinearBar:
        case juce::Slider::TwoValueHorizontal:
        case juce::Slider::ThreeValueHorizontal:
            return juce::jmin(12, static_cast<int>(static_cast<float>(slider.getHeight()) * 0.85f));
        default:
            return juce::jmin(12, static_cast<int>(static_cast<float>(slider.getWidth()) * 0.85f));
    }
}

void RoVaLookAndFeel::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    g.setColour(findColour(juce::TooltipWindow::backgroundColourId));
    g.fillRect(0.0f, 0.0f, w, h);
    g.setColour(findColour(juce::TooltipWindow::outlineColourId));
    drawOutlineRectangle(g, insetBounds(w, h));

    // The text is bold at 13, wrapped into lines of balanced length no wider than 400, and centred
    // in the tooltip.
    juce::AttributedString string;
    string.setJustification(juce::Justification::centred);
    string.append(text, juce::Font(13.0f, juce::Font::bold), findColour(juce::TooltipWindow::textColourId));
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths(string, 400.0f);
    layout.draw(g, {0.0f, 0.0f, w, h});
}

void RoVaLookAndFeel::drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header,
                                            const juce::String& columnName, int, int width, int height,
                                            bool isMouseOver, bool isMouseDown, int columnFlags)
{
    const juce::Colour highlight = header.findColour(juce::TableHeaderComponent::highlightColourId);
    // A pressed column gets the full highlight, a hovered one the highlight at 62.5% of its alpha.
    if (isMouseDown)
        g.fillAll(highlight);
    else if (isMouseOver)
        g.fillAll(highlight.withMultipliedAlpha(0.625f));

    // 4 pixels of padding on each side, and never a negative width.
    juce::Rectangle<int> area(4, 0, juce::jmax(width - 8, 0), juce::jmax(height, 0));
    const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    const bool backwards = (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;
    if (forwards || backwards)
    {
        juce::Path arrow;
        // A unit triangle points up (negative y) for forward sorting and down for backward; its
        // slot is taken from the right of the text area, half the header height wide.
        arrow.addTriangle(0.0f, 0.0f, 0.5f, forwards ? -0.8f : 0.8f, 1.0f, 0.0f);
        const juce::Rectangle<float> arrowArea =
            area.removeFromRight(juce::jmin(area.getWidth(), height / 2)).reduced(2).toFloat();
        g.setColour(juce::Colour(0x99000000));
        g.fillPath(arrow, arrow.getTransformToScaleToFit(arrowArea, true));
    }

    g.setColour(header.findColour(juce::TableHeaderComponent::textColourId));
    // The column name is bold at 75% of the header height, on one line.
    g.setFont(juce::Font(limitedFontHeight(static_cast<float>(height) * 0.75f), juce::Font::bold));
    g.drawFittedText(columnName, area, juce::Justification::centredLeft, 1, 0.0f);
}
