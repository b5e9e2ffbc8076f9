#pragma once

#include "amp/processor/RoVaAudioApplication.h"
#include "editor/controls/ComboBoxWithClickCallback.h"
#include "editor/controls/IconButton.h"
#include "editor/lookandfeel/RoVaLookAndFeel.h"
#include "editor/panels/AmplifierBackComponent.h"
#include "editor/panels/AmplifierFrontComponent.h"
#include "editor/panels/FooterComponent.h"
#include "editor/presets/PresetCommands.h"
#include "framework/juce_ext/AudioApplicationEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

// The plug-in's editor in every deliverable: the amplifier's front or back
// panel under the footer, the preset selector with previous and next
// buttons, the routing selector, the version text and a button that steps
// the window size. Everything is laid out on a 1620 x 775 reference area and
// scaled with the window, between half and full size at a fixed aspect
// ratio; the scale and the view shown are kept in the session metadata, so a
// reopened editor comes back as it was. The editor's own 33 ms timer
// refreshes the controls from the processor while it is open.
//
// Message thread only. The processor outlives the editor.
class RoVaAudioApplicationEditor : public Vantor::juce_ext::AudioApplicationEditor, private juce::ComboBox::Listener
{
public:
    static constexpr int referenceWidth = ParameterPanel::referenceWidth;
    static constexpr int referenceHeight = ParameterPanel::referenceHeight;
    static constexpr int refreshIntervalMilliseconds = 33;
    // The smallest scale any way of sizing the editor reaches (the corner's
    // minimum).
    static constexpr double smallestScale = 0.5;

    explicit RoVaAudioApplicationEditor(RoVaAudioApplication& processor);
    ~RoVaAudioApplicationEditor() override;

    void paint(juce::Graphics& g) override;
    void refresh() override;
    void layout() override;
    void buttonClicked(juce::Button* button) override;

    // Shows the front panel (0) or the back panel (1) and keeps the choice in
    // "ActiveView".
    void setActiveView(int view);
    // "Mono", and with two or more outputs "Mono/Stereo" and "Stereo".
    void fillRoutingSelector();
    // Half, three-quarter, full size, half size again; on a display too small
    // for a step, no larger than the start size there.
    void stepWindowSize();

    // The size the editor opens at for a stored scale: the scale itself when
    // the editor fits the display's whole area at it, else 0.9 of the largest
    // scale that fits; never below half size. A stored scale that is not a
    // positive number, and a display that is missing or empty, give the full
    // size.
    static juce::Point<int> startSize(const Vantor::Variant& storedScale,
                                      std::optional<juce::Rectangle<int>> displayArea);
    // The scale limited as the start size limits it: to 0.9 of the largest
    // scale that fits the display when it does not fit (no limit without a
    // display), and to at least half size.
    static double fittedScale(double scale, std::optional<juce::Rectangle<int>> displayArea);
    // The editor's size at a scale, each side truncated.
    static juce::Point<int> sizeAt(double scale);
    // The main display's whole area (task bar included); none without one.
    static std::optional<juce::Rectangle<int>> mainDisplayArea();
    // The whole area of the display the editor shows on, or of the main
    // display while it is not on the screen.
    std::optional<juce::Rectangle<int>> displayArea() const;

    // Does now, once per process, the slow part of building the first editor:
    // reading and decoding the pictures and loading the typeface (with the
    // system's font list). The standalone program calls it before it builds
    // the editor under the processor's callback lock. Message thread.
    static void prepareResources();

    RoVaAudioApplication& processor;
    RoVaLookAndFeel lookAndFeel;
    ComboBoxWithClickCallback presetSelector;
    IconButton nextPresetButton;
    IconButton previousPresetButton;
    IconButton windowSizeButton;
    juce::Label versionLabel;
    ComboBoxWithClickCallback routingSelector;
    PresetCommands presetCommands{processor, *this, presetSelector, routingSelector};
    juce::TooltipWindow tooltipWindow;
    AmplifierFrontComponent frontPanel;
    AmplifierBackComponent backPanel;
    FooterComponent footer;
    int activeView = 0;
    juce::ResizableCornerComponent resizeCorner;
    juce::ComponentBoundsConstrainer sizeConstrainer;

    // The routing selector's tooltip while the program's routing needs more
    // outputs than the processor has.
    static const char* const unsupportedRoutingTooltip;

private:
    // The preset and routing selectors: handed on to the preset commands.
    void comboBoxChanged(juce::ComboBox* comboBox) override;

    // Shows the text in the routing selector: its item when one has it, else
    // the text with no item selected; changes nothing that is shown already.
    void showRoutingText(const juce::String& text);
    // Hands JUCE's default look-and-feel to another open editor when this
    // one's goes away.
    void releaseLookAndFeel();

    // Held for the editor's life: JUCE's image cache drops a picture nobody
    // holds after a few idle seconds, and the next paint would decode it again.
    const juce::Image background;

    JUCE_DECLARE_NON_COPYABLE(RoVaAudioApplicationEditor)
};
