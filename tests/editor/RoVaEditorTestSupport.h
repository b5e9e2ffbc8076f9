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
#include "support/MessageLoopWaiting.h"
#include "support/PrivateDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace EditorTest
{

using quarnet_test::deliverPostedMessages;
using quarnet_test::pumpUntil;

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
// timer stopped: tests tick it themselves) and shown as a host shows it, and
// a recorder that starts empty once both exist.
struct EditorOnProcessor
{
    EditorOnProcessor() : editor(std::make_unique<RoVaAudioApplicationEditor>(processor))
    {
        editor->stopTimer();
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

    RoVaAudioApplication processor;
    ParameterRecorder recorder{processor};
    std::unique_ptr<RoVaAudioApplicationEditor> editor;
};

// Mouse events as a peer delivers them: press at a point, drag to others,
// release. Positions are the component's own.
class MouseGesture
{
public:
    MouseGesture(juce::Component& target, juce::Point<float> at)
        : component(target), down(at, juce::Time::getCurrentTime())
    {
        component.mouseDown(mouseEvent(component, at, juce::ModifierKeys::leftButtonModifier));
    }
    void dragTo(juce::Point<float> to)
    {
        component.mouseDrag(mouseEvent(component, to, juce::ModifierKeys::leftButtonModifier, 1, true, down));
    }
    void releaseAt(juce::Point<float> at, bool dragged = true)
    {
        component.mouseUp(mouseEvent(component, at, {}, 1, dragged, down));
    }

private:
    juce::Component& component;
    std::pair<juce::Point<float>, juce::Time> down;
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

// A knob turned up with the mouse writes its parameter, and only that, in
// one gesture that the processor keeps as one undo action.
inline void expectOneUndoableGesture(EditorOnProcessor& e, juce::Slider& knob, int parameterIndex)
{
    SCOPED_TRACE("parameter " + std::to_string(parameterIndex));
    const int actions = e.undoActions();
    const float before = e.value(parameterIndex);
    turnUp(knob);
    EXPECT_EQ(e.recorder.takeGestures(), (std::vector<int>{parameterIndex, -1 - parameterIndex}));
    const std::vector<ParameterRecorder::Write> writes = e.recorder.takeWrites();
    EXPECT_FALSE(writes.empty());
    for (const ParameterRecorder::Write& write : writes)
        EXPECT_EQ(write.index, parameterIndex);
    EXPECT_GT(e.value(parameterIndex), before + 0.1f);
    EXPECT_NEAR(e.value(parameterIndex), knob.getValue(), 1e-6);
    ASSERT_EQ(e.undoActions(), actions + 1);
    const auto& action = e.processor.undoRedoHandler.getAction(actions);
    EXPECT_EQ(action.key.getInt(), parameterIndex);
    EXPECT_NEAR(action.oldValue.getDouble(), before, 1e-6);
    EXPECT_NEAR(action.newValue.getDouble(), e.value(parameterIndex), 1e-6);
}

// An audio thread: blocks of a quiet sine through the processor until it is
// stopped, as a host keeps playing.
class BlockPlayer
{
public:
    explicit BlockPlayer(juce::AudioProcessor& processorToPlay) : processor(processorToPlay), thread([this] { play(); })
    {
    }
    ~BlockPlayer() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }
    // Waits until the thread has played this many more blocks.
    ::testing::AssertionResult playsOn(int moreBlocks)
    {
        const int target = blocks.load() + moreBlocks;
        ::testing::AssertionResult played = quarnet_test::waitUntil([&] { return blocks.load() >= target; });
        if (!played)
            played << blocks.load() << " blocks played, " << target << " awaited";
        return played;
    }
    int played() const { return blocks.load(); }

private:
    void play()
    {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        double phase = 0.0;
        while (running.load())
        {
            for (int i = 0; i < 256; ++i, phase += 0.06)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample(c, i, 0.1f * static_cast<float>(std::sin(phase)));
            processor.processBlock(buffer, midi);
            ++blocks;
            // About real time at 48 kHz, so the message thread gets its share.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::thread thread;
};

// Real X input on the test process's display: xdotool with the arguments,
// the loop running meanwhile so the windows take the input as it comes.
inline ::testing::AssertionResult xdotool(const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    juce::StringArray command("xdotool");
    command.addArray(arguments);
    if (!process.start(command, 0))
        return ::testing::AssertionFailure() << "xdotool could not be started";
    if (::testing::AssertionResult ended = pumpUntil([&] { return !process.isRunning(); }); !ended)
    {
        process.kill();
        return ended << "xdotool " << arguments.joinIntoString(" ") << " still running";
    }
    if (process.getExitCode() != 0)
        return ::testing::AssertionFailure()
               << "xdotool " << arguments.joinIntoString(" ") << " exited with " << process.getExitCode();
    return ::testing::AssertionSuccess();
}

// Runs the message loop until the condition holds, after real X input: the
// windows input goes to (under the pointer, with the keyboard focus) are
// woken meanwhile, so that no event of the input stays behind in JUCE's
// queue (quarnet_test::PrivateDisplay::wake).
template <typename Condition>
::testing::AssertionResult pumpUntilAfterInput(Condition&& condition)
{
    juce::uint32 woken = juce::Time::getMillisecondCounter();
    return quarnet_test::waitUntil(std::forward<Condition>(condition),
                                   [&woken]
                                   {
                                       if (juce::Time::getMillisecondCounter() - woken >= 50)
                                       {
                                           using quarnet_test::PrivateDisplay;
                                           PrivateDisplay::wake(PrivateDisplay::underPointer().deepest);
                                           PrivateDisplay::wake(PrivateDisplay::inputFocus());
                                           woken = juce::Time::getMillisecondCounter();
                                       }
                                       juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
                                   });
}

// The X window of a component on the desktop (0 for none).
inline unsigned long windowOf(const juce::Component& onDesktop)
{
    const juce::ComponentPeer* peer = onDesktop.getPeer();
    return peer != nullptr
               ? static_cast<unsigned long>(reinterpret_cast<juce::pointer_sized_int>(peer->getNativeHandle()))
               : 0ul;
}

// Puts the mouse pointer on a point of a desktop window (its own
// coordinates), and waits until the X server has it there: the window
// mapped, where it was put, at least that size, and with `inside` a window
// of another client's filling it under the point (a plug-in's view in a
// host's window, done with being placed and sized; not one of the host's
// own windows that hold it). Until then a click would land on whatever the
// server shows there.
inline ::testing::AssertionResult pointAt(const juce::Component& window, juce::Point<int> at, bool inside = false)
{
    const unsigned long id = windowOf(window);
    if (id == 0)
        return ::testing::AssertionFailure() << "the component is on no desktop window";
    // Moved again now and then: the window may still move where it was put.
    const auto move = [&]
    {
        return xdotool({"mousemove", "--window", juce::String(static_cast<juce::int64>(id)), juce::String(at.x),
                        juce::String(at.y)});
    };
    juce::uint32 moved = juce::Time::getMillisecondCounter();
    move();
    quarnet_test::PrivateDisplay::UnderPointer seen;
    ::testing::AssertionResult placed = pumpUntil(
        [&]
        {
            seen = quarnet_test::PrivateDisplay::underPointer();
            const bool filled = seen.deepest != id && seen.deepestOfAnotherClient && seen.deepestX == 0 &&
                                seen.deepestY == 0 && seen.deepestWidth == seen.topLevelWidth &&
                                seen.deepestHeight == seen.topLevelHeight;
            if (seen.topLevel == id && seen.x == at.x && seen.y == at.y && (!inside || filled))
                return true;
            if (juce::Time::getMillisecondCounter() - moved >= 250)
            {
                move();
                moved = juce::Time::getMillisecondCounter();
            }
            return false;
        });
    if (!placed)
        placed << "the pointer, moved to (" << at.x << ", " << at.y << ") of window " << id << ", is at (" << seen.x
               << ", " << seen.y << ") of window " << seen.topLevel << " (" << seen.topLevelWidth << " x "
               << seen.topLevelHeight << "), over window " << seen.deepest << " at (" << seen.deepestX << ", "
               << seen.deepestY << ") " << seen.deepestWidth << " x " << seen.deepestHeight
               << (seen.deepestOfAnotherClient ? " of another client" : " of the host's");
    return placed;
}

// A click with a mouse button at a point of a desktop window, as the user
// makes it: once the server has the pointer there.
inline ::testing::AssertionResult clickAt(const juce::Component& window, juce::Point<int> at, int button = 1,
                                          bool inside = false)
{
    if (::testing::AssertionResult placed = pointAt(window, at, inside); !placed)
        return placed;
    return xdotool({"click", juce::String(button)});
}

// Waits until the editor's own refresh timer has ticked this many times:
// each refresh stores the scale the editor shows when the stored one
// differs, so the scale is taken away and awaited back, tick by tick, with
// `stillHolds` checked after each.
template <typename Check>
::testing::AssertionResult refreshTicks(RoVaAudioApplicationEditor& editor, int ticks, Check&& stillHolds)
{
    for (int tick = 0; tick < ticks; ++tick)
    {
        editor.processor.setSessionMetadata(RoVaMetadata::guiScalingFactorKey, Vantor::Variant());
        if (::testing::AssertionResult ticked = pumpUntil(
                [&] { return editor.processor.getSessionMetadata(RoVaMetadata::guiScalingFactorKey).isDouble(); });
            !ticked)
            return ticked << "the refresh stored no scale after " << tick << " ticks";
        if (::testing::AssertionResult holds = stillHolds(); !holds)
            return holds << " after " << tick + 1 << " refresh ticks";
    }
    return ::testing::AssertionSuccess();
}

// The processor's editor as createEditor gives it, its refresh timer
// running, in a window of its own on the test process's display, as a host
// shows it. Driven with real X input (xdotool).
struct EditorOnScreen
{
    EditorOnScreen() : editor(dynamic_cast<RoVaAudioApplicationEditor*>(processor.createEditorIfNeeded()))
    {
        if (editor == nullptr)
            return;
        editor->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setTopLeftPosition(20, 20);
        editor->setVisible(true);
    }
    ~EditorOnScreen()
    {
        if (editor != nullptr)
            processor.editorBeingDeleted(editor.get());
    }

    // A click with a mouse button at the centre of a control, as the user
    // makes it.
    ::testing::AssertionResult clickAt(const juce::Component& control, int button = 1) const
    {
        return EditorTest::clickAt(*editor, editor->getLocalPoint(&control, control.getLocalBounds().getCentre()),
                                   button);
    }

    RoVaAudioApplication processor;
    std::unique_ptr<RoVaAudioApplicationEditor> editor;
};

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

// Where a child placed at `full` at full size shows at a scale: the centre
// scaled, the size scaled by `sizeScale`, each to the nearest pixel with
// halves to even, as the layout rounds them.
inline Placement scaledPlacement(const Placement& full, double scale, double sizeScale)
{
    const auto rounded = [](double v) { return static_cast<int>(std::nearbyint(v)); };
    return {rounded(full.x * scale), rounded(full.y * scale), rounded(full.width * sizeScale),
            rounded(full.height * sizeScale)};
}

inline Placement scaledPlacement(const Placement& full, double scale)
{
    return scaledPlacement(full, scale, scale);
}

// The controls as they show (transforms included), in the area's
// coordinates: each lies inside the area and clear of every other one.
inline ::testing::AssertionResult apartAndInside(const std::vector<juce::Component*>& controls,
                                                 const juce::Component& area)
{
    const auto shown = [&area](const juce::Component* control)
    { return area.getLocalArea(control->getParentComponent(), control->getBoundsInParent()); };
    for (size_t i = 0; i < controls.size(); ++i)
    {
        const juce::Rectangle<int> bounds = shown(controls[i]);
        if (!area.getLocalBounds().contains(bounds))
            return ::testing::AssertionFailure()
                   << "control " << i << " at " << bounds.toString() << " leaves " << area.getLocalBounds().toString();
        for (size_t j = i + 1; j < controls.size(); ++j)
            if (bounds.intersects(shown(controls[j])))
                return ::testing::AssertionFailure() << "controls " << i << " at " << bounds.toString() << " and " << j
                                                     << " at " << shown(controls[j]).toString() << " overlap";
    }
    return ::testing::AssertionSuccess();
}

// Every size the editor takes, from half size (the smallest the corner and
// the size button allow) to full size, at the reference aspect.
inline std::vector<juce::Point<int>> everyEditorSize()
{
    std::vector<juce::Point<int>> sizes;
    for (int width = RoVaAudioApplicationEditor::referenceWidth / 2;
         width <= RoVaAudioApplicationEditor::referenceWidth; ++width)
        sizes.emplace_back(width,
                           juce::roundToInt(width * static_cast<double>(RoVaAudioApplicationEditor::referenceHeight) /
                                            RoVaAudioApplicationEditor::referenceWidth));
    return sizes;
}

} // namespace EditorTest
