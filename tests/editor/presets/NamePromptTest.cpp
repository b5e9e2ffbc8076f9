// The name prompts as a user meets them: the product's own alert window on
// the test process's display, opened by a choice from the preset menu and
// answered with keys alone, typed as soon as the window shows, without a
// click into it.

#include "editor/RoVaEditorTestSupport.h"
#include "editor/presets/PresetMenu.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace EditorTest;

namespace
{

// Types into the first prompt that shows: the text, then Return, by real X
// input, starting as soon as the window is on the screen with the keyboard
// focus, as the X server has it (where a user's keys would go).
class Typist : private juce::Timer
{
public:
    explicit Typist(const juce::String& text) : typed(text) { startTimer(10); }
    ~Typist() override
    {
        stopTimer();
        if (process != nullptr)
            process->waitForProcessToFinish(10000);
    }

    // The title of the window typed into; empty while none showed.
    juce::String title;

private:
    void timerCallback() override
    {
        if (process != nullptr)
        {
            if (process->isRunning())
                return;
            stopTimer();
            // Return only once the text is in.
            if (!returnPressed)
            {
                returnPressed = true;
                run({"xdotool", "key", "Return"});
            }
            return;
        }
        auto* window = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
        if (window == nullptr || !window->isShowing() ||
            quarnet_test::PrivateDisplay::inputFocus() != EditorTest::windowOf(*window))
            return;
        title = window->getName();
        run({"xdotool", "type", "--delay", "30", "--", typed});
    }

    void run(const juce::StringArray& command)
    {
        process = std::make_unique<juce::ChildProcess>();
        process->start(command, 0);
        startTimer(10);
    }

    juce::String typed;
    bool returnPressed = false;
    std::unique_ptr<juce::ChildProcess> process;
};

} // namespace

TEST(NamePrompts, EachPromptTakesTheKeysTypedAsSoonAsItShows)
{
    EditorOnScreen screen;
    ASSERT_NE(screen.editor, nullptr);
    RoVaAudioApplication& processor = screen.processor;
    RoVaAudioApplicationEditor& editor = *screen.editor;
    const auto bankName = [&] { return PresetNames::toJuce(processor.findCurrentBank()->name); };
    const auto presetName = [&] { return PresetNames::toJuce(processor.findCurrentProgram()->name); };

    // In this order, each on what the one before left: the new bank holds a
    // copy of the start program, the new preset joins it, and the start bank
    // ("Default", index 0) takes the last one.
    const struct
    {
        int choice;
        const char* title;
        const char* typed;
        std::function<juce::String()> result;
    } cases[] = {
        {PresetMenu::newBank, "Create new Bank", "Stage", bankName},
        {PresetMenu::newPreset, "Create preset", "Crunch", presetName},
        {PresetMenu::renamePreset, "Edit preset name", "Lead", presetName},
        {PresetMenu::renameBank, "Edit bank name", "Live", bankName},
        {PresetMenu::saveIntoBank + 0, "Set preset name", "Solo", presetName},
    };
    ASSERT_EQ(bankName(), "Default");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        Typist typist(c.typed);
        // As the menu delivers a choice: the command runs from the message
        // loop, its prompt in a loop of its own.
        editor.presetSelector.setSelectedId(c.choice, juce::sendNotificationAsync);
        ASSERT_TRUE(pumpUntilAfterInput([&] { return c.result() == c.typed; })) << c.result();
        EXPECT_EQ(typist.title, c.title);
        EXPECT_TRUE(pumpUntil([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }))
            << "a window stays modal";
    }
    EXPECT_EQ(bankName(), "Default");
    EXPECT_EQ(processor.getProgramBankAggregator().banks[1].name, Vantor::String("Live"));
}
