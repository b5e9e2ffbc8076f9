#pragma once

#include "framework/juce_ext/ComponentResizeHelper.h"
#include "framework/juce_ext/KnobListeningValueLabel.h"
#include "framework/juce_ext/ParameterAttachments.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Vantor
{
namespace juce_ext
{

// The framework's JUCE editor: the base of the product's editor. It adds
// controls as children with itself as their listener, attaches sliders and
// buttons to the processor's host parameters (gesture begin, value changes,
// gesture end; see ParameterAttachments), lays out against a reference size
// through a ComponentResizeHelper and calls refresh from its timer.
class AudioApplicationEditor : public juce::AudioProcessorEditor,
                               public juce::Slider::Listener,
                               public juce::Button::Listener,
                               public juce::ComboBox::Listener,
                               public juce::Timer
{
public:
    // Maps a normalised value to a value label's text.
    using TextFunction = KnobListeningValueLabel::TextFunction;

    // The timer stays stopped and there is no resize helper until the first
    // setReferenceSize.
    AudioApplicationEditor(juce::AudioProcessor& audioProcessor, const juce::String& componentName);
    ~AudioApplicationEditor() override;

    // Calls layout.
    void resized() override;

    // Listener callbacks: empty; subclasses override the ones they need.
    void sliderValueChanged(juce::Slider* slider) override;
    void sliderDragStarted(juce::Slider* slider) override;
    void sliderDragEnded(juce::Slider* slider) override;
    void buttonClicked(juce::Button* button) override;
    void buttonStateChanged(juce::Button* button) override;
    void comboBoxChanged(juce::ComboBox* comboBox) override;

    // Calls refresh while the editor's own visible flag is set.
    void timerCallback() override;

    // Visible child at the z-order (-1: on top), with this editor as the
    // control's listener. Pointer forms do nothing for a null control.
    virtual void addComboBox(juce::ComboBox* comboBox, int zOrder);
    virtual void addButton(juce::Button* button, int zOrder);
    // Also: the label takes the text function and listens to the slider, and
    // is added as a child on top without changing its visibility.
    virtual void addSlider(juce::Slider* slider, KnobListeningValueLabel* label, TextFunction textFunction, int zOrder);
    virtual void addSlider(juce::Slider* slider, int zOrder);
    virtual void addComboBox(juce::ComboBox& comboBox, int zOrder);
    virtual void addButton(juce::Button& button, int zOrder);
    virtual void addSlider(juce::Slider& slider, KnobListeningValueLabel& label, TextFunction textFunction, int zOrder);
    virtual void addSlider(juce::Slider& slider, int zOrder);

    // A click sets the host parameter to 1 when the button's toggle state is
    // on and to 0 when off, inside a gesture.
    virtual void attachButtonToParameter(juce::Button* button, int parameterIndex, int zOrder);
    // With a value label: as addSlider's label steps, around the plain form.
    virtual void attachSliderToParameter(juce::Slider* slider, int parameterIndex, KnobListeningValueLabel* label,
                                         TextFunction textFunction, int zOrder);
    // A drag reaches the host parameter as gesture begin, one value change per
    // movement (the slider value as a proportion of its range), gesture end;
    // a double-click or Alt-click returns the slider to the parameter's default.
    virtual void attachSliderToParameter(juce::Slider* slider, int parameterIndex, int zOrder);
    virtual void attachButtonToParameter(juce::Button& button, int parameterIndex, int zOrder);
    virtual void attachSliderToParameter(juce::Slider& slider, int parameterIndex, KnobListeningValueLabel& label,
                                         TextFunction textFunction, int zOrder);
    virtual void attachSliderToParameter(juce::Slider& slider, int parameterIndex, int zOrder);

    // The first call creates the resize helper and sizes the editor (which
    // lays it out); later calls change nothing.
    virtual void setReferenceSize(int width, int height);
    // Periodic refresh of the controls from the processor; empty here.
    virtual void refresh();
    // Runs refresh as a timer tick does (visible or not): nothing a control
    // takes from the processor meanwhile is written back to it.
    void refreshFromProcessor();
    // Positions the children; empty here.
    virtual void layout();

    // Null until the first setReferenceSize.
    ComponentResizeHelper* getResizeHelper() const noexcept { return resizeHelper.get(); }

    // Ends every change gesture an attached control still holds open and
    // clears the attached controls' callbacks, so that nothing reaches the
    // processor any more. Editors call it first in their destructors (the
    // controls are members and still exist there); the base's destructor
    // ends gestures left open once more.
    void detachFromParameters();

    // True while a timer refresh runs. Controls set from the processor during
    // a refresh never write their value back, whatever notification the
    // refresh used: a host value must not come back to the host as an edit.
    // Message thread only.
    static bool isRefreshing() noexcept { return ParameterAttachments::isRefreshing(); }

protected:
    std::unique_ptr<ComponentResizeHelper> resizeHelper;

private:
    ParameterAttachments attachments;

    // Gives the label the text function and makes it follow the slider.
    static void connectValueLabel(juce::Slider& slider, KnobListeningValueLabel& label, TextFunction&& textFunction);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioApplicationEditor)
};

} // namespace juce_ext
} // namespace Vantor
