#pragma once
// The product's editor on a fresh processor (the test process's own, empty
// Banks folder), with every value and gesture the host parameters send
// recorded, and mouse gestures delivered straight to controls.

#include "amp/MetadataKeys.h"
#include "amp/processor/RoVaAudioApplication.h"
#include "editor/EditorTestSupport.h"
#include "editor/RoVaAudioApplicationEditor.h"
#include "editor/presets/PresetNames.h"
#include "editor/resources/RoVaResourceLoader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace EditorTest
{

// What the host hears from the processor's parameters: each value with the
// thread it came from, and each gesture's start and end.
class ParameterRecorder : public juce::AudioProcessorParameter::Listener
{
public:
    struct Write
    {
        int index;
        float value;
        bool fromMessageThread;
    };

    explicit ParameterRecorder(juce::AudioProcessor& processorToWatch) : processor(processorToWatch)
    {
        for (juce::AudioProcessorParameter* parameter : processor.getParameters())
            parameter->addListener(this);
    }
    ~ParameterRecorder() override
    {
        for (juce::AudioProcessorParameter* parameter : processor.getParameters())
            parameter->removeListener(this);
    }

    void parameterValueChanged(int index, float value) override
    {
        const bool messageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        const std::lock_guard<std::mutex> hold(lock);
        writes.push_back({index, value, messageThread});
    }
    void parameterGestureChanged(int index, bool starting) override
    {
        const std::lock_guard<std::mutex> hold(lock);
        gestures.push_back(starting ? index : -1 - index);
    }

    std::vector<Write> takeWrites()
    {
        const std::lock_guard<std::mutex> hold(lock);
        std::vector<Write> taken;
        taken.swap(writes);
        return taken;
    }
    // Starts as index, ends as -1 - index.
    std::vector<int> takeGestures()
    {
        const std::lock_guard<std::mutex> hold(lock);
        std::vector<int> taken;
        taken.swap(gestures);
        return taken;
    }
    void clear()
    {
        takeWrites();
        takeGestures();
    }

private:
    juce::AudioProcessor& processor;
    std::mutex lock;
    std::vector<Write> writes;
    std::vector<int> gestures;
};

inline std::string text(const Vantor::Variant& value)
{
    if (value.isNull())
        return "<null>";
    if (!value.isString())
        return "<not text>";
    return PresetNames::toJuce(value.getString()).toStdString();
}

// A processor as a host makes it, an editor as createEditor makes it (its
// timer left stopped: tests tick it themselves) and shown as a host shows
// it, and a recorder that starts empty once both exist.
struct EditorOnProcessor
{
    EditorOnProcessor() : editor(std::make_unique<RoVaAudioApplicationEditor>(processor))
    {
        editor->setVisible(true);
        recorder.clear();
    }

    // A value from the host: not what the editor sends.
    void hostSets(int index, float value)
    {
        processor.getParameters()[index]->setValueNotifyingHost(value);
        recorder.clear();
    }
    float value(int index) const { return processor.getCurrentParameterValue(index); }
    std::string session(const Vantor::String& key) const { return text(processor.getSessionMetadata(key)); }
    int undoActions() const { return processor.undoRedoHandler.getNumActions(); }
    // One timer tick.
    void tick() { editor->timerCallback(); }
    // Delivers the messages waiting (combo-box changes, clicks).
    static void dispatch() { juce::MessageManager::getInstance()->runDispatchLoopUntil(30); }

    RoVaAudioApplication processor;
    ParameterRecorder recorder{processor};
    std::unique_ptr<RoVaAudioApplicationEditor> editor;
};

// Mouse events as a peer delivers them: press at a point, drag to others,
// release. Positions are the component's own.
class MouseGesture
{
public:
    MouseGesture(juce::Component& target, juce::Point<float> at) : component(target), downPosition(at)
    {
        downTime = juce::Time::getCurrentTime();
        component.mouseDown(event(at, juce::ModifierKeys::leftButtonModifier, false));
    }
    void dragTo(juce::Point<float> to) { component.mouseDrag(event(to, juce::ModifierKeys::leftButtonModifier, true)); }
    void releaseAt(juce::Point<float> at, bool dragged = true) { component.mouseUp(event(at, {}, dragged)); }

private:
    juce::MouseEvent event(juce::Point<float> position, juce::ModifierKeys modifiers, bool dragged) const
    {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, modifiers, 0.0f, 0.0f,
                                0.0f, 0.0f, 0.0f, &component, &component, juce::Time::getCurrentTime(), downPosition,
                                downTime, 1, dragged);
    }

    juce::Component& component;
    juce::Point<float> downPosition;
    juce::Time downTime;
};

// A knob turned up by dragging 40 pixels upwards from its centre.
inline void turnUp(juce::Slider& knob)
{
    const juce::Point<float> centre = knob.getLocalBounds().getCentre().toFloat();
    MouseGesture gesture(knob, centre);
    gesture.dragTo(centre.translated(0.0f, -20.0f));
    gesture.dragTo(centre.translated(0.0f, -40.0f));
    gesture.releaseAt(centre.translated(0.0f, -40.0f));
}

// A click: press and release in place.
inline void click(juce::Component& component)
{
    const juce::Point<float> centre = component.getLocalBounds().getCentre().toFloat();
    MouseGesture gesture(component, centre);
    gesture.releaseAt(centre, false);
}

// A child's centre and size in its parent, as the layout tables give them.
struct Placement
{
    int x, y, width, height;
    bool operator==(const Placement& other) const
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

inline Placement placementOf(const juce::Component& child)
{
    // Through the transform, as the layout places it.
    const juce::Rectangle<int> bounds = child.getBoundsInParent();
    return {bounds.getCentreX(), bounds.getCentreY(), child.getWidth(), child.getHeight()};
}

inline std::ostream& operator<<(std::ostream& out, const Placement& p)
{
    return out << "centre (" << p.x << ", " << p.y << ") size " << p.width << " x " << p.height;
}

} // namespace EditorTest
