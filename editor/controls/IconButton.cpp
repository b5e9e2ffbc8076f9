/*
 * Draws the look-and-feel's button background, then an icon fitted into a centred area whose sides
 * are the button's sides times iconScale.
 */
#include "editor/controls/IconButton.h"

IconButton::IconButton(const juce::Image& icon, float scale, const juce::String& componentName)
    : juce::TextButton(componentName), image(icon), iconScale(scale)
{
    // The name is the component's only: the button shows no text.
    setButtonText({});
    setSize(image.isValid() ? image.getWidth() : 0, image.isValid() ? image.getHeight() : 0);
}

IconButton::~IconButton() = default;

juce::Rectangle<float> IconButton::iconArea() const
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    // Example: a 40 x 20 button at scale 0.5 gives the area (10, 5, 20, 10).
    return {w / 2.0f - w * iconScale / 2.0f, h / 2.0f - h * iconScale / 2.0f, w * iconScale, h * iconScale};
}

void IconButton::paint(juce::Graphics& g)
{
    juce::TextButton::paint(g);
    if (image.isValid())
        g.drawImage(image, iconArea(), juce::RectanglePlacement::centred);
}
