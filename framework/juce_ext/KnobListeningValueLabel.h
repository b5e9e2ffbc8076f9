#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A label that follows a knob: as a listener of the knob it shows the knob's
// value through its text function. The editor base hands it the function and
// the knob; the editor's controls build their typing and showing on top.
class KnobListeningValueLabel : public juce::Label, public juce::Slider::Listener
{
public:
    // Maps the knob's normalised value (0..1) to the text shown.
    using TextFunction = std::function<juce::String(float)>;

    KnobListeningValueLabel();
    ~KnobListeningValueLabel() override;

    // Shows the text of the knob's normalised value, without notification;
    // nothing while no text function is set.
    void sliderValueChanged(juce::Slider* slider) override;

    // The knob's value as a proportion of its range, clamped to 0..1, in
    // single precision.
    static float normalisedValueOf(const juce::Slider& slider);

    TextFunction textFunction;
};
