#pragma once

#include "framework/juce_ext/ComponentResizeHelper.h"
#include "framework/juce_ext/ParameterAttachments.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Vantor
{
namespace juce_ext
{

// The framework's JUCE editor: the base of the product's editor. It adds
// buttons as children with itself as their listener, lays out against a
// reference size through a ComponentResizeHelper and calls refresh from its
// timer. Controls attached to host parameters (ParameterAttachments) write
// nothing back to the processor while that refresh runs.
class AudioApplicationEditor : public juce::AudioProcessorEditor, public juce::Button::Listener, public juce::Timer
{
public:
    // The timer stays stopped and there is no resize helper until the first
    // setReferenceSize.
    AudioApplicationEditor(juce::AudioProcessor& audioProcessor, const juce::String& componentName);
    ~AudioApplicationEditor() override;

    // Calls layout.
    void resized() override;

    // The buttons' listener callback: empty; a subclass that adds buttons
    // overrides it.
    void buttonClicked(juce::Button* button) override;

    // Calls refresh while the editor's own visible flag is set.
    void timerCallback() override;

    // Visible child at the z-order (-1: on top), with this editor as the
    // button's listener (once, however often it is added).
    void addButton(juce::Button& button, int zOrder);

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

    // True while a timer refresh runs. Controls set from the processor during
    // a refresh never write their value back, whatever notification the
    // refresh used: a host value must not come back to the host as an edit.
    // Message thread only.
    static bool isRefreshing() noexcept { return ParameterAttachments::isRefreshing(); }

protected:
    std::unique_ptr<ComponentResizeHelper> resizeHelper;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioApplicationEditor)
};

} // namespace juce_ext
} // namespace Vantor
