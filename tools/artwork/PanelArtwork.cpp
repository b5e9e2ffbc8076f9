/*
 * Paints the full panel images: a room background with a footer strip, and the front and back of
 * the amplifier. Each is a panelWidth × panelHeight ARGB image. The two sides share drawBody for
 * the tolex, corners and handle. The front then lays grille cloth over the upper area; the back
 * lays a perforated cover over a painted chassis. Both finish with a brushed plate carrying
 * printed scales and legends. The placement lists give each control strip a centre matching the
 * scale or slot printed here, so strips drawn elsewhere sit on their markings. Order matters:
 * texture fills write directly into the image that the Graphics context also draws on, and later
 * calls cover earlier ones.
 */
#include "PanelArtwork.h"

#include "Materials.h"

#include <cmath>

namespace Artwork
{

namespace
{

using P = juce::Point<float>;

const juce::Colour cream(0xFFE9E0C8);
const juce::Colour ink(0xFF17140F);
const juce::Colour whitePrint(0xFFEDEDEA);

// Knob skirts as the strips draw them (frame pixels times the drawn scale).
constexpr float ampKnobRadius = 29.0f;
constexpr float ioKnobRadius = 17.5f;
constexpr float gateKnobRadius = 20.5f;
constexpr float powerKnobRadius = 26.5f * 0.75f;

// The amplifier's body, shared by front and back.
const juce::Rectangle<float> body(70.0f, 96.0f, 1480.0f, 544.0f);
// The upper area spans x 112..1508 and y 130..448, inside the body's 70..1550 by 96..640.
const juce::Rectangle<float> upperArea(112.0f, 130.0f, 1396.0f, 318.0f);

// With a corner of 0 this gives a plain rectangle path, which the footer strip uses so that
// fillBrushedMetal can take it.
juce::Path roundedRect(juce::Rectangle<float> area, float corner)
{
    juce::Path path;
    path.addRoundedRectangle(area, corner);
    return path;
}

void drawHandle(juce::Graphics& g)
{
    // The strap runs from x 700 to 920 and ends at y 94, two pixels above the body. drawBody
    // paints the handle first, so the body covers the lower part of the caps.
    const juce::Rectangle<float> strap(700.0f, 74.0f, 220.0f, 20.0f);
    drawSoftShadow(g, strap.expanded(10.0f, 6.0f).translated(0.0f, 8.0f), 0.6f);
    juce::ColourGradient leather(juce::Colour(0xFF3A3431), strap.getTopLeft(), juce::Colour(0xFF0F0D0C),
                                 strap.getBottomLeft(), false);
    g.setGradientFill(leather);
    g.fillRoundedRectangle(strap, 9.0f);
    g.setColour(juce::Colour(0x30FFFFFF));
    g.drawRoundedRectangle(strap.reduced(3.0f), 7.0f, 0.8f);
    for (float x : {690.0f, 910.0f})
    {
        // The caps at 690..710 and 910..930 overlap the strap's ends.
        const juce::Rectangle<float> cap(x, 84.0f, 20.0f, 16.0f);
        juce::ColourGradient chrome(juce::Colour(0xFFF0F0EE), cap.getTopLeft(), juce::Colour(0xFF4A4C50),
                                    cap.getBottomLeft(), false);
        g.setGradientFill(chrome);
        g.fillRoundedRectangle(cap, 3.0f);
        drawScrew(g, cap.getCentre(), 3.0f, 0.4f);
    }
}

// sx and sy are ±1 and mirror the guard into each corner. For example, the top-right corner (sx =
// −1) reaches 54 pixels left and 54 pixels down, with its screw 16 pixels in on both axes.
void drawCorner(juce::Graphics& g, P corner, float sx, float sy)
{
    // A metal corner protector folded over the edge.
    juce::Path guard;
    guard.startNewSubPath(corner);
    guard.lineTo(corner.x + sx * 54.0f, corner.y);
    guard.quadraticTo(corner.x + sx * 40.0f, corner.y + sy * 14.0f, corner.x + sx * 16.0f, corner.y + sy * 16.0f);
    guard.quadraticTo(corner.x + sx * 14.0f, corner.y + sy * 40.0f, corner.x, corner.y + sy * 54.0f);
    guard.closeSubPath();
    juce::DropShadow(juce::Colour(0xA0000000), 8, {0, 3}).drawForPath(g, guard);
    juce::ColourGradient chrome(juce::Colour(0xFFF5F5F3), corner, juce::Colour(0xFF505256),
                                {corner.x + sx * 50.0f, corner.y + sy * 50.0f}, false);
    g.setGradientFill(chrome);
    g.fillPath(guard);
    g.setColour(juce::Colour(0x80000000));
    g.strokePath(guard, juce::PathStrokeType(0.8f));
    drawScrew(g, {corner.x + sx * 16.0f, corner.y + sy * 16.0f}, 3.2f, 0.7f);
}

// Tolex body, piping, corners and handle; `upper` fills the upper area.
void drawBody(juce::Image& image, juce::Graphics& g)
{
    // The handle comes first so the body's shadow and fill overlap its foot.
    drawHandle(g);
    const juce::Path bodyShape = roundedRect(body, 24.0f);
    juce::DropShadow(juce::Colour(0xC0000000), 18, {0, 8}).drawForPath(g, bodyShape);
    // fillTolex writes straight into the image after the drop shadow has been drawn through g, so
    // the shadow stays outside the body and the tolex covers the rest.
    fillTolex(image, bodyShape, juce::Colour(0xFF2A2623), 101u);
    // Rounded edges catch the light on top and fall into shade below.
    juce::ColourGradient edge(juce::Colour(0x40FFFFFF), {0.0f, body.getY()}, juce::Colour(0x00FFFFFF),
                              {0.0f, body.getY() + 26.0f}, false);
    g.setGradientFill(edge);
    g.fillPath(bodyShape);
    // Darkens the bottom 40 pixels of the body.
    juce::ColourGradient lower(juce::Colour(0x00000000), {0.0f, body.getBottom() - 40.0f}, juce::Colour(0x90000000),
                               {0.0f, body.getBottom()}, false);
    g.setGradientFill(lower);
    g.fillPath(bodyShape);
    g.setColour(juce::Colour(0xFF0A0908));
    g.strokePath(bodyShape, juce::PathStrokeType(1.5f));
    // The corners are drawn last so they sit over the edge stroke.
    drawCorner(g, body.getTopLeft(), 1.0f, 1.0f);
    drawCorner(g, body.getTopRight(), -1.0f, 1.0f);
    drawCorner(g, body.getBottomLeft(), 1.0f, -1.0f);
    drawCorner(g, body.getBottomRight(), -1.0f, -1.0f);
}

void drawPiping(juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    // Three concentric rings: a dark one 3 pixels out, a cream one 1.5 pixels out, and a highlight
    // 1 pixel out raised by 0.6. Each corner radius grows by its expansion so the curves stay
    // parallel.
    g.setColour(juce::Colour(0xFF0B0A09));
    g.drawRoundedRectangle(area.expanded(3.0f), corner + 3.0f, 2.0f);
    g.setColour(cream.darker(0.15f));
    g.drawRoundedRectangle(area.expanded(1.5f), corner + 1.5f, 2.4f);
    g.setColour(juce::Colour(0x70FFFFFF));
    g.drawRoundedRectangle(area.expanded(1.0f).translated(0.0f, -0.6f), corner + 1.0f, 0.8f);
}

// Two arrows chasing each other round a circle, and where a click turns the
// amplifier: the cue of the view switch over the upper area.
void drawTurnBadge(juce::Graphics& g, P centre, const juce::String& towards)
{
    g.setColour(juce::Colour(0xA0101010));
    g.fillEllipse(juce::Rectangle<float>(40.0f, 40.0f).withCentre(centre));
    g.setColour(juce::Colour(0x90E9E0C8));
    g.drawEllipse(juce::Rectangle<float>(40.0f, 40.0f).withCentre(centre), 1.2f);
    const float r = 11.0f;
    for (int half = 0; half < 2; ++half)
    {
        // The two arcs each run 2.3 radians, starting at 0.35 and at π + 0.35, half a turn apart.
        // The angles run clockwise from the top, as in pointOnCircle.
        const float start = juce::MathConstants<float>::pi * static_cast<float>(half) + 0.35f;
        juce::Path arc;
        arc.addCentredArc(centre.x, centre.y, r, r, 0.0f, start, start + 2.3f, true);
        g.setColour(cream);
        g.strokePath(arc, juce::PathStrokeType(2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        const P tip = pointOnCircle(centre, r, start + 2.3f);
        // At the arc's end, a quarter turn added to the angle gives the clockwise direction of
        // travel. The tip sits 5 pixels along it and the back corners 4 pixels away at ±2.3
        // radians.
        const float tangent = start + 2.3f + juce::MathConstants<float>::halfPi;
        juce::Path head;
        head.addTriangle(pointOnCircle(tip, 5.0f, tangent), pointOnCircle(tip, 4.0f, tangent - 2.3f),
                         pointOnCircle(tip, 4.0f, tangent + 2.3f));
        g.fillPath(head);
    }
    // The label sits 31 pixels below the centre, clear of the disc's 20-pixel radius.
    drawLegend(g, towards, centre.translated(0.0f, 31.0f), 8.0f, cream, Weight::bold, 0.2f);
}

void drawPlateScrews(juce::Graphics& g, juce::Rectangle<float> plate)
{
    const float inset = 13.0f;
    for (P p : {plate.getTopLeft().translated(inset, inset), plate.getTopRight().translated(-inset, inset),
                plate.getBottomLeft().translated(inset, -inset), plate.getBottomRight().translated(-inset, -inset)})
        drawScrew(g, p, 4.5f, p.x * 0.01f);
}

// A plate set into the covering: brushed metal with a dark gap around it.
void drawPlate(juce::Image& image, juce::Graphics& g, juce::Rectangle<float> plate, juce::Colour tint,
               std::uint32_t seed)
{
    // The gap shows 3 pixels of near-black around the plate. It must be drawn before the metal so
    // the metal covers its middle.
    g.setColour(juce::Colour(0xFF080707));
    g.fillRoundedRectangle(plate.expanded(3.0f), 8.0f);
    const juce::Path shape = roundedRect(plate, 6.0f);
    fillBrushedMetal(image, shape, tint, seed);
    g.setColour(juce::Colour(0x50FFFFFF));
    // The highlight and shade lines are inset 6 pixels to stay clear of the 6-pixel rounded
    // corners.
    g.drawLine(plate.getX() + 6.0f, plate.getY() + 0.8f, plate.getRight() - 6.0f, plate.getY() + 0.8f, 1.0f);
    g.setColour(juce::Colour(0x70000000));
    g.drawLine(plate.getX() + 6.0f, plate.getBottom() - 0.8f, plate.getRight() - 6.0f, plate.getBottom() - 0.8f, 1.0f);
    drawPlateScrews(g, plate);
}

// A dark window set into a plate, behind an invisible list or a label.
void drawWindow(juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour(juce::Colour(0x60FFFFFF));
    // A light rim 1 pixel below the dark glass makes the window read as recessed.
    g.fillRoundedRectangle(area.expanded(1.5f).translated(0.0f, 1.0f), 5.0f);
    juce::ColourGradient glass(juce::Colour(0xFF050404), area.getTopLeft(), juce::Colour(0xFF1E1A17),
                               area.getBottomLeft(), false);
    g.setGradientFill(glass);
    g.fillRoundedRectangle(area, 4.0f);
    g.setColour(juce::Colour(0xFF000000));
    g.drawRoundedRectangle(area, 4.0f, 1.0f);
}

// The slot a small arrow key sits in.
void drawKeySlot(juce::Graphics& g, P centre)
{
    const juce::Rectangle<float> slot = juce::Rectangle<float>(22.0f, 40.0f).withCentre(centre);
    g.setColour(juce::Colour(0x50FFFFFF));
    g.fillRoundedRectangle(slot.translated(0.0f, 1.0f), 5.0f);
    g.setColour(juce::Colour(0xFF0C0B0A));
    g.fillRoundedRectangle(slot, 5.0f);
}

// A list that opens on a click: its name and a small down arrow.
void drawListWindow(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& name)
{
    drawWindow(g, area);
    // The name is shifted 7 pixels left to clear the arrow, whose tip is 12 pixels from the right
    // edge and points down (its base is 6 pixels above the tip).
    drawLegend(g, name, area.getCentre().translated(-7.0f, 0.0f), 9.5f, cream, Weight::bold, 0.14f);
    juce::Path arrow;
    const P tip(area.getRight() - 12.0f, area.getCentreY() + 3.0f);
    arrow.addTriangle(tip.translated(-4.5f, -6.0f), tip.translated(4.5f, -6.0f), tip);
    g.setColour(cream);
    g.fillPath(arrow);
}

void drawGroupLine(juce::Graphics& g, float left, float right, float y, const juce::String& name, juce::Colour colour)
{
    // The gap left for the name is estimated from the character count, 4.4 pixels per character
    // plus 10 each side, rather than measured: "PREAMP" leaves 36.4 pixels either side of the
    // middle. The ends turn up 5 pixels.
    const float textHalf = static_cast<float>(name.length()) * 4.4f + 10.0f;
    const float middle = (left + right) * 0.5f;
    g.setColour(colour);
    g.drawLine(left, y, middle - textHalf, y, 1.0f);
    g.drawLine(middle + textHalf, y, right, y, 1.0f);
    g.drawLine(left, y, left, y - 5.0f, 1.0f);
    g.drawLine(right, y, right, y - 5.0f, 1.0f);
    drawLegend(g, name, {middle, y}, 8.5f, colour, Weight::bold, 0.25f);
}

// Ticks run from 4 to 8.5 pixels beyond the skirt, and numbers appear on major ticks only. For the
// amplifier knobs (radius 29), ticks span 33..37.5, majors 31.5..37.5, and the numbers 0, 5 and 10
// sit at radius 45.5.
ScaleStyle knobScale(float knobRadius, juce::Colour colour, float numberRadius, float numberHeight)
{
    ScaleStyle style;
    style.innerRadius = knobRadius + 4.0f;
    style.outerRadius = knobRadius + 8.5f;
    style.numberRadius = numberRadius;
    style.numberHeight = numberHeight;
    style.colour = colour;
    style.numbersAtEveryStep = false;
    return style;
}

// Inside the amplifier's back: transformers and glowing valves.
void drawChassisInterior(juce::Graphics& g)
{
    juce::ColourGradient dark(juce::Colour(0xFF1A1816), {0.0f, upperArea.getY()}, juce::Colour(0xFF060505),
                              {0.0f, upperArea.getBottom()}, false);
    g.setGradientFill(dark);
    g.fillRect(upperArea);
    // Chassis floor the valves stand on.
    const float floorY = 408.0f;
    g.setColour(juce::Colour(0xFF3A3B3D));
    g.fillRect(upperArea.getX(), floorY, upperArea.getWidth(), upperArea.getBottom() - floorY);
    // Transformers.
    for (juce::Rectangle<float> box : {juce::Rectangle<float>(170.0f, 250.0f, 190.0f, 158.0f),
                                       juce::Rectangle<float>(1330.0f, 270.0f, 150.0f, 138.0f)})
    {
        juce::ColourGradient steel(juce::Colour(0xFF4A4846), box.getTopLeft(), juce::Colour(0xFF121110),
                                   box.getBottomRight(), false);
        g.setGradientFill(steel);
        g.fillRect(box);
        g.setColour(juce::Colour(0x30FFFFFF));
        // The lines are 7 pixels apart. drawHorizontalLine takes an integer row, so y is
        // truncated.
        for (float y = box.getY() + 6.0f; y < box.getBottom(); y += 7.0f)
            g.drawHorizontalLine(static_cast<int>(y), box.getX(), box.getRight());
    }
    // Valves: three small preamplifier valves, four output valves and a rectifier.
    struct Valve
    {
        float x, width, height, glow;
    };
    // Each valve gives its centre x, width, height and a glow factor that scales every light it
    // emits. For example, the valve at 860 (46 × 150) has glass spanning x 837..883 and y
    // 258..408.
    const Valve valves[] = {{520.0f, 30.0f, 92.0f, 0.7f},   {585.0f, 30.0f, 92.0f, 0.75f},
                            {650.0f, 30.0f, 92.0f, 0.7f},   {860.0f, 46.0f, 150.0f, 1.0f},
                            {940.0f, 46.0f, 150.0f, 0.95f}, {1020.0f, 46.0f, 150.0f, 1.0f},
                            {1100.0f, 46.0f, 150.0f, 0.9f}, {1220.0f, 40.0f, 130.0f, 0.8f}};
    for (const Valve& v : valves)
    {
        const juce::Rectangle<float> glass(v.x - v.width * 0.5f, floorY - v.height, v.width, v.height);
        // Warm light spilling round the valve.
        juce::ColourGradient halo(juce::Colour(0xFFFF7A20).withAlpha(0.45f * v.glow), glass.getCentre(),
                                  juce::Colour(0x00FF5010), glass.getCentre().translated(v.width * 1.8f, 0.0f), true);
        g.setGradientFill(halo);
        g.fillEllipse(glass.expanded(v.width * 1.2f, v.height * 0.4f));
        g.setColour(juce::Colour(0xFF141210));
        // The dark base covers the lowest 14 pixels of the glass and is 4 pixels wider on each
        // side.
        g.fillRect(glass.withTop(floorY - 14.0f).expanded(4.0f, 0.0f));
        // The plate and its glowing heater inside the glass.
        const juce::Rectangle<float> plate = glass.reduced(v.width * 0.22f, v.height * 0.18f).translated(0.0f, 4.0f);
        g.setColour(juce::Colour(0xFF2A2724));
        g.fillRect(plate);
        juce::ColourGradient heater(juce::Colour(0xFFFFE0A0).withAlpha(v.glow), plate.getCentre(),
                                    juce::Colour(0x00FF6010), plate.getCentre().translated(v.width * 0.45f, 0.0f),
                                    true);
        heater.addColour(0.35, juce::Colour(0xFFFF8A30).withAlpha(0.9f * v.glow));
        g.setGradientFill(heater);
        // Expanding by a negative amount shrinks the height by a quarter on each side, leaving a
        // narrow glowing core. A flat ellipse 1.4 times the plate's width spreads the light.
        g.fillRect(plate.reduced(plate.getWidth() * 0.3f, 0.0f).expanded(0.0f, -plate.getHeight() * 0.25f));
        g.fillEllipse(plate.withSizeKeepingCentre(plate.getWidth() * 1.4f, plate.getHeight() * 0.6f));
        // Glass with a reflection and a silvered top.
        g.setColour(juce::Colour(0x26FFFFFF));
        g.fillRoundedRectangle(glass, v.width * 0.45f);
        g.setColour(juce::Colour(0x60FFFFFF));
        g.drawRoundedRectangle(glass, v.width * 0.45f, 1.0f);
        g.setColour(juce::Colour(0x70FFFFFF));
        g.fillRoundedRectangle(
            glass.withWidth(v.width * 0.16f).translated(v.width * 0.18f, v.height * 0.12f).withHeight(v.height * 0.6f),
            2.0f);
        // The silvering covers the top 14% of the glass and fades downward.
        juce::ColourGradient getter(juce::Colour(0xFF9A9AA0), {0.0f, glass.getY()}, juce::Colour(0x009A9AA0),
                                    {0.0f, glass.getY() + v.height * 0.14f}, false);
        g.setGradientFill(getter);
        g.fillRoundedRectangle(glass.withHeight(v.height * 0.14f), v.width * 0.45f);
    }
}

// A perforated steel sheet over the interior: round holes on a staggered grid.
void drawPerforatedCover(juce::Image& image, const juce::Path& shape)
{
    // Three full-size layers are used. The painted chassis and the metal sheet are computed first;
    // the cover then blends them per pixel within the shape's bounds and is painted through the
    // shape's clip.
    const juce::Rectangle<int> area = shape.getBounds().getSmallestIntegerContainer();
    juce::Image interior(juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    {
        juce::Graphics g(interior);
        drawChassisInterior(g);
    }
    juce::Image sheet(juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    fillBrushedMetal(sheet, shape, juce::Colour(0xFF3C3E41), 57u);

    constexpr float pitch = 12.0f;
    constexpr float holeRadius = 4.4f;
    juce::Image cover(juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    {
        // Read-only views of the two source layers stay open while shadePixels writes the separate
        // cover image.
        const juce::Image::BitmapData in(interior, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData metal(sheet, juce::Image::BitmapData::readOnly);
        shadePixels(cover, area,
                    [&](int x, int y)
                    {
                        const float fy = static_cast<float>(y) + 0.5f;
                        // Rows are 12 × 0.8660254 ≈ 10.39 pixels apart. Odd rows shift half a
                        // pitch, 6 pixels, giving a staggered grid.
                        const float rowHeight = pitch * 0.8660254f;
                        const int row = static_cast<int>(std::floor(fy / rowHeight));
                        float best = 1.0e9f;
                        float bestDy = 0.0f;
                        // The nearest hole may sit in the pixel's own row or the row above or
                        // below. In each row, only the column nearest the pixel is measured.
                        for (int r = row - 1; r <= row + 1; ++r)
                        {
                            const float cy = (static_cast<float>(r) + 0.5f) * rowHeight;
                            const float shift = (r & 1) != 0 ? pitch * 0.5f : 0.0f;
                            const float fx = static_cast<float>(x) + 0.5f - shift;
                            const float cx = (std::floor(fx / pitch) + 0.5f) * pitch;
                            const float dx = fx - cx;
                            const float dy = fy - cy;
                            const float d = std::sqrt(dx * dx + dy * dy);
                            if (d < best)
                            {
                                best = d;
                                bestDy = dy;
                            }
                        }
                        // The pixel is fully open within 3.9 pixels of a hole centre and closed
                        // beyond 4.9, with a one-pixel blend between. At exactly 4.4 pixels it is
                        // half open.
                        const float open = juce::jlimit(0.0f, 1.0f, holeRadius - best + 0.5f);
                        juce::Colour steel = metal.getPixelColour(x, y);
                        // The lower rim of each hole catches the light.
                        if (best < holeRadius + 1.2f && best > holeRadius - 0.5f)
                            steel = bestDy > 0.0f ? steel.brighter(0.5f) : steel.darker(0.6f);
                        return steel.interpolatedWith(in.getPixelColour(x, y), open);
                    });
    }
    juce::Graphics g(image);
    drawImageClipped(g, cover, shape);
}

void drawJack(juce::Graphics& g, P centre)
{
    juce::ColourGradient nut(juce::Colour(0xFFE8E8E6), centre.translated(-6.0f, -7.0f), juce::Colour(0xFF505256),
                             centre.translated(7.0f, 8.0f), true);
    g.setGradientFill(nut);
    juce::Path hexagon;
    hexagon.addPolygon(centre, 6, 12.0f, 0.0f);
    g.fillPath(hexagon);
    g.setColour(juce::Colour(0xFF141414));
    g.fillEllipse(juce::Rectangle<float>(13.0f, 13.0f).withCentre(centre));
    g.setColour(juce::Colour(0xFF000000));
    g.fillEllipse(juce::Rectangle<float>(7.0f, 7.0f).withCentre(centre));
}

} // namespace

// ---------------------------------------------------------------------------
// Placements

std::vector<ControlPlacement> frontPanelControls()
{
    // These centres match where drawAmplifierFront prints each knob's scale (y 521) and each key
    // slot: for example, 458,521 sits under the GAIN scale and 246,525 in the first slot.
    return {{"KnobAmp.png", 129, {458, 521}, 1.0f, {}},          {"KnobAmp.png", 129, {550, 521}, 1.0f, {}},
            {"KnobAmp.png", 129, {645, 521}, 1.0f, {}},          {"KnobAmp.png", 129, {739, 521}, 1.0f, {}},
            {"KnobAmp.png", 129, {833, 521}, 1.0f, {}},          {"KnobAmp.png", 129, {927, 521}, 1.0f, {}},
            {"KnobAmp.png", 129, {1022, 521}, 1.0f, {}},         {"ButtonPrevIC.png", 2, {246, 525}, 1.0f, {18, 36}},
            {"ButtonNextIC.png", 2, {384, 525}, 1.0f, {18, 36}}, {"ButtonPrevIR.png", 2, {1080, 523}, 1.0f, {18, 36}},
            {"ButtonNextIR.png", 2, {1271, 523}, 1.0f, {18, 36}}};
}

std::vector<ControlPlacement> backPanelControls()
{
    // These centres match the back panel's markings. Examples: the selector's ticks at 627,528,
    // the power-amp scales at 743/810 by 498/564 (drawn at 0.75 to match powerKnobRadius), and the
    // cabinet resonance scales at 1192 and 1358. The icons at 1102 and 1440 sit just outside the
    // cabinet windows.
    return {{"ButtonMetalWithLed.png", 2, {318, 526}, 0.75f, {}}, {"ButtonMetal.png", 2, {429, 488}, 1.0f, {}},
            {"ButtonMetal.png", 2, {477, 488}, 1.0f, {}},         {"ButtonMetal.png", 2, {525, 488}, 1.0f, {}},
            {"KnobNoiseGate.png", 128, {473, 558}, 1.0f, {}},     {"Knob3Way.png", 3, {627, 528}, 1.0f, {}},
            {"KnobPoweramp.png", 101, {743, 498}, 0.75f, {}},     {"KnobPoweramp.png", 101, {810, 498}, 0.75f, {}},
            {"KnobPoweramp.png", 101, {743, 564}, 0.75f, {}},     {"KnobPoweramp.png", 101, {810, 564}, 0.75f, {}},
            {"KnobIO.png", 128, {1032, 528}, 1.0f, {}},           {"IconPrev.png", 1, {1102, 482}, 1.0f, {36, 36}},
            {"KnobIO.png", 128, {1192, 554}, 1.0f, {}},           {"ButtonMetal.png", 2, {1271, 540}, 1.0f, {}},
            {"IndicatorLed.png", 2, {1272, 482}, 0.2f, {}},       {"KnobIO.png", 128, {1358, 554}, 1.0f, {}},
            {"IconNext.png", 1, {1440, 482}, 1.0f, {36, 36}}};
}

std::vector<ControlPlacement> footerControls()
{
    // Footer controls sit on the strip from y 702 to 775. The two lamps at 1366 and 1460 stand
    // above the legends printed at y 757 in drawBackground.
    return {{"KnobIO.png", 128, {562, 748}, 1.0f, {}},       {"KnobIO.png", 128, {1058, 748}, 1.0f, {}},
            {"IndicatorLed.png", 2, {1460, 736}, 0.2f, {}},  {"IndicatorLed.png", 2, {1366, 736}, 0.2f, {}},
            {"IconResize.png", 1, {40, 40}, 1.0f, {32, 32}}, {"IconPrev.png", 1, {62, 738}, 1.0f, {32, 32}},
            {"IconNext.png", 1, {310, 738}, 1.0f, {32, 32}}};
}

// ---------------------------------------------------------------------------
// Background and footer strip

juce::Image drawBackground()
{
    juce::Image image(juce::Image::ARGB, panelWidth, panelHeight, true);
    juce::Graphics g(image);

    // A dim room with a light on the amplifier, and the floor it stands on.
    juce::ColourGradient wall(juce::Colour(0xFF3A3531), {0.0f, 0.0f}, juce::Colour(0xFF1D1A18), {0.0f, 650.0f}, false);
    g.setGradientFill(wall);
    g.fillRect(0, 0, panelWidth, 650);
    // Reads back the gradient just painted and scales its brightness by 0.93..1.03. The noise is
    // stretched 40 pixels vertically against 3 horizontally, giving fine upright fibres.
    shadePixels(image, {0, 0, panelWidth, 650},
                [&](int x, int y)
                {
                    const juce::Colour base = image.getPixelAt(x, y);
                    const float weave = valueNoise(static_cast<float>(x) / 3.0f, static_cast<float>(y) / 40.0f, 7u);
                    return base.withMultipliedBrightness(0.93f + 0.1f * weave);
                });
    juce::ColourGradient floor(juce::Colour(0xFF221E1B), {0.0f, 650.0f}, juce::Colour(0xFF0C0B0A), {0.0f, 702.0f},
                               false);
    g.setGradientFill(floor);
    g.fillRect(0, 650, panelWidth, 52);
    // The spot is centred at x 810, the middle of the body, with an 840-pixel radius.
    juce::ColourGradient spot(juce::Colour(0x30FFF1D8), {810.0f, 330.0f}, juce::Colour(0x00FFF1D8), {1650.0f, 330.0f},
                              true);
    g.setGradientFill(spot);
    g.fillRect(0, 0, panelWidth, 702);
    // The shadow under the amplifier spans y 612..682 and straddles the floor line at 650.
    drawSoftShadow(g, {40.0f, 612.0f, 1540.0f, 70.0f}, 0.85f);

    // The footer strip: dark brushed steel.
    const juce::Rectangle<float> strip(0.0f, 702.0f, static_cast<float>(panelWidth), 73.0f);
    // The footer strip covers y 702..775, 73 pixels, directly under the floor band.
    fillBrushedMetal(image, roundedRect(strip, 0.0f), juce::Colour(0xFF313134), 31u);
    g.setColour(juce::Colour(0xFF070707));
    // A dark line at 702 over a faint light line at 703 gives the strip a lit upper edge.
    g.drawHorizontalLine(702, 0.0f, static_cast<float>(panelWidth));
    g.setColour(juce::Colour(0x40FFFFFF));
    g.drawHorizontalLine(703, 0.0f, static_cast<float>(panelWidth));

    const juce::Colour print(0xFFC9C9C6);
    drawLegend(g, "EQ CURVE", {401.0f, 714.0f}, 8.0f, print, Weight::bold, 0.2f);
    drawLegend(g, "OVERSAMPLING", {1312.0f, 714.0f}, 8.0f, print, Weight::bold, 0.2f);
    drawLegend(g, "INPUT", {506.0f, 741.0f}, 8.0f, print, Weight::bold, 0.2f);
    drawLegend(g, "OUTPUT", {1114.0f, 741.0f}, 8.0f, print, Weight::bold, 0.2f);
    drawLegend(g, "IMP. CURVE", {1366.0f, 757.0f}, 7.0f, print, Weight::bold, 0.15f);
    drawLegend(g, "POWER AMP", {1460.0f, 757.0f}, 7.0f, print, Weight::bold, 0.15f);

    // Recessed slots for the two pairs of meters.
    for (float x : {639.0f, 981.0f})
    {
        // Each meter slot is 96 × 24. The L/R legends at 582 and 1038 sit just outside the slots,
        // whose edges are at 591 and 1029.
        const juce::Rectangle<float> slot = juce::Rectangle<float>(96.0f, 24.0f).withCentre({x, 738.0f});
        g.setColour(juce::Colour(0x40FFFFFF));
        g.fillRoundedRectangle(slot.translated(0.0f, 1.0f), 3.0f);
        g.setColour(juce::Colour(0xFF060606));
        g.fillRoundedRectangle(slot, 3.0f);
    }
    drawLegend(g, "L", {582.0f, 733.0f}, 6.5f, print, Weight::bold, 0.0f);
    drawLegend(g, "R", {582.0f, 743.0f}, 6.5f, print, Weight::bold, 0.0f);
    drawLegend(g, "L", {1038.0f, 733.0f}, 6.5f, print, Weight::bold, 0.0f);
    drawLegend(g, "R", {1038.0f, 743.0f}, 6.5f, print, Weight::bold, 0.0f);

    // The maker's mark, where a click opens the maker's site.
    drawLegend(g, "KELM AUDIO", {810.0f, 733.0f}, 13.0f, juce::Colour(0xFFF0ECE4), Weight::bold, 0.3f);
    drawLegend(g, juce::String::fromUTF8("VISIT SITE \xe2\x80\xba"), {810.0f, 748.0f}, 7.0f, juce::Colour(0xFF9C9A96),
               Weight::regular, 0.25f);
    return image;
}

// ---------------------------------------------------------------------------
// Front

juce::Image drawAmplifierFront()
{
    juce::Image image(juce::Image::ARGB, panelWidth, panelHeight, true);
    juce::Graphics g(image);
    // drawBody paints the body, corners and handle before anything covers the upper area.
    drawBody(image, g);

    // Grille cloth behind cream piping, darker towards the bottom.
    const juce::Path grille = roundedRect(upperArea, 10.0f);
    fillGrilleCloth(image, grille, juce::Colour(0xFF1D1A18), juce::Colour(0xFF6F675C), 13u);
    juce::ColourGradient shade(juce::Colour(0x00000000), {0.0f, upperArea.getY()}, juce::Colour(0x80000000),
                               {0.0f, upperArea.getBottom()}, false);
    g.setGradientFill(shade);
    g.fillPath(grille);
    drawPiping(g, upperArea, 10.0f);

    // Logo on the cloth.
    const P logo(810.0f, 206.0f);
    // Three passes: a dark copy 3 pixels lower, the tinted logo, and a faint regular-weight copy
    // 0.8 pixels higher. The regular weight is slightly thinner than the bold main copy, so mostly
    // its upper edges show.
    drawLegend(g, "QUARNET", logo.translated(0.0f, 3.0f), 50.0f, juce::Colour(0xC0000000), Weight::bold, 0.16f);
    drawLegend(g, "QUARNET", logo, 50.0f, juce::Colour(0xFFD8C28A), Weight::bold, 0.16f);
    drawLegend(g, "QUARNET", logo.translated(0.0f, -0.8f), 50.0f, juce::Colour(0x50FFFFFF), Weight::regular, 0.16f);
    drawLegend(g, "KELM AUDIO", logo.translated(0.0f, 42.0f), 12.0f, cream, Weight::bold, 0.5f);
    // The badge sits at the same spot on both sides, labelled with the side a click leads to.
    drawTurnBadge(g, {1462.0f, 172.0f}, "REAR");

    // The control plate.
    const juce::Rectangle<float> plate(120.0f, 456.0f, 1380.0f, 142.0f);
    // The plate spans x 120..1500 and y 456..598, with its screws 13 pixels in from each corner.
    drawPlate(image, g, plate, juce::Colour(0xFFC9B585), 71u);

    const struct
    {
        float x;
        const char* name;
    } knobs[] = {{458.0f, "GAIN"},   {550.0f, "BASS"},     {645.0f, "MIDS"},  {739.0f, "TREBLE"},
                 {833.0f, "VOLUME"}, {927.0f, "PRESENCE"}, {1022.0f, "DEPTH"}};
    for (const auto& knob : knobs)
    {
        // Each knob's scale is centred at y 521 with numbers at radius 45.5. Its name sits 45
        // pixels lower, and the group lines run beneath the names at 586.
        drawKnobScale(g, {knob.x, 521.0f}, knobScale(ampKnobRadius, ink, 45.5f, 8.5f));
        drawEngravedLegend(g, knob.name, {knob.x, 566.0f}, 10.5f, ink, juce::Colour(0x60FFFFFF));
    }
    // PREAMP spans the first five knobs (458..833) and POWER AMP the last two (927 and 1022).
    drawGroupLine(g, 420.0f, 871.0f, 586.0f, "PREAMP", ink);
    drawGroupLine(g, 889.0f, 1060.0f, 586.0f, "POWER AMP", ink);

    // Model lists: a window to click, a key either side.
    drawListWindow(g, juce::Rectangle<float>(110.0f, 50.0f).withCentre({317.0f, 521.0f}), "IMPEDANCE\nCURVE");
    drawListWindow(g, juce::Rectangle<float>(154.0f, 50.0f).withCentre({1170.0f, 521.0f}), "CABINET");
    for (P key : {P(246.0f, 525.0f), P(384.0f, 525.0f), P(1080.0f, 523.0f), P(1271.0f, 523.0f)})
        drawKeySlot(g, key);

    drawEngravedLegend(g, "KELM\nAUDIO", {182.0f, 521.0f}, 12.0f, ink, juce::Colour(0x60FFFFFF));
    drawEngravedLegend(g, "QUARNET", {1388.0f, 512.0f}, 17.0f, ink, juce::Colour(0x60FFFFFF));
    drawLegend(g, "VALVE AMPLIFIER", {1388.0f, 532.0f}, 7.0f, ink, Weight::bold, 0.3f);
    // Pilot lamp, lit.
    const P pilot(1470.0f, 521.0f);
    g.setColour(juce::Colour(0xFF151515));
    g.fillEllipse(juce::Rectangle<float>(22.0f, 22.0f).withCentre(pilot));
    // The radial gradient runs from a pale centre through orange at 40% to red at 8 pixels, inside
    // a dark 22-pixel bezel.
    juce::ColourGradient jewel(juce::Colour(0xFFFFE6B0), pilot, juce::Colour(0xFFB81A0C), pilot.translated(8.0f, 0.0f),
                               true);
    jewel.addColour(0.4, juce::Colour(0xFFFF5A24));
    g.setGradientFill(jewel);
    g.fillEllipse(juce::Rectangle<float>(16.0f, 16.0f).withCentre(pilot));
    g.setColour(juce::Colour(0x90FFFFFF));
    g.fillEllipse(juce::Rectangle<float>(6.0f, 3.5f).withCentre(pilot.translated(-2.5f, -3.5f)));
    return image;
}

// ---------------------------------------------------------------------------
// Back

juce::Image drawAmplifierBack()
{
    juce::Image image(juce::Image::ARGB, panelWidth, panelHeight, true);
    juce::Graphics g(image);
    drawBody(image, g);

    const juce::Path vent = roundedRect(upperArea, 10.0f);
    // The cover comes before the outline stroke, so the stroke hides the cover's soft edge.
    drawPerforatedCover(image, vent);
    g.setColour(juce::Colour(0xFF050505));
    g.strokePath(vent, juce::PathStrokeType(3.0f));
    // These screws sit 18 pixels inside the upper area's corners.
    for (P p : {P(130.0f, 148.0f), P(1490.0f, 148.0f), P(130.0f, 430.0f), P(1490.0f, 430.0f)})
        drawScrew(g, p, 4.0f, 0.3f);
    drawTurnBadge(g, {1462.0f, 172.0f}, "FRONT");

    // The control plate: black anodised with white print.
    const juce::Rectangle<float> plate(120.0f, 452.0f, 1380.0f, 160.0f);
    // The plate spans y 452..612, taller than the front's.
    drawPlate(image, g, plate, juce::Colour(0xFF2B2B2E), 73u);

    // Speaker outputs and a warning, as on any valve amplifier.
    drawLegend(g, "SPEAKER OUTPUTS", {198.0f, 478.0f}, 7.5f, whitePrint, Weight::bold, 0.2f);
    // Each jack is a hexagonal nut of radius 12 with two dark discs, 13 and 7 pixels across, for
    // the socket.
    drawJack(g, {170.0f, 510.0f});
    drawJack(g, {226.0f, 510.0f});
    drawLegend(g, juce::String::fromUTF8("16 \xce\xa9"), {170.0f, 534.0f}, 7.5f, whitePrint);
    drawLegend(g, juce::String::fromUTF8("8 \xce\xa9"), {226.0f, 534.0f}, 7.5f, whitePrint);
    drawLegend(g, "CAUTION\nHIGH VOLTAGE INSIDE\nDO NOT OPEN", {198.0f, 574.0f}, 6.5f, juce::Colour(0xFFB8B8B4),
               Weight::bold, 0.12f);

    // Preamplifier mode.
    drawLegend(g, "PREAMP", {318.0f, 492.0f}, 8.5f, whitePrint, Weight::bold, 0.2f);
    drawLegend(g, "MODE", {318.0f, 562.0f}, 8.5f, whitePrint, Weight::bold, 0.2f);

    // Overdrive switches and the gate.
    drawGroupLine(g, 405.0f, 549.0f, 461.0f, "OVERDRIVE", whitePrint);
    drawLegend(g, "ON", {429.0f, 516.0f}, 7.5f, whitePrint, Weight::bold, 0.15f);
    drawLegend(g, "BOOST", {477.0f, 516.0f}, 7.5f, whitePrint, Weight::bold, 0.15f);
    drawLegend(g, "LOW", {525.0f, 516.0f}, 7.5f, whitePrint, Weight::bold, 0.15f);
    // The gate has ticks only. OFF is printed past the lower left, where the scale starts at −135
    // degrees.
    drawKnobScale(g, {473.0f, 558.0f}, knobScale(gateKnobRadius, whitePrint, 0.0f, 0.0f));
    drawLegend(g, "OFF", {441.0f, 594.0f}, 6.5f, whitePrint, Weight::bold, 0.1f);
    drawLegend(g, "NOISE GATE", {473.0f, 600.0f}, 7.5f, whitePrint, Weight::bold, 0.15f);

    // Output valve type.
    const P selector(627.0f, 528.0f);
    const struct
    {
        float degrees;
        const char* name;
    } valves[] = {{-60.0f, "EL34"}, {0.0f, "6L6"}, {60.0f, "KT88"}};
    for (const auto& valve : valves)
    {
        const float a = juce::degreesToRadians(valve.degrees);
        g.setColour(whitePrint);
        // Ticks run 31 to 35 pixels from the centre at −60, 0 and +60 degrees, with names at 44
        // pixels. These are the three positions of the selector strip placed at the same centre.
        g.drawLine({pointOnCircle(selector, 31.0f, a), pointOnCircle(selector, 35.0f, a)}, 1.6f);
        drawLegend(g, valve.name, pointOnCircle(selector, 44.0f, a), 8.0f, whitePrint, Weight::bold, 0.05f);
    }
    drawLegend(g, "VALVES", {627.0f, 580.0f}, 8.5f, whitePrint, Weight::bold, 0.2f);

    // Power amplifier.
    drawGroupLine(g, 690.0f, 862.0f, 461.0f, "POWER AMP", whitePrint);
    for (P p : {P(743.0f, 498.0f), P(810.0f, 498.0f), P(743.0f, 564.0f), P(810.0f, 564.0f)})
        drawKnobScale(g, p, knobScale(powerKnobRadius, whitePrint, 0.0f, 0.0f));
    // The left column's labels end at 711 and the right column's start at 842, each 32 pixels from
    // a knob centre. That is beyond the 19.875 + 8.5 ≈ 28.4-pixel reach of the ticks.
    drawLegendAligned(g, "BIAS", {711.0f, 498.0f}, 8.0f, whitePrint, juce::Justification::right);
    drawLegendAligned(g, "FEEDBACK", {711.0f, 564.0f}, 8.0f, whitePrint, juce::Justification::right);
    drawLegendAligned(g, "SAG", {842.0f, 498.0f}, 8.0f, whitePrint, juce::Justification::left);
    drawLegendAligned(g, "RESONANCE", {842.0f, 564.0f}, 8.0f, whitePrint, juce::Justification::left);

    // The output level scale carries numbers at radius 32; its ticks reach only 17.5 + 8.5 = 26.
    drawKnobScale(g, {1032.0f, 528.0f}, knobScale(ioKnobRadius, whitePrint, 32.0f, 7.0f));
    drawLegend(g, "OUTPUT\nLEVEL", {1032.0f, 576.0f}, 8.0f, whitePrint, Weight::bold, 0.2f);

    // Cabinet: model windows either side of its lamp, switch and resonances.
    drawLegend(g, "CABINET", {1271.0f, 461.0f}, 8.0f, whitePrint, Weight::bold, 0.3f);
    // The 124 × 40 windows flank the lamp at 1272,482 and leave room outside them for the previous
    // and next icons.
    drawWindow(g, juce::Rectangle<float>(124.0f, 40.0f).withCentre({1188.0f, 482.0f}));
    drawWindow(g, juce::Rectangle<float>(124.0f, 40.0f).withCentre({1354.0f, 482.0f}));
    drawLegend(g, "LEFT", {1188.0f, 508.0f}, 6.5f, whitePrint, Weight::bold, 0.2f);
    drawLegend(g, "RIGHT", {1354.0f, 508.0f}, 6.5f, whitePrint, Weight::bold, 0.2f);
    drawLegend(g, "ON / OFF", {1271.0f, 572.0f}, 7.5f, whitePrint, Weight::bold, 0.15f);
    drawKnobScale(g, {1192.0f, 554.0f}, knobScale(ioKnobRadius, whitePrint, 0.0f, 0.0f));
    drawKnobScale(g, {1358.0f, 554.0f}, knobScale(ioKnobRadius, whitePrint, 0.0f, 0.0f));
    drawLegend(g, "RESONANCE", {1192.0f, 594.0f}, 7.5f, whitePrint, Weight::bold, 0.15f);
    drawLegend(g, "RESONANCE", {1358.0f, 594.0f}, 7.5f, whitePrint, Weight::bold, 0.15f);
    return image;
}

} // namespace Artwork
