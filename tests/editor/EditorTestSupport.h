#pragma once
// Small helpers of the editor tests: pictures with known pixels, ZIP archives
// built in memory, and pixels read back from components.

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <utility>
#include <vector>

namespace EditorTest
{

// A film strip whose frame i is filled with the colour of frameColour(i); the
// strip may carry extra rows below the last whole frame.
inline juce::Colour frameColour(int frame)
{
    return juce::Colour(static_cast<juce::uint8>(frame), static_cast<juce::uint8>(255 - frame), 40);
}

inline juce::Image makeStrip(int width, int frameHeight, int numFrames, int extraRows = 0)
{
    juce::Image strip(juce::Image::ARGB, width, frameHeight * numFrames + extraRows, true);
    juce::Graphics g(strip);
    for (int i = 0; i < numFrames; ++i)
    {
        g.setColour(frameColour(i));
        g.fillRect(0, i * frameHeight, width, frameHeight);
    }
    return strip;
}

inline juce::MemoryBlock pngOf(const juce::Image& image)
{
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat().writeImageToStream(image, stream);
    return stream.getMemoryBlock();
}

inline juce::MemoryBlock pngOfColour(int width, int height, juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, width, height, true);
    image.clear(image.getBounds(), colour);
    return pngOf(image);
}

struct ZipEntry
{
    juce::String name;
    juce::MemoryBlock bytes;
    int compression = 0;
};

inline juce::MemoryBlock zipOf(const std::vector<ZipEntry>& entries)
{
    juce::ZipFile::Builder builder;
    for (const ZipEntry& entry : entries)
        builder.addEntry(new juce::MemoryInputStream(entry.bytes, true), entry.compression, entry.name,
                         juce::Time(2024, 0, 1, 12, 0, 0, 0, true));
    juce::MemoryOutputStream out;
    builder.writeToStream(out, nullptr);
    return out.getMemoryBlock();
}

inline bool writeFile(const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    return file.replaceWithData(bytes.getData(), bytes.getSize());
}

// The pixel of a component as it paints itself.
inline juce::Colour pixelOf(juce::Component& component, int x, int y)
{
    return component.createComponentSnapshot(component.getLocalBounds(), false, 1.0f).getPixelAt(x, y);
}

inline bool sameColour(juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance && std::abs(a.getAlpha() - b.getAlpha()) <= tolerance;
}

// Mouse events delivered straight to a component, as its peer would; a drag
// event carries where and when the button went down.
inline juce::MouseEvent mouseEvent(juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods,
                                   int clicks = 1, bool dragged = false,
                                   std::optional<std::pair<juce::Point<float>, juce::Time>> down = std::nullopt)
{
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f, 0.0f,
                            0.0f, &component, &component, now, down ? down->first : position, down ? down->second : now,
                            clicks, dragged);
}

} // namespace EditorTest
