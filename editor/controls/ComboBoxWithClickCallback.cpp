#include "editor/controls/ComboBoxWithClickCallback.h"

ComboBoxWithClickCallback::ComboBoxWithClickCallback() = default;

ComboBoxWithClickCallback::~ComboBoxWithClickCallback() = default;

void ComboBoxWithClickCallback::showPopup()
{
    if (clickCallback)
        clickCallback();
    juce::ComboBox::showPopup();
}
