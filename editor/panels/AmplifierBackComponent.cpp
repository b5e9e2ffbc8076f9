#include "editor/panels/AmplifierBackComponent.h"

#include "amp/BuiltInImpulseResponses.h"
#include "editor/lookandfeel/RoVaLookAndFeel.h"
#include "editor/panels/ModelSelector.h"
#include "editor/resources/RoVaResourceLoader.h"

#include <initializer_list>
#include <utility>

namespace
{
constexpr int preampModeParameter = 6;
constexpr int cabinetModelParameter = 30;

const ModelSelector cabinets(Vantor::BuiltInImpulseResponses::numCabinetModels);
} // namespace

AmplifierBackComponent::AmplifierBackComponent(RoVaAudioApplication& application, const juce::String& componentName)
    : Vantor::juce_ext::AudioApplicationEditor(application, componentName),
      processor(application),
      preampModeSwitch(RoVaResourceLoader::getImage("ButtonMetalWithLed.png"), false, {}),
      overdriveSwitch(RoVaResourceLoader::getImage("ButtonMetal.png"), false, {}),
      overdriveBoostSwitch(RoVaResourceLoader::getImage("ButtonMetal.png"), false, {}),
      overdriveLowSwitch(RoVaResourceLoader::getImage("ButtonMetal.png"), false, {}),
      cabinetSwitch(RoVaResourceLoader::getImage("ButtonMetal.png"), false, {}),
      cabinetLamp(RoVaResourceLoader::getImage("IndicatorLed.png"), false, {}),
      valveTypeKnob(RoVaResourceLoader::getImage("Knob3Way.png"), 3, false, {}),
      biasKnob(RoVaResourceLoader::getImage("KnobPoweramp.png"), 101, false, {}),
      sagKnob(RoVaResourceLoader::getImage("KnobPoweramp.png"), 101, false, {}),
      resonanceKnob(RoVaResourceLoader::getImage("KnobPoweramp.png"), 101, false, {}),
      feedbackKnob(RoVaResourceLoader::getImage("KnobPoweramp.png"), 101, false, {}),
      noiseGateKnob(RoVaResourceLoader::getImage("KnobNoiseGate.png"), 128, false, {}),
      outputLevelKnob(RoVaResourceLoader::getImage("KnobIO.png"), 128, false, {}),
      cabinetLeftResonanceKnob(RoVaResourceLoader::getImage("KnobIO.png"), 128, false, {}),
      cabinetRightResonanceKnob(RoVaResourceLoader::getImage("KnobIO.png"), 128, false, {}),
      cabinetNextButton(RoVaResourceLoader::getImage("IconNext.png"), 0.75f, {}),
      cabinetPreviousButton(RoVaResourceLoader::getImage("IconPrev.png"), 0.75f, {})
{
    attachButtonToParameter(preampModeSwitch, preampModeParameter, -1);
    attachSliderToParameter(biasKnob, 20, -1);
    attachSliderToParameter(sagKnob, 18, -1);
    attachSliderToParameter(resonanceKnob, 19, -1);
    attachSliderToParameter(feedbackKnob, 17, -1);
    attachSliderToParameter(noiseGateKnob, RoVaAudioApplication::noiseGateThresholdParameter, -1);
    attachSliderToParameter(outputLevelKnob, 22, -1);
    attachSliderToParameter(cabinetLeftResonanceKnob, 33, -1);
    attachSliderToParameter(cabinetRightResonanceKnob, 36, -1);
    attachButtonToParameter(overdriveSwitch, 2, -1);
    attachButtonToParameter(overdriveBoostSwitch, 3, -1);
    attachButtonToParameter(overdriveLowSwitch, 4, -1);
    attachButtonToParameter(cabinetSwitch, 29, -1);
    attachButtonToParameter(cabinetLamp, 29, -1);
    attachSliderToParameter(valveTypeKnob, 21, -1);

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
            processor.setHostParameterValueNotifyingHost(preampModeParameter,
                                                         preampModeSwitch.getToggleState() ? 1.0f : 0.0f);
    };
    cabinetNextButton.onClick = [this]
    {
        processor.setHostParameterValueNotifyingHost(
            cabinetModelParameter, cabinets.nextValue(processor.getCurrentParameterValue(cabinetModelParameter)));
    };
    cabinetPreviousButton.onClick = [this]
    {
        processor.setHostParameterValueNotifyingHost(
            cabinetModelParameter, cabinets.previousValue(processor.getCurrentParameterValue(cabinetModelParameter)));
    };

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
    const juce::Image image = RoVaResourceLoader::getImage("AmpViewBack.png");
    if (image.isValid())
        g.drawImage(image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void AmplifierBackComponent::refresh()
{
    const std::pair<FilmStripKnob*, int> knobs[] = {{&biasKnob, 20},
                                                    {&sagKnob, 18},
                                                    {&resonanceKnob, 19},
                                                    {&feedbackKnob, 17},
                                                    {&noiseGateKnob, 1},
                                                    {&valveTypeKnob, 21},
                                                    {&outputLevelKnob, 22},
                                                    {&cabinetLeftResonanceKnob, 33},
                                                    {&cabinetRightResonanceKnob, 36}};
    for (const auto& [knob, parameterIndex] : knobs)
        knob->setValue(processor.getCurrentParameterValue(parameterIndex), juce::dontSendNotification);

    const std::pair<FilmStripToggleButton*, int> switches[] = {{&preampModeSwitch, preampModeParameter},
                                                               {&overdriveSwitch, 2},
                                                               {&overdriveBoostSwitch, 3},
                                                               {&overdriveLowSwitch, 4},
                                                               {&cabinetSwitch, 29},
                                                               {&cabinetLamp, 29}};
    for (const auto& [button, parameterIndex] : switches)
        button->setToggleState(processor.getCurrentParameterValue(parameterIndex) >= 0.5f, juce::dontSendNotification);

    // Rewritten only when the model changes.
    const int model = cabinets.modelOf(processor.getCurrentParameterValue(cabinetModelParameter));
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
