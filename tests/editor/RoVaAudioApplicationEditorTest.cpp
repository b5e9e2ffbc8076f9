// The editor as a whole: what the processor's createEditor gives, its
// children, the start size and the window scale, the size button, the view
// switch, the routing selector, the refresh, and what happens when editors
// close.

#include "editor/RoVaEditorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

using namespace EditorTest;
using Editor = RoVaAudioApplicationEditor;

namespace
{

std::vector<juce::Component*> childrenWithoutBadge(const juce::Component& parent)
{
    std::vector<juce::Component*> children;
    for (juce::Component* child : parent.getChildren())
#if JUCE_MAJOR_VERSION < 8
        if (dynamic_cast<juce::JUCESplashScreen*>(child) == nullptr)
#endif
            children.push_back(child);
    return children;
}

} // namespace

// ---------------------------------------------------------------------------
// What the processor opens

TEST(EditorStructure, ProcessorOpensThisEditorWithItsRefreshTimerRunning)
{
    RoVaAudioApplication processor;
    EXPECT_TRUE(processor.hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
    auto* ours = dynamic_cast<RoVaAudioApplicationEditor*>(editor.get());
    ASSERT_NE(ours, nullptr);
    EXPECT_TRUE(ours->isTimerRunning());
    EXPECT_EQ(ours->getTimerInterval(), 33);
    EXPECT_EQ(&ours->processor, &processor);
    EXPECT_EQ(ours->getName(), "");
    processor.editorBeingDeleted(editor.get());
}

TEST(EditorStructure, ChildrenInTheirOrderWithTheirNames)
{
    EditorOnProcessor e;
    Editor& editor = *e.editor;
    // The tooltip window keeps itself on top of its siblings.
    const std::vector<juce::Component*> expected = {
        &editor.frontPanel,           &editor.backPanel,       &editor.footer,
        &editor.windowSizeButton,     &editor.presetSelector,  &editor.nextPresetButton,
        &editor.previousPresetButton, &editor.routingSelector, &editor.versionLabel,
        &editor.resizeCorner,         &editor.tooltipWindow};
    EXPECT_EQ(childrenWithoutBadge(editor), expected);
    EXPECT_EQ(editor.frontPanel.getName(), "AmpView");
    EXPECT_EQ(editor.backPanel.getName(), "AmpView");
    EXPECT_EQ(editor.footer.getName(), "Footer");
    // The panels show no start-up badge of their own inside the editor.
    for (juce::Component* panel :
         {static_cast<juce::Component*>(&editor.frontPanel), static_cast<juce::Component*>(&editor.backPanel),
          static_cast<juce::Component*>(&editor.footer)})
        EXPECT_EQ(childrenWithoutBadge(*panel).size(), static_cast<size_t>(panel->getNumChildComponents()));
    EXPECT_EQ(editor.versionLabel.getText(), "v1.0.0");
    EXPECT_EQ(editor.versionLabel.getJustificationType(), juce::Justification::right);
    EXPECT_FLOAT_EQ(editor.versionLabel.getFont().getHeight(), 12.0f);
    EXPECT_EQ(editor.versionLabel.getFont().getTypefacePtr(), RoVaLookAndFeel::getEmbeddedTypeface());
}

// ---------------------------------------------------------------------------
// Start size and scale

TEST(EditorStartSize, StoredScaleOnADisplay)
{
    using Area = std::optional<juce::Rectangle<int>>;
    const Area fullHd = juce::Rectangle<int>(0, 0, 1920, 1080);
    const Area laptop = juce::Rectangle<int>(0, 0, 1366, 768);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        Vantor::Variant scale;
        Area display;
        int width, height;
    } cases[] = {
        {Vantor::Variant(1.0), fullHd, 1620, 775},
        {Vantor::Variant(0.75), fullHd, 1215, 581},
        {Vantor::Variant(0.5), fullHd, 810, 387},
        // Never below half size, the smallest the corner allows: below it
        // values and captions no longer show; above full size as stored.
        {Vantor::Variant(0.3), fullHd, 810, 387},
        {Vantor::Variant(0.49), fullHd, 810, 387},
        {Vantor::Variant(1.0e-300), fullHd, 810, 387},
        {Vantor::Variant(1.1), fullHd, 1782, 852},
        // Too large: 0.9 of the largest scale that fits, in single precision:
        // 0.9f * (1366 / 1620 as float) = 0.7588889.
        {Vantor::Variant(1.0), laptop, 1229, 588},
        // On a larger display that is more than full size: 0.9f * (1920 / 1620
        // as float) = 1.0666666 in single precision, so 1727.99989 x 826.67.
        {Vantor::Variant(1.0e30), fullHd, 1727, 826},
        // The display's height limits here: 0.9f * (620 / 775 as float) =
        // 0.71999997 in single precision, so 1166.4 x 557.99998.
        {Vantor::Variant(1.0), Area(juce::Rectangle<int>(0, 0, 1800, 620)), 1166, 557},
        // Exactly the display's size fits.
        {Vantor::Variant(1.0), Area(juce::Rectangle<int>(100, 0, 1620, 775)), 1620, 775},
        // A display on which 0.9 of what fits is below half size: half size.
        {Vantor::Variant(1.0), Area(juce::Rectangle<int>(0, 0, 800, 600)), 810, 387},
        // Scales that would open no editor at all: full size.
        {Vantor::Variant(0.0), fullHd, 1620, 775},
        {Vantor::Variant(-0.5), fullHd, 1620, 775},
        {Vantor::Variant(nan), fullHd, 1620, 775},
        {Vantor::Variant(inf), fullHd, 1620, 775},
        {Vantor::Variant(), fullHd, 1620, 775},
        {Vantor::Variant("0.5"), fullHd, 1620, 775},
        // No display to fit, or one without area: full size.
        {Vantor::Variant(0.5), std::nullopt, 1620, 775},
        {Vantor::Variant(2.0), std::nullopt, 1620, 775},
        {Vantor::Variant(0.5), Area(juce::Rectangle<int>()), 1620, 775},
    };
    for (const auto& c : cases)
    {
        const juce::Point<int> size = Editor::startSize(c.scale, c.display);
        EXPECT_EQ(size, juce::Point<int>(c.width, c.height))
            << "scale " << text(c.scale) << (c.scale.isDouble() ? std::to_string(c.scale.getDouble()) : "")
            << (c.display ? " on " + c.display->toString().toStdString() : " without display");
    }
}

TEST(EditorStartSize, OpensAtTheStoredScaleAndTheRefreshStoresTheScaleItShows)
{
    // The test display is 1920 x 1080.
    ASSERT_EQ(Editor::mainDisplayArea(), std::optional<juce::Rectangle<int>>(juce::Rectangle<int>(0, 0, 1920, 1080)));
    EditorOnProcessor e;
    EXPECT_EQ(e.editor->getWidth(), 1620);
    EXPECT_EQ(e.editor->getHeight(), 775);
    EXPECT_EQ(e.processor.getSessionMetadata(RoVaMetadata::guiScalingFactorKey).getDouble(), 1.0);

    // As on a 1366 x 768 display: the editor shows 1229 x 588 and keeps 1229/1620.
    e.editor->setSize(1229, 588);
    e.tick();
    EXPECT_EQ(e.processor.getSessionMetadata(RoVaMetadata::guiScalingFactorKey).getDouble(), 1229.0 / 1620.0);

    // A reopened editor comes back at that scale.
    e.editor.reset();
    Editor again(e.processor);
    EXPECT_EQ(again.getWidth(), 1229);
    EXPECT_EQ(again.getHeight(), 587);

    // A stored scale below what the corner allows opens at half size, and
    // the refresh keeps that.
    e.processor.setSessionMetadata(RoVaMetadata::guiScalingFactorKey, Vantor::Variant(0.3));
    {
        Editor small(e.processor);
        EXPECT_EQ(small.getWidth(), 810);
        EXPECT_EQ(small.getHeight(), 387);
        small.setVisible(true);
        small.timerCallback();
        EXPECT_EQ(e.processor.getSessionMetadata(RoVaMetadata::guiScalingFactorKey).getDouble(), 0.5);
    }

    // A stored scale of nothing usable opens at full size.
    for (const Vantor::Variant& bad :
         {Vantor::Variant(0.0), Vantor::Variant(-1.0), Vantor::Variant(std::numeric_limits<double>::quiet_NaN())})
    {
        e.processor.setSessionMetadata(RoVaMetadata::guiScalingFactorKey, bad);
        Editor reopened(e.processor);
        EXPECT_EQ(reopened.getWidth(), 1620);
        EXPECT_EQ(reopened.getHeight(), 775);
    }
}

TEST(EditorSize, CornerLimitsAreHalfAndFullSizeAtTheReferenceAspect)
{
    EditorOnProcessor e;
    juce::ComponentBoundsConstrainer& limits = e.editor->sizeConstrainer;
    EXPECT_EQ(limits.getMinimumWidth(), 810);
    EXPECT_EQ(limits.getMinimumHeight(), 387);
    EXPECT_EQ(limits.getMaximumWidth(), 1620);
    EXPECT_EQ(limits.getMaximumHeight(), 775);
    EXPECT_DOUBLE_EQ(limits.getFixedAspectRatio(), 1620.0 / 775.0);
    EXPECT_EQ(e.editor->resizeCorner.getBounds(), juce::Rectangle<int>(1604, 759, 16, 16));

    // Dragging the corner far out or far in stops at the limits.
    limits.setBoundsForComponent(e.editor.get(), {0, 0, 4000, 3000}, false, false, true, true);
    EXPECT_EQ(e.editor->getBounds(), juce::Rectangle<int>(0, 0, 1620, 775));
    limits.setBoundsForComponent(e.editor.get(), {0, 0, 100, 50}, false, false, true, true);
    EXPECT_EQ(e.editor->getWidth(), 810);
    EXPECT_NEAR(e.editor->getHeight(), 387, 1);
    EXPECT_EQ(e.editor->resizeCorner.getBounds(),
              juce::Rectangle<int>(e.editor->getWidth() - 16, e.editor->getHeight() - 16, 16, 16));
}

TEST(EditorSize, SizeButtonStepsHalfThreeQuartersFull)
{
    EditorOnProcessor e;
    Editor& editor = *e.editor;
    editor.setTopLeftPosition(30, 40);
    const struct
    {
        int width, height, nextWidth, nextHeight;
    } cases[] = {{1620, 775, 810, 387},  {810, 387, 1215, 581},  {1215, 581, 1620, 775},
                 {1200, 574, 1620, 775}, {1199, 574, 1620, 775}, {1198, 573, 1215, 581},
                 {1000, 478, 1215, 581}, {1605, 768, 810, 387},  {600, 287, 1215, 581}};
    for (const auto& c : cases)
    {
        editor.setSize(c.width, c.height);
        editor.windowSizeButton.onClick();
        EXPECT_EQ(editor.getBounds(), juce::Rectangle<int>(30, 40, c.nextWidth, c.nextHeight)) << c.width;
        // The next tick keeps the new scale.
        e.tick();
        EXPECT_EQ(e.processor.getSessionMetadata(RoVaMetadata::guiScalingFactorKey).getDouble(), c.nextWidth / 1620.0);
    }
}

// ---------------------------------------------------------------------------
// On the display

// Runs on the test process's private display at 1920 x 1080, and again on
// smaller ones (tests/CMakeLists.txt registers it once per screen size): a
// new editor opens at full size or at 0.9 of what fits, and the size button
// never takes it beyond that, pressed as a user presses it.
TEST(EditorOnTheDisplay, OpensAndStepsWithinTheScreen)
{
    const std::optional<juce::Rectangle<int>> display = Editor::mainDisplayArea();
    ASSERT_TRUE(display.has_value());
    using Size = juce::Point<int>;
    const struct
    {
        int width, height;
        Size opens;
        std::vector<Size> steps;
    } screens[] = {
        // Room for every step: half, three quarters, full size, half.
        {1920, 1080, {1620, 775}, {{810, 387}, {1215, 581}, {1620, 775}, {810, 387}}},
        // 0.9f * (1366 / 1620 as float) = 0.7588889: 1229 x 588. Three
        // quarters fit, full size does not: the step stops at 1229 x 588,
        // and from there the next press goes to half size.
        {1366, 768, {1229, 588}, {{810, 387}, {1215, 581}, {1229, 588}, {810, 387}}},
        // 0.9f * (1024 / 1620 as float) = 0.5688889: 921 x 440; three
        // quarters do not fit either.
        {1024, 600, {921, 440}, {{810, 387}, {921, 440}, {810, 387}}},
    };
    const auto* screen =
        std::find_if(std::begin(screens), std::end(screens),
                     [&](const auto& s) { return display->getWidth() == s.width && display->getHeight() == s.height; });
    ASSERT_NE(screen, std::end(screens)) << "no sizes for a display of " << display->toString();

    EditorOnScreen onScreen;
    ASSERT_NE(onScreen.editor, nullptr);
    Editor& editor = *onScreen.editor;
    const auto size = [&] { return Size(editor.getWidth(), editor.getHeight()); };
    EXPECT_EQ(size(), screen->opens);
    EXPECT_TRUE(display->contains(editor.getScreenBounds())) << editor.getScreenBounds().toString();
    for (const Size& next : screen->steps)
    {
        ASSERT_TRUE(onScreen.clickAt(editor.windowSizeButton));
        ASSERT_TRUE(pumpUntilAfterInput([&] { return size() == next; }))
            << size().toString() << " for " << next.toString();
        EXPECT_TRUE(display->contains(editor.getScreenBounds())) << editor.getScreenBounds().toString();
    }
}

// The amplifier's model lists, opened with a click on their display windows
// at the size the editor opens at and at half size: every model shows at
// once, the whole list on the screen.
TEST(EditorOnTheDisplay, ModelListsOpenWholeOnTheScreen)
{
    const std::optional<juce::Rectangle<int>> display = Editor::mainDisplayArea();
    ASSERT_TRUE(display.has_value());
    EditorOnScreen onScreen;
    ASSERT_NE(onScreen.editor, nullptr);
    Editor& editor = *onScreen.editor;
    // JUCE's list window is the one desktop window it names "menu".
    const auto listWindow = []() -> juce::Component*
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (juce::Component* window = juce::Desktop::getInstance().getComponent(i);
                window->getName() == "menu" && window->isShowing())
                return window;
        return nullptr;
    };
    for (const int width : {editor.getWidth(), 810})
    {
        const juce::Point<int> size = Editor::sizeAt(width / 1620.0);
        editor.setSize(size.x, size.y);
        for (const auto& [list, models] :
             {std::pair(&editor.frontPanel.cabinetList, 22), std::pair(&editor.frontPanel.impedanceCurveList, 9)})
        {
            SCOPED_TRACE("width " + std::to_string(width) + ", " + std::to_string(models) + " models");
            ASSERT_TRUE(onScreen.clickAt(*list));
            juce::Component* window = nullptr;
            // The list opens at the press; the release must have been taken
            // too before the list is dismissed, or a release still queued
            // would open it again (a combo box opens its list on a release
            // inside it when none is open).
            ASSERT_TRUE(pumpUntilAfterInput(
                [&] {
                    return (window = listWindow()) != nullptr &&
                           !juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
                }))
                << "no list window, or the click's release not taken";
            EXPECT_TRUE(display->contains(window->getScreenBounds())) << window->getScreenBounds().toString();
            EXPECT_EQ(window->getNumChildComponents(), models);
            for (juce::Component* row : window->getChildren())
                EXPECT_TRUE(window->getLocalBounds().contains(row->getBounds()))
                    << row->getBounds().toString() << " in " << window->getLocalBounds().toString();
            juce::PopupMenu::dismissAllActiveMenus();
            ASSERT_TRUE(pumpUntil([&] { return listWindow() == nullptr; })) << "the list window stays";
        }
    }
}

// ---------------------------------------------------------------------------
// Layout

TEST(EditorLayout, OwnControlsScaleToHalfSizeAndNoControlOfTheStripOverlapsAnother)
{
    EditorOnProcessor e;
    Editor& editor = *e.editor;
    const std::vector<juce::Component*> own = {&editor.windowSizeButton,     &editor.presetSelector,
                                               &editor.previousPresetButton, &editor.nextPresetButton,
                                               &editor.routingSelector,      &editor.versionLabel};
    editor.setSize(1620, 775);
    std::vector<Placement> full;
    for (juce::Component* child : own)
        full.push_back(placementOf(*child));
    for (int size : {0, 1})
    {
        editor.setSize(size == 0 ? 1620 : 810, size == 0 ? 775 : 387);
        for (size_t i = 0; i < own.size(); ++i)
            EXPECT_EQ(placementOf(*own[i]), scaledPlacement(full[i], size == 0 ? 1.0 : 0.5))
                << own[i]->getName() << " at " << editor.getWidth();
        // The panels keep their reference size times the scale, rounded (halves
        // to even): at half size 810 x 388, just covering the editor.
        for (juce::Component* panel :
             {static_cast<juce::Component*>(&editor.frontPanel), static_cast<juce::Component*>(&editor.backPanel),
              static_cast<juce::Component*>(&editor.footer)})
            EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, size == 0 ? 1620 : 810, size == 0 ? 775 : 388));
    }
    EXPECT_EQ(editor.windowSizeButton.findColour(juce::TextButton::buttonColourId), juce::Colour(0xFF000000));

    // The editor's own controls, its resize corner and every control the
    // footer shows (not its invisible click areas): none covers another or
    // leaves the editor, at any size.
    std::vector<juce::Component*> controls = own;
    controls.push_back(&editor.resizeCorner);
    for (juce::Component* child : editor.footer.getChildren())
        if (child->isVisible() && child->getAlpha() > 0.0f)
            controls.push_back(child);
    for (const juce::Point<int> size : everyEditorSize())
    {
        editor.setSize(size.x, size.y);
        ASSERT_TRUE(apartAndInside(controls, editor)) << "editor " << size.x << " x " << size.y;
    }
}

TEST(EditorLayout, BackgroundCoversTheEditorAndTheSizeButtonDrawsItsIcon)
{
    EditorOnProcessor e;
    Editor& editor = *e.editor;
    const juce::Image background = RoVaResourceLoader::getImage("Background.png");
    ASSERT_TRUE(background.isValid()) << "the tests' resource archive";
    editor.setSize(810, 387);
    juce::Image picture(juce::Image::ARGB, 810, 387, true);
    {
        juce::Graphics g(picture);
        editor.paint(g);
    }
    // Stretched: the picture's corner pixels land on the editor's corners.
    EXPECT_TRUE(sameColour(picture.getPixelAt(0, 0), background.getPixelAt(0, 0), 12));
    EXPECT_TRUE(sameColour(picture.getPixelAt(809, 386), background.getPixelAt(1619, 774), 12));
}

// ---------------------------------------------------------------------------
// Legible at every size

namespace
{

// The smallest text that still reads: the combo boxes' text at half size is
// 9.6 pixels high.
constexpr float smallestTextHeight = 9.0f;

// The footer's captions, centred where the artwork prints them (the legends
// of tools/artwork's background).
struct Caption
{
    const char* text;
    int x, y;
};
const Caption footerCaptions[] = {{"EQ CURVE", 401, 714}, {"OVERSAMPLING", 1312, 714}, {"INPUT", 506, 741},
                                  {"OUTPUT", 1114, 741},  {"IMP. CURVE", 1366, 757},   {"POWER AMP", 1460, 757}};

// The box of a caption's printed pixels in the background picture, in
// reference pixels: the light print near its centre on the dark steel.
juce::Rectangle<int> printedBox(const juce::Image& background, const Caption& caption)
{
    juce::Rectangle<int> box;
    for (int y = caption.y - 7; y <= caption.y + 7; ++y)
        for (int x = caption.x - 50; x <= caption.x + 50; ++x)
            if (background.getPixelAt(x, y).getBrightness() > 0.45f)
                box = box.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : box.getUnion({x, y, 1, 1});
    return box;
}

// Where a reference box shows at a scale: every pixel it touches, and one
// more around it, over which resampling the picture spreads the print.
juce::Rectangle<int> scaledOutwards(juce::Rectangle<int> box, double scale)
{
    const int left = static_cast<int>(std::floor(box.getX() * scale));
    const int top = static_cast<int>(std::floor(box.getY() * scale));
    return juce::Rectangle<int>(left, top, static_cast<int>(std::ceil(box.getRight() * scale)) - left,
                                static_cast<int>(std::ceil(box.getBottom() * scale)) - top)
        .expanded(1);
}

// The pixels of an area that show print (clearly lighter than the steel
// around it) in the picture without the controls, and something else in the
// picture with them: the print the controls hide.
int hiddenPrint(const juce::Image& withoutControls, const juce::Image& withControls, juce::Rectangle<int> area)
{
    int hidden = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const juce::Colour bare = withoutControls.getPixelAt(x, y);
            if (bare.getBrightness() > 0.3f &&
                std::abs(withControls.getPixelAt(x, y).getBrightness() - bare.getBrightness()) > 0.05f)
                ++hidden;
        }
    return hidden;
}

// A text shows whole and readable in a label: the label's font is at least
// smallestTextHeight high, and the text at that font, squeezed no more than
// the label lets it be (JUCE's 0.7 where the label names no limit), fits the
// label's text area.
::testing::AssertionResult showsWhole(juce::Label& label, const juce::String& text)
{
    const juce::Font font = label.getLookAndFeel().getLabelFont(label);
    const float squeeze = label.getMinimumHorizontalScale() > 0.0f
                              ? label.getMinimumHorizontalScale()
                              : juce::Font::getDefaultMinimumHorizontalScaleFactor();
    const juce::Rectangle<int> area =
        label.getLookAndFeel().getLabelBorderSize(label).subtractedFrom(label.getLocalBounds());
    const float needed = font.getStringWidthFloat(text) * squeeze;
    if (font.getHeight() >= smallestTextHeight && needed < static_cast<float>(area.getWidth()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << text << "\" at " << font.getHeight() << " px needs " << needed
                                         << " px of a text area " << area.toString();
}

juce::Label& textOf(juce::ComboBox& box)
{
    for (juce::Component* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return *label;
    throw std::logic_error("a combo box without its label");
}

} // namespace

TEST(EditorLegibility, EveryValueShowsAndNoControlCoversACaptionAtEverySize)
{
    EditorOnProcessor e;
    Editor& editor = *e.editor;
    FooterComponent& footer = editor.footer;
    const juce::Image background = RoVaResourceLoader::getImage("Background.png");
    ASSERT_TRUE(background.isValid()) << "the tests' resource archive";
    std::vector<std::pair<const char*, juce::Rectangle<int>>> captions;
    for (const Caption& caption : footerCaptions)
    {
        captions.emplace_back(caption.text, printedBox(background, caption));
        ASSERT_FALSE(captions.back().second.isEmpty()) << caption.text;
    }

    // What each control may show: the longest texts of the levels, every item
    // of the lists, the version and the last cabinet.
    std::vector<std::pair<juce::Label*, juce::StringArray>> texts = {
        {&footer.inputValueLabel, {"-12.0 dB", "12.0 dB"}},
        {&footer.outputValueLabel, {"-24.0 dB", "24.0 dB"}},
        {&editor.versionLabel, {editor.versionLabel.getText()}},
        {&editor.backPanel.leftCabinetLabel, {"Cabinet 22"}},
        {&editor.backPanel.rightCabinetLabel, {"Cabinet 22"}},
        {&textOf(editor.presetSelector), {editor.presetSelector.getText()}},
    };
    for (juce::ComboBox* box : {&editor.routingSelector, &footer.eqCurveList, &footer.oversamplingChoice})
    {
        juce::StringArray items;
        for (int i = 0; i < box->getNumItems(); ++i)
            items.add(box->getItemText(i));
        ASSERT_FALSE(items.isEmpty());
        texts.emplace_back(&textOf(*box), items);
    }

    // Every control that shows in the footer's strip, but the invisible
    // click areas.
    std::vector<juce::Component*> controls = {&editor.presetSelector, &editor.previousPresetButton,
                                              &editor.nextPresetButton, &editor.routingSelector};
    for (juce::Component* child : footer.getChildren())
        if (child->isVisible() && child->getAlpha() > 0.0f)
            controls.push_back(child);

    editor.setSize(1620, 775);
    const Placement inputLabelAtFullSize = placementOf(footer.inputValueLabel);
    const Placement outputLabelAtFullSize = placementOf(footer.outputValueLabel);

    // Half size (the smallest the corner allows) to full size.
    for (const int width : {810, 900, 1000, 1215, 1400, 1620})
    {
        editor.setSize(width, juce::roundToInt(width * 775.0 / 1620.0));
        const double scale = width / 1620.0;
        SCOPED_TRACE("width " + std::to_string(width));

        // The value labels scale with the editor, their size down to three
        // quarters.
        const double labelScale = std::max(scale, 0.75);
        for (const auto& [label, atFullSize] : {std::pair(&footer.inputValueLabel, inputLabelAtFullSize),
                                                std::pair(&footer.outputValueLabel, outputLabelAtFullSize)})
        {
            EXPECT_EQ(placementOf(*label), scaledPlacement(atFullSize, scale, labelScale));
            EXPECT_LE(label->getBottom(), editor.getHeight());
            for (juce::Component* other : controls)
            {
                if (other != label)
                {
                    EXPECT_FALSE(label->getBoundsInParent().intersects(other->getBoundsInParent()))
                        << label->getBoundsInParent().toString() << " and " << other->getBoundsInParent().toString();
                }
            }
        }

        // The captions as the editor shows them, with and without its controls.
        const auto picture = [&] { return editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f); };
        for (juce::Component* control : controls)
            control->setVisible(false);
        const juce::Image withoutControls = picture();
        for (juce::Component* control : controls)
            control->setVisible(true);
        const juce::Image withControls = picture();
        for (const auto& [text, box] : captions)
        {
            const juce::Rectangle<int> printed = scaledOutwards(box, scale).getIntersection(editor.getLocalBounds());
            EXPECT_EQ(hiddenPrint(withoutControls, withControls, printed), 0) << text << " at " << printed.toString();
        }

        for (auto& [label, shown] : texts)
            for (const juce::String& text : shown)
                EXPECT_TRUE(showsWhole(*label, text));
    }
}

// ---------------------------------------------------------------------------
// Front and back

TEST(EditorView, ClickOverTheAmplifierTurnsItAroundAndTheViewIsKept)
{
    EditorOnProcessor e;
    Editor& editor = *e.editor;
    EXPECT_EQ(editor.activeView, 0);
    EXPECT_TRUE(editor.frontPanel.isVisible());
    EXPECT_FALSE(editor.backPanel.isVisible());
    EXPECT_EQ(e.session(RoVaMetadata::activeViewKey), "AmplifierFront");

    for (int size : {1620, 810})
    {
        editor.setSize(size, size == 1620 ? 775 : 387);
        const double s = size / 1620.0;
        // The footer lets the click through to its view switch; elsewhere in
        // its area clicks reach the amplifier panel beneath.
        juce::Component* hit = editor.getComponentAt(juce::roundToInt(810 * s), juce::roundToInt(300 * s));
        ASSERT_EQ(hit, &editor.footer.viewSwitch);
        EXPECT_EQ(editor.getComponentAt(juce::roundToInt(60 * s), juce::roundToInt(600 * s)),
                  editor.activeView == 0 ? static_cast<juce::Component*>(&editor.frontPanel) : &editor.backPanel);
        const int before = editor.activeView;
        click(*hit);
        EXPECT_EQ(editor.activeView, 1 - before);
        EXPECT_EQ(editor.frontPanel.isVisible(), editor.activeView == 0);
        EXPECT_EQ(editor.backPanel.isVisible(), editor.activeView == 1);
        EXPECT_EQ(e.session(RoVaMetadata::activeViewKey), editor.activeView == 1 ? "AmplifierBack" : "AmplifierFront");
    }
    // Two clicks: front again. One more, and a reopened editor shows the back.
    click(editor.footer.viewSwitch);
    ASSERT_EQ(editor.activeView, 1);
    e.editor.reset();
    Editor again(e.processor);
    EXPECT_EQ(again.activeView, 1);
    EXPECT_TRUE(again.backPanel.isVisible());
    EXPECT_FALSE(again.frontPanel.isVisible());
}

TEST(EditorView, AnyOtherStoredViewOpensTheFrontAndIsWrittenBack)
{
    RoVaAudioApplication processor;
    for (const Vantor::Variant& stored :
         {Vantor::Variant("amplifierback"), Vantor::Variant("Back"), Vantor::Variant(), Vantor::Variant(1.0)})
    {
        processor.setSessionMetadata(RoVaMetadata::activeViewKey, stored);
        Editor editor(processor);
        EXPECT_EQ(editor.activeView, 0);
        EXPECT_EQ(text(processor.getSessionMetadata(RoVaMetadata::activeViewKey)), "AmplifierFront");
    }
}

// ---------------------------------------------------------------------------
// Routing selector

class RoutingSelector : public ::testing::Test
{
protected:
    void open(int outputs)
    {
        const juce::AudioChannelSet set =
            outputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(set);
        layout.outputBuses.add(set);
        ASSERT_TRUE(e.processor.setBusesLayout(layout));
        e.editor = std::make_unique<Editor>(e.processor);
        e.editor->setVisible(true);
    }
    void setRouting(const char* routing)
    {
        e.processor.setProgramMetadata(RoVaMetadata::routingKey, Vantor::Variant(routing));
    }
    juce::StringArray items() const
    {
        juce::StringArray texts;
        for (int i = 0; i < selector().getNumItems(); ++i)
            texts.add(juce::String(selector().getItemId(i)) + " " + selector().getItemText(i));
        return texts;
    }
    ComboBoxWithClickCallback& selector() const { return e.editor->routingSelector; }

    EditorOnProcessor e;
};

TEST_F(RoutingSelector, ItemsFollowTheOutputCount)
{
    open(2);
    EXPECT_EQ(items(), juce::StringArray({"1 Mono", "2 Mono/Stereo", "3 Stereo"}));
    EXPECT_EQ(selector().getSelectedId(), 1);
    open(1);
    EXPECT_EQ(items(), juce::StringArray({"1 Mono"}));
    // Refilled before the list opens.
    selector().addItem("stale", 9);
    selector().clickCallback();
    EXPECT_EQ(items(), juce::StringArray({"1 Mono"}));
}

TEST_F(RoutingSelector, ShowsTheProgramsRoutingAndWarnsWhenTheOutputsCannotCarryIt)
{
    const struct
    {
        int outputs;
        const char* routing;
        int selectedId;
        const char* shown;
        bool red;
    } cases[] = {{2, "Mono", 1, "Mono", false},     {2, "Mono/Stereo", 2, "Mono/Stereo", false},
                 {2, "Stereo", 3, "Stereo", false}, {1, "Mono", 1, "Mono", false},
                 {1, "Stereo", 0, "Stereo", true},  {1, "Mono/Stereo", 0, "Mono/Stereo", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.outputs) + " outputs, " + c.routing);
        open(c.outputs);
        setRouting(c.routing);
        e.tick();
        EXPECT_EQ(selector().getSelectedId(), c.selectedId);
        EXPECT_EQ(selector().getText(), c.shown);
        EXPECT_EQ(selector().findColour(juce::ComboBox::textColourId), juce::Colour(c.red ? 0xFFFF0000 : 0xFFFFFFFF));
        EXPECT_EQ(selector().getTooltip(), c.red ? "Unsupported routing mode!\nCheck your audio/track settings and "
                                                   "enable at least 2 output channels"
                                                 : "");
        EXPECT_TRUE(selector().isEnabled());
        // A second tick changes nothing that is shown.
        e.tick();
        EXPECT_EQ(selector().getText(), c.shown);
    }
}

TEST_F(RoutingSelector, LockedRoutingDisablesTheSelectorAndShowsTheLock)
{
    open(2);
    setRouting("Stereo");
    e.processor.setSessionMetadata(RoVaMetadata::routingLockedKey, Vantor::Variant("Mono/Stereo"));
    e.tick();
    EXPECT_FALSE(selector().isEnabled());
    EXPECT_EQ(selector().getText(), "Mono/Stereo");
    EXPECT_EQ(selector().getSelectedId(), 2);
    e.processor.setSessionMetadata(RoVaMetadata::routingLockedKey, Vantor::Variant());
    e.tick();
    EXPECT_TRUE(selector().isEnabled());
    EXPECT_EQ(selector().getText(), "Stereo");
}

TEST_F(RoutingSelector, ChoiceNotYetDeliveredIsNotOverwrittenAndThenSetsTheRouting)
{
    open(2);
    selector().setSelectedId(3, juce::sendNotificationAsync);
    e.tick();
    EXPECT_EQ(selector().getSelectedId(), 3);
    ASSERT_TRUE(pumpUntil([&] { return !selector().hasPendingChange(); })) << "the choice was not delivered";
    EXPECT_EQ(text(e.processor.getProgramMetadata(RoVaMetadata::routingKey)), "Stereo");
    e.tick();
    EXPECT_EQ(selector().getSelectedId(), 3);
}

// ---------------------------------------------------------------------------
// Refresh

TEST(EditorRefresh, PresetButtonsAndTheUnsavedMarkFollowTheBank)
{
    EditorOnProcessor e;
    Editor& editor = *e.editor;
    e.tick();
    EXPECT_FALSE(editor.nextPresetButton.isEnabled());
    EXPECT_FALSE(editor.previousPresetButton.isEnabled());
    EXPECT_EQ(editor.presetSelector.findColour(juce::ComboBox::arrowColourId), juce::Colour(0xFFF5F5F5));

    Vantor::ProgramBank* bank = e.processor.findCurrentBank();
    ASSERT_NE(bank, nullptr);
    Vantor::Program second("Second", *bank->programs[0]);
    bank->addProgram(second, false);
    e.processor.findCurrentProgram()->unsaved = true;
    e.tick();
    EXPECT_TRUE(editor.nextPresetButton.isEnabled());
    EXPECT_TRUE(editor.previousPresetButton.isEnabled());
    EXPECT_EQ(editor.presetSelector.findColour(juce::ComboBox::arrowColourId), juce::Colour(0xFFFF0000));
}

TEST(EditorRefresh, RefreshSendsNothingToTheHostWhileTheHostAutomates)
{
    EditorOnProcessor e;
    Editor& editor = *e.editor;
    std::atomic<bool> stop{false};
    std::thread automation(
        [&]
        {
            std::mt19937 generator(11);
            std::uniform_real_distribution<float> value(0.0f, 1.0f);
            std::uniform_int_distribution<int> which(0, 37);
            while (!stop.load())
                e.processor.getParameters()[which(generator)]->setValueNotifyingHost(value(generator));
        });
    for (int tick = 0; tick < 300; ++tick)
    {
        if (tick == 150)
            editor.setActiveView(1);
        e.tick();
    }
    stop = true;
    automation.join();

    int fromEditor = 0;
    for (const ParameterRecorder::Write& write : e.recorder.takeWrites())
        fromEditor += write.fromMessageThread ? 1 : 0;
    EXPECT_EQ(fromEditor, 0);
    EXPECT_TRUE(e.recorder.takeGestures().empty());
    EXPECT_EQ(e.undoActions(), 0);

    // The controls show the host's last values.
    e.tick();
    EXPECT_FLOAT_EQ(static_cast<float>(editor.footer.inputKnob.getValue()), e.value(0));
    EXPECT_FLOAT_EQ(static_cast<float>(editor.backPanel.biasKnob.getValue()), e.value(20));
}

// ---------------------------------------------------------------------------
// Closing

TEST(EditorLifetime, LookAndFeelStaysWithTheEditorsStillOpen)
{
    RoVaAudioApplication first;
    RoVaAudioApplication second;
    auto a = std::make_unique<Editor>(first);
    juce::Label outside;
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &a->lookAndFeel);
    auto b = std::make_unique<Editor>(second);
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &b->lookAndFeel);
    EXPECT_EQ(&a->footer.oversamplingChoice.getLookAndFeel(), &a->lookAndFeel);

    // The newer one closes: the older one keeps its look, and JUCE's default
    // (windows, dialogs, menus) is a look that still exists.
    b.reset();
    EXPECT_EQ(&a->getLookAndFeel(), &a->lookAndFeel);
    EXPECT_EQ(&a->footer.oversamplingChoice.getLookAndFeel(), &a->lookAndFeel);
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &a->lookAndFeel);
    EXPECT_EQ(&outside.getLookAndFeel(), &a->lookAndFeel);

    // Opened the other way round and closed oldest first.
    b = std::make_unique<Editor>(second);
    a.reset();
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &b->lookAndFeel);
    EXPECT_EQ(&b->presetSelector.getLookAndFeel(), &b->lookAndFeel);
    b.reset();
    EXPECT_EQ(dynamic_cast<RoVaLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_EQ(dynamic_cast<RoVaLookAndFeel*>(&outside.getLookAndFeel()), nullptr);
}

TEST(EditorLifetime, ClosingDuringADragEndsTheGesture)
{
    EditorOnProcessor e;
    Editor& editor = *e.editor;
    FilmStripKnob& gain = editor.frontPanel.gainKnob;
    const juce::Point<float> centre = gain.getLocalBounds().getCentre().toFloat();
    MouseGesture drag(gain, centre);
    drag.dragTo(centre.translated(0.0f, -30.0f));
    ASSERT_EQ(e.recorder.takeGestures(), std::vector<int>{7});
    ASSERT_GT(e.value(7), 0.5f);

    e.editor.reset();
    EXPECT_EQ(e.recorder.takeGestures(), std::vector<int>{-1 - 7});
    EXPECT_EQ(e.undoActions(), 1);
}

TEST(EditorLifetime, EditorsOpenAndCloseWhileTheAudioThreadRuns)
{
    RoVaAudioApplication processor;
    processor.prepareToPlay(48000.0, 256);
    BlockPlayer audio(processor);
    for (int round = 0; round < 8; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(70);
        processor.editorBeingDeleted(editor.get());
        editor.reset();
    }
    EXPECT_TRUE(audio.playsOn(20));
    audio.stop();
    EXPECT_GT(audio.played(), 20);
}
