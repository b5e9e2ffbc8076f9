#pragma once

#include "framework/GenericParameter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A label that follows a knob: as a listener of the knob it shows the knob's
// value as text, and it takes a typed value (Return) back into the knob.
// The text comes from the text function when one is set, otherwise from the
// mapper, which also reads typed text (a comma counts as a decimal point).
// Unless it is always visible, the label shows itself only while its knob is
// dragged or a value is being typed.
class KnobListeningValueLabel : public juce::Label, public juce::Slider::Listener
{
public:
    // Maps the knob's normalised value (0..1) to the text shown.
    using TextFunction = std::function<juce::String(float)>;

    // Font "Arial" 12, centred white text on black with a grey outline,
    // 40 x 16, edited on a single click.
    KnobListeningValueLabel();
    ~KnobListeningValueLabel() override;

    // The size a label is made with and its text's height at that size.
    static constexpr int madeWidth = 40;
    static constexpr int madeHeight = 16;
    static constexpr float fontHeight = 12.0f;

    // The text's height follows the label's: fontHeight at madeHeight.
    void resized() override;

    // The text of a knob's value: the text function's, or the mapper's with
    // its unit.
    juce::String valueTextOf(const juce::Slider& knob) const;

    // Shows the value text of the knob, without notification; nothing while
    // a value is being typed.
    void sliderValueChanged(juce::Slider* knob) override;
    // Shows the label (unless always visible) and its text.
    void sliderDragStarted(juce::Slider* knob) override;
    // Hides the label again, unless it is always visible.
    void sliderDragEnded(juce::Slider* knob) override;

    // The knob's value as a proportion of its range, clamped to 0..1, in
    // single precision.
    static float normalisedValueOf(const juce::Slider& slider);

    // The value with `decimals` decimal places.
    juce::String defaultText(float value) const;

    TextFunction textFunction;
    bool alwaysVisible = false;
    int decimals = 1;
    // The knob followed; set by the knob itself, not owned.
    juce::Slider* slider = nullptr;
    Vantor::ParameterTextToValueMapper mapper;

protected:
    // The editor starts on the bare number of the knob's value.
    juce::TextEditor* createEditorComponent() override;
    // Return takes a readable text into the knob; every key closes the editor.
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;

private:
    void closeEditor();
};
