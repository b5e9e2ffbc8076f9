/*
 * Base of the editor's panels: it holds the processor, scales the layout through resizeHelper and
 * ties controls to parameters through one ParameterAttachments.
 */
#include "editor/panels/ParameterPanel.h"

ParameterPanel::ParameterPanel(RoVaAudioApplication& processorToShow, const juce::String& componentName)
    : juce::Component(componentName),
      processor(processorToShow),
      resizeHelper(this, referenceWidth, referenceHeight),
      attachments(processorToShow)
{
}

ParameterPanel::~ParameterPanel() = default;

void ParameterPanel::resized()
{
    // Every size change reruns the derived panel's whole layout.
    layout();
}

void ParameterPanel::attachSliderToParameter(juce::Slider& slider, int parameterIndex)
{
    addAndMakeVisible(slider);
    attachments.attachSlider(slider, parameterIndex);
}

void ParameterPanel::attachButtonToParameter(juce::Button& button, int parameterIndex)
{
    addAndMakeVisible(button);
    attachments.attachButton(button, parameterIndex);
}

void ParameterPanel::detachFromParameters()
{
    attachments.detach();
}
