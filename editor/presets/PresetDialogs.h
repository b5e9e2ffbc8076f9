#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// One modal window of the preset and bank commands: what it shows and the
// ways it can end. The commands build these; a PresetDialogs runs them.
struct PresetDialog
{
    struct Button
    {
        juce::String text;
        int result;
        juce::KeyPress key;
    };

    juce::String title;
    juce::String message;
    std::vector<Button> buttons;
    // A name prompt's text field: its name and the text it starts with.
    bool hasTextField = false;
    juce::String fieldName;
    juce::String initialText;
    // Centred on the editor at the window's own size; otherwise the window
    // stays where an alert window is placed.
    bool centredOnOwner = false;

    // A text field and "OK" (1, Return) / "Cancel" (0, Escape), centred.
    static PresetDialog namePrompt(const juce::String& title, const juce::String& message,
                                   const juce::String& fieldName, const juce::String& initialText);
    // "OK" (1, Return) / "Cancel" (0, Escape).
    static PresetDialog confirmation(const juce::String& title, const juce::String& message, bool centred);
    // "Current preset is not saved and will be discarded, do you wish to
    // continue?" under "Warning", as a confirmation.
    static PresetDialog unsavedWarning(bool centred);
    // "Error" with one "OK" (1, Return): a name that cannot be used.
    static PresetDialog inputError(const juce::String& message);
    // "Error" with one "OK" (0, no key): a bank file that could not be
    // written, or a clash found in it.
    static PresetDialog fileError(const juce::String& message, bool centred);
    // "Warning" with one "OK" (1, Return): something the user should know
    // about a change that was made.
    static PresetDialog warning(const juce::String& message);

    // The button results that go on.
    static constexpr int ok = 1;
    static constexpr int cancel = 0;
};

// What the user did: the result of the button (0 also for Escape or a
// window closed otherwise) and, for a name prompt, the text in its field.
struct PresetDialogAnswer
{
    int result = PresetDialog::cancel;
    juce::String text;
};

// Runs the windows of the preset commands. The product runs modal alert
// windows; tests answer them. run() may be left after the owner (and the
// commands that asked) were destroyed: an implementation keeps nothing of
// them after its window opened.
class PresetDialogs
{
public:
    virtual ~PresetDialogs() = default;
    virtual PresetDialogAnswer run(const PresetDialog& dialog, juce::Component& owner) = 0;
};

// juce::AlertWindow in a nested modal loop, without icon or associated
// component; Escape closes it with 0. A window whose owner is destroyed
// while it is open closes with 0. Stateless: one instance serves the process.
class AlertWindowPresetDialogs : public PresetDialogs
{
public:
    static AlertWindowPresetDialogs& getInstance();

    PresetDialogAnswer run(const PresetDialog& dialog, juce::Component& owner) override;
};
