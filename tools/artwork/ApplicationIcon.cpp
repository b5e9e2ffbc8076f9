#include "ApplicationIcon.h"

#include "ControlArtwork.h"
#include "Materials.h"

namespace Artwork
{

namespace
{

const juce::Colour tolex(0xFF2A2623);
const juce::Colour cream(0xFFE9E0C8);

// One frame of a strip, as its own image.
juce::Image frameOf(const juce::Image& strip, int frameSize, int frame)
{
    return strip.getClippedImage({0, frame * frameSize, frameSize, frameSize}).createCopy();
}

} // namespace

const std::vector<int>& applicationIconSizes()
{
    static const std::vector<int> sizes = {16, 22, 24, 32, 48, 64, 128, 256, 512};
    return sizes;
}

juce::Image drawApplicationIcon(int size)
{
    const float s = static_cast<float>(size);
    // Small sizes keep only what stays readable: flat tolex, fewer knurls,
    // no lamp; the smallest a larger knob and no piping.
    const bool detailed = size >= 48;
    const bool tiny = size < 32;

    juce::Image icon(juce::Image::ARGB, size, size, true);
    juce::Graphics g(icon);
    const juce::Rectangle<float> tile = juce::Rectangle<float>(s, s).reduced(s * 0.04f);
    juce::Path tileShape;
    tileShape.addRoundedRectangle(tile, s * 0.16f);
    if (detailed)
        fillTolex(icon, tileShape, tolex, 101u);
    else
    {
        g.setColour(tolex);
        g.fillPath(tileShape);
    }
    // The edge catches the light above and falls into shade below.
    juce::ColourGradient shade(juce::Colour(0x30FFFFFF), tile.getTopLeft(), juce::Colour(0x50000000),
                               tile.getBottomLeft(), false);
    g.setGradientFill(shade);
    g.fillPath(tileShape);
    g.setColour(juce::Colour(0xFF0A0908));
    g.strokePath(tileShape, juce::PathStrokeType(juce::jmax(1.0f, s * 0.008f)));

    // Cream piping inside the edge.
    if (!tiny)
    {
        g.setColour(cream.darker(0.15f));
        g.drawRoundedRectangle(tile.reduced(s * 0.07f), s * 0.10f, juce::jmax(1.0f, s * 0.014f));
    }

    // The amplifier's knob, turned well up.
    const KnobStyle knob{s * (tiny ? 0.37f : 0.30f), 0.72f, juce::Colour(0xFF2A2826), juce::Colour(0xFFE6DCC4),
                         juce::Colour(0xFF151311), true, detailed ? 44 : 14};
    g.drawImageAt(frameOf(drawKnobStrip(knob, size, 5), size, 3), 0, 0);

    if (detailed)
    {
        // The pilot lamp, lit, in the lower right corner.
        const int lampSize = juce::roundToInt(s * 0.16f);
        const juce::Image lamp = frameOf(drawLampStrip(lampSize), lampSize, 1);
        g.drawImageAt(lamp, juce::roundToInt(tile.getRight() - s * 0.09f) - lampSize,
                      juce::roundToInt(tile.getBottom() - s * 0.09f) - lampSize);
    }
    return icon;
}

} // namespace Artwork
