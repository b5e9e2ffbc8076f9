#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace Vantor
{
namespace juce_ext
{

// Sliders and buttons attached to a processor's host parameters: a drag or a
// click reaches its parameter inside a change gesture, and nothing a control
// takes from the processor during a refresh goes back to it. Whatever
// component holds the controls owns one of these and detaches it before its
// controls go. Message thread only.
class ParameterAttachments
{
public:
    explicit ParameterAttachments(juce::AudioProcessor& processor);
    // Detaches what is still attached.
    ~ParameterAttachments();

    // A drag reaches the host parameter as gesture begin, one value change per
    // movement (the slider value as a proportion of its range), gesture end;
    // a double-click or Alt-click returns the slider to the parameter's
    // default. The parameter is looked up at every call: an index outside
    // the list changes nothing.
    void attachSlider(juce::Slider& slider, int parameterIndex);
    // A click sets the host parameter to 1 when the button's toggle state is
    // on and to 0 when off, inside a gesture.
    void attachButton(juce::Button& button, int parameterIndex);

    // Ends every change gesture an attached control still holds open and
    // clears the attached controls' callbacks, so that nothing reaches the
    // processor any more.
    void detach();

    // True while a refresh runs (Refreshing below). Controls set from the
    // processor then never write their value back, whatever notification the
    // refresh used: a host value must not come back to the host as an edit.
    static bool isRefreshing() noexcept { return refreshDepth > 0; }

    // Marks a refresh for its lifetime; refreshes may nest.
    class Refreshing
    {
    public:
        Refreshing() noexcept { ++refreshDepth; }
        ~Refreshing() { --refreshDepth; }
        JUCE_DECLARE_NON_COPYABLE(Refreshing)
    };

private:
    // One attached control, kept so that a gesture it left open when the
    // controls' owner closes during a drag can be ended.
    struct Attachment
    {
        juce::Component::SafePointer<juce::Component> control;
        int parameterIndex = -1;
        bool gestureOpen = false;
    };

    Attachment& addAttachment(juce::Component& control, int parameterIndex);
    void beginGesture(Attachment& attachment);
    void endGesture(Attachment& attachment);
    // The host parameter of that index, or null outside the list.
    juce::AudioProcessorParameter* hostParameter(int parameterIndex) const;

    juce::AudioProcessor& processor;
    std::vector<std::unique_ptr<Attachment>> attachments;
    // Depth of refreshes in progress (message thread).
    static inline int refreshDepth = 0;

    JUCE_DECLARE_NON_COPYABLE(ParameterAttachments)
};

} // namespace juce_ext
} // namespace Vantor
