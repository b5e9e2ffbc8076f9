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

    std::function<void()> clickCallback;

private:
    JUCE_DECLARE_NON_COPYABLE(ComboBoxWithClickCallback)
};
