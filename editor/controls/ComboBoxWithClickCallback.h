#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A combo box that runs its owner's callback just before its list opens, so
// that the owner can rebuild the items the list then shows, and that tells
// whether a change of its selection still waits to be delivered.
//
// The box keeps what its listeners last saw: a change made through the
// setters below is recorded as posted or as quiet, and a selection that moved
// without them was moved by JUCE itself on the user's behalf (the list, the
// keys, the wheel), which always posts its change. Owners set the box through
// this class, not through a juce::ComboBox reference, so that a quiet change
// is never taken for a pending one. Message thread only.
class ComboBoxWithClickCallback : public juce::ComboBox
{
public:
    ComboBoxWithClickCallback();
    ~ComboBoxWithClickCallback() override;

    void showPopup() override;
    // Delivers the change to the listeners, which then have seen it.
    void handleAsyncUpdate() override;

    // JUCE's setters, with the change recorded.
    void setSelectedId(int newItemId, juce::NotificationType notification = juce::sendNotificationAsync);
    void setSelectedItemIndex(int index, juce::NotificationType notification = juce::sendNotificationAsync);
    void setText(const juce::String& newText, juce::NotificationType notification = juce::sendNotificationAsync);
    void clear(juce::NotificationType notification = juce::sendNotificationAsync);

    // True while a change of the selection waits to be delivered to the
    // listeners: owners that rebuild or set the list leave it alone then, so
    // that the user's choice reaches them first.
    bool hasPendingChange() const;

    std::function<void()> clickCallback;
    // When set (above 0): the list opens with rows of this height, whole on
    // the screen below or above the box, its current item ticked but not
    // scrolled over the box. 0 (the default): JUCE's list, rows as tall as
    // the box's text, the current item over the box.
    int listRowHeight = 0;

private:
    // What the box shows: the identifier it holds and its text.
    struct Selection
    {
        int id = 0;
        juce::String text;
        bool operator!=(const Selection& other) const { return id != other.id || text != other.text; }
    };
    Selection selection() const;
    // Runs a setter and records its change: posted when it changed what the
    // box shows and asked for a later notification, quiet otherwise; a
    // change pending before stays pending unless the setter delivered it.
    template <typename Setter>
    void record(juce::NotificationType notification, Setter&& setter);

    // What the box showed after the last change this class knows of.
    Selection known;
    // A change posted through the setters and not yet delivered.
    bool changePosted = false;

    JUCE_DECLARE_NON_COPYABLE(ComboBoxWithClickCallback)
};
