#include "editor/presets/PresetDialogs.h"

namespace
{

juce::KeyPress returnKey()
{
    return juce::KeyPress(juce::KeyPress::returnKey);
}

juce::KeyPress escapeKey()
{
    return juce::KeyPress(juce::KeyPress::escapeKey);
}

std::vector<PresetDialog::Button> okAndCancel()
{
    return {{"OK", PresetDialog::ok, returnKey()}, {"Cancel", PresetDialog::cancel, escapeKey()}};
}

// Closes the window when its owner is destroyed: a host may close the
// editor while a dialog is open, and the window must not outlive it.
class OwnerWatch : private juce::ComponentListener
{
public:
    OwnerWatch(juce::Component& ownerToWatch, juce::Component& windowToClose)
        : owner(&ownerToWatch), window(windowToClose)
    {
        owner->addComponentListener(this);
    }

    ~OwnerWatch() override
    {
        if (owner != nullptr)
            owner->removeComponentListener(this);
    }

private:
    void componentBeingDeleted(juce::Component&) override
    {
        owner = nullptr;
        window.exitModalState(PresetDialog::cancel);
    }

    juce::Component::SafePointer<juce::Component> owner;
    juce::Component& window;
};

// An alert window whose keyboard focus starts in its text field whenever the
// window takes the focus (as it opens, and when it gets it back): JUCE gives
// it to the first button, so typed characters would go nowhere and Return
// would take the text the field started with. The field selects its whole
// text when it gets the focus, so typing replaces it.
class PromptWindow : public juce::AlertWindow
{
public:
    PromptWindow(const juce::String& title, const juce::String& message)
        : juce::AlertWindow(title, message, juce::MessageBoxIconType::NoIcon, nullptr)
    {
    }

    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override
    {
        return std::make_unique<FieldFirst>();
    }

private:
    struct FieldFirst : juce::KeyboardFocusTraverser
    {
        juce::Component* getDefaultComponent(juce::Component* parent) override
        {
            if (auto* window = dynamic_cast<juce::AlertWindow*>(parent))
                for (juce::Component* child : window->getChildren())
                    if (auto* field = dynamic_cast<juce::TextEditor*>(child);
                        field != nullptr && field->isShowing() && field->getWantsKeyboardFocus())
                        return field;
            return juce::KeyboardFocusTraverser::getDefaultComponent(parent);
        }
    };
};

} // namespace

PresetDialog PresetDialog::namePrompt(const juce::String& title, const juce::String& message,
                                      const juce::String& fieldName, const juce::String& initialText)
{
    PresetDialog dialog = confirmation(title, message, true);
    dialog.hasTextField = true;
    dialog.fieldName = fieldName;
    dialog.initialText = initialText;
    return dialog;
}

PresetDialog PresetDialog::confirmation(const juce::String& title, const juce::String& message, bool centred)
{
    PresetDialog dialog;
    dialog.title = title;
    dialog.message = message;
    dialog.buttons = okAndCancel();
    dialog.centredOnOwner = centred;
    return dialog;
}

PresetDialog PresetDialog::unsavedWarning(bool centred)
{
    return confirmation("Warning", "Current preset is not saved and will be discarded, do you wish to continue?",
                        centred);
}

PresetDialog PresetDialog::inputError(const juce::String& message)
{
    PresetDialog dialog;
    dialog.title = "Error";
    dialog.message = message;
    dialog.buttons = {{"OK", ok, returnKey()}};
    return dialog;
}

PresetDialog PresetDialog::warning(const juce::String& message)
{
    PresetDialog dialog = inputError(message);
    dialog.title = "Warning";
    return dialog;
}

PresetDialog PresetDialog::fileError(const juce::String& message, bool centred)
{
    PresetDialog dialog;
    dialog.title = "Error";
    dialog.message = message;
    dialog.buttons = {{"OK", cancel, juce::KeyPress()}};
    dialog.centredOnOwner = centred;
    return dialog;
}

AlertWindowPresetDialogs& AlertWindowPresetDialogs::getInstance()
{
    static AlertWindowPresetDialogs instance;
    return instance;
}

PresetDialogAnswer AlertWindowPresetDialogs::run(const PresetDialog& dialog, juce::Component& owner)
{
    PromptWindow window(dialog.title, dialog.message);
    if (dialog.hasTextField)
        window.addTextEditor(dialog.fieldName, dialog.initialText, juce::String());
    for (const PresetDialog::Button& button : dialog.buttons)
        window.addButton(button.text, button.result, button.key);
    if (dialog.centredOnOwner)
        window.centreAroundComponent(&owner, window.getWidth(), window.getHeight());

    PresetDialogAnswer answer;
    {
        const OwnerWatch watch(owner, window);
        answer.result = window.runModalLoop();
    }
    if (dialog.hasTextField)
        answer.text = window.getTextEditorContents(dialog.fieldName);
    return answer;
}
