#pragma once

// Every entry of the resource archive: its name, the size of one frame, its
// number of frames and how it is drawn.

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace Artwork
{

struct CatalogueEntry
{
    const char* name;
    int frameWidth;
    int frameHeight;
    int numFrames;
    std::function<juce::Image()> draw;
};

// In the order the archive stores them.
const std::vector<CatalogueEntry>& catalogue();

} // namespace Artwork
