#pragma once

#include "editor/controls/ComboBoxWithClickCallback.h"
#include "editor/controls/FilmStripKnob.h"
#include "editor/panels/ModelSelector.h"
#include "editor/panels/ParameterPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The amplifier seen from the front: the seven tone knobs in one row and two
// model selectors, the loudspeaker impedance curve and the cabinet, each with
// previous and next keys and an invisible area that opens the list of its
// models.
class AmplifierFrontComponent : public ParameterPanel, private juce::ComboBox::Listener
{
public:
    AmplifierFrontComponent(RoVaAudioApplication& processor, const juce::String& componentName);
    ~AmplifierFrontComponent() override;

    void paint(juce::Graphics& g) override;
    void refresh() override;

    FilmStripKnob gainKnob;
    FilmStripKnob bassKnob;
    FilmStripKnob midsKnob;
    FilmStripKnob trebleKnob;
    FilmStripKnob volumeKnob;
    FilmStripKnob presenceKnob;
    FilmStripKnob depthKnob;
    FilmStripKickButton impedanceCurveNextButton;
    FilmStripKickButton impedanceCurvePreviousButton;
    FilmStripKickButton cabinetNextButton;
    FilmStripKickButton cabinetPreviousButton;
    ComboBoxWithClickCallback impedanceCurveList;
    ComboBoxWithClickCallback cabinetList;

private:
    void layout() override;
    // A model chosen in a list.
    void comboBoxChanged(juce::ComboBox* comboBox) override;

    // Each knob and the parameter it shows and writes, in attaching order.
    struct KnobParameter
    {
        FilmStripKnob AmplifierFrontComponent::*knob;
        int parameterIndex;
    };
    static const KnobParameter knobParameters[7];

    // Held for the panel's life, so that no paint decodes it again after JUCE's
    // image cache has dropped it.
    const juce::Image picture;

    // A list click, before its pop-up opens: every model, the current one
    // selected; the change notification this posts writes the current
    // model's band middle back.
    void fillModelList(ComboBoxWithClickCallback& list, int parameterIndex, const char* itemText,
                       const ModelSelector& models);

    JUCE_DECLARE_NON_COPYABLE(AmplifierFrontComponent)
};
