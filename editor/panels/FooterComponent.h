#pragma once

#include "editor/controls/ComboBoxWithClickCallback.h"
#include "editor/controls/FilmStripKnob.h"
#include "editor/controls/VectorHorizontalMeter.h"
#include "editor/panels/ParameterPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The strip along the editor's lower edge: input and output level knobs with
// their value labels, the oversampling choice, the EQ-curve model list, the
// power-amplifier and impedance-curve status lamps and four level meters. It
// covers the whole editor but takes no clicks itself, so clicks between its
// controls reach the amplifier panel beneath; a large invisible button over
// the amplifier turns it around, and an invisible one over the lower centre
// opens the maker's site.
class FooterComponent : public ParameterPanel, private juce::ComboBox::Listener
{
public:
    FooterComponent(RoVaAudioApplication& processor, const juce::String& componentName);
    ~FooterComponent() override;

    void refresh() override;

    // What a click over the amplifier does (the editor turns it around).
    std::function<void()> onTurnAround;

    // The maker's site, opened by "Visit Site".
    static const char* const siteAddress;
    // How "Visit Site" opens an address; JUCE's launch in the default
    // browser unless replaced (tests replace it so no browser starts).
    static std::function<bool(const juce::URL&)> openSite;

    // The smallest scale of the value labels, whatever the editor's.
    static constexpr double smallestValueLabelScale = 0.75;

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
    void layout() override;
    void comboBoxChanged(juce::ComboBox* comboBox) override;
    // Lamp click: the parameter goes to 0 when it is on (0.5 or more), else to 1.
    void toggleParameter(int parameterIndex);

    JUCE_DECLARE_NON_COPYABLE(FooterComponent)
};
