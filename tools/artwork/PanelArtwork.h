#pragma once

// The three full-size pictures (1620 x 775): the editor's background with the
// footer strip, and the amplifier's front and back, transparent around the
// amplifier. Scales and legends sit at the points where the editor's panels
// centre their controls.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace Artwork
{

constexpr int panelWidth = 1620;
constexpr int panelHeight = 775;

// A control of a panel as the panels place it: the archive entry it shows,
// its strip's frame count, its centre in reference pixels and the scale it is
// drawn at. The pictures draw around these points; the contact sheet puts the
// controls on them.
struct ControlPlacement
{
    const char* entry;
    int numFrames;
    juce::Point<float> centre;
    float drawnScale;
    // Size the panel gives the control (0: one frame of its strip).
    juce::Point<int> size;
};

std::vector<ControlPlacement> frontPanelControls();
std::vector<ControlPlacement> backPanelControls();
std::vector<ControlPlacement> footerControls();

juce::Image drawBackground();
juce::Image drawAmplifierFront();
juce::Image drawAmplifierBack();

} // namespace Artwork
