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
    return hasPendingChange(*this);
}

bool ComboBoxWithClickCallback::hasPendingChange(const juce::ComboBox& box)
{
    // The combo box keeps its notifier as a private base; an explicit cast
    // is the one way to ask it.
    const auto* notifier = (const juce::AsyncUpdater*)&box;
    return notifier->isUpdatePending();
}
