#pragma once

// One picture of everything the archive holds: the editor's two views put
// together from the archive's images at the panels' points, the three
// full-size pictures, and a few frames of every strip with its name, frame
// count and frame size.

#include <juce_graphics/juce_graphics.h>

#include <map>

namespace Artwork
{

using RenderedEntries = std::map<juce::String, juce::Image>;

juce::Image drawContactSheet(const RenderedEntries& entries);

} // namespace Artwork
