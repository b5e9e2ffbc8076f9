/*
 * The amplifier's front panel. Seven knobs are bound to preamplifier and power amplifier
 * parameters through a member-pointer table. There are two model pickers, one for the impedance
 * curve and one for the cabinet, each with previous and next kick buttons and an invisible combo
 * box. A click on a box rebuilds its items from the current parameter, and comboBoxChanged writes
 * the chosen model back to the host. refresh updates only the knobs.
 */
#include "editor/panels/AmplifierFrontComponent.h"

#include "amp/BuiltInImpulseResponses.h"
#include "editor/resources/RoVaResourceLoader.h"

namespace
{
// The cabinet selector is built from the same count as the back panel's, so both panels step over
// the same cabinet models.
const ModelSelector impedanceCurves(Vantor::BuiltInImpulseResponses::numImpedanceCurveModels);
const ModelSelector cabinets(Vantor::BuiltInImpulseResponses::numCabinetModels);

// Every front knob loads the same strip by name.
juce::Image ampKnobStrip()
{
    return RoVaResourceLoader::getImage("KnobAmp.png");
}
} // namespace

using Front = AmplifierFrontComponent;
using Host = RoVaAudioApplication;

const Front::KnobParameter Front::knobParameters[7] = {
    {&Front::gainKnob, Host::preampGainParameter},          {&Front::bassKnob, Host::preampBassParameter},
    {&Front::midsKnob, Host::preampMidsParameter},          {&Front::trebleKnob, Host::preampTrebleParameter},
    {&Front::volumeKnob, Host::preampVolumeParameter},      {&Front::depthKnob, Host::powerampDepthParameter},
    {&Front::presenceKnob, Host::powerampPresenceParameter}};

AmplifierFrontComponent::AmplifierFrontComponent(RoVaAudioApplication& application, const juce::String& componentName)
    : ParameterPanel(application, componentName),
      gainKnob(ampKnobStrip(), 129, {}),
      bassKnob(ampKnobStrip(), 129, {}),
      midsKnob(ampKnobStrip(), 129, {}),
      trebleKnob(ampKnobStrip(), 129, {}),
      volumeKnob(ampKnobStrip(), 129, {}),
      presenceKnob(ampKnobStrip(), 129, {}),
      depthKnob(ampKnobStrip(), 129, {}),
      impedanceCurveNextButton(RoVaResourceLoader::getImage("ButtonNextIC.png"), {}),
      impedanceCurvePreviousButton(RoVaResourceLoader::getImage("ButtonPrevIC.png"), {}),
      cabinetNextButton(RoVaResourceLoader::getImage("ButtonNextIR.png"), {}),
      cabinetPreviousButton(RoVaResourceLoader::getImage("ButtonPrevIR.png"), {}),
      picture(RoVaResourceLoader::getImage("AmpViewFront.png"))
{
    // Attachment also lets the knobs write their parameters.
    for (const KnobParameter& k : knobParameters)
        attachSliderToParameter(this->*k.knob, k.parameterIndex);

    // The four kick buttons flank the two lists; layout places them beside each box.
    for (FilmStripKickButton* button :
         {&impedanceCurvePreviousButton, &impedanceCurveNextButton, &cabinetPreviousButton, &cabinetNextButton})
    {
        addAndMakeVisible(button);
        button->setSize(18, 36);
    }

    addAndMakeVisible(impedanceCurveList);
    addAndMakeVisible(cabinetList);
    impedanceCurveList.setSize(110, 50);
    cabinetList.setSize(154, 50);
    // Drawn fully transparent so the picture's display windows show through. The panel listens to
    // both boxes for selection changes.
    for (ComboBoxWithClickCallback* list : {&impedanceCurveList, &cabinetList})
    {
        list->setAlpha(0.0f);
        list->addListener(this);
    }

    // The keys step one model and wrap around; no gesture, so no undo action.
    const auto step = [this](int parameterIndex, const ModelSelector& models, bool next)
    {
        const float value = processor.getCurrentParameterValue(parameterIndex);
        processor.setHostParameterValueNotifyingHost(parameterIndex,
                                                     next ? models.nextValue(value) : models.previousValue(value));
    };
    // Each handler copies step, which carries this.
    impedanceCurveNextButton.onClick = [step] { step(Host::impedanceCurveModelParameter, impedanceCurves, true); };
    impedanceCurvePreviousButton.onClick = [step] { step(Host::impedanceCurveModelParameter, impedanceCurves, false); };
    cabinetNextButton.onClick = [step] { step(Host::cabinetModelParameter, cabinets, true); };
    cabinetPreviousButton.onClick = [step] { step(Host::cabinetModelParameter, cabinets, false); };
    // The list is rebuilt on every click, so it always opens on the model currently set, including
    // one changed by the host or the step keys.
    impedanceCurveList.clickCallback = [this]
    { fillModelList(impedanceCurveList, Host::impedanceCurveModelParameter, "Impedance Curve ", impedanceCurves); };
    cabinetList.clickCallback = [this]
    { fillModelList(cabinetList, Host::cabinetModelParameter, "Cabinet ", cabinets); };
}

AmplifierFrontComponent::~AmplifierFrontComponent()
{
    detachFromParameters();
    for (FilmStripKickButton* button :
         {&impedanceCurvePreviousButton, &impedanceCurveNextButton, &cabinetPreviousButton, &cabinetNextButton})
        button->onClick = nullptr;
    impedanceCurveList.clickCallback = nullptr;
    cabinetList.clickCallback = nullptr;
}

// For a count of 3 and current model 1, the items "Cabinet 1" to "Cabinet 3" get ids 1 to 3, and
// id 2 is selected. Ids start at 1 because a JUCE combo box takes id 0 to mean no selection.
void AmplifierFrontComponent::fillModelList(ComboBoxWithClickCallback& list, int parameterIndex, const char* itemText,
                                            const ModelSelector& models)
{
    const int current = models.modelOf(processor.getCurrentParameterValue(parameterIndex));
    list.clear(juce::sendNotificationAsync);
    for (int i = 1; i <= models.count; ++i)
        list.addItem(itemText + juce::String(i), i);
    // The change is always posted, also on the first click of a list that
    // was empty (whose clearing changes nothing and so posts nothing).
    list.setSelectedId(current + 1, juce::sendNotificationAsync);
}

// Any other combo box is ignored.
void AmplifierFrontComponent::comboBoxChanged(juce::ComboBox* comboBox)
{
    const bool impedanceCurve = comboBox == &impedanceCurveList;
    if (!impedanceCurve && comboBox != &cabinetList)
        return;
    const ModelSelector& models = impedanceCurve ? impedanceCurves : cabinets;
    // Only the list's own items: a cleared list writes nothing.
    const int id = comboBox->getSelectedId();
    // Maps an id back to a model: id 2 writes valueOf(1). Because fillModelList posts a selection
    // each time, every opening of a list also writes the current model's value once.
    if (id >= 1 && id <= models.count)
        processor.setHostParameterValueNotifyingHost(
            impedanceCurve ? Host::impedanceCurveModelParameter : Host::cabinetModelParameter, models.valueOf(id - 1));
}

// Same drawing as the back panel: an invalid image is skipped, a valid one is stretched to the
// bounds.
void AmplifierFrontComponent::paint(juce::Graphics& g)
{
    if (picture.isValid())
        g.drawImage(picture, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

// The lists hold no selection between clicks, so only the knobs need updating here.
void AmplifierFrontComponent::refresh()
{
    for (const KnobParameter& k : knobParameters)
        (this->*k.knob).setValue(processor.getCurrentParameterValue(k.parameterIndex), juce::dontSendNotification);
}

// Each list sits between its previous and next buttons: the impedance curve list at x 317 and the
// cabinet list at x 1170.
void AmplifierFrontComponent::layout()
{
    resizeHelper.placeComponent(&impedanceCurvePreviousButton, 246, 525);
    resizeHelper.placeComponent(&impedanceCurveList, 317, 521);
    resizeHelper.placeComponent(&impedanceCurveNextButton, 384, 525);
    resizeHelper.placeComponent(&gainKnob, 458, 521);
    resizeHelper.placeComponent(&bassKnob, 550, 521);
    resizeHelper.placeComponent(&midsKnob, 645, 521);
    resizeHelper.placeComponent(&trebleKnob, 739, 521);
    resizeHelper.placeComponent(&volumeKnob, 833, 521);
    resizeHelper.placeComponent(&presenceKnob, 927, 521);
    resizeHelper.placeComponent(&depthKnob, 1022, 521);
    resizeHelper.placeComponent(&cabinetPreviousButton, 1080, 523);
    resizeHelper.placeComponent(&cabinetList, 1170, 521);
    resizeHelper.placeComponent(&cabinetNextButton, 1271, 523);
    // The lists' boxes are the panel's tall display windows; their rows are
    // those of the footer's lists at the same size (a 32-pixel box's text),
    // so that every model shows at once on the screen.
    for (ComboBoxWithClickCallback* list : {&impedanceCurveList, &cabinetList})
        list->listRowHeight = resizeHelper.scaled(30);
}
