/*
 * Lists the archive's images as data: each entry pairs a file name with one frame's width and
 * height, its frame count and a function that draws the whole strip. Knob entries take their
 * styles from the four helpers below, and the vector is built once, on the first call; its lambdas
 * draw nothing until a caller invokes them.
 */
#include "ArtworkCatalogue.h"

#include "ControlArtwork.h"
#include "PanelArtwork.h"

namespace Artwork
{

namespace
{

// The application icon's knob uses these same colours and last value at sizes of 48 and up; only
// its first value is scaled there.
KnobStyle ampKnob()
{
    // Black knurled skirt, spun champagne top, black line.
    return {29.0f, 0.72f, juce::Colour(0xFF2A2826), juce::Colour(0xFFE6DCC4), juce::Colour(0xFF151311), true, 44};
}

KnobStyle ioKnob()
{
    return {17.5f, 0.74f, juce::Colour(0xFFB9BBBE), juce::Colour(0xFFD9DADC), juce::Colour(0xFF141414), true, 32};
}

KnobStyle gateKnob()
{
    return {20.5f, 0.72f, juce::Colour(0xFF262626), juce::Colour(0xFFD4D5D7), juce::Colour(0xFFD8261C), true, 36};
}

KnobStyle powerKnob()
{
    return {26.5f, 0.73f, juce::Colour(0xFFB0B2B5), juce::Colour(0xFFDADBDD), juce::Colour(0xFF141414), true, 42};
}

} // namespace

const std::vector<CatalogueEntry>& catalogue()
{
    // The width, height and frame count in each entry repeat the arguments its draw call gets, as
    // in KnobAmp.png's 80, 80 and 129, so changing one without the other leaves them disagreeing.
    static const std::vector<CatalogueEntry> entries = {
        {"AmpViewBack.png", panelWidth, panelHeight, 1, drawAmplifierBack},
        {"AmpViewFront.png", panelWidth, panelHeight, 1, drawAmplifierFront},
        {"Background.png", panelWidth, panelHeight, 1, drawBackground},
        {"ButtonMetal.png", 40, 40, 2, [] { return drawMetalButtonStrip(40); }},
        {"ButtonMetalWithLed.png", 48, 64, 2, [] { return drawLedButtonStrip(48, 64); }},
        {"ButtonNextIC.png", 36, 72, 2, [] { return drawArrowKeyStrip(36, 72, true, juce::Colour(0xFF9A6A1E)); }},
        {"ButtonNextIR.png", 36, 72, 2, [] { return drawArrowKeyStrip(36, 72, true, juce::Colour(0xFF26221E)); }},
        {"ButtonPrevIC.png", 36, 72, 2, [] { return drawArrowKeyStrip(36, 72, false, juce::Colour(0xFF9A6A1E)); }},
        {"ButtonPrevIR.png", 36, 72, 2, [] { return drawArrowKeyStrip(36, 72, false, juce::Colour(0xFF26221E)); }},
        {"IconNext.png", 64, 64, 1, [] { return drawIcon(Icon::next, 64); }},
        {"IconPrev.png", 64, 64, 1, [] { return drawIcon(Icon::previous, 64); }},
        {"IconResize.png", 64, 64, 1, [] { return drawIcon(Icon::resize, 64); }},
        {"IndicatorLed.png", 96, 96, 2, [] { return drawLampStrip(96); }},
        {"Knob3Way.png", 64, 64, 3,
         [] {
             // One frame per angle: three angles here, matching the entry's frame count of 3.
             return drawSelectorKnobStrip(64, {-60.0f, 0.0f, 60.0f});
         }},
        {"KnobAmp.png", 80, 80, 129, [] { return drawKnobStrip(ampKnob(), 80, 129); }},
        {"KnobIO.png", 48, 48, 128, [] { return drawKnobStrip(ioKnob(), 48, 128); }},
        {"KnobNoiseGate.png", 56, 56, 128, [] { return drawKnobStrip(gateKnob(), 56, 128); }},
        {"KnobPoweramp.png", 72, 72, 101, [] { return drawKnobStrip(powerKnob(), 72, 101); }},
    };
    return entries;
}

} // namespace Artwork
