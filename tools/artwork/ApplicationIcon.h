#pragma once

// The program's icon for the desktop's menus and docks, at the sizes of the
// hicolor icon theme: the amplifier's champagne knob turned up on a tile of
// its black tolex with the cream piping, and the lit pilot lamp.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace Artwork
{

// The square sizes, in pixels, the icon is drawn at.
const std::vector<int>& applicationIconSizes();

// The icon at one size, drawn for that size (not scaled from another).
juce::Image drawApplicationIcon(int size);

} // namespace Artwork
