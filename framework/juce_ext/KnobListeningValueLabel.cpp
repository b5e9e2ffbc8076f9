#include "framework/juce_ext/KnobListeningValueLabel.h"

#include <cmath>

KnobListeningValueLabel::KnobListeningValueLabel() = default;

KnobListeningValueLabel::~KnobListeningValueLabel() = default;

void KnobListeningValueLabel::sliderValueChanged(juce::Slider* slider)
{
    if (slider != nullptr && textFunction)
        setText(textFunction(normalisedValueOf(*slider)), juce::dontSendNotification);
}

float KnobListeningValueLabel::normalisedValueOf(const juce::Slider& slider)
{
    const float low = static_cast<float>(slider.getMinimum());
    const float high = static_cast<float>(slider.getMaximum());
    const float proportion = (static_cast<float>(slider.getValue()) - low) / (high - low);
    // An empty range gives no proportion; show its start.
    if (std::isnan(proportion))
        return 0.0f;
    return juce::jlimit(0.0f, 1.0f, proportion);
}
