/*
 * Builds the footer's controls, connects each one to the processor's parameters and keeps them in
 * step with it. The constructor sizes and fills both lists and attaches the two level knobs
 * through ParameterPanel. It routes lamp, list and button clicks to toggleParameter,
 * comboBoxChanged, openSite and onTurnAround. refresh, run by the editor, copies parameter values
 * and meter states back without notifying, so nothing it sets returns to the processor. List
 * values go through ModelSelector: the EQ list writes its band middles, and modelOf turns a stored
 * value back into an item.
 */
#include "editor/panels/FooterComponent.h"

#include "amp/BuiltInImpulseResponses.h"
#include "amp/simulators/EqCurveSimulator.h"
#include "editor/panels/ModelSelector.h"
#include "editor/resources/RoVaResourceLoader.h"
#include "framework/ParametricComponent.h"

#include <algorithm>
#include <cmath>

namespace
{
// The list items a value shows: its model's number, the last one for 1.0.
const ModelSelector eqCurves(Vantor::BuiltInImpulseResponses::numEqCurveModels);
// Used only for reading back: modelOf maps the written values 0.0, 0.5 and 1.0 to models 0, 1 and
// 2 (0.5 × 3 = 1.5 truncates to 1), so each value selects its own item.
const ModelSelector oversamplingFactors(3);

// The oversampling factor's values for "2x", "4x" and "8x": the ends and the
// middle, not the bands' middles.
constexpr float oversamplingValues[3] = {0.0f, 0.5f, 1.0f};

// A meter level as the bar shows it: low levels lifted by 9x / (8x + 1).
float meterPosition(float level)
{
    // NaN and both infinities show an empty bar, not a full one; negative levels show as 0, and
    // levels above 1 show as a full bar.
    const float limited = std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 0.0f;
    return Vantor::applyCurve(limited, 1, 9.0f, 0.1f);
}
} // namespace

const char* const FooterComponent::siteAddress = "https://www.example.com/";

// The button's lambda reads openSite at each click, so a replacement assigned after construction
// still takes effect.
std::function<bool(const juce::URL&)> FooterComponent::openSite = [](const juce::URL& url)
{ return url.launchInDefaultBrowser(); };

FooterComponent::FooterComponent(RoVaAudioApplication& application, const juce::String& componentName)
    : ParameterPanel(application, componentName),
      powerAmplifierIndicator(RoVaResourceLoader::getImage("IndicatorLed.png"), {}),
      impedanceCurveIndicator(RoVaResourceLoader::getImage("IndicatorLed.png"), {}),
      visitSiteButton("Visit Site"),
      inputKnob(RoVaResourceLoader::getImage("KnobIO.png"), 128, {}),
      outputKnob(RoVaResourceLoader::getImage("KnobIO.png"), 128, {}),
      inputMeterLeft({}),
      outputMeterLeft({}),
      inputMeterRight({}),
      outputMeterRight({})
{
    // Only the controls take clicks; the rest reaches the amplifier beneath.
    setInterceptsMouseClicks(false, true);

    // Fully transparent but still visible, so it draws nothing yet takes the clicks over its area;
    // visitSiteButton is set up the same way.
    viewSwitch.setSize(1395, 308);
    viewSwitch.setAlpha(0.0f);
    visitSiteButton.setSize(240, 24);
    visitSiteButton.setAlpha(0.0f);
    eqCurveList.setSize(136, 32);
    // Item IDs start at 1 because JUCE reserves ID 0, which getSelectedId also returns when
    // nothing is selected; comboBoxChanged subtracts 1 and refresh adds 1 to match.
    for (int i = 0; i < eqCurves.count; ++i)
        eqCurveList.addItem(Vantor::EqCurveSimulator::modelNames[i], i + 1);
    oversamplingChoice.setSize(64, 32);
    oversamplingChoice.addItem("2x", 1);
    oversamplingChoice.addItem("4x", 2);
    oversamplingChoice.addItem("8x", 3);
    // Only the output meters are set to fill from the left; the input meters keep their default.
    outputMeterLeft.fillsFromLeft = true;
    outputMeterRight.fillsFromLeft = true;

    addAndMakeVisible(viewSwitch);
    addAndMakeVisible(oversamplingChoice);
    oversamplingChoice.addListener(this);

    // attachSliderToParameter also adds the knob as a visible child, which is why the knobs have
    // no addAndMakeVisible of their own.
    attachSliderToParameter(inputKnob, RoVaAudioApplication::inputLevelParameter);
    addAndMakeVisible(inputValueLabel);
    attachSliderToParameter(outputKnob, RoVaAudioApplication::outputLevelParameter);
    addAndMakeVisible(outputValueLabel);
    inputValueLabel.alwaysVisible = true;
    outputValueLabel.alwaysVisible = true;
    // The labels follow their knobs and show the processor's gains: input
    // 24 v - 12 dB, output 48 v - 24 dB.
    inputKnob.setValueLabel(&inputValueLabel, Vantor::ParameterTextToValueMapper(-12.0f, 12.0f, 1, "dB"));
    outputKnob.setValueLabel(&outputValueLabel, Vantor::ParameterTextToValueMapper(-24.0f, 24.0f, 1, "dB"));

    for (VectorHorizontalMeter* meter : {&inputMeterLeft, &outputMeterLeft, &inputMeterRight, &outputMeterRight})
        addAndMakeVisible(meter);
    addAndMakeVisible(powerAmplifierIndicator);
    addAndMakeVisible(impedanceCurveIndicator);
    addAndMakeVisible(visitSiteButton);
    addAndMakeVisible(eqCurveList);
    eqCurveList.addListener(this);
    for (VectorHorizontalMeter* meter : {&inputMeterLeft, &outputMeterLeft, &inputMeterRight, &outputMeterRight})
    {
        // The meters are display only: disabled, they take no mouse input, and being opaque lets
        // JUCE skip painting what lies behind them.
        meter->setEnabled(false);
        meter->setOpaque(true);
    }

    // The lamps are not attached to their parameters; a click flips the value through
    // toggleParameter, and refresh then sets the lamp from the stored value.
    powerAmplifierIndicator.onClick = [this] { toggleParameter(RoVaAudioApplication::powerampStatusParameter); };
    impedanceCurveIndicator.onClick = [this] { toggleParameter(RoVaAudioApplication::impedanceCurveStatusParameter); };
    visitSiteButton.onClick = [] { openSite(juce::URL(siteAddress)); };
    viewSwitch.onClick = [this]
    {
        // onTurnAround may be empty, in which case the click only repaints.
        if (onTurnAround)
            onTurnAround();
        repaint();
    };
}

FooterComponent::~FooterComponent()
{
    detachFromParameters();
    // The lamp callbacks capture this; clearing them leaves no callback into the footer on the
    // lamps.
    powerAmplifierIndicator.onClick = nullptr;
    impedanceCurveIndicator.onClick = nullptr;
}

void FooterComponent::toggleParameter(int parameterIndex)
{
    const float value = processor.getCurrentParameterValue(parameterIndex);
    // A NaN value fails the 0.5 test and writes 1; for example, 0.7 writes 0 and 0.3 writes 1.
    processor.setHostParameterValueNotifyingHost(parameterIndex, value >= 0.5f ? 0.0f : 1.0f);
}

void FooterComponent::comboBoxChanged(juce::ComboBox* comboBox)
{
    if (comboBox == &eqCurveList)
    {
        // Only the list's own items: nothing selected writes nothing.
        const int id = eqCurveList.getSelectedId();
        // For example, item 3 writes eqCurves.valueOf(2), the middle of the third model's band, so
        // host rounding cannot move the value into a neighbouring model.
        if (id >= 1 && id <= eqCurves.count)
            processor.setHostParameterValueNotifyingHost(RoVaAudioApplication::eqCurveModelParameter,
                                                         eqCurves.valueOf(id - 1));
    }
    else if (comboBox == &oversamplingChoice)
    {
        const int id = oversamplingChoice.getSelectedId();
        // The three items write 0, 0.5 and 1 directly, which oversamplingFactors reads back as
        // items 1, 2 and 3.
        if (id >= 1 && id <= 3)
            processor.setHostParameterValueNotifyingHost(RoVaAudioApplication::oversamplingParameter,
                                                         oversamplingValues[id - 1]);
    }
}

void FooterComponent::refresh()
{
    // dontSendNotification keeps these updates from reaching the attachments, and through them the
    // processor.
    inputKnob.setValue(processor.getCurrentParameterValue(RoVaAudioApplication::inputLevelParameter),
                       juce::dontSendNotification);
    outputKnob.setValue(processor.getCurrentParameterValue(RoVaAudioApplication::outputLevelParameter),
                        juce::dontSendNotification);
    // Uses the same 0.5 threshold as toggleParameter, so each click flips what the lamp shows.
    powerAmplifierIndicator.setToggleState(
        processor.getCurrentParameterValue(RoVaAudioApplication::powerampStatusParameter) >= 0.5f,
        juce::dontSendNotification);
    impedanceCurveIndicator.setToggleState(
        processor.getCurrentParameterValue(RoVaAudioApplication::impedanceCurveStatusParameter) >= 0.5f,
        juce::dontSendNotification);
    // The labels follow host automation too, which reaches the knobs quietly.
    for (FilmStripKnob* knob : {&inputKnob, &outputKnob})
        if (KnobListeningValueLabel* label = knob->getValueLabel(); label != nullptr && label->slider != nullptr)
            label->sliderValueChanged(label->slider);

    // Input states are halved before the curve, so an input state of 1.0 shows where an output
    // state of 0.5 does.
    inputMeterLeft.setLevel(meterPosition(0.5f * processor.inputMeterLeft.getState()));
    inputMeterRight.setLevel(meterPosition(0.5f * processor.inputMeterRight.getState()));
    outputMeterLeft.setLevel(meterPosition(processor.outputMeterLeft.getState()));
    outputMeterRight.setLevel(meterPosition(processor.outputMeterRight.getState()));

    // A choice the user has just made, not yet delivered, is not overwritten
    // by the value it is about to replace.
    if (!oversamplingChoice.hasPendingChange())
        oversamplingChoice.setSelectedId(oversamplingFactors.modelOf(processor.getCurrentParameterValue(
                                             RoVaAudioApplication::oversamplingParameter)) +
                                             1,
                                         juce::dontSendNotification);
    // modelOf plus 1 gives the item ID; a value outside 0..1 selects the first or last item, and
    // NaN selects the first.
    if (!eqCurveList.hasPendingChange())
        eqCurveList.setSelectedId(
            eqCurves.modelOf(processor.getCurrentParameterValue(RoVaAudioApplication::eqCurveModelParameter)) + 1,
            juce::dontSendNotification);
}

void FooterComponent::layout()
{
    // With referenceWidth at 1620, as ParameterPanel passes it to the helper, half is 810 and
    // sixth is 270. The EQ list then sits at 270 × 1.5 − 4 = 401 and the oversampling choice at
    // 1350 − 38 = 1312.
    const int w = resizeHelper.referenceWidth;
    const int half = w / 2;
    const int sixth = w / 6;
    // The lamps show at a fifth of their frame, still centred on their points.
    powerAmplifierIndicator.setTransform(juce::AffineTransform::scale(0.2f));
    impedanceCurveIndicator.setTransform(juce::AffineTransform::scale(0.2f));

    resizeHelper.placeComponent(&viewSwitch, half, 300);
    resizeHelper.placeComponent(&inputKnob, half - 248, 748);
    resizeHelper.placeComponent(&outputKnob, half + 248, 748);
    // The meters are given their size, in reference units, before they are placed.
    for (VectorHorizontalMeter* meter : {&inputMeterLeft, &inputMeterRight, &outputMeterLeft, &outputMeterRight})
        meter->setSize(90, 8);
    resizeHelper.placeComponent(&inputMeterLeft, half - 171, 733);
    resizeHelper.placeComponent(&inputMeterRight, half - 171, 743);
    resizeHelper.placeComponent(&outputMeterLeft, half + 171, 733);
    resizeHelper.placeComponent(&outputMeterRight, half + 171, 743);
    // The value labels scale with the editor below their captions, their
    // text (12 pixels at full size) never smaller than the 9 it has at three
    // quarters.
    resizeHelper.placeComponent(&inputValueLabel, half - 304, 760, smallestValueLabelScale);
    resizeHelper.placeComponent(&outputValueLabel, half + 304, 760, smallestValueLabelScale);
    resizeHelper.placeComponent(&eqCurveList, static_cast<int>(sixth * 1.5 - 4.0), 738);
    resizeHelper.placeComponent(&oversamplingChoice, static_cast<int>(sixth * 5.0 - 38.0), 738);
    resizeHelper.placeComponent(&powerAmplifierIndicator, w - 160, 736);
    resizeHelper.placeComponent(&impedanceCurveIndicator, w - 254, 736);
    resizeHelper.placeComponent(&visitSiteButton, half, 738);
}
