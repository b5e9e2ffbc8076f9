#pragma once

// Surfaces and small parts shared by every picture of the archive: noise,
// brushed metal, tolex, grille cloth, screws, engraved legends and shadows.
// Everything is computed from integer hashes and fixed seeds, so every run
// draws the same pixels.

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>

namespace Artwork
{

// A value in 0..1 from integer coordinates and a seed.
float hashNoise(int x, int y, std::uint32_t seed);
// Smooth value noise in 0..1 at any point (bilinear between hashed corners).
float valueNoise(float x, float y, std::uint32_t seed);

// Writes every pixel of the area with a function of its coordinates; the
// function returns a colour that replaces the pixel (straight alpha).
void shadePixels(juce::Image& image, juce::Rectangle<int> area,
                 const std::function<juce::Colour(int x, int y)>& shader);

// Horizontal brushed metal of the given tint over the area, inside the path
// only (the rest of the image is left alone).
void fillBrushedMetal(juce::Image& image, const juce::Path& shape, juce::Colour tint, std::uint32_t seed);
// Pebbled vinyl covering.
void fillTolex(juce::Image& image, const juce::Path& shape, juce::Colour tint, std::uint32_t seed);
// Woven grille cloth.
void fillGrilleCloth(juce::Image& image, const juce::Path& shape, juce::Colour warp, juce::Colour weft,
                     std::uint32_t seed);

// Paints `layer` over the image inside the shape only.
void drawImageClipped(juce::Graphics& g, const juce::Image& layer, const juce::Path& shape);

// A soft shadow: an ellipse fading out from `strength` opacity at its middle.
void drawSoftShadow(juce::Graphics& g, juce::Rectangle<float> area, float strength);
// A cross-head screw seen from the front.
void drawScrew(juce::Graphics& g, juce::Point<float> centre, float radius, float angle);

// The product's typeface at a height, with optional letter spacing.
juce::Font legendFont(float height, float spacing = 0.08f);

enum class Weight
{
    regular,
    bold
};

// Centred text; bold thickens the outlines. Multi-line text is split at '\n'.
void drawLegend(juce::Graphics& g, const juce::String& text, juce::Point<float> centre, float height,
                juce::Colour colour, Weight weight = Weight::bold, float spacing = 0.08f);
// Text starting (left) or ending (right) at a point, vertically centred on it.
void drawLegendAligned(juce::Graphics& g, const juce::String& text, juce::Point<float> anchor, float height,
                       juce::Colour colour, juce::Justification justification, Weight weight = Weight::bold);
// Printed on a surface: a thin shadow line below in `shadow`, then the text.
void drawEngravedLegend(juce::Graphics& g, const juce::String& text, juce::Point<float> centre, float height,
                        juce::Colour colour, juce::Colour shadow, Weight weight = Weight::bold);

// A knob's scale printed on the panel: ticks from angle -135 to +135 degrees
// (0 at the top), major ticks and numbers every `majorEvery` steps.
struct ScaleStyle
{
    int steps = 10;
    int majorEvery = 5;
    float innerRadius = 0.0f;
    float outerRadius = 0.0f;
    float numberRadius = 0.0f; // 0: no numbers
    float numberHeight = 8.0f;
    juce::Colour colour;
    bool numbersAtEveryStep = true;
};
void drawKnobScale(juce::Graphics& g, juce::Point<float> centre, const ScaleStyle& style);

// Point on a circle, angle in radians clockwise from the top.
juce::Point<float> pointOnCircle(juce::Point<float> centre, float radius, float angle);

} // namespace Artwork
