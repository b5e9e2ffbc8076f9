/*
 * The amplifier seen from the back, as one parameter panel. Two static tables pair each film-strip
 * knob and toggle switch with a host parameter through member pointers. The constructor walks them
 * to attach every control, and refresh walks them again to pull current values into the controls
 * without notifications. The cabinet model is stepped by two icon buttons through a file-level
 * ModelSelector, and two labels name it, rewritten only when refresh finds a model other than
 * shownCabinetModel. The destructor detaches the controls and clears the handlers.
 */
#include "editor/panels/AmplifierBackComponent.h"

#include "amp/BuiltInImpulseResponses.h"
#include "editor/lookandfeel/RoVaLookAndFeel.h"
#include "editor/panels/ModelSelector.h"
#include "editor/resources/RoVaResourceLoader.h"

#include <initializer_list>

namespace
{
// Built with the count of built-in cabinet models, and shared by stepCabinet and refresh so that
// stepping and naming use the same model range.
const ModelSelector cabinets(Vantor::BuiltInImpulseResponses::numCabinetModels);
} // namespace

using Back = AmplifierBackComponent;
using Host = RoVaAudioApplication;

// Read twice, in the same order: once to attach each knob and once on every refresh to set its
// value.
const Back::KnobParameter Back::knobParameters[9] = {
    {&Back::biasKnob, Host::powerampBiasParameter},
    {&Back::sagKnob, Host::powerampSagParameter},
    {&Back::resonanceKnob, Host::powerampResonanceParameter},
    {&Back::feedbackKnob, Host::powerampFeedbackParameter},
    {&Back::noiseGateKnob, Host::noiseGateThresholdParameter},
    {&Back::outputLevelKnob, Host::powerampOutputLevelParameter},
    {&Back::cabinetLeftResonanceKnob, Host::cabinetLeftResonanceParameter},
    {&Back::cabinetRightResonanceKnob, Host::cabinetRightResonanceParameter},
    {&Back::valveTypeKnob, Host::powerampTubesTypeParameter}};

// The mode switch first: its own click handler replaces the attachment's.
const Back::SwitchParameter Back::switchParameters[6] = {{&Back::preampModeSwitch, Host::preampModeParameter},
                                                         {&Back::overdriveSwitch, Host::overdriveStatusParameter},
                                                         {&Back::overdriveBoostSwitch, Host::overdriveBoostParameter},
                                                         {&Back::overdriveLowSwitch, Host::overdriveLowParameter},
                                                         {&Back::cabinetSwitch, Host::cabinetStatusParameter},
                                                         {&Back::cabinetLamp, Host::cabinetStatusParameter}};

// Every control gets its image here, and the panel holds the back picture for paint.
AmplifierBackComponent::AmplifierBackComponent(RoVaAudioApplication& application, const juce::String& componentName)
    : ParameterPanel(application, componentName),
      preampModeSwitch(RoVaResourceLoader::getImage("ButtonMetalWithLed.png"), {}),
      overdriveSwitch(RoVaResourceLoader::getImage("ButtonMetal.png"), {}),
      overdriveBoostSwitch(RoVaResourceLoader::getImage("ButtonMetal.png"), {}),
      overdriveLowSwitch(RoVaResourceLoader::getImage("ButtonMetal.png"), {}),
      cabinetSwitch(RoVaResourceLoader::getImage("ButtonMetal.png"), {}),
      cabinetLamp(RoVaResourceLoader::getImage("IndicatorLed.png"), {}),
      valveTypeKnob(RoVaResourceLoader::getImage("Knob3Way.png"), 3, {}),
      biasKnob(RoVaResourceLoader::getImage("KnobPoweramp.png"), 101, {}),
      sagKnob(RoVaResourceLoader::getImage("KnobPoweramp.png"), 101, {}),
      resonanceKnob(RoVaResourceLoader::getImage("KnobPoweramp.png"), 101, {}),
      feedbackKnob(RoVaResourceLoader::getImage("KnobPoweramp.png"), 101, {}),
      noiseGateKnob(RoVaResourceLoader::getImage("KnobNoiseGate.png"), 128, {}),
      outputLevelKnob(RoVaResourceLoader::getImage("KnobIO.png"), 128, {}),
      cabinetLeftResonanceKnob(RoVaResourceLoader::getImage("KnobIO.png"), 128, {}),
      cabinetRightResonanceKnob(RoVaResourceLoader::getImage("KnobIO.png"), 128, {}),
      cabinetNextButton(RoVaResourceLoader::getImage("IconNext.png"), 0.75f, {}),
      cabinetPreviousButton(RoVaResourceLoader::getImage("IconPrev.png"), 0.75f, {}),
      picture(RoVaResourceLoader::getImage("AmpViewBack.png"))
{
    // The cabinet switch and the cabinet lamp share cabinetStatusParameter, so the lamp shows
    // whatever the switch sets.
    for (const SwitchParameter& s : switchParameters)
        attachButtonToParameter(this->*s.button, s.parameterIndex);
    for (const KnobParameter& k : knobParameters)
        attachSliderToParameter(this->*k.knob, k.parameterIndex);

    // Both labels sit on the product's dark colour, so their text reads against the picture.
    for (juce::Label* label : {&leftCabinetLabel, &rightCabinetLabel})
    {
        label->setColour(juce::Label::backgroundColourId, RoVaLookAndFeel::getDarkColour());
        addAndMakeVisible(label);
    }
    addAndMakeVisible(cabinetNextButton);
    addAndMakeVisible(cabinetPreviousButton);
    // Sizes are set once here; layout only places the controls and never resizes them.
    for (IconButton* button : {&cabinetNextButton, &cabinetPreviousButton})
    {
        button->setSize(36, 36);
        // The look-and-feel draws a button's outline in the combo-box outline colour.
        button->setColour(juce::ComboBox::outlineColourId, juce::Colour(0x00000000));
    }
    // Centred text keeps "Cabinet N" in the middle of its 120-pixel box at any model number.
    for (juce::Label* label : {&leftCabinetLabel, &rightCabinetLabel})
    {
        label->setSize(120, 36);
        label->setJustificationType(juce::Justification::centred);
    }

    // The mode switch writes without a gesture, so it records no undo action.
    preampModeSwitch.onClick = [this]
    {
        // Skipped while the panel is refreshing, so only a click writes. It writes 1 when on and 0
        // when off, which refresh's 0.5 threshold reads back to the same state.
        if (!isRefreshing())
            processor.setHostParameterValueNotifyingHost(Host::preampModeParameter,
                                                         preampModeSwitch.getToggleState() ? 1.0f : 0.0f);
    };
    // Both buttons go through stepCabinet, which wraps at either end of the model range.
    cabinetNextButton.onClick = [this] { stepCabinet(true); };
    cabinetPreviousButton.onClick = [this] { stepCabinet(false); };
}

// Detached first, then the click handlers are cleared, so no handler that captures this can run
// once destruction has begun.
AmplifierBackComponent::~AmplifierBackComponent()
{
    detachFromParameters();
    cabinetNextButton.onClick = nullptr;
    cabinetPreviousButton.onClick = nullptr;
}

// An image that failed to load is invalid and is skipped, leaving the panel unpainted. A valid one
// is stretched to the panel's bounds whatever their aspect ratio.
void AmplifierBackComponent::paint(juce::Graphics& g)
{
    if (picture.isValid())
        g.drawImage(picture, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

// Reads the current normalised value, asks the selector for its neighbour and writes that,
// notifying the host. The labels change only on the next refresh, when modelOf sees the new model.
void AmplifierBackComponent::stepCabinet(bool next)
{
    const float value = processor.getCurrentParameterValue(Host::cabinetModelParameter);
    processor.setHostParameterValueNotifyingHost(Host::cabinetModelParameter,
                                                 next ? cabinets.nextValue(value) : cabinets.previousValue(value));
}

// Values are set with dontSendNotification, so showing a parameter never writes it back.
void AmplifierBackComponent::refresh()
{
    for (const KnobParameter& k : knobParameters)
        (this->*k.knob).setValue(processor.getCurrentParameterValue(k.parameterIndex), juce::dontSendNotification);
    // A switch is on at 0.5 or more: 0.49 shows off and 0.5 shows on.
    for (const SwitchParameter& s : switchParameters)
        (this->*s.button)
            .setToggleState(processor.getCurrentParameterValue(s.parameterIndex) >= 0.5f, juce::dontSendNotification);

    // Rewritten only when the model changes.
    const int model = cabinets.modelOf(processor.getCurrentParameterValue(Host::cabinetModelParameter));
    // shownCabinetModel starts at -1, so the first refresh always writes the labels.
    if (model != shownCabinetModel)
    {
        // Models count from zero and the text from one: model 0 shows "Cabinet 1".
        const juce::String text = "Cabinet " + juce::String(model + 1);
        leftCabinetLabel.setText(text, juce::dontSendNotification);
        rightCabinetLabel.setText(text, juce::dontSendNotification);
        shownCabinetModel = model;
    }
}

// The transforms are set again on every layout; setTransform replaces the previous one, so
// repeated layouts never shrink the controls further.
void AmplifierBackComponent::layout()
{
    // These show at a fraction of their frame, still centred on their points.
    for (juce::Component* control :
         std::initializer_list<juce::Component*>{&biasKnob, &sagKnob, &resonanceKnob, &feedbackKnob, &preampModeSwitch})
        control->setTransform(juce::AffineTransform::scale(0.75f));
    // The lamp shows at a fifth of its image's frame.
    cabinetLamp.setTransform(juce::AffineTransform::scale(0.2f));

    // Each control goes to a fixed point given to resizeHelper. The cabinet row runs along y 482
    // from the previous button at x 1102 to the next button at x 1440, with each resonance knob
    // below its label.
    resizeHelper.placeComponent(&preampModeSwitch, 318, 526);
    resizeHelper.placeComponent(&overdriveSwitch, 429, 488);
    resizeHelper.placeComponent(&overdriveBoostSwitch, 477, 488);
    resizeHelper.placeComponent(&overdriveLowSwitch, 525, 488);
    resizeHelper.placeComponent(&noiseGateKnob, 473, 558);
    resizeHelper.placeComponent(&valveTypeKnob, 627, 528);
    resizeHelper.placeComponent(&biasKnob, 743, 498);
    resizeHelper.placeComponent(&sagKnob, 810, 498);
    resizeHelper.placeComponent(&feedbackKnob, 743, 564);
    resizeHelper.placeComponent(&resonanceKnob, 810, 564);
    resizeHelper.placeComponent(&outputLevelKnob, 1032, 528);
    resizeHelper.placeComponent(&cabinetPreviousButton, 1102, 482);
    resizeHelper.placeComponent(&leftCabinetLabel, 1188, 482);
    resizeHelper.placeComponent(&cabinetLeftResonanceKnob, 1192, 554);
    resizeHelper.placeComponent(&cabinetSwitch, 1271, 540);
    resizeHelper.placeComponent(&cabinetLamp, 1272, 482);
    resizeHelper.placeComponent(&rightCabinetLabel, 1354, 482);
    resizeHelper.placeComponent(&cabinetRightResonanceKnob, 1358, 554);
    resizeHelper.placeComponent(&cabinetNextButton, 1440, 482);
}
