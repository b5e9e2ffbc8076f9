/*
 * Builds every procedural surface and small printed part from integer hashes. hashNoise gives a
 * per-pixel value from coordinates and a seed, and valueNoise smooths those values between lattice
 * corners. The texture fills turn these values into a brightness that scales a tint.
 * fillThroughShape computes the texture into a layer with shadePixels, then paints the layer
 * through a path clip. Text is drawn as glyph outlines rather than rendered strings, offset by
 * half the cap height so a given point becomes the visual middle of the capitals. Knob scales
 * place ticks and numbers with pointOnCircle over -135..+135 degrees.
 */
#include "Materials.h"

#include "editor/lookandfeel/RoVaLookAndFeel.h"

#include <cmath>

namespace Artwork
{

namespace
{

// Eases t as 3t²−2t³: 0 stays 0, 1 stays 1, and the slope is flat at both ends, so value noise
// shows no creases along cell edges. For example, t = 0.25 gives 0.0625 × 2.5 = 0.15625.
float smoothStep(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

// Multiplies each RGB channel by brightness and clamps to 0..255 before truncating; alpha is kept.
// A channel of 200 becomes 100 at 0.5, and 280 is clamped to 255 at 1.4.
juce::Colour scaled(juce::Colour tint, float brightness)
{
    const auto channel = [brightness](juce::uint8 c)
    { return static_cast<juce::uint8>(juce::jlimit(0.0f, 255.0f, static_cast<float>(c) * brightness)); };
    return juce::Colour(channel(tint.getRed()), channel(tint.getGreen()), channel(tint.getBlue()), tint.getAlpha());
}

// The texture drawn into a layer of the shape's bounds, then painted through the shape.
void fillThroughShape(juce::Image& image, const juce::Path& shape,
                      const std::function<juce::Colour(int x, int y)>& shader)
{
    // Clipped to the image, so the layer never extends past it and the shader runs only on pixels
    // that exist. A shape lying wholly outside the image draws nothing.
    const juce::Rectangle<int> bounds =
        shape.getBounds().getSmallestIntegerContainer().getIntersection(image.getBounds());
    if (bounds.isEmpty())
        return;
    juce::Image layer(juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
    // The layer starts transparent and uses its own coordinates, so the lambda shifts them back to
    // image coordinates. As a result, a texture depends on absolute position, not on where the
    // shape happens to start.
    shadePixels(layer, layer.getBounds(), [&](int x, int y) { return shader(x + bounds.getX(), y + bounds.getY()); });
    juce::Graphics g(image);
    // The layer fills the whole bounding rectangle; the clip limits what reaches the image to the
    // inside of the path.
    g.reduceClipRegion(shape);
    g.drawImageAt(layer, bounds.getX(), bounds.getY());
}

} // namespace

// Mixes the coordinates and seed with unsigned 32-bit multiplies and xor-shifts, which wrap rather
// than overflow. It keeps the low 24 bits and divides by 2^24, so the result lies in [0, 1) and
// never reaches 1. Negative coordinates are hashed through their unsigned conversion.
float hashNoise(int x, int y, std::uint32_t seed)
{
    std::uint32_t h =
        static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFFFu) / 16777216.0f;
}

float valueNoise(float x, float y, std::uint32_t seed)
{
    // Uses floor rather than truncation so negative coordinates land in the correct cell: x = −0.3
    // falls in cell −1 with a fraction of 0.7.
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const int ix = static_cast<int>(fx);
    const int iy = static_cast<int>(fy);
    const float tx = smoothStep(x - fx);
    const float ty = smoothStep(y - fy);
    const float a = hashNoise(ix, iy, seed);
    const float b = hashNoise(ix + 1, iy, seed);
    const float c = hashNoise(ix, iy + 1, seed);
    const float d = hashNoise(ix + 1, iy + 1, seed);
    // Interpolates bilinearly: along x on the top edge (a to b) and the bottom edge (c to d), then
    // between those two along y. With tx = ty = 0 the result is a; with both at 1 it is d. The
    // result never leaves the range of the four corners.
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

void shadePixels(juce::Image& image, juce::Rectangle<int> area, const std::function<juce::Colour(int x, int y)>& shader)
{
    // Areas outside the image are trimmed. Pixels are replaced with setPixelColour rather than
    // blended, so a translucent shader colour leaves a translucent pixel.
    area = area.getIntersection(image.getBounds());
    juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readWrite);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            pixels.setPixelColour(x, y, shader(x, y));
}

void fillBrushedMetal(juce::Image& image, const juce::Path& shape, juce::Colour tint, std::uint32_t seed)
{
    // The bounds come from the unclipped shape, so the sheen runs from the shape's own top edge
    // even where the image cuts it off. Using at least 1 for the height avoids dividing by zero
    // for flat shapes.
    const juce::Rectangle<int> bounds = shape.getBounds().getSmallestIntegerContainer();
    const float height = static_cast<float>(juce::jmax(1, bounds.getHeight()));
    fillThroughShape(image, shape,
                     [&](int x, int y)
                     {
                         const float fx = static_cast<float>(x);
                         const float row = static_cast<float>(y - bounds.getY());
                         // Fine lines: every row its own shade, fading in and
                         // out along its length.
                         const float line = hashNoise(0, y, seed) - 0.5f;
                         // Dividing x by 90 makes each line's strength vary over roughly 90 pixels
                         // along it. Scaling y by 0.7 gives neighbouring rows different fades.
                         const float along = valueNoise(fx / 90.0f, static_cast<float>(y) * 0.7f, seed + 1);
                         const float grain = hashNoise(x, y, seed + 3) - 0.5f;
                         // A broad sheen from a light above, darker towards the lower edge.
                         const float sheen = 0.06f * (1.0f - row / height);
                         // Brightness adds up as follows: a base of 0.95; the line term, at most
                         // ±0.11 × 0.5 × 1.4 ≈ ±0.077; grain of ±0.0125; and a sheen of 0.06 on
                         // the top row falling to 0 at the bottom. For example, the top row with
                         // line +0.5 and along 1 gives about 1.09 before grain.
                         return scaled(tint, 0.95f + 0.11f * line * (0.4f + along) + 0.025f * grain + sheen);
                     });
}

void fillTolex(juce::Image& image, const juce::Path& shape, juce::Colour tint, std::uint32_t seed)
{
    fillThroughShape(image, shape,
                     [&](int x, int y)
                     {
                         const float fx = static_cast<float>(x);
                         const float fy = static_cast<float>(y);
                         // Pebbles are about 2.3 pixels across and the broad mottling about 9.
                         const float pebble = valueNoise(fx / 2.3f, fy / 2.3f, seed);
                         const float broad = valueNoise(fx / 9.0f, fy / 9.0f, seed + 1);
                         const float grain = hashNoise(x, y, seed + 2);
                         // Light from above: a pebble brighter than the one above it catches it.
                         const float above = valueNoise(fx / 2.3f, (fy - 1.0f) / 2.3f, seed);
                         // The change from the pixel above, amplified 1.6 times, acts as a slope:
                         // rising pebbles brighten and falling ones darken.
                         const float relief = (pebble - above) * 1.6f;
                         // Before relief the brightness can reach 0.72 + 0.32 + 0.18 + 0.1 = 1.32;
                         // scaled clamps any channel that overshoots.
                         return scaled(tint, 0.72f + 0.32f * pebble + 0.18f * broad + 0.1f * grain + relief);
                     });
}

void fillGrilleCloth(juce::Image& image, const juce::Path& shape, juce::Colour warp, juce::Colour weft,
                     std::uint32_t seed)
{
    constexpr int thread = 3;
    fillThroughShape(image, shape,
                     [&](int x, int y)
                     {
                         // The image is split into 3×3 cells in a checkerboard. The parity of
                         // column plus row picks which thread lies on top; for example, x = 4, y =
                         // 1 gives 1 + 0, which is odd, so weft.
                         const bool weftOnTop = (((x / thread) + (y / thread)) & 1) != 0;
                         // Position across the thread: y within the cell for weft, which runs
                         // horizontally, and x within the cell for warp.
                         const float across =
                             weftOnTop ? static_cast<float>(y % thread) : static_cast<float>(x % thread);
                         // Rounds each thread: across = 0, 1, 2 gives sin(π/6), sin(π/2),
                         // sin(5π/6), that is 0.5, 1, 0.5, so thread centres are brighter than
                         // their edges.
                         const float profile =
                             std::sin(juce::MathConstants<float>::pi * (across + 0.5f) / static_cast<float>(thread));
                         // Stretched 17 pixels along x against 5 along y. Warp and weft use
                         // different seeds so their thickenings do not line up.
                         const float slub = valueNoise(static_cast<float>(x) / 17.0f, static_cast<float>(y) / 5.0f,
                                                       seed + (weftOnTop ? 1u : 2u));
                         const float grain = hashNoise(x, y, seed);
                         // A thread edge comes to 0.45 + 0.3 = 0.75 and a centre to 1.05, before
                         // slub and grain.
                         return scaled(weftOnTop ? weft : warp, 0.45f + 0.6f * profile + 0.18f * slub + 0.08f * grain);
                     });
}

void drawImageClipped(juce::Graphics& g, const juce::Image& layer, const juce::Path& shape)
{
    // Saving and restoring the state keeps the clip from leaking into later drawing. The layer is
    // drawn at 0,0, so it must share the target's size and origin.
    g.saveState();
    g.reduceClipRegion(shape);
    g.drawImageAt(layer, 0, 0);
    g.restoreState();
}

void drawSoftShadow(juce::Graphics& g, juce::Rectangle<float> area, float strength)
{
    const juce::Point<float> centre = area.getCentre();
    const float rx = area.getWidth() * 0.5f;
    const float ry = area.getHeight() * 0.5f;
    // A zero-width or zero-height area draws nothing, which also avoids dividing by zero in the
    // scale below.
    if (rx <= 0.0f || ry <= 0.0f)
        return;
    // A radial gradient of radius rx is squashed vertically by ry/rx about the centre, turning the
    // circle into the area's ellipse. For example, a 30×10 area gives rx 15, ry 5, and a vertical
    // scale of 1/3.
    juce::ColourGradient gradient(juce::Colours::black.withAlpha(strength), centre, juce::Colours::transparentBlack,
                                  centre.translated(rx, 0.0f), true);
    // Stops fade the opacity to full strength at the centre, 75% at 0.45, 30% at 0.75 and none at
    // the rim.
    gradient.addColour(0.45, juce::Colours::black.withAlpha(strength * 0.75f));
    gradient.addColour(0.75, juce::Colours::black.withAlpha(strength * 0.3f));
    g.saveState();
    g.addTransform(juce::AffineTransform::scale(1.0f, ry / rx, centre.x, centre.y));
    g.setGradientFill(gradient);
    g.fillEllipse(centre.x - rx, centre.y - rx, 2.0f * rx, 2.0f * rx);
    g.restoreState();
}

void drawScrew(juce::Graphics& g, juce::Point<float> centre, float radius, float angle)
{
    drawSoftShadow(
        g, juce::Rectangle<float>(radius * 3.0f, radius * 3.0f).withCentre(centre.translated(0, radius * 0.4f)), 0.5f);
    juce::ColourGradient head(juce::Colour(0xFFE4E4E0), centre.translated(-radius * 0.4f, -radius * 0.5f),
                              juce::Colour(0xFF55575A), centre.translated(radius * 0.6f, radius * 0.8f), true);
    g.setGradientFill(head);
    g.fillEllipse(juce::Rectangle<float>(2.0f * radius, 2.0f * radius).withCentre(centre));
    g.setColour(juce::Colour(0x90000000));
    g.drawEllipse(juce::Rectangle<float>(2.0f * radius, 2.0f * radius).withCentre(centre), 0.6f);
    // Two slots a quarter turn apart form the cross. Each is a dark stroke with a faint light
    // stroke 0.18 radius lower, giving a lit lower edge. The minimum widths of 0.8 and 0.4 keep
    // tiny screws visible.
    for (int i = 0; i < 2; ++i)
    {
        const float a = angle + static_cast<float>(i) * juce::MathConstants<float>::halfPi;
        // d is the half-slot vector, 0.72 radius long, at the angle measured clockwise from the
        // top, the same convention as pointOnCircle.
        const juce::Point<float> d(std::sin(a) * radius * 0.72f, -std::cos(a) * radius * 0.72f);
        g.setColour(juce::Colour(0xFF2A2A2A));
        g.drawLine({centre - d, centre + d}, juce::jmax(0.8f, radius * 0.28f));
        g.setColour(juce::Colour(0x55FFFFFF));
        g.drawLine({centre - d + juce::Point<float>(0.0f, radius * 0.18f),
                    centre + d + juce::Point<float>(0.0f, radius * 0.18f)},
                   juce::jmax(0.4f, radius * 0.08f));
    }
}

juce::Font legendFont(float height, float spacing)
{
    return juce::Font(RoVaLookAndFeel::getEmbeddedTypeface()).withHeight(height).withExtraKerningFactor(spacing);
}

namespace
{

// The outline of one line of text with its baseline at y = 0, starting at x = 0.
juce::Path textOutline(const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    // Lays the text out with its baseline at y = 0; callers move the outline into place
    // afterwards.
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath(path);
    return path;
}

float capHeightOf(const juce::Font& font)
{
    // Measures the ink height of an 'H' outline. Callers centre on the capitals with it instead of
    // on the font's ascent and descent.
    return textOutline("H", font).getBounds().getHeight();
}

void fillText(juce::Graphics& g, const juce::Path& outline, juce::Colour colour, float height, Weight weight)
{
    g.setColour(colour);
    g.fillPath(outline);
    if (weight == Weight::bold)
        g.strokePath(outline, juce::PathStrokeType(height * 0.075f, juce::PathStrokeType::curved));
}

} // namespace

void drawLegend(juce::Graphics& g, const juce::String& text, juce::Point<float> centre, float height,
                juce::Colour colour, Weight weight, float spacing)
{
    const juce::StringArray lines = juce::StringArray::fromLines(text);
    const juce::Font font = legendFont(height, spacing);
    const float capHeight = capHeightOf(font);
    // Lines are 1.1 heights apart and the block is centred on centre.y. For two lines at height
    // 10, the step is 11 and the line centres are at y − 5.5 and y + 5.5.
    const float lineStep = height * 1.1f;
    const float firstCentre = centre.y - lineStep * static_cast<float>(lines.size() - 1) * 0.5f;
    for (int i = 0; i < lines.size(); ++i)
    {
        juce::Path outline = textOutline(lines[i], font);
        const juce::Rectangle<float> bounds = outline.getBounds();
        // The baseline goes half a cap height below the line centre, so the capitals straddle it
        // evenly.
        const float baseline = firstCentre + lineStep * static_cast<float>(i) + capHeight * 0.5f;
        // Each line is centred on the middle of its own ink bounds, not its advance width, so side
        // bearings do not shift it.
        outline.applyTransform(juce::AffineTransform::translation(centre.x - bounds.getCentreX(), baseline));
        fillText(g, outline, colour, height, weight);
    }
}

void drawLegendAligned(juce::Graphics& g, const juce::String& text, juce::Point<float> anchor, float height,
                       juce::Colour colour, juce::Justification justification, Weight weight)
{
    const juce::Font font = legendFont(height);
    juce::Path outline = textOutline(text, font);
    const juce::Rectangle<float> bounds = outline.getBounds();
    // Alignment uses the ink bounds. With the right flag the text ends at anchor.x; any other
    // justification makes it start there.
    const float x =
        justification.testFlags(juce::Justification::right) ? anchor.x - bounds.getRight() : anchor.x - bounds.getX();
    outline.applyTransform(juce::AffineTransform::translation(x, anchor.y + capHeightOf(font) * 0.5f));
    fillText(g, outline, colour, height, weight);
}

void drawEngravedLegend(juce::Graphics& g, const juce::String& text, juce::Point<float> centre, float height,
                        juce::Colour colour, juce::Colour shadow, Weight weight)
{
    // The shadow copy, 0.8 pixels lower, is drawn first. The main text then covers all of it
    // except a thin lower edge.
    drawLegend(g, text, centre.translated(0.0f, 0.8f), height, shadow, weight);
    drawLegend(g, text, centre, height, colour, weight);
}

juce::Point<float> pointOnCircle(juce::Point<float> centre, float radius, float angle)
{
    // Angle 0 points straight up, because screen y grows downward, and positive angles turn
    // clockwise. For example, π/2 gives centre + (r, 0).
    return {centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle)};
}

void drawKnobScale(juce::Graphics& g, juce::Point<float> centre, const ScaleStyle& style)
{
    const float start = juce::degreesToRadians(-135.0f);
    const float span = juce::degreesToRadians(270.0f);
    g.setColour(style.colour);
    for (int i = 0; i <= style.steps; ++i)
    {
        // This makes steps + 1 ticks evenly spread over 270 degrees; with 10 steps they are 27
        // degrees apart.
        const float angle = start + span * static_cast<float>(i) / static_cast<float>(style.steps);
        const bool major = style.majorEvery > 0 && i % style.majorEvery == 0;
        // Major ticks start 1.5 pixels further in and are drawn thicker.
        const float inner = major ? style.innerRadius - 1.5f : style.innerRadius;
        g.drawLine({pointOnCircle(centre, inner, angle), pointOnCircle(centre, style.outerRadius, angle)},
                   major ? 1.8f : 1.1f);
    }
    // A numberRadius of 0 or less draws ticks only.
    if (style.numberRadius <= 0.0f)
        return;
    for (int i = 0; i <= style.steps; ++i)
    {
        const bool major = style.majorEvery > 0 && i % style.majorEvery == 0;
        if (!style.numbersAtEveryStep && !major)
            continue;
        const float angle = start + span * static_cast<float>(i) / static_cast<float>(style.steps);
        // The label is i × 10 / steps in integer division, giving 0..10 whatever the step count;
        // with 4 steps, i = 1 gives 2 because 2.5 is truncated. Under the defaults, with majors
        // only, the labels are 0, 5 and 10.
        drawLegend(g, juce::String(i * 10 / style.steps), pointOnCircle(centre, style.numberRadius, angle),
                   style.numberHeight, style.colour, Weight::regular, 0.0f);
    }
}

} // namespace Artwork
