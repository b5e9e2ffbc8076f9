#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The product's look for every JUCE component of the editor and of the
// standalone window: dark boxes with square corners, white and grey
// highlights, and one embedded typeface as the default sans-serif font (also
// for fonts that name a family this platform does not have).
class RoVaLookAndFeel : public juce::LookAndFeel_V4
{
public:
    RoVaLookAndFeel();

    // The product's colours and its typeface, shared by every look-and-feel,
    // editor and panel of the process; created on first use.
    static juce::Colour getDarkColour();
    static juce::Colour getGreyColour();
    static juce::Colour getWhiteColour();
    static juce::Typeface::Ptr getEmbeddedTypeface();

    // juce::Button::LookAndFeelMethods
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
    // juce::TextEditor::LookAndFeelMethods
    void drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& textEditor) override;
    // juce::PopupMenu::LookAndFeelMethods
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    // juce::ComboBox::LookAndFeelMethods
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
    void positionComboBoxText(juce::ComboBox& box, juce::Label& label) override;
    // JUCE's list of a combo box; a ComboBoxWithClickCallback may ask for
    // rows of its own and the whole list on the screen.
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu(juce::ComboBox& box, juce::Label& label) override;
    // juce::Label::LookAndFeelMethods
    void drawLabel(juce::Graphics& g, juce::Label& label) override;
    // juce::Slider::LookAndFeelMethods
    void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    int getSliderThumbRadius(juce::Slider& slider) override;
    // juce::DocumentWindow::LookAndFeelMethods
    juce::Button* createDocumentWindowButton(int buttonType) override;
    // juce::TooltipWindow::LookAndFeelMethods
    void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override;
    // juce::TableHeaderComponent::LookAndFeelMethods
    void drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header, const juce::String& columnName,
                               int columnId, int width, int height, bool isMouseOver, bool isMouseDown,
                               int columnFlags) override;

    // The embedded typeface for the default sans-serif font and for any family
    // this platform lacks ("Arial" on most Linux systems); the platform's face
    // otherwise.
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;

    // The embedded typeface at that height, plain.
    static juce::Font embeddedFont(float height);

private:
    JUCE_DECLARE_NON_COPYABLE(RoVaLookAndFeel)
};

// A title-bar button of a document window: a filled shape on the window's
// widget background, the hover colour behind it while the mouse is over it.
class RoVaLookAndFeelDocumentWindowButton : public juce::Button
{
public:
    RoVaLookAndFeelDocumentWindowButton(const juce::String& name, juce::Colour shapeColour, juce::Colour hoverColour,
                                        const juce::Path& normalShape, const juce::Path& toggledShape);

    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Colour shapeColour;
    juce::Colour hoverColour;
    juce::Path normalShape;
    juce::Path toggledShape;
};
