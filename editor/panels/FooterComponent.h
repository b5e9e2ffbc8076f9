#pragma once

#include "amp/processor/RoVaAudioApplication.h"
#include "editor/controls/ComboBoxWithClickCallback.h"
#include "editor/controls/FilmStripKnob.h"
#include "editor/controls/VectorHorizontalMeter.h"
#include "framework/juce_ext/AudioApplicationEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The strip along the editor's lower edge: input and output level knobs with
// their value labels, the oversampling choice, the EQ-curve model list, the
// power-amplifier and impedance-curve status lamps and four level meters. It
// covers the whole editor but takes no clicks itself, so clicks between its
// controls reach the amplifier panel beneath; a large invisible button over
// the amplifier turns it around, and an invisible one over the lower centre
// opens the maker's site.
class FooterComponent : public Vantor::juce_ext::AudioApplicationEditor
{
public:
    FooterComponent(RoVaAudioApplication& processor, const juce::String& componentName);
    ~FooterComponent() override;

    void refresh() override;
    void layout() override;
    void buttonClicked(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* comboBox) override;

    // The maker's site, opened by "Visit Site".
    static const char* const siteAddress;
    // How "Visit Site" opens an address; JUCE's launch in the default
    // browser unless replaced (tests replace it so no browser starts).
    static std::function<bool(const juce::URL&)> openSite;

    // The smallest scale of the value labels, whatever the editor's.
    static constexpr double smallestValueLabelScale = 0.75;

    // The thirteen EQ-curve models' names, in the models' order.
    static const char* const eqCurveNames[13];

    RoVaAudioApplication& processor;

    juce::TextButton viewSwitch;
    FilmStripToggleButton powerAmplifierIndicator;
    FilmStripToggleButton impedanceCurveIndicator;
    juce::TextButton visitSiteButton;
    FilmStripKnob inputKnob;
    FilmStripKnob outputKnob;
    ComboBoxWithClickCallback eqCurveList;
    ComboBoxWithClickCallback oversamplingChoice;
    VectorHorizontalMeter inputMeterLeft;
    VectorHorizontalMeter outputMeterLeft;
    VectorHorizontalMeter inputMeterRight;
    VectorHorizontalMeter outputMeterRight;
    KnobListeningValueLabel inputValueLabel;
    KnobListeningValueLabel outputValueLabel;

private:
    // Lamp click: the parameter goes to 0 when it is on (0.5 or more), else to 1.
    void toggleParameter(int parameterIndex);

    JUCE_DECLARE_NON_COPYABLE(FooterComponent)
};
