#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A horizontal level bar drawn with two fills. The level is quantised to 48
// steps, and the meter repaints only when the drawn step changes, so a steady
// signal costs no painting. Full scale is drawn red.
class VectorHorizontalMeter : public juce::Component
{
public:
    explicit VectorHorizontalMeter(const juce::String& componentName);
    ~VectorHorizontalMeter() override;

    // Takes a level (0..1; anything else is limited to that range) and
    // repaints when its step differs from the one drawn. True when it did.
    bool setLevel(float newLevel);
    double getShownLevel() const { return shownLevel; }

    void paint(juce::Graphics& g) override;

    bool fillsFromLeft = false;
    double level = 0.0;
    double shownLevel = 0.0;
    juce::Colour fillColour{0xFFFFFFFF};
    juce::Colour backgroundColour;
    juce::NormalisableRange<double> displayRange;

private:
    JUCE_DECLARE_NON_COPYABLE(VectorHorizontalMeter)
};
