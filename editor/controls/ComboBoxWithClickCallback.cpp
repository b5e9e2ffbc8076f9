#include "editor/controls/ComboBoxWithClickCallback.h"

ComboBoxWithClickCallback::ComboBoxWithClickCallback() = default;

ComboBoxWithClickCallback::~ComboBoxWithClickCallback() = default;

void ComboBoxWithClickCallback::showPopup()
{
    if (clickCallback)
        clickCallback();
    juce::ComboBox::showPopup();
}

bool ComboBoxWithClickCallback::hasPendingChange() const
{
    // The combo box keeps its notifier as a private base; an explicit cast
    // is the one way to ask it.
    const auto* notifier = (const juce::AsyncUpdater*)static_cast<const juce::ComboBox*>(this);
    return notifier->isUpdatePending();
}
