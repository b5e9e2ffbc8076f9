#pragma once

#include "editor/controls/FilmStripKnob.h"
#include "editor/controls/IconButton.h"
#include "editor/panels/ParameterPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The amplifier seen from the back: the noise-gate threshold, the overdrive
// switches, the preamplifier mode, the output valve type, the power
// amplifier's bias, sag, resonance, feedback and output level, the cabinet
// switch with its lamp, the cabinet resonance knobs, and the cabinet model
// with previous and next buttons and two labels naming it.
class AmplifierBackComponent : public ParameterPanel
{
public:
    AmplifierBackComponent(RoVaAudioApplication& processor, const juce::String& componentName);
    ~AmplifierBackComponent() override;

    void paint(juce::Graphics& g) override;
    void refresh() override;

    FilmStripToggleButton preampModeSwitch;
    FilmStripToggleButton overdriveSwitch;
    FilmStripToggleButton overdriveBoostSwitch;
    FilmStripToggleButton overdriveLowSwitch;
    FilmStripToggleButton cabinetSwitch;
    FilmStripToggleButton cabinetLamp;
    FilmStripKnob valveTypeKnob;
    FilmStripKnob biasKnob;
    FilmStripKnob sagKnob;
    FilmStripKnob resonanceKnob;
    FilmStripKnob feedbackKnob;
    FilmStripKnob noiseGateKnob;
    FilmStripKnob outputLevelKnob;
    FilmStripKnob cabinetLeftResonanceKnob;
    FilmStripKnob cabinetRightResonanceKnob;
    IconButton cabinetNextButton;
    IconButton cabinetPreviousButton;
    juce::Label leftCabinetLabel;
    juce::Label rightCabinetLabel;

    // The cabinet model the labels show; -1 until the first refresh.
    int shownCabinetModel = -1;

private:
    void layout() override;

    // Each knob and switch with the parameter it shows (and, through its
    // attachment, writes), in attaching order.
    struct KnobParameter
    {
        FilmStripKnob AmplifierBackComponent::*knob;
        int parameterIndex;
    };
    struct SwitchParameter
    {
        FilmStripToggleButton AmplifierBackComponent::*button;
        int parameterIndex;
    };
    static const KnobParameter knobParameters[9];
    static const SwitchParameter switchParameters[6];

    // Held for the panel's life, so that no paint decodes it again after JUCE's
    // image cache has dropped it.
    const juce::Image picture;

    // The next or the previous cabinet model, wrapping around.
    void stepCabinet(bool next);

    JUCE_DECLARE_NON_COPYABLE(AmplifierBackComponent)
};
