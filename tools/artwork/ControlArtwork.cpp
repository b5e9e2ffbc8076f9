/*
 * Paints the control pictures as strips: each strip function makes one image holding its frames
 * stacked top to bottom. It draws frame k after moving the graphics origin down k frame heights,
 * between saveState and restoreState, so each frame's origin change is undone before the next.
 * drawKnobStrip turns only the skirt ridges and pointer from frame to frame, spreading them evenly
 * with knobAngleOfFrame; drawSelectorKnobStrip turns its whole body to each angle it is given. The
 * two-frame strips hold the released, unlit or off state in frame 0 and the pushed, lit or on
 * state in frame 1. drawIcon paints a single stroked symbol rather than a strip.
 */
#include "ControlArtwork.h"

#include "Materials.h"

#include <cmath>

namespace Artwork
{

namespace
{

constexpr float pi = juce::MathConstants<float>::pi;

// Gives the square bounds of a circle, as the ellipse-drawing calls take rectangles.
juce::Rectangle<float> circle(juce::Point<float> centre, float radius)
{
    return juce::Rectangle<float>(2.0f * radius, 2.0f * radius).withCentre(centre);
}

// Spun metal seen from above: bright where the light from the upper left
// catches the circular grooves, with fine rings. Drawn once per knob size.
juce::Image spunMetalFace(int size, juce::Point<float> centre, float radius, juce::Colour tint, std::uint32_t seed)
{
    juce::Image face(juce::Image::ARGB, size, size, true);
    shadePixels(
        face, face.getBounds(),
        [&](int x, int y)
        {
            // Each pixel is shaded from its centre, at x + 0.5 and y + 0.5.
            const float dx = static_cast<float>(x) + 0.5f - centre.x;
            const float dy = static_cast<float>(y) + 0.5f - centre.y;
            const float d = std::sqrt(dx * dx + dy * dy);
            // Coverage ramps across one pixel at the rim, which smooths the edge: it is 1 where
            // the centre lies half a pixel or more inside, 0.5 exactly on the radius and 0 half a
            // pixel outside.
            const float coverage = juce::jlimit(0.0f, 1.0f, radius - d + 0.5f);
            if (coverage <= 0.0f)
                return juce::Colours::transparentBlack;
            const float theta = std::atan2(dy, dx);
            // The noise input is the distance in half-pixel steps, so all pixels in a thin band
            // share one value and the bands read as rings.
            const float rings = hashNoise(static_cast<int>(d * 2.0f), 0, seed) - 0.5f;
            // The light is the sum of several terms: a two-lobed term, cos 2(θ + 2.3), bright on
            // two opposite sides; a six-lobed ripple; the rings; and a fall-off of up to 0.12 at
            // the rim. Near the centre at θ = −2.3 it comes to about 1.06 before the rings term,
            // so scaled channels can pass the tint's own values and are clamped to 0–255.
            const float light = 0.78f + 0.26f * std::cos(2.0f * (theta + 2.3f)) + 0.05f * std::cos(6.0f * theta) +
                                0.07f * rings - 0.12f * (d / radius) * (d / radius);
            const auto channel = [light](juce::uint8 c)
            { return static_cast<juce::uint8>(juce::jlimit(0.0f, 255.0f, static_cast<float>(c) * light)); };
            return juce::Colour(channel(tint.getRed()), channel(tint.getGreen()), channel(tint.getBlue()), coverage);
        });
    return face;
}

// Moulded plastic: a dome with a soft highlight to the upper left.
void drawPlasticFace(juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour tint)
{
    // The gradient is bright at a point 0.35 r left of and 0.45 r above the middle, and reaches
    // the dark colour 0.7 r right of and 0.8 r below it, 1.63 r from the bright point.
    juce::ColourGradient dome(tint.brighter(0.9f), centre.translated(-radius * 0.35f, -radius * 0.45f),
                              tint.darker(0.6f), centre.translated(radius * 0.7f, radius * 0.8f), true);
    g.setGradientFill(dome);
    g.fillEllipse(circle(centre, radius));
}

void drawKnurledSkirt(juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour tint, int knurls,
                      float angle)
{
    // A vertical linear gradient, lighter at the top, gives the skirt its side shading before the
    // ridges go over it.
    juce::ColourGradient side(tint.brighter(0.5f), centre.translated(0.0f, -radius), tint.darker(0.8f),
                              centre.translated(0.0f, radius), false);
    g.setGradientFill(side);
    g.fillEllipse(circle(centre, radius));
    // With zero knurls no ridges are drawn, and the division by knurls only happens inside the
    // loop.
    for (int k = 0; k < knurls; ++k)
    {
        const float a = angle + 2.0f * pi * static_cast<float>(k) / static_cast<float>(knurls);
        // Ridges facing the light are bright, the others dark.
        const float facing = 0.5f + 0.5f * std::cos(a + 0.7f);
        // facing runs from 0 to 1 and peaks at a = −0.7. Dark ridges go from alpha 0.45 when
        // facing away to 0.15 when facing the light, and a bright line half a spacing further on
        // goes from 0.08 to 0.33.
        g.setColour(juce::Colours::black.withAlpha(0.45f - 0.3f * facing));
        // Ridges run from 80% of the skirt radius to just inside its edge. Their widths scale with
        // the radius but never drop below 0.7 pixels for the dark lines and 0.5 for the bright
        // ones.
        g.drawLine({pointOnCircle(centre, radius * 0.8f, a), pointOnCircle(centre, radius - 0.3f, a)},
                   juce::jmax(0.7f, radius * 0.045f));
        g.setColour(juce::Colours::white.withAlpha(0.08f + 0.25f * facing));
        const float b = a + pi / static_cast<float>(knurls);
        g.drawLine({pointOnCircle(centre, radius * 0.8f, b), pointOnCircle(centre, radius - 0.3f, b)},
                   juce::jmax(0.5f, radius * 0.03f));
    }
    // A translucent dark outline just inside the skirt's edge.
    g.setColour(juce::Colour(0x90000000));
    g.drawEllipse(circle(centre, radius - 0.4f), 0.8f);
}

void drawPointerLine(juce::Graphics& g, juce::Point<float> centre, float faceRadius, float angle, juce::Colour colour)
{
    // The width is 11% of the face radius but at least 1.6 pixels. The line starts at 22% of the
    // face radius, leaving the centre bare, and ends at 93%, inside the rim.
    const float width = juce::jmax(1.6f, faceRadius * 0.11f);
    const juce::Line<float> line(pointOnCircle(centre, faceRadius * 0.22f, angle),
                                 pointOnCircle(centre, faceRadius * 0.93f, angle));
    // An inlaid line: a darker groove, then the filling.
    g.setColour(colour.getBrightness() > 0.5f ? juce::Colour(0x70000000) : juce::Colour(0x40FFFFFF));
    // Negative shortening lengthens the groove by half a pixel at each end, and it is 1.2 pixels
    // wider, so an edge of it shows around the filling. A pointer brighter than 0.5 gets a dark
    // groove, and any other pointer a light one.
    g.drawLine(line.withShortenedStart(-0.5f).withShortenedEnd(-0.5f), width + 1.2f);
    g.setColour(colour);
    g.drawLine(line, width);
}

} // namespace

// Spreads frames evenly over 270 degrees, from −135 to +135, returned in radians. With 5 frames,
// frame 0 gives −135, frame 2 gives 0 and frame 4 gives +135. A single frame gives −135.
float knobAngleOfFrame(int frame, int numFrames)
{
    const float position = numFrames > 1 ? static_cast<float>(frame) / static_cast<float>(numFrames - 1) : 0.0f;
    return juce::degreesToRadians(-135.0f + 270.0f * position);
}

juce::Image drawKnobStrip(const KnobStyle& style, int frameSize, int numFrames)
{
    juce::Image strip(juce::Image::ARGB, frameSize, frameSize * numFrames, true);
    const float half = static_cast<float>(frameSize) * 0.5f;
    // The centre sits 6% of the radius above the frame's middle, while the shadow below is drawn
    // 20% of the radius lower than the centre.
    const juce::Point<float> centre(half, half - style.radius * 0.06f);
    const float faceRadius = style.radius * style.faceFraction;
    // The metal face is rendered once, the size of a whole frame, and drawn at (0, 0) inside every
    // frame, so it never turns. Plastic knobs leave it as an empty image.
    const juce::Image face =
        style.metalFace ? spunMetalFace(frameSize, centre, faceRadius, style.face, 11u) : juce::Image();

    juce::Graphics g(strip);
    for (int frame = 0; frame < numFrames; ++frame)
    {
        g.saveState();
        g.setOrigin(0, frame * frameSize);
        g.reduceClipRegion(0, 0, frameSize, frameSize);
        const float angle = knobAngleOfFrame(frame, numFrames);

        // The light stays where it is; skirt ridges and pointer turn.
        drawSoftShadow(g, circle(centre.translated(0.0f, style.radius * 0.2f), style.radius * 1.18f), 0.7f);
        drawKnurledSkirt(g, centre, style.radius, style.skirt, style.knurls, angle);
        // A dark disc one pixel wider than the face shows as a thin dark ring between the face and
        // the skirt.
        g.setColour(juce::Colour(0xA0000000));
        g.fillEllipse(circle(centre, faceRadius + 1.0f));
        if (style.metalFace)
            g.drawImageAt(face, 0, 0);
        else
            drawPlasticFace(g, centre, faceRadius, style.face);
        // A thin bright rim where the top meets the skirt.
        g.setColour(juce::Colour(0x50FFFFFF));
        g.drawEllipse(circle(centre, faceRadius - 0.5f), 0.7f);
        // The pointer is drawn last so it lies over the face and its rim.
        drawPointerLine(g, centre, faceRadius, angle, style.pointer);
        g.restoreState();
    }
    return strip;
}

// Makes one frame per entry of anglesInDegrees, in that order, so the frame count and the angles
// both come from the caller.
juce::Image drawSelectorKnobStrip(int frameSize, const juce::Array<float>& anglesInDegrees)
{
    const int numFrames = anglesInDegrees.size();
    juce::Image strip(juce::Image::ARGB, frameSize, frameSize * numFrames, true);
    const float half = static_cast<float>(frameSize) * 0.5f;
    const juce::Point<float> centre(half, half);
    // The body radius is 24% of the frame and the pointer reaches 45% of it out from the centre.
    // For a 100-pixel frame these are 24 and 45, and the tip's control point lies 2 pixels further
    // out, at 47, still inside the half-frame of 50.
    const float body = static_cast<float>(frameSize) * 0.24f;
    const float reach = static_cast<float>(frameSize) * 0.45f;

    juce::Graphics g(strip);
    for (int frame = 0; frame < numFrames; ++frame)
    {
        g.saveState();
        g.setOrigin(0, frame * frameSize);
        g.reduceClipRegion(0, 0, frameSize, frameSize);
        const float angle = juce::degreesToRadians(anglesInDegrees[frame]);

        // A round body with a tapering pointer and a short tail, pointing up,
        // then turned.
        juce::Path shape;
        // The shape is built pointing straight up, toward smaller y, with a short tail reaching
        // 1.25 to 1.45 body radii below the centre.
        shape.addEllipse(circle(centre, body));
        juce::Path pointer;
        pointer.startNewSubPath(centre.x - body * 0.55f, centre.y);
        pointer.quadraticTo(centre.x - body * 0.3f, centre.y - reach * 0.7f, centre.x - body * 0.12f, centre.y - reach);
        pointer.quadraticTo(centre.x, centre.y - reach - 2.0f, centre.x + body * 0.12f, centre.y - reach);
        pointer.quadraticTo(centre.x + body * 0.3f, centre.y - reach * 0.7f, centre.x + body * 0.55f, centre.y);
        pointer.lineTo(centre.x + body * 0.5f, centre.y + body * 1.25f);
        pointer.quadraticTo(centre.x, centre.y + body * 1.45f, centre.x - body * 0.5f, centre.y + body * 1.25f);
        pointer.closeSubPath();
        shape.addPath(pointer);
        shape.setUsingNonZeroWinding(true);
        // Rotating the finished outline about the centre turns the body, pointer and tail
        // together.
        shape.applyTransform(juce::AffineTransform::rotation(angle, centre.x, centre.y));

        // The shadow is copied after the rotation and moved straight down 3 pixels, so it falls
        // below the knob at every angle. A blurred DropShadow of radius 6 with the same offset
        // softens it.
        juce::Path shadow(shape);
        shadow.applyTransform(juce::AffineTransform::translation(0.0f, 3.0f));
        g.setColour(juce::Colour(0x60000000));
        g.fillPath(shadow);
        juce::DropShadow(juce::Colour(0x90000000), 6, {0, 3}).drawForPath(g, shape);

        juce::ColourGradient bakelite(juce::Colour(0xFF5B5754), centre.translated(-body * 0.6f, -body * 0.9f),
                                      juce::Colour(0xFF0C0B0B), centre.translated(body, body * 1.3f), true);
        g.setGradientFill(bakelite);
        g.fillPath(shape);
        g.setColour(juce::Colour(0x40FFFFFF));
        g.strokePath(shape, juce::PathStrokeType(0.8f));
        // The white line along the pointer.
        g.setColour(juce::Colour(0xFFF2EFE6));
        // The white line follows the angle directly, from 20% of the body radius to 3 pixels short
        // of the tip. The metal cap after it is rendered anew for every frame with seed 5, and its
        // radius of 0.55 body covers the line's inner end.
        g.drawLine({pointOnCircle(centre, body * 0.2f, angle), pointOnCircle(centre, reach - 3.0f, angle)}, 2.4f);
        // A spun metal cap in the middle.
        g.drawImageAt(spunMetalFace(frameSize, centre, body * 0.55f, juce::Colour(0xFFCFCBC4), 5u), 0, 0);
        g.restoreState();
    }
    return strip;
}

juce::Image drawLampStrip(int frameSize)
{
    // The bezel radius is 47% of the frame and the jewel radius 36%, with a black disc 3% of the
    // frame wider than the jewel showing as a ring between them.
    juce::Image strip(juce::Image::ARGB, frameSize, frameSize * 2, true);
    const float size = static_cast<float>(frameSize);
    const juce::Point<float> centre(size * 0.5f, size * 0.5f);
    const float bezel = size * 0.47f;
    const float jewel = size * 0.36f;

    juce::Graphics g(strip);
    for (int frame = 0; frame < 2; ++frame)
    {
        const bool lit = frame == 1;
        g.saveState();
        g.setOrigin(0, frame * frameSize);

        // Chrome bezel.
        juce::ColourGradient chrome(juce::Colour(0xFFF4F4F2), centre.translated(-bezel * 0.5f, -bezel * 0.7f),
                                    juce::Colour(0xFF3A3B3E), centre.translated(bezel * 0.6f, bezel * 0.8f), true);
        g.setGradientFill(chrome);
        g.fillEllipse(circle(centre, bezel));
        g.setColour(juce::Colour(0xFF202020));
        g.drawEllipse(circle(centre, bezel - 0.5f), 1.5f);
        g.setColour(juce::Colour(0xFF101010));
        g.fillEllipse(circle(centre, jewel + size * 0.03f));

        // The jewel: dark glass when unlit, a glowing core when lit.
        juce::ColourGradient glass =
            lit ? juce::ColourGradient(juce::Colour(0xFFFFF4C8), centre, juce::Colour(0xFFC01A0A),
                                       centre.translated(jewel, 0.0f), true)
                : juce::ColourGradient(juce::Colour(0xFF6A1812), centre.translated(-jewel * 0.2f, -jewel * 0.3f),
                                       juce::Colour(0xFF1A0403), centre.translated(jewel, jewel * 0.3f), true);
        // Lit glass is a radial gradient from the centre out to the jewel's edge, given two extra
        // stops at 0.25 and 0.55. The unlit gradient is centred up and to the left instead.
        if (lit)
        {
            glass.addColour(0.25, juce::Colour(0xFFFFC060));
            glass.addColour(0.55, juce::Colour(0xFFFF4A1E));
        }
        g.setGradientFill(glass);
        g.fillEllipse(circle(centre, jewel));

        // Facets of the cut glass.
        for (int k = 0; k < 12; ++k)
        {
            // Twelve spokes, one every 30 degrees, run from 45% to 97% of the jewel radius.
            const float a = 2.0f * pi * static_cast<float>(k) / 12.0f;
            g.setColour(lit ? juce::Colour(0x30FFFFFF) : juce::Colour(0x22FFFFFF));
            g.drawLine({pointOnCircle(centre, jewel * 0.45f, a), pointOnCircle(centre, jewel * 0.97f, a)}, 1.2f);
        }
        // The hexagon uses the same radius and step angles as the spokes' inner ends, so its six
        // corners meet every second spoke.
        juce::Path inner;
        for (int k = 0; k < 6; ++k)
        {
            const juce::Point<float> p = pointOnCircle(centre, jewel * 0.45f, 2.0f * pi * static_cast<float>(k) / 6.0f);
            if (k == 0)
                inner.startNewSubPath(p);
            else
                inner.lineTo(p);
        }
        inner.closeSubPath();
        g.setColour(lit ? juce::Colour(0x40FFFFFF) : juce::Colour(0x30FFFFFF));
        g.strokePath(inner, juce::PathStrokeType(1.2f));

        // Light spilling over the bezel.
        if (lit)
        {
            // The glow is drawn after the facets, so it tints them too, and fades to transparent
            // at the bezel's edge.
            juce::ColourGradient glow(juce::Colour(0x90FF6A30), centre, juce::Colour(0x00FF3010),
                                      centre.translated(bezel, 0.0f), true);
            g.setGradientFill(glow);
            g.fillEllipse(circle(centre, bezel));
        }
        // Reflection of the room light.
        g.setColour(juce::Colour(lit ? 0x90FFFFFF : 0x70FFFFFF));
        // The reflection is drawn last, so nothing covers it.
        g.fillEllipse(juce::Rectangle<float>(jewel * 0.7f, jewel * 0.42f)
                          .withCentre(centre.translated(-jewel * 0.32f, -jewel * 0.5f)));
        g.restoreState();
    }
    return strip;
}

juce::Image drawMetalButtonStrip(int frameSize)
{
    // The centre sits one pixel above the frame's middle. The bezel radius is 45% of the frame and
    // the cap's 33%, inside a black well 5% of the frame wider than the cap.
    juce::Image strip(juce::Image::ARGB, frameSize, frameSize * 2, true);
    const float size = static_cast<float>(frameSize);
    const juce::Point<float> centre(size * 0.5f, size * 0.5f - 1.0f);
    const float bezel = size * 0.45f;
    const float cap = size * 0.33f;

    juce::Graphics g(strip);
    for (int frame = 0; frame < 2; ++frame)
    {
        const bool pushed = frame == 1;
        g.saveState();
        g.setOrigin(0, frame * frameSize);
        drawSoftShadow(g, circle(centre.translated(0.0f, 2.5f), bezel * 1.12f), 0.7f);

        juce::ColourGradient ring(juce::Colour(0xFF9A9C9F), centre.translated(0.0f, -bezel), juce::Colour(0xFF2C2D30),
                                  centre.translated(0.0f, bezel), false);
        g.setGradientFill(ring);
        g.fillEllipse(circle(centre, bezel));
        g.setColour(juce::Colour(0xFF0E0E0F));
        g.fillEllipse(circle(centre, cap + size * 0.05f));

        // The glow disc reaches 8% of the frame beyond the cap and is drawn before the cap, so
        // only the ring outside the cap stays visible. The extra stop at 0.78 keeps it bright
        // until near its outer edge.
        if (pushed)
        {
            // The lit ring around a pushed-in cap shows the switch is on.
            juce::ColourGradient glow(juce::Colour(0xFFFFD27A), centre, juce::Colour(0x00FF9A20),
                                      centre.translated(cap + size * 0.08f, 0.0f), true);
            glow.addColour(0.78, juce::Colour(0xFFFFB040));
            g.setGradientFill(glow);
            g.fillEllipse(circle(centre, cap + size * 0.08f));
        }

        // A pushed cap shrinks by 6% and moves from 0.6 pixels up to 0.8 pixels down, a travel of
        // 1.4 pixels. Its gradient also changes to a linear one, dark at the top and light at the
        // bottom.
        const float capRadius = pushed ? cap * 0.94f : cap;
        const juce::Point<float> capCentre = centre.translated(0.0f, pushed ? 0.8f : -0.6f);
        juce::ColourGradient dome =
            pushed ? juce::ColourGradient(juce::Colour(0xFF6E7074), capCentre.translated(0.0f, -capRadius),
                                          juce::Colour(0xFFC9CBCE), capCentre.translated(0.0f, capRadius), false)
                   : juce::ColourGradient(
                         juce::Colour(0xFFF7F7F5), capCentre.translated(-capRadius * 0.35f, -capRadius * 0.5f),
                         juce::Colour(0xFF5C5E62), capCentre.translated(capRadius * 0.7f, capRadius * 0.9f), true);
        g.setGradientFill(dome);
        g.fillEllipse(circle(capCentre, capRadius));
        g.setColour(juce::Colour(0x80000000));
        g.drawEllipse(circle(capCentre, capRadius), 0.8f);
        // Only the released cap gets the highlight.
        if (!pushed)
        {
            g.setColour(juce::Colour(0x60FFFFFF));
            g.fillEllipse(juce::Rectangle<float>(capRadius * 0.9f, capRadius * 0.5f)
                              .withCentre(capCentre.translated(-capRadius * 0.2f, -capRadius * 0.45f)));
        }
        g.restoreState();
    }
    return strip;
}

juce::Image drawLedButtonStrip(int frameWidth, int frameHeight)
{
    // The lamp sits at 17% of the frame height with a radius of 13% of the width. The key is a
    // square of 72% of the width, centred at 64% of the height.
    juce::Image strip(juce::Image::ARGB, frameWidth, frameHeight * 2, true);
    const float w = static_cast<float>(frameWidth);
    const float h = static_cast<float>(frameHeight);
    const juce::Point<float> led(w * 0.5f, h * 0.17f);
    const float ledRadius = w * 0.13f;
    const juce::Rectangle<float> key = juce::Rectangle<float>(w * 0.72f, w * 0.72f).withCentre({w * 0.5f, h * 0.64f});

    juce::Graphics g(strip);
    for (int frame = 0; frame < 2; ++frame)
    {
        const bool on = frame == 1;
        g.saveState();
        g.setOrigin(0, frame * frameHeight);

        // The lamp above the key.
        g.setColour(juce::Colour(0xFF0C0C0C));
        g.fillEllipse(circle(led, ledRadius + 2.5f));
        g.setColour(juce::Colour(0xFF6A6C70));
        g.drawEllipse(circle(led, ledRadius + 2.0f), 1.0f);
        juce::ColourGradient glass =
            on ? juce::ColourGradient(juce::Colour(0xFFFFF2C0), led, juce::Colour(0xFFE02810),
                                      led.translated(ledRadius, 0.0f), true)
               : juce::ColourGradient(juce::Colour(0xFF5A1410), led.translated(-1.5f, -1.5f), juce::Colour(0xFF200504),
                                      led.translated(ledRadius, 0.0f), true);
        g.setGradientFill(glass);
        g.fillEllipse(circle(led, ledRadius));
        // Only the on frame gets the glow, which spreads to 2.2 times the lamp radius.
        if (on)
        {
            juce::ColourGradient glow(juce::Colour(0x80FF5020), led, juce::Colour(0x00FF5020),
                                      led.translated(ledRadius * 2.2f, 0.0f), true);
            g.setGradientFill(glow);
            g.fillEllipse(circle(led, ledRadius * 2.2f));
        }
        g.setColour(juce::Colour(0x80FFFFFF));
        g.fillEllipse(juce::Rectangle<float>(ledRadius * 0.8f, ledRadius * 0.5f)
                          .withCentre(led.translated(-ledRadius * 0.3f, -ledRadius * 0.45f)));

        // The key: a square metal cap in a dark collar.
        drawSoftShadow(g, key.expanded(4.0f).translated(0.0f, 3.0f), 0.65f);
        g.setColour(juce::Colour(0xFF111112));
        g.fillRoundedRectangle(key.expanded(2.5f), 5.0f);
        // The pressed cap is 1.5 pixels smaller on every side and sits 1 pixel lower.
        const juce::Rectangle<float> cap = on ? key.reduced(1.5f).translated(0.0f, 1.0f) : key;
        juce::ColourGradient metal(on ? juce::Colour(0xFF8C8E92) : juce::Colour(0xFFEDEDEB), cap.getTopLeft(),
                                   on ? juce::Colour(0xFF45474B) : juce::Colour(0xFF66686C), cap.getBottomRight(),
                                   false);
        g.setGradientFill(metal);
        g.fillRoundedRectangle(cap, 4.0f);
        // Brushed lines across the cap.
        for (float y = cap.getY() + 2.0f; y < cap.getBottom() - 1.0f; y += 2.0f)
        {
            // Brushed lines run every 2 pixels, from 2 pixels below the cap's top to 1 above its
            // bottom. Each line's alpha is 0.06 plus 0.05 times a noise value taken from its row,
            // the frame and seed 21.
            g.setColour(juce::Colours::white.withAlpha(0.06f + 0.05f * hashNoise(static_cast<int>(y), frame, 21u)));
            g.drawHorizontalLine(static_cast<int>(y), cap.getX() + 2.0f, cap.getRight() - 2.0f);
        }
        g.setColour(juce::Colour(0x90000000));
        g.drawRoundedRectangle(cap, 4.0f, 0.8f);
        g.restoreState();
    }
    return strip;
}

juce::Image drawArrowKeyStrip(int frameWidth, int frameHeight, bool pointsRight, juce::Colour arrowColour)
{
    juce::Image strip(juce::Image::ARGB, frameWidth, frameHeight * 2, true);
    const float w = static_cast<float>(frameWidth);
    const float h = static_cast<float>(frameHeight);
    // The key covers 76% of the width and 80% of the height, starting 12% in from the left and 8%
    // down from the top.
    const juce::Rectangle<float> key(w * 0.12f, h * 0.08f, w * 0.76f, h * 0.8f);

    juce::Graphics g(strip);
    for (int frame = 0; frame < 2; ++frame)
    {
        const bool pressed = frame == 1;
        g.saveState();
        g.setOrigin(0, frame * frameHeight);
        // A pressed cap moves down 4% of the height and shrinks by 3% of the width on each side,
        // and it gets no soft shadow.
        const juce::Rectangle<float> cap = pressed ? key.translated(0.0f, h * 0.04f).reduced(w * 0.03f) : key;
        if (!pressed)
            drawSoftShadow(g, key.expanded(w * 0.12f).translated(0.0f, h * 0.06f), 0.7f);
        g.setColour(juce::Colour(0xFF0D0D0E));
        // The collar extends 6% of the width around the key and 6% of the height below it.
        g.fillRoundedRectangle(key.expanded(w * 0.06f).withBottom(key.getBottom() + h * 0.06f), w * 0.2f);
        juce::ColourGradient metal(pressed ? juce::Colour(0xFF7A7C80) : juce::Colour(0xFFF1F1EF), cap.getTopLeft(),
                                   pressed ? juce::Colour(0xFF3E4044) : juce::Colour(0xFF6A6C70), cap.getBottomLeft(),
                                   false);
        g.setGradientFill(metal);
        g.fillRoundedRectangle(cap, w * 0.16f);
        g.setColour(juce::Colour(0xA0000000));
        g.drawRoundedRectangle(cap, w * 0.16f, 1.0f);

        // An engraved arrow in the middle of the key.
        const juce::Point<float> c = cap.getCentre();
        const float s = w * 0.2f;
        juce::Path arrow;
        const float dir = pointsRight ? 1.0f : -1.0f;
        // The tip lies s past the centre in the arrow's direction and the base 0.8 s behind it,
        // 2.4 s tall; dir mirrors the triangle. For a 50-pixel-wide key, s = 10, so the tip sits
        // 10 pixels right of the centre when pointsRight is set.
        arrow.addTriangle(c.x + dir * s, c.y, c.x - dir * s * 0.8f, c.y - s * 1.2f, c.x - dir * s * 0.8f,
                          c.y + s * 1.2f);
        // A translucent white copy 1.2 pixels lower shows as a light edge under the arrow, which
        // makes it look engraved.
        juce::Path groove(arrow);
        groove.applyTransform(juce::AffineTransform::translation(0.0f, 1.2f));
        g.setColour(juce::Colour(0x60FFFFFF));
        g.fillPath(groove);
        g.setColour(pressed ? arrowColour.darker(0.3f) : arrowColour);
        g.fillPath(arrow);
        g.restoreState();
    }
    return strip;
}

juce::Image drawIcon(Icon icon, int size)
{
    juce::Image image(juce::Image::ARGB, size, size, true);
    juce::Graphics g(image);
    const float s = static_cast<float>(size);
    // The stroke is 11% of the size wide, with curved joints and rounded ends, so every icon's
    // line weight scales with its size.
    const juce::PathStrokeType stroke(s * 0.11f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path path;
    switch (icon)
    {
        // The two chevrons mirror each other about the middle: previous has its point at 0.34 of
        // the width, next at 0.66 = 1 − 0.34.
        case Icon::previous:
            path.startNewSubPath(s * 0.62f, s * 0.2f);
            path.lineTo(s * 0.34f, s * 0.5f);
            path.lineTo(s * 0.62f, s * 0.8f);
            break;
        case Icon::next:
            path.startNewSubPath(s * 0.38f, s * 0.2f);
            path.lineTo(s * 0.66f, s * 0.5f);
            path.lineTo(s * 0.38f, s * 0.8f);
            break;
        // The diagonal runs from 0.28 to 0.72 on both axes, stopping 0.08 short of each corner.
        // Each corner is an L with arms 0.24 of the size, one at 0.2 and one at 0.8.
        case Icon::resize:
        {
            // A window corner with a diagonal double arrow across it.
            const float a = s * 0.2f;
            const float b = s * 0.8f;
            path.startNewSubPath(a + s * 0.08f, a + s * 0.08f);
            path.lineTo(b - s * 0.08f, b - s * 0.08f);
            path.startNewSubPath(a, a + s * 0.24f);
            path.lineTo(a, a);
            path.lineTo(a + s * 0.24f, a);
            path.startNewSubPath(b, b - s * 0.24f);
            path.lineTo(b, b);
            path.lineTo(b - s * 0.24f, b);
            break;
        }
    }
    // A translucent dark copy of the stroke, 3% of the size lower, is drawn first as a shadow
    // under the light stroke.
    g.setColour(juce::Colour(0x60000000));
    g.strokePath(path, stroke, juce::AffineTransform::translation(0.0f, s * 0.03f));
    g.setColour(juce::Colour(0xFFF2F2F2));
    g.strokePath(path, stroke);
    return image;
}

} // namespace Artwork
