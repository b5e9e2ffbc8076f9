/*
 * Builds the amplifier editor: front and back panels, a footer, preset and routing selectors with
 * their buttons, a version label and a window-size button, laid out against a reference size. The
 * constructor restores the active view and the window scale from session metadata, and shows the
 * processor's state before starting its timer. refresh copies routing, preset and panel state into
 * the controls and stores the current scale back. Open editors are tracked so the process-wide
 * default look-and-feel passes between them as they close. Preset button and combo box events go
 * to the preset commands.
 */
#include "editor/RoVaAudioApplicationEditor.h"

#include "amp/MetadataKeys.h"
#include "editor/presets/PresetNames.h"
#include "editor/resources/RoVaResourceLoader.h"

#include <algorithm>
#include <cmath>

namespace
{
// Every open editor of the process, oldest first (message thread): when one
// closes whose look-and-feel JUCE uses as its default, the default passes to
// another one's instead of falling back to JUCE's own look while the others
// are still open.
juce::Array<RoVaAudioApplicationEditor*>& openEditors()
{
    // Created on first use and kept for the process; entries are added in the constructor and
    // removed in releaseLookAndFeel.
    static juce::Array<RoVaAudioApplicationEditor*> editors;
    return editors;
}

juce::String routingText(const Vantor::Variant& value)
{
    // Absent or non-string metadata gives empty text, which no routing item carries, because empty
    // names are never added.
    return value.isString() ? PresetNames::toJuce(value.getString()) : juce::String();
}

constexpr juce::uint32 red = 0xFFFF0000;
} // namespace

const char* const RoVaAudioApplicationEditor::unsupportedRoutingTooltip =
    "Unsupported routing mode!\nCheck your audio/track settings and enable at least 2 output channels";

void RoVaAudioApplicationEditor::prepareResources()
{
    RoVaResourceLoader::preparePictures();
    RoVaLookAndFeel::getEmbeddedTypeface();
}

RoVaAudioApplicationEditor::RoVaAudioApplicationEditor(RoVaAudioApplication& application)
    : Vantor::juce_ext::AudioApplicationEditor(application, {}),
      processor(application),
      nextPresetButton(RoVaResourceLoader::getImage("IconNext.png"), 0.75f, {}),
      previousPresetButton(RoVaResourceLoader::getImage("IconPrev.png"), 0.75f, {}),
      windowSizeButton(RoVaResourceLoader::getImage("IconResize.png"), 0.85f, {}),
      tooltipWindow(this),
      frontPanel(application, "AmpView"),
      backPanel(application, "AmpView"),
      footer(application, "Footer"),
      resizeCorner(this, &sizeConstrainer),
      background(RoVaResourceLoader::getImage("Background.png"))
{
    // The product's look for every JUCE component of the process without a
    // look of its own, and for this editor's tree in any case: another
    // editor closing never takes this one's look away.
    openEditors().add(this);
    // Each new editor takes over the process default, so the newest open editor's look becomes the
    // default.
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    setLookAndFeel(&lookAndFeel);

    addAndMakeVisible(frontPanel);
    addAndMakeVisible(backPanel);
    addAndMakeVisible(footer);
    // Toggles between front (0) and back (1); setActiveView also stores the choice in session
    // metadata.
    footer.onTurnAround = [this] { setActiveView(activeView == 0 ? 1 : 0); };
    addAndMakeVisible(windowSizeButton);

    // Filled before id 1 is selected, so the mono item exists when it is chosen.
    fillRoutingSelector();
    routingSelector.setSelectedId(1, juce::dontSendNotification);
    // Rebuilt on every click, so the two stereo items appear or vanish with the current output
    // channel count.
    routingSelector.clickCallback = [this] { fillRoutingSelector(); };
    presetSelector.clickCallback = [this] { presetCommands.rebuildPresetMenu(); };

    addAndMakeVisible(presetSelector);
    presetSelector.addListener(this);
    addButton(nextPresetButton, -1);
    addButton(previousPresetButton, -1);

    addAndMakeVisible(routingSelector);
    routingSelector.addListener(this);
    addAndMakeVisible(versionLabel);
    addAndMakeVisible(tooltipWindow);
    addAndMakeVisible(resizeCorner);

    versionLabel.setText("v" + PresetNames::toJuce(processor.getDescriptor().getVersionString(0)),
                         juce::dontSendNotification);
    versionLabel.setFont(RoVaLookAndFeel::embeddedFont(12.0f));
    versionLabel.setJustificationType(juce::Justification::right);

    const Vantor::Variant& view = processor.getSessionMetadata(RoVaMetadata::activeViewKey);
    // Only the stored back-view text opens the back panel; a missing or other value opens the
    // front.
    setActiveView(view.isString() && view.getString() == RoVaMetadata::amplifierBackView ? 1 : 0);

    windowSizeButton.onClick = [this] { stepWindowSize(); };
    presetCommands.rebuildPresetMenu();
    setReferenceSize(referenceWidth, referenceHeight);

    // Sizes range from half to full reference size, at the reference aspect ratio.
    sizeConstrainer.setSizeLimits(referenceWidth / 2, referenceHeight / 2, referenceWidth, referenceHeight);
    sizeConstrainer.setFixedAspectRatio(static_cast<double>(referenceWidth) / static_cast<double>(referenceHeight));

    // The editor is not on screen yet, so the stored scale is fitted against the primary display.
    const juce::Point<int> size =
        startSize(processor.getSessionMetadata(RoVaMetadata::guiScalingFactorKey), mainDisplayArea());
    setSize(size.x, size.y);

    // The first picture shows the processor's values, not the controls'
    // starting ones for a tick.
    refreshFromProcessor();
    startTimer(refreshIntervalMilliseconds);
}

RoVaAudioApplicationEditor::~RoVaAudioApplicationEditor()
{
    // The timer and the callbacks that capture this are cleared before the members go, so none
    // reaches a half-destroyed editor.
    stopTimer();
    windowSizeButton.onClick = nullptr;
    footer.onTurnAround = nullptr;
    routingSelector.clickCallback = nullptr;
    presetSelector.clickCallback = nullptr;
    releaseLookAndFeel();
}

void RoVaAudioApplicationEditor::releaseLookAndFeel()
{
    // Removed first, so this editor can never be chosen as its own successor below.
    openEditors().removeFirstMatchingValue(this);
    setLookAndFeel(nullptr);
    // Only when the default is this editor's own does it pass on: to the most recently opened
    // remaining editor, or, when none is left, to null, which returns JUCE to its built-in look.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel(openEditors().isEmpty() ? nullptr
                                                                         : &openEditors().getLast()->lookAndFeel);
}

std::optional<juce::Rectangle<int>> RoVaAudioApplicationEditor::mainDisplayArea()
{
    // Empty when JUCE reports no primary display.
    if (const juce::Displays::Display* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->totalArea;
    return std::nullopt;
}

std::optional<juce::Rectangle<int>> RoVaAudioApplicationEditor::displayArea() const
{
    // An editor that is not showing has no display of its own, so the primary one stands in.
    if (isShowing())
        if (const juce::Displays::Display* display =
                juce::Desktop::getInstance().getDisplays().getDisplayForRect(getScreenBounds()))
            return display->totalArea;
    return mainDisplayArea();
}

double RoVaAudioApplicationEditor::fittedScale(double scale, std::optional<juce::Rectangle<int>> displayArea)
{
    if (displayArea.has_value() && displayArea->getWidth() > 0 && displayArea->getHeight() > 0)
    {
        const double w = displayArea->getWidth();
        const double h = displayArea->getHeight();
        // A scale that overflows the display in either direction becomes 90 % of the tighter
        // ratio, in single precision: for a reference of 1200 × 800 on a 1000 × 1000 area, scale
        // 1.0 is too wide and becomes 0.9 · 1000/1200 = 0.75.
        if (referenceWidth * scale > w || referenceHeight * scale > h)
            scale = static_cast<double>(0.9f * std::min(static_cast<float>(w) / static_cast<float>(referenceWidth),
                                                        static_cast<float>(h) / static_cast<float>(referenceHeight)));
    }
    // Below half size values and captions no longer show legibly, whatever
    // the display.
    return std::max(scale, smallestScale);
}

juce::Point<int> RoVaAudioApplicationEditor::sizeAt(double scale)
{
    // Truncates, so 0.75 of a 1201-unit width gives 900, not 901.
    return {static_cast<int>(std::trunc(referenceWidth * scale)),
            static_cast<int>(std::trunc(referenceHeight * scale))};
}

juce::Point<int> RoVaAudioApplicationEditor::startSize(const Vantor::Variant& storedScale,
                                                       std::optional<juce::Rectangle<int>> displayArea)
{
    const juce::Point<int> fullSize(referenceWidth, referenceHeight);
    // A stored integer counts as that scale; any other type gives 0, which takes the full-size
    // return below.
    const double scale = storedScale.isDouble() ? storedScale.getDouble()
                         : storedScale.isInt()  ? static_cast<double>(storedScale.getInt())
                                                : 0.0;
    // A scale that is no positive number, or one that cannot be checked
    // against a display, would open the editor at no size at all.
    if (!std::isfinite(scale) || scale <= 0.0 || !displayArea.has_value() || displayArea->getWidth() <= 0 ||
        displayArea->getHeight() <= 0)
        return fullSize;
    return sizeAt(fittedScale(scale, displayArea));
}

void RoVaAudioApplicationEditor::paint(juce::Graphics& g)
{
    if (background.isValid())
        g.drawImage(background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit, false);
}

void RoVaAudioApplicationEditor::layout()
{
    Vantor::juce_ext::ComponentResizeHelper* helper = getResizeHelper();
    // Without the helper there is no scale to place by, so the components keep their current
    // bounds.
    if (helper == nullptr)
        return;
    // The panels cover the reference area at the editor's scale.
    const juce::Rectangle<int> panelArea(0, 0, helper->scaled(referenceWidth), helper->scaled(referenceHeight));
    frontPanel.setBounds(panelArea);
    backPanel.setBounds(panelArea);
    footer.setBounds(panelArea);

    // Horizontal positions derive from the helper's reference width: for 1200, sixth is 200 and
    // selectorX is 144, so the arrow buttons sit at 20 and 268.
    const int w = helper->referenceWidth;
    const int sixth = w / 6;
    const int selectorX = static_cast<int>(sixth * 0.6 + 24.0);

    windowSizeButton.setSize(32, 32);
    windowSizeButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xFF000000));
    helper->placeComponent(&windowSizeButton, 40, 40);

    previousPresetButton.setSize(32, 32);
    nextPresetButton.setSize(32, 32);
    presetSelector.setSize(200, 32);
    helper->placeComponent(&presetSelector, selectorX, 738);
    helper->placeComponent(&previousPresetButton, selectorX - 124, 738);
    helper->placeComponent(&nextPresetButton, selectorX + 124, 738);

    routingSelector.setSize(116, 32);
    helper->placeComponent(&routingSelector, w - 408, 738);
    versionLabel.setSize(72, 20);
    helper->placeComponent(&versionLabel, w - 48, 24);

    // The corner is sized in actual pixels at the bottom right rather than through the helper, so
    // it stays 16 pixels at any scale.
    resizeCorner.setBounds(getWidth() - 16, getHeight() - 16, 16, 16);
}

void RoVaAudioApplicationEditor::setActiveView(int view)
{
    activeView = view;
    frontPanel.setVisible(view == 0);
    backPanel.setVisible(view == 1);
    // Any view other than 1 is stored as the front view.
    processor.setSessionMetadata(
        RoVaMetadata::activeViewKey,
        Vantor::Variant(activeView == 1 ? RoVaMetadata::amplifierBackView : RoVaMetadata::amplifierFrontView));
}

void RoVaAudioApplicationEditor::fillRoutingSelector()
{
    // Cleared and refilled without notification; the ids stay fixed (mono 1, mono-stereo 2, stereo
    // 3), so an id-based selection keeps its meaning, and with one output channel only mono is
    // offered.
    routingSelector.clear(juce::dontSendNotification);
    const auto add = [this](const Vantor::String& text, int id)
    {
        if (!text.isEmpty())
            routingSelector.addItem(PresetNames::toJuce(text), id);
    };
    add(RoVaMetadata::monoRouting, 1);
    if (processor.getTotalNumOutputChannels() >= 2)
    {
        add(RoVaMetadata::monoStereoRouting, 2);
        add(RoVaMetadata::stereoRouting, 3);
    }
}

void RoVaAudioApplicationEditor::stepWindowSize()
{
    const double ratio = static_cast<double>(getWidth()) / referenceWidth;
    // Cycles through half, three-quarter and full size. The thresholds sit just below 0.75 and
    // 1.0, so widths truncated by sizeAt still count as those steps: from 0.5 the next is 0.75,
    // from 0.75 it is 1.0, and from 1.0 it is 0.5.
    const double step = ratio < 0.74 ? 0.75 : (ratio < 0.99 ? 1.0 : 0.5);
    // On a display too small for the step, the editor goes no larger than
    // it opens there; when it is that large already, the next press goes
    // back to half size, so the button never pushes the window off the
    // screen and still cycles.
    const std::optional<juce::Rectangle<int>> area = displayArea();
    juce::Point<int> size = sizeAt(fittedScale(step, area));
    if (step > ratio && size.x <= getWidth())
        size = sizeAt(fittedScale(smallestScale, area));
    setSize(size.x, size.y);
}

void RoVaAudioApplicationEditor::showRoutingText(const juce::String& text)
{
    // An item with exactly this text is selected by id; otherwise the text is shown alone with no
    // item selected.
    for (int i = 0; i < routingSelector.getNumItems(); ++i)
        if (routingSelector.getItemText(i) == text)
        {
            routingSelector.setSelectedId(routingSelector.getItemId(i), juce::dontSendNotification);
            return;
        }
    // ComboBox::setText repaints even when nothing changes.
    if (routingSelector.getSelectedId() != 0 || routingSelector.getText() != text)
        routingSelector.setText(text, juce::dontSendNotification);
}

void RoVaAudioApplicationEditor::refresh()
{
    const juce::String routing = routingText(processor.getProgramMetadata(RoVaMetadata::routingKey));
    const bool singleOutput = processor.getTotalNumOutputChannels() == 1;
    const Vantor::Variant& lock = processor.getSessionMetadata(RoVaMetadata::routingLockedKey);
    // Any non-null lock value disables the selector, and its text replaces the program's routing
    // in the display.
    const bool locked = !lock.isNull();
    routingSelector.setEnabled(!locked);
    // A choice not yet delivered to comboBoxChanged stays as the user made it.
    if (!routingSelector.hasPendingChange())
    {
        // Selecting the routing's item and then setting the text ends in the
        // text's item, or the text alone: only that end state is shown.
        showRoutingText(locked ? routingText(lock) : routing);
        // Judged on the program's routing even while locked: with a single output channel,
        // anything other than mono turns the text red and adds the tooltip.
        const bool unsupported = singleOutput && routing != PresetNames::toJuce(RoVaMetadata::monoRouting);
        routingSelector.setColour(juce::ComboBox::textColourId,
                                  juce::Colour(unsupported ? red : RoVaLookAndFeel::getWhiteColour().getARGB()));
        const juce::String tooltip = unsupported ? juce::String(unsupportedRoutingTooltip) : juce::String();
        if (routingSelector.getTooltip() != tooltip)
            routingSelector.setTooltip(tooltip);
    }

    const Vantor::ProgramBank* bank = processor.findCurrentBank();
    // The arrow buttons are enabled only when the current bank has more than one program; a red
    // arrow marks an unsaved current program.
    const bool severalPrograms = bank != nullptr && bank->programs.getSize() > 1;
    nextPresetButton.setEnabled(severalPrograms);
    previousPresetButton.setEnabled(severalPrograms);
    const Vantor::Program* program = processor.findCurrentProgram();
    presetSelector.setColour(juce::ComboBox::arrowColourId,
                             juce::Colour(program != nullptr && program->unsaved ? red : 0xFFF5F5F5));

    // Only visible parts refresh, so the hidden panel does no work here.
    if (frontPanel.isVisible())
        frontPanel.refresh();
    if (backPanel.isVisible())
        backPanel.refresh();
    if (footer.isVisible())
        footer.refresh();

    // The scale is width over reference width. It is written only when it differs from the stored
    // double, so an unchanged window leaves the session metadata alone.
    const double scale = static_cast<double>(getWidth()) / referenceWidth;
    const Vantor::Variant& stored = processor.getSessionMetadata(RoVaMetadata::guiScalingFactorKey);
    if (!stored.isDouble() || stored.getDouble() != scale)
        processor.setSessionMetadata(RoVaMetadata::guiScalingFactorKey, Vantor::Variant(scale));
}

void RoVaAudioApplicationEditor::buttonClicked(juce::Button* button)
{
    if (button == &previousPresetButton)
        presetCommands.selectPreviousPreset();
    else if (button == &nextPresetButton)
        presetCommands.selectNextPreset();
}

void RoVaAudioApplicationEditor::comboBoxChanged(juce::ComboBox* comboBox)
{
    // Every combo box, the routing selector included, goes to the preset commands.
    presetCommands.comboBoxChanged(comboBox);
}
