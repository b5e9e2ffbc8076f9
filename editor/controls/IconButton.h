#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A text button without text that draws an icon over the look-and-feel's
// button background: the icon fits, aspect kept and centred, into the middle
// iconScale of the button's width and height.
class IconButton : public juce::TextButton
{
public:
    // The button starts at the image's size.
    IconButton(const juce::Image& icon, float iconScale, const juce::String& componentName);
    ~IconButton() override;

    void paint(juce::Graphics& g) override;

    // The area the icon is fitted into, in the button's coordinates.
    juce::Rectangle<float> iconArea() const;

    juce::Image image;
    float iconScale;

private:
    JUCE_DECLARE_NON_COPYABLE(IconButton)
};
