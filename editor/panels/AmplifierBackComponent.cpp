#include "editor/panels/AmplifierBackComponent.h"

#include "amp/BuiltInImpulseResponses.h"
#include "editor/lookandfeel/RoVaLookAndFeel.h"
#include "editor/panels/ModelSelector.h"
#include "editor/resources/RoVaResourceLoader.h"

#include <initializer_list>

namespace
{
const ModelSelector cabinets(Vantor::BuiltInImpulseResponses::numCabinetModels);
} // namespace

using Back = AmplifierBackComponent;
using Host = RoVaAudioApplication;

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

AmplifierBackComponent::AmplifierBackComponent(RoVaAudioApplication& application, const juce::String& componentName)
    : Vantor::juce_ext::AudioApplicationEditor(application, componentName),
      processor(application),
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
    for (const SwitchParameter& s : switchParameters)
        attachButtonToParameter(this->*s.button, s.parameterIndex, -1);
    for (const KnobParameter& k : knobParameters)
        attachSliderToParameter(this->*k.knob, k.parameterIndex, -1);

    for (juce::Label* label : {&leftCabinetLabel, &rightCabinetLabel})
    {
        label->setColour(juce::Label::backgroundColourId, RoVaLookAndFeel::getDarkColour());
        addAndMakeVisible(label);
    }
    addAndMakeVisible(cabinetNextButton);
    addAndMakeVisible(cabinetPreviousButton);
    for (IconButton* button : {&cabinetNextButton, &cabinetPreviousButton})
    {
        button->setSize(36, 36);
        // The look-and-feel draws a button's outline in the combo-box outline colour.
        button->setColour(juce::ComboBox::outlineColourId, juce::Colour(0x00000000));
    }
    for (juce::Label* label : {&leftCabinetLabel, &rightCabinetLabel})
    {
        label->setSize(120, 36);
        label->setJustificationType(juce::Justification::centred);
    }

    // The mode switch writes without a gesture, so it records no undo action.
    preampModeSwitch.onClick = [this]
    {
        if (!isRefreshing())
            processor.setHostParameterValueNotifyingHost(Host::preampModeParameter,
                                                         preampModeSwitch.getToggleState() ? 1.0f : 0.0f);
    };
    cabinetNextButton.onClick = [this] { stepCabinet(true); };
    cabinetPreviousButton.onClick = [this] { stepCabinet(false); };

    removeStartupBadge();
    setReferenceSize(1620, 775);
}

AmplifierBackComponent::~AmplifierBackComponent()
{
    stopTimer();
    detachFromParameters();
    cabinetNextButton.onClick = nullptr;
    cabinetPreviousButton.onClick = nullptr;
}

void AmplifierBackComponent::paint(juce::Graphics& g)
{
    if (picture.isValid())
        g.drawImage(picture, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void AmplifierBackComponent::stepCabinet(bool next)
{
    const float value = processor.getCurrentParameterValue(Host::cabinetModelParameter);
    processor.setHostParameterValueNotifyingHost(Host::cabinetModelParameter,
                                                 next ? cabinets.nextValue(value) : cabinets.previousValue(value));
}

void AmplifierBackComponent::refresh()
{
    for (const KnobParameter& k : knobParameters)
        (this->*k.knob).setValue(processor.getCurrentParameterValue(k.parameterIndex), juce::dontSendNotification);
    for (const SwitchParameter& s : switchParameters)
        (this->*s.button)
            .setToggleState(processor.getCurrentParameterValue(s.parameterIndex) >= 0.5f, juce::dontSendNotification);

    // Rewritten only when the model changes.
    const int model = cabinets.modelOf(processor.getCurrentParameterValue(Host::cabinetModelParameter));
    if (model != shownCabinetModel)
    {
        const juce::String text = "Cabinet " + juce::String(model + 1);
        leftCabinetLabel.setText(text, juce::dontSendNotification);
        rightCabinetLabel.setText(text, juce::dontSendNotification);
        shownCabinetModel = model;
    }
}

void AmplifierBackComponent::layout()
{
    Vantor::juce_ext::ComponentResizeHelper* helper = getResizeHelper();
    if (helper == nullptr)
        return;
    // These show at a fraction of their frame, still centred on their points.
    for (juce::Component* control :
         std::initializer_list<juce::Component*>{&biasKnob, &sagKnob, &resonanceKnob, &feedbackKnob, &preampModeSwitch})
        control->setTransform(juce::AffineTransform::scale(0.75f));
    cabinetLamp.setTransform(juce::AffineTransform::scale(0.2f));

    helper->placeComponent(&preampModeSwitch, 318, 526);
    helper->placeComponent(&overdriveSwitch, 429, 488);
    helper->placeComponent(&overdriveBoostSwitch, 477, 488);
    helper->placeComponent(&overdriveLowSwitch, 525, 488);
    helper->placeComponent(&noiseGateKnob, 473, 558);
    helper->placeComponent(&valveTypeKnob, 627, 528);
    helper->placeComponent(&biasKnob, 743, 498);
    helper->placeComponent(&sagKnob, 810, 498);
    helper->placeComponent(&feedbackKnob, 743, 564);
    helper->placeComponent(&resonanceKnob, 810, 564);
    helper->placeComponent(&outputLevelKnob, 1032, 528);
    helper->placeComponent(&cabinetPreviousButton, 1102, 482);
    helper->placeComponent(&leftCabinetLabel, 1188, 482);
    helper->placeComponent(&cabinetLeftResonanceKnob, 1192, 554);
    helper->placeComponent(&cabinetSwitch, 1271, 540);
    helper->placeComponent(&cabinetLamp, 1272, 482);
    helper->placeComponent(&rightCabinetLabel, 1354, 482);
    helper->placeComponent(&cabinetRightResonanceKnob, 1358, 554);
    helper->placeComponent(&cabinetNextButton, 1440, 482);
}
