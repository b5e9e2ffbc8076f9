#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A combo box that runs its owner's callback just before its list opens, so
// that the owner can rebuild the items the list then shows.
class ComboBoxWithClickCallback : public juce::ComboBox
{
public:
    ComboBoxWithClickCallback();
    ~ComboBoxWithClickCallback() override;

    void showPopup() override;

    // True while a change of the selection waits to be delivered to the
    // listeners: owners that rebuild or set the list leave it alone then, so
    // that the user's choice reaches them first.
    bool hasPendingChange() const;
    // The same question of any combo box.
    static bool hasPendingChange(const juce::ComboBox& box);

    std::function<void()> clickCallback;
    // When set (above 0): the list opens with rows of this height, whole on
    // the screen below or above the box, its current item ticked but not
    // scrolled over the box. 0 (the default): JUCE's list, rows as tall as
    // the box's text, the current item over the box.
    int listRowHeight = 0;

private:
    JUCE_DECLARE_NON_COPYABLE(ComboBoxWithClickCallback)
};
