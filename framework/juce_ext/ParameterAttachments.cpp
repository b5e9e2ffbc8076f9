/*
 * Connects sliders and buttons to host parameters by installing the controls' std::function
 * callbacks. Each callback captures this and a reference to a heap-held Attachment record.
 * Gestures are tracked per attachment, so every begin is matched by exactly one end. detach, which
 * also runs from the destructor, closes open gestures and clears the callbacks of controls that
 * still exist. The value callbacks recheck isRefreshing and look the parameter up by index at
 * every call.
 */
#include "framework/juce_ext/ParameterAttachments.h"

#include <cmath>

namespace Vantor
{
namespace juce_ext
{

ParameterAttachments::ParameterAttachments(juce::AudioProcessor& processorToUse) : processor(processorToUse) {}

ParameterAttachments::~ParameterAttachments()
{
    detach();
}

juce::AudioProcessorParameter* ParameterAttachments::hostParameter(int parameterIndex) const
{
    // JUCE's array gives null for an index outside it.
    return processor.getParameters()[parameterIndex];
}

ParameterAttachments::Attachment& ParameterAttachments::addAttachment(juce::Component& control, int parameterIndex)
{
    // Each record sits behind a unique_ptr so the references captured by the lambdas stay valid
    // when the vector reallocates.
    auto attachment = std::make_unique<Attachment>();
    attachment->control = &control;
    attachment->parameterIndex = parameterIndex;
    attachments.push_back(std::move(attachment));
    return *attachments.back();
}

void ParameterAttachments::beginGesture(Attachment& attachment)
{
    juce::AudioProcessorParameter* const parameter = hostParameter(attachment.parameterIndex);
    // A second drag start without an end opens nothing new; an index with no parameter opens
    // nothing.
    if (parameter == nullptr || attachment.gestureOpen)
        return;
    attachment.gestureOpen = true;
    parameter->beginChangeGesture();
}

void ParameterAttachments::endGesture(Attachment& attachment)
{
    // The flag is cleared even when the parameter has since disappeared, so a later begin can open
    // again.
    if (!attachment.gestureOpen)
        return;
    attachment.gestureOpen = false;
    if (juce::AudioProcessorParameter* const parameter = hostParameter(attachment.parameterIndex))
        parameter->endChangeGesture();
}

void ParameterAttachments::detach()
{
    for (const std::unique_ptr<Attachment>& attachment : attachments)
    {
        endGesture(*attachment);
        // The SafePointer is null for a control already deleted; its callbacks are then left
        // alone.
        if (auto* slider = dynamic_cast<juce::Slider*>(attachment->control.getComponent()))
        {
            slider->onDragStart = nullptr;
            slider->onValueChange = nullptr;
            slider->onDragEnd = nullptr;
        }
        else if (auto* button = dynamic_cast<juce::Button*>(attachment->control.getComponent()))
        {
            button->onClick = nullptr;
        }
    }
    // This frees the records the lambdas reference, which is why the callbacks are cleared first.
    attachments.clear();
}

void ParameterAttachments::attachButton(juce::Button& button, int parameterIndex)
{
    Attachment& attachment = addAttachment(button, parameterIndex);
    // The button is captured by reference, so its owner must detach before the button is
    // destroyed.
    button.onClick = [this, &attachment, &button]
    {
        if (isRefreshing())
            return;
        juce::AudioProcessorParameter* const parameter = hostParameter(attachment.parameterIndex);
        if (parameter == nullptr)
            return;
        beginGesture(attachment);
        // The whole gesture happens within one click: the toggle state the button holds when
        // onClick runs is sent as 1 or 0.
        parameter->setValueNotifyingHost(button.getToggleState() ? 1.0f : 0.0f);
        endGesture(attachment);
    };
}

void ParameterAttachments::attachSlider(juce::Slider& slider, int parameterIndex)
{
    if (juce::AudioProcessorParameter* const parameter = hostParameter(parameterIndex))
    {
        const juce::Range<double> range = slider.getRange();
        // Example: a slider ranging 20..200 with a parameter default of 0.25 returns to 20 + 0.25
        // × 180 = 65. This is set only if the parameter exists at attach time.
        const double defaultValue =
            range.getStart() + static_cast<double>(parameter->getDefaultValue()) * range.getLength();
        slider.setDoubleClickReturnValue(true, defaultValue, juce::ModifierKeys::altModifier);
    }

    Attachment& attachment = addAttachment(slider, parameterIndex);
    slider.onDragStart = [this, &attachment] { beginGesture(attachment); };
    slider.onValueChange = [this, parameterIndex, &slider]
    {
        // A value the refresh took from the processor is the processor's already.
        if (isRefreshing())
            return;
        juce::AudioProcessorParameter* const parameter = hostParameter(parameterIndex);
        if (parameter == nullptr)
            return;
        // Example: a slider ranging -12..12 standing at 6 sends 0.75; when minimum equals maximum
        // the proportion is not finite and nothing is sent.
        const juce::NormalisableRange<float> range(static_cast<float>(slider.getMinimum()),
                                                   static_cast<float>(slider.getMaximum()));
        const float proportion = range.convertTo0to1(static_cast<float>(slider.getValue()));
        // A slider without extent has no proportion to send.
        if (std::isfinite(proportion))
            parameter->setValueNotifyingHost(proportion);
    };
    slider.onDragEnd = [this, &attachment] { endGesture(attachment); };
}

} // namespace juce_ext
} // namespace Vantor
