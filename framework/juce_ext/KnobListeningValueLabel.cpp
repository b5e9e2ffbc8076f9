#include "framework/juce_ext/KnobListeningValueLabel.h"

#include <cmath>

KnobListeningValueLabel::KnobListeningValueLabel()
    : juce::Label({}, {}),
      textFunction([this](float value) { return defaultText(value); }),
      mapper(0.0f, 1.0f, 2, Vantor::String(""))
{
    setFont(juce::Font("Arial", "Regular", fontHeight));
    setJustificationType(juce::Justification::centred);
    setColour(juce::Label::backgroundColourId, juce::Colour(0xFF000000));
    setColour(juce::Label::outlineColourId, juce::Colour(0xFF808080));
    setColour(juce::Label::textColourId, juce::Colour(0xFFFFFFFF));
    setSize(madeWidth, madeHeight);
    setMinimumHorizontalScale(0.5f);
    setEditable(true, false, false);
    onEditorHide = [this] { setVisible(alwaysVisible); };
}

KnobListeningValueLabel::~KnobListeningValueLabel() = default;

void KnobListeningValueLabel::resized()
{
    // The text keeps its proportion to the label, so a label scaled with its
    // editor scales its text with it.
    setFont(getFont().withHeight(fontHeight * static_cast<float>(getHeight()) / static_cast<float>(madeHeight)));
    juce::Label::resized();
}

juce::String KnobListeningValueLabel::defaultText(float value) const
{
    return juce::String(static_cast<double>(value), decimals, false);
}

juce::String KnobListeningValueLabel::valueTextOf(const juce::Slider& knob) const
{
    const float value = normalisedValueOf(knob);
    if (textFunction)
        return textFunction(value);
    return juce::String::fromUTF8(mapper.convertToTextWithUnit(value).getBytes());
}

void KnobListeningValueLabel::sliderValueChanged(juce::Slider* knob)
{
    // Setting a label's text closes its editor: while a value is being typed
    // the text stays as it is (the refresh calls this on every tick), and
    // closing the editor shows the knob's value again.
    if (knob != nullptr && !isBeingEdited())
        setText(valueTextOf(*knob), juce::dontSendNotification);
}

void KnobListeningValueLabel::sliderDragStarted(juce::Slider* knob)
{
    if (!alwaysVisible)
        setVisible(true);
    sliderValueChanged(knob);
}

void KnobListeningValueLabel::sliderDragEnded(juce::Slider*)
{
    if (!alwaysVisible)
        setVisible(false);
}

float KnobListeningValueLabel::normalisedValueOf(const juce::Slider& knob)
{
    const float low = static_cast<float>(knob.getMinimum());
    const float high = static_cast<float>(knob.getMaximum());
    const float proportion = (static_cast<float>(knob.getValue()) - low) / (high - low);
    // An empty range gives no proportion; show its start.
    if (std::isnan(proportion))
        return 0.0f;
    return juce::jlimit(0.0f, 1.0f, proportion);
}

juce::TextEditor* KnobListeningValueLabel::createEditorComponent()
{
    if (slider != nullptr)
    {
        const float value = normalisedValueOf(*slider);
        setText(textFunction ? textFunction(value) : juce::String::fromUTF8(mapper.convertToText(value).getBytes()),
                juce::dontSendNotification);
    }
    juce::TextEditor* editor = juce::Label::createEditorComponent();
    editor->setJustification(juce::Justification::centred);
    return editor;
}

void KnobListeningValueLabel::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    const juce::String typed = editor.getText();
    if (slider != nullptr && typed.isNotEmpty())
    {
        // A decimal comma is read as a point, whatever the locale.
        const juce::String text = typed.replace(",", ".");
        float value = -1.0f;
        if (mapper.parseTextWithUnit(Vantor::String(text.toRawUTF8()), value))
        {
            const float low = static_cast<float>(slider->getMinimum());
            const float high = static_cast<float>(slider->getMaximum());
            slider->setValue(static_cast<double>(low + (high - low) * value), juce::sendNotificationSync);
        }
    }
    closeEditor();
}

void KnobListeningValueLabel::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    closeEditor();
}

void KnobListeningValueLabel::textEditorFocusLost(juce::TextEditor&)
{
    closeEditor();
}

void KnobListeningValueLabel::closeEditor()
{
    hideEditor(true);
    // The editor started from the bare number: show the value text again,
    // whether or not a value was taken.
    if (slider != nullptr)
        setText(valueTextOf(*slider), juce::dontSendNotification);
    if (!alwaysVisible)
        setVisible(false);
}
