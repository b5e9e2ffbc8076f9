/*
 * Builds one picture of the rendered archive: two panel composites at half size, the three
 * panel-sized pictures at 400 pixels wide, then every other catalogue strip as a few sample frames
 * with a caption. A composite starts from Background.png and a panel picture, then adds each panel
 * control and footer control at its middle frame through placeControl. placeControl cuts that
 * frame out of its vertically stacked strip with frameOf. The strip section lays cells out left to
 * right and wraps to a new row when a cell would pass the right margin. The finished sheet is
 * cropped below the last row.
 */
#include "ContactSheet.h"

#include "ArtworkCatalogue.h"
#include "Materials.h"
#include "PanelArtwork.h"

namespace Artwork
{

namespace
{

const juce::Colour sheetColour(0xFF17171A);
const juce::Colour captionColour(0xFFD8D8D4);

// Frames are stacked top to bottom in one strip, so frame k starts at y = k × (height /
// numFrames). A 48 × 4848 strip of 101 frames gives 48-pixel frames, with frame 50 at y 2400.
// numFrames must be above zero.
juce::Image frameOf(const juce::Image& strip, int numFrames, int frame)
{
    const int h = strip.getHeight() / numFrames;
    return strip.getClippedImage({0, h * frame, strip.getWidth(), h});
}

// A control as the panels show it: one frame at the panel's size, centred on
// its point; icon buttons on the look-and-feel's dark button.
void placeControl(juce::Graphics& g, const RenderedEntries& entries, const ControlPlacement& placement, int frame)
{
    // An entry missing from the rendered set is skipped silently rather than reported.
    const auto found = entries.find(placement.entry);
    if (found == entries.end())
        return;
    const juce::Image image = frameOf(found->second, placement.numFrames, frame);
    // A size of zero or less on either axis falls back to the frame's own size on that axis. The
    // result is then multiplied by drawnScale, so the drawn area can differ from the frame's
    // pixels.
    const float w =
        static_cast<float>(placement.size.x > 0 ? placement.size.x : image.getWidth()) * placement.drawnScale;
    const float h =
        static_cast<float>(placement.size.y > 0 ? placement.size.y : image.getHeight()) * placement.drawnScale;
    const juce::Rectangle<float> area = juce::Rectangle<float>(w, h).withCentre(placement.centre);
    // Entries whose names begin with Icon get a filled rectangle behind them and are drawn at 75%
    // of the area, keeping their aspect. Everything else is stretched to fill the area exactly.
    if (juce::String(placement.entry).startsWith("Icon"))
    {
        g.setColour(juce::String(placement.entry) == "IconResize.png" ? juce::Colours::black
                                                                      : juce::Colour(0xFF231F20));
        g.fillRect(area);
        g.drawImage(image, area.withSizeKeepingCentre(w * 0.75f, h * 0.75f), juce::RectanglePlacement::centred);
        return;
    }
    g.drawImage(image, area, juce::RectanglePlacement::stretchToFit);
}

// A strip of 101 frames gives frame 50, and a single picture gives frame 0.
int middleFrame(int numFrames)
{
    // The frame a control shows at the middle of its range.
    return numFrames == 2 ? 1 : numFrames / 2;
}

// Layers are drawn in order, so controls sit over the panel picture and the panel picture sits
// over Background.png. Both pictures are drawn unscaled at the origin, and std::map::at throws if
// either name is absent.
juce::Image composite(const RenderedEntries& entries, const char* panel,
                      const std::vector<ControlPlacement>& panelControls)
{
    juce::Image image(juce::Image::ARGB, panelWidth, panelHeight, true);
    juce::Graphics g(image);
    g.drawImageAt(entries.at("Background.png"), 0, 0);
    g.drawImageAt(entries.at(panel), 0, 0);
    for (const ControlPlacement& placement : panelControls)
        placeControl(g, entries, placement, middleFrame(placement.numFrames));
    for (const ControlPlacement& placement : footerControls())
        placeControl(g, entries, placement, middleFrame(placement.numFrames));
    return image;
}

void caption(juce::Graphics& g, const juce::String& text, juce::Point<float> centre)
{
    drawLegend(g, text, centre, 10.0f, captionColour, Weight::regular, 0.02f);
}

} // namespace

juce::Image drawContactSheet(const RenderedEntries& entries)
{
    constexpr int width = 1240;
    constexpr int height = 1130;
    // The image is RGB with no alpha, so the fill gives every pixel an opaque base.
    juce::Image sheet(juce::Image::RGB, width, height, true);
    juce::Graphics g(sheet);
    g.fillAll(sheetColour);
    drawLegend(g, "Quarnet.rsc: the editor's pictures", {width * 0.5f, 22.0f}, 15.0f, captionColour, Weight::bold,
               0.02f);

    // The two views put together (front left, back right), half size.
    const int viewWidth = 600;
    // Integer arithmetic keeps the panels' aspect ratio. The back view starts at x 626, 12 pixels
    // past the front view's end at 614, and each caption is centred 300 pixels into its view.
    const int viewHeight = viewWidth * panelHeight / panelWidth;
    const juce::Image front = composite(entries, "AmpViewFront.png", frontPanelControls());
    const juce::Image back = composite(entries, "AmpViewBack.png", backPanelControls());
    // Each view is resampled to its target size first, so the source rectangle matches the
    // destination and drawImage does no second scaling.
    g.drawImage(front.rescaled(viewWidth, viewHeight, juce::Graphics::highResamplingQuality), 14, 44, viewWidth,
                viewHeight, 0, 0, viewWidth, viewHeight);
    g.drawImage(back.rescaled(viewWidth, viewHeight, juce::Graphics::highResamplingQuality), 626, 44, viewWidth,
                viewHeight, 0, 0, viewWidth, viewHeight);
    caption(g, "Front view: Background.png, AmpViewFront.png and the controls at their points",
            {314.0f, 44.0f + viewHeight + 12.0f});
    caption(g, "Back view: Background.png, AmpViewBack.png and the controls at their points",
            {926.0f, 44.0f + viewHeight + 12.0f});

    // The three full-size pictures on their own.
    const int small = 400;
    const int smallHeight = small * panelHeight / panelWidth;
    const int rowY = 44 + viewHeight + 30;
    int x = 14;
    for (const char* name : {"Background.png", "AmpViewFront.png", "AmpViewBack.png"})
    {
        g.setColour(juce::Colour(0xFF2A2A2E));
        g.fillRect(x, rowY, small, smallHeight);
        g.drawImage(entries.at(name).rescaled(small, smallHeight, juce::Graphics::highResamplingQuality), x, rowY,
                    small, smallHeight, 0, 0, small, smallHeight);
        caption(g, juce::String(name) + "  1620 x 775",
                {x + small * 0.5f, static_cast<float>(rowY + smallHeight + 12)});
        x += small + 14;
    }

    // Strips: a few frames each, at their own size (the lamp at half size).
    int y = rowY + smallHeight + 34;
    x = 14;
    int rowHeight = 0;
    for (const CatalogueEntry& entry : catalogue())
    {
        // Panel-sized pictures already appear in the row above, so they are left out of the strip
        // section.
        if (entry.frameWidth == panelWidth)
            continue;
        // Frames wider than 80 pixels are shown at half size.
        const float scale = entry.frameWidth > 80 ? 0.5f : 1.0f;
        const int fw = juce::roundToInt(static_cast<float>(entry.frameWidth) * scale);
        const int fh = juce::roundToInt(static_cast<float>(entry.frameHeight) * scale);
        juce::Array<int> frames;
        // Strips of up to three frames show them all. Longer strips show five samples: for 101
        // frames, these are 0, 25, 50, 75 and 100.
        if (entry.numFrames <= 3)
            for (int i = 0; i < entry.numFrames; ++i)
                frames.add(i);
        else
            for (int i : {0, entry.numFrames / 4, entry.numFrames / 2, 3 * entry.numFrames / 4, entry.numFrames - 1})
                frames.add(i);
        // Each frame takes its width plus a 6-pixel gap, with one extra gap at the end, and a cell
        // is never narrower than 170. Five 40-pixel frames need 5 × 46 + 6 = 236.
        const int cellWidth = juce::jmax(frames.size() * (fw + 6) + 6, 170);
        // A cell that would reach past 10 pixels from the right edge starts a new row. The new row
        // goes below the tallest cell of the current row, leaving 34 pixels for its captions.
        if (x + cellWidth > width - 10)
        {
            x = 14;
            y += rowHeight + 34;
            rowHeight = 0;
        }
        g.setColour(juce::Colour(0xFF3A3A40));
        g.fillRect(x, y, cellWidth, fh + 12);
        int fx = x + 6;
        for (int frame : frames)
        {
            g.drawImage(frameOf(entries.at(entry.name), entry.numFrames, frame), fx, y + 6, fw, fh, 0, 0,
                        entry.frameWidth, entry.frameHeight);
            fx += fw + 6;
        }
        const juce::String counts = entry.numFrames == 1
                                        ? juce::String(entry.frameWidth) + " x " + juce::String(entry.frameHeight)
                                        : juce::String(entry.numFrames) + " frames of " +
                                              juce::String(entry.frameWidth) + " x " + juce::String(entry.frameHeight);
        caption(g, juce::String(entry.name) + "  " + counts,
                {x + cellWidth * 0.5f, static_cast<float>(y + fh + 12 + 11)});
        rowHeight = juce::jmax(rowHeight, fh + 12);
        x += cellWidth + 14;
    }
    // The sheet is cut off 34 pixels below the last row, never taller than 1130. It is then
    // copied, so the result owns its pixels instead of referring into the full sheet.
    return sheet.getClippedImage({0, 0, width, juce::jmin(height, y + rowHeight + 34)}).createCopy();
}

} // namespace Artwork
