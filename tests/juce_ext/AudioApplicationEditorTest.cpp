/*
 * Exercises the editor base through ProbeEditor, whose overrides only count the refreshes, layouts
 * and button clicks the base triggers, so each test reads those counters before and after a call.
 * The tests cover registering buttons and their z-order, the resize helper that the first
 * reference size creates, and the timer that refreshes a visible editor and stops with it. The
 * last test attaches controls to a TestApplication's parameters and checks that values a refresh
 * sets on them never reach the host parameters or the undo history. Clicks and timer ticks arrive
 * through the message loop, so those tests pump it until the counter moves.
 */
#include "framework/juce_ext/AudioApplicationEditor.h"

#include "juce_ext/EditorTestProcessor.h"
#include "juce_ext/TestApplication.h"
#include "support/MessageLoopWaiting.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using QuarnetTest::EditorTestProcessor;
using Vantor::juce_ext::AudioApplicationEditor;

namespace
{

// An editor that counts what the base calls on it.
class ProbeEditor : public AudioApplicationEditor
{
public:
    // The name defaults to empty, so most tests build an unnamed editor from the processor alone.
    explicit ProbeEditor(juce::AudioProcessor& processor, const juce::String& name = {})
        : AudioApplicationEditor(processor, name)
    {
    }

    // Each override only counts its calls; the tests compare these counters before and after a
    // base call to see whether the base triggered it.
    void refresh() override { ++refreshCalls; }
    void layout() override { ++layoutCalls; }
    void buttonClicked(juce::Button*) override { ++buttonClicks; }

    int refreshCalls = 0;
    int layoutCalls = 0;
    int buttonClicks = 0;
};

// The editor's children in z-order, without JUCE 7's splash screen, which it
// adds to every processor editor and keeps on top for a while (JUCE 8 has
// none).
std::vector<juce::Component*> childrenOf(const juce::Component& parent)
{
    // Only the controls the test added are kept, so index 0 is the first of them and zIndexOf
    // counts positions among them alone.
    std::vector<juce::Component*> children;
    for (juce::Component* child : parent.getChildren())
#if JUCE_MAJOR_VERSION < 8
        if (dynamic_cast<juce::JUCESplashScreen*>(child) == nullptr)
#endif
            children.push_back(child);
    return children;
}

// Returns the child's position among the kept children, 0 at the bottom, or -1 when it is not
// among them.
int zIndexOf(const juce::Component& parent, const juce::Component* child)
{
    const auto children = childrenOf(parent);
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i] == child)
            return static_cast<int>(i);
    return -1;
}

} // namespace

// ---------------------------------------------------------------------------
// Adding controls

TEST(AddingControls, EditorListensOnceToTheButtonsItAdds)
{
    EditorTestProcessor processor({0.5f});
    ProbeEditor editor(processor);
    juce::TextButton button;
    // A z-order of -1 puts the button on top of the children already there.
    editor.addButton(button, -1);
    editor.addButton(button, -1); // a second registration is not added
    EXPECT_EQ(button.getParentComponent(), &editor);
    EXPECT_TRUE(button.isVisible());

    button.triggerClick();
    // The click reaches the editor through the message loop, so the loop is pumped until the
    // counter moves or the wait gives up.
    EXPECT_TRUE(quarnet_test::pumpUntil([&] { return editor.buttonClicks > 0; })) << "the click did not arrive";
    // A second registration would have brought a second click.
    EXPECT_TRUE(quarnet_test::deliverPostedMessages());
    EXPECT_EQ(editor.buttonClicks, 1);
    // Adding touches no host parameter.
    EXPECT_TRUE(processor.events.empty());
}

TEST(AddingControls, ZOrderPlacesTheChild)
{
    EditorTestProcessor processor({0.5f});
    ProbeEditor editor(processor);
    juce::TextButton first, second, bottom;
    editor.addButton(first, -1);
    editor.addButton(second, -1);
    // Index 0 puts this button below the other two, which move up to positions 1 and 2.
    editor.addButton(bottom, 0);
    EXPECT_EQ(zIndexOf(editor, &bottom), 0);
    EXPECT_EQ(zIndexOf(editor, &first), 1);
    EXPECT_EQ(zIndexOf(editor, &second), 2);
}

// ---------------------------------------------------------------------------
// Construction, reference size, refresh

TEST(EditorLifecycle, ConstructionNamesTheEditorAndLeavesItIdle)
{
    EditorTestProcessor processor({0.5f});
    ProbeEditor editor(processor, "AmplifierFront");
    EXPECT_EQ(editor.getName(), "AmplifierFront");
    EXPECT_FALSE(editor.isTimerRunning());
    // No resize helper exists until a reference size is set.
    EXPECT_EQ(editor.getResizeHelper(), nullptr);
    EXPECT_EQ(editor.getAudioProcessor(), &processor);
}

TEST(EditorLifecycle, OnlyTheFirstReferenceSizeCounts)
{
    EditorTestProcessor processor({0.5f});
    ProbeEditor editor(processor);
    // The top-left is set first so the bounds checked below show that the reference size changes
    // only the size and keeps the position.
    editor.setTopLeftPosition(5, 7);
    editor.setReferenceSize(1620, 775);
    auto* helper = editor.getResizeHelper();
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->referenceWidth, 1620);
    EXPECT_EQ(helper->referenceHeight, 775);
    EXPECT_EQ(helper->editor, &editor);
    EXPECT_EQ(editor.getBounds(), juce::Rectangle<int>(5, 7, 1620, 775));
    // Resizing to the reference size made exactly one layout call.
    EXPECT_EQ(editor.layoutCalls, 1);

    // A second reference size is ignored: the same helper, the first size, the same bounds and no
    // new layout call.
    editor.setReferenceSize(800, 400);
    EXPECT_EQ(editor.getResizeHelper(), helper);
    EXPECT_EQ(helper->referenceWidth, 1620);
    EXPECT_EQ(editor.getBounds(), juce::Rectangle<int>(5, 7, 1620, 775));
    EXPECT_EQ(editor.layoutCalls, 1);

    // A plain resize, here to half the reference size, still lays out.
    editor.setSize(810, 387);
    EXPECT_EQ(editor.layoutCalls, 2);
}

TEST(EditorLifecycle, TimerTickRefreshesOnlyAVisibleEditor)
{
    EditorTestProcessor processor({0.5f});
    ProbeEditor editor(processor);
    // The editor is not yet visible, so the tick refreshes nothing.
    editor.timerCallback();
    EXPECT_EQ(editor.refreshCalls, 0);
    editor.setVisible(true);
    editor.timerCallback();
    EXPECT_EQ(editor.refreshCalls, 1);

    // A panel counts as visible by its own flag, even inside a hidden parent.
    ProbeEditor parent(processor);
    ProbeEditor panel(processor, "Panel");
    parent.addAndMakeVisible(panel);
    // The panel's own visible flag is set by addAndMakeVisible, yet it is not showing because its
    // parent was never made visible.
    ASSERT_FALSE(panel.isShowing());
    panel.timerCallback();
    EXPECT_EQ(panel.refreshCalls, 1);
}

TEST(EditorLifecycle, RunningTimerRefreshesAndStopsWithTheEditor)
{
    EditorTestProcessor processor({0.5f});
    auto editor = std::make_unique<ProbeEditor>(processor);
    editor->setVisible(true);
    editor->startTimer(5);
    // The 5 ms timer fires only while the message loop runs, so the loop is pumped until a refresh
    // has been counted.
    EXPECT_TRUE(quarnet_test::pumpUntil([&] { return editor->refreshCalls > 0; })) << "no refresh";
    editor.reset();
    // No tick may reach the destroyed editor.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
}

// ---------------------------------------------------------------------------
// What a refresh sets is never written back

namespace
{

// A refresh that sets its controls loudly, as a careless panel might.
class LoudRefreshEditor : public ProbeEditor
{
public:
    using ProbeEditor::ProbeEditor;
    void refresh() override
    {
        slider->setValue(0.9, juce::sendNotificationSync);
        button->setToggleState(!button->getToggleState(), juce::sendNotificationSync);
    }
    juce::Slider* slider = nullptr;
    juce::Button* button = nullptr;
};

} // namespace

TEST(EditorLifecycle, ValuesSetDuringARefreshAreNotWrittenBack)
{
    // The controls attached as the editor's panels attach theirs.
    juce_ext_test::TestApplication application;
    // The slider drives parameter 1 and the toggle button parameter 2 through these attachments.
    Vantor::juce_ext::ParameterAttachments attachments(application);
    LoudRefreshEditor loud(application);
    juce::Slider slider;
    slider.setRange(0.0, 1.0, 0.01);
    juce::ToggleButton button;
    button.setClickingTogglesState(true);
    loud.slider = &slider;
    loud.button = &button;
    attachments.attachSlider(slider, 1);
    attachments.attachButton(button, 2);
    // Both values are read before the refresh so the checks below can show that the refresh left
    // them alone.
    const float drive = application.getParameters()[1]->getValue();
    const float tone = application.getParameters()[2]->getValue();

    loud.setVisible(true);
    loud.timerCallback();
    EXPECT_EQ(slider.getValue(), 0.9);
    EXPECT_EQ(application.getParameters()[1]->getValue(), drive);
    EXPECT_EQ(application.getParameters()[2]->getValue(), tone);
    // No undo action was recorded either.
    EXPECT_EQ(application.undoRedoHandler.getNumActions(), 0);
    // The refreshing flag is read through the class, not the editor, and is clear again once the
    // refresh has returned.
    EXPECT_FALSE(Vantor::juce_ext::AudioApplicationEditor::isRefreshing());

    // Outside a refresh the same calls do write.
    slider.setValue(0.3, juce::sendNotificationSync);
    EXPECT_NEAR(application.getParameters()[1]->getValue(), 0.3f, 1e-6f);
}
