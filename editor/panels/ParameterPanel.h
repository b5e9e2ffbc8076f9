#pragma once

#include "amp/processor/RoVaAudioApplication.h"
#include "framework/juce_ext/ComponentResizeHelper.h"
#include "framework/juce_ext/ParameterAttachments.h"

#include <juce_gui_basics/juce_gui_basics.h>

// One of the editor's panels: a component over the editor's whole area whose
// controls show and write the processor's host parameters. It lays them out
// on the editor's reference area, scaled by its own width; the editor sizes
// it and refreshes it while it shows.
//
// Message thread only. The processor outlives the panel.
class ParameterPanel : public juce::Component
{
public:
    // The reference area every panel and the editor lay out on.
    static constexpr int referenceWidth = 1620;
    static constexpr int referenceHeight = 775;

    ParameterPanel(RoVaAudioApplication& processor, const juce::String& componentName);
    ~ParameterPanel() override;

    // The controls take the processor's values. The editor calls it inside
    // its refresh, so nothing set here goes back to the processor.
    virtual void refresh() = 0;

    // Calls layout.
    void resized() override;

    RoVaAudioApplication& processor;

protected:
    // Places the controls; runs whenever the panel's size changes.
    virtual void layout() = 0;

    // A visible child whose drag or click reaches the host parameter inside a
    // change gesture (see Vantor::juce_ext::ParameterAttachments).
    void attachSliderToParameter(juce::Slider& slider, int parameterIndex);
    void attachButtonToParameter(juce::Button& button, int parameterIndex);
    // Ends what the controls hold open and silences them: the first step of
    // a panel's destructor, while its controls still exist.
    void detachFromParameters();

    // True while the editor's refresh runs.
    static bool isRefreshing() noexcept { return Vantor::juce_ext::ParameterAttachments::isRefreshing(); }

    Vantor::juce_ext::ComponentResizeHelper resizeHelper;

private:
    Vantor::juce_ext::ParameterAttachments attachments;

    JUCE_DECLARE_NON_COPYABLE(ParameterPanel)
};
