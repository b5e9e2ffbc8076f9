/*
 * Wraps JUCE's combo box setters so that each change is recorded as posted or quiet. It tells
 * whether a change still waits for delivery by comparing what the box shows now with the last
 * selection its listeners saw. showPopup runs the owner's callback before the list opens.
 */
#include "editor/controls/ComboBoxWithClickCallback.h"

// Starts with the empty box's selection as known, so a new box reports no pending change.
ComboBoxWithClickCallback::ComboBoxWithClickCallback() : known(selection()) {}

ComboBoxWithClickCallback::~ComboBoxWithClickCallback() = default;

void ComboBoxWithClickCallback::showPopup()
{
    if (clickCallback)
        clickCallback();
    juce::ComboBox::showPopup();
}

void ComboBoxWithClickCallback::handleAsyncUpdate()
{
    // Cleared before the listeners run, so a setter called from a listener records its own change
    // afresh.
    changePosted = false;
    known = selection();
    juce::ComboBox::handleAsyncUpdate();
}

ComboBoxWithClickCallback::Selection ComboBoxWithClickCallback::selection() const
{
    return {getSelectedId(), getText()};
}

template <typename Setter>
void ComboBoxWithClickCallback::record(juce::NotificationType notification, Setter&& setter)
{
    // Taken before the setter, so that a quiet set cannot hide an earlier undelivered change: a
    // change pending before stays pending unless this setter delivered it synchronously.
    const bool pendingBefore = hasPendingChange();
    const Selection before = selection();
    // A synchronous notification may close the box's editor, and the box
    // with it.
    const juce::Component::SafePointer<juce::Component> alive(this);
    setter();
    if (alive == nullptr)
        return;
    const Selection after = selection();
    // JUCE notifies only of a change; a synchronous notification has been
    // delivered by now, together with anything posted before it.
    const bool changed = after != before;
    const bool delivered = changed && notification == juce::sendNotificationSync;
    const bool posted = changed && notification != juce::dontSendNotification && !delivered;
    changePosted = !delivered && (pendingBefore || posted);
    known = after;
}

void ComboBoxWithClickCallback::setSelectedId(int newItemId, juce::NotificationType notification)
{
    record(notification, [&] { juce::ComboBox::setSelectedId(newItemId, notification); });
}

void ComboBoxWithClickCallback::setSelectedItemIndex(int index, juce::NotificationType notification)
{
    setSelectedId(getItemId(index), notification);
}

void ComboBoxWithClickCallback::setText(const juce::String& newText, juce::NotificationType notification)
{
    record(notification, [&] { juce::ComboBox::setText(newText, notification); });
}

void ComboBoxWithClickCallback::clear(juce::NotificationType notification)
{
    record(notification, [&] { juce::ComboBox::clear(notification); });
}

bool ComboBoxWithClickCallback::hasPendingChange() const
{
    return changePosted || selection() != known;
}
