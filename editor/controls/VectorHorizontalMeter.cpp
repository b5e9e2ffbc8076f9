/*
 * Keeps the raw level and a quantised step, and repaints only when setLevel moves that step. paint
 * fills the background and then a bar of that fraction, from the left or from the right.
 */
#include "editor/controls/VectorHorizontalMeter.h"

#include "editor/lookandfeel/RoVaLookAndFeel.h"

#include <cmath>

VectorHorizontalMeter::VectorHorizontalMeter(const juce::String& componentName)
    : juce::Component(componentName),
      backgroundColour(RoVaLookAndFeel::getGreyColour().withBrightness(0.2f)),
      displayRange(0.0, 1.0, 1.0 / 48.0, 1.0)
{
}

VectorHorizontalMeter::~VectorHorizontalMeter() = default;

bool VectorHorizontalMeter::setLevel(float newLevel)
{
    level = newLevel;
    // A level that is not a number shows as silence rather than as a step
    // computed from it.
    double step = std::isfinite(level) ? displayRange.snapToLegalValue(level) : 0.0;
    step = step <= 0.0 ? 0.0 : juce::jmin(1.0, step);
    if (step == shownLevel)
        return false;
    shownLevel = step;
    repaint();
    return true;
}

void VectorHorizontalMeter::paint(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    const float q = static_cast<float>(shownLevel);
    g.setColour(backgroundColour);
    g.fillRect(0.0f, 0.0f, w, h);
    g.setColour(shownLevel >= 1.0 ? juce::Colour(0xFFFF0000) : fillColour);
    g.fillRect(fillsFromLeft ? 0.0f : (1.0f - q) * w, 0.0f, q * w, h);
}
