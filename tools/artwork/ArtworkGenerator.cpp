// Draws the editor's pictures and packs them into the resource archive.
//
//   quarnet_artwork --archive <file.rsc>        the archive (the build runs this)
//   quarnet_artwork --contact-sheet <file.png>  a picture of everything in it
//   quarnet_artwork --icons <folder>            the program's icon, as
//                                               <folder>/<n>x<n>/apps/quarnet.png
//                                               at each size of the hicolor theme
//
// The archive and the icons are the same byte for byte on every run: the pictures come from
// fixed seeds, the PNG encoder gets the same pixels, and every entry carries
// the same fixed time stamp, read back the same in any time zone.

#include "ApplicationIcon.h"
#include "ArtworkCatalogue.h"
#include "ContactSheet.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{

Artwork::RenderedEntries renderAll()
{
    Artwork::RenderedEntries entries;
    for (const Artwork::CatalogueEntry& entry : Artwork::catalogue())
    {
        const juce::Image image = entry.draw();
        // A strip drawn at the wrong size would show the wrong frames.
        jassert(image.getWidth() == entry.frameWidth && image.getHeight() == entry.frameHeight * entry.numFrames);
        entries[entry.name] = image;
    }
    return entries;
}

juce::MemoryBlock encodePng(const juce::Image& image)
{
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat().writeImageToStream(image, stream);
    return stream.getMemoryBlock();
}

// Written beside the target and renamed into place, so a reader never sees half
// an archive.
bool writeAtomically(const juce::File& target, const std::function<bool(juce::OutputStream&)>& write)
{
    if (!target.getParentDirectory().createDirectory())
        return false;
    const juce::File temporary = target.getSiblingFile(target.getFileName() + ".partial");
    {
        temporary.deleteFile();
        juce::FileOutputStream out(temporary);
        if (out.failedToOpen() || !write(out))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.moveFileTo(target);
}

bool writeArchive(const Artwork::RenderedEntries& entries, const juce::File& target)
{
    // Local calendar fields, so the stored date and time are the same in every time zone.
    const juce::Time stamp(2024, 0, 1, 12, 0, 0, 0, true);
    juce::ZipFile::Builder builder;
    for (const Artwork::CatalogueEntry& entry : Artwork::catalogue())
    {
        const juce::MemoryBlock png = encodePng(entries.at(entry.name));
        // PNG data is compressed already: stored as it is.
        builder.addEntry(new juce::MemoryInputStream(png, true), 0, entry.name, stamp);
    }
    return writeAtomically(target, [&builder](juce::OutputStream& out) { return builder.writeToStream(out, nullptr); });
}

bool writeContactSheet(const Artwork::RenderedEntries& entries, const juce::File& target)
{
    const juce::MemoryBlock png = encodePng(Artwork::drawContactSheet(entries));
    return writeAtomically(target, [&png](juce::OutputStream& out) { return out.write(png.getData(), png.getSize()); });
}

bool writeIcons(const juce::File& folder)
{
    for (int size : Artwork::applicationIconSizes())
    {
        const juce::MemoryBlock png = encodePng(Artwork::drawApplicationIcon(size));
        const juce::File target =
            folder.getChildFile(juce::String(size) + "x" + juce::String(size)).getChildFile("apps/quarnet.png");
        if (!target.getParentDirectory().createDirectory() ||
            !writeAtomically(target, [&png](juce::OutputStream& out) { return out.write(png.getData(), png.getSize()); }))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    if (argc != 3)
    {
        std::cerr << "usage: quarnet_artwork --archive <file.rsc> | --contact-sheet <file.png> | --icons <folder>\n";
        return 2;
    }
    const juce::String option(argv[1]);
    const juce::File target = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(argv[2]));

    bool written = false;
    if (option == "--archive")
        written = writeArchive(renderAll(), target);
    else if (option == "--contact-sheet")
        written = writeContactSheet(renderAll(), target);
    else if (option == "--icons")
        written = writeIcons(target);
    else
    {
        std::cerr << "unknown option " << option << "\n";
        return 2;
    }
    if (!written)
    {
        std::cerr << "could not write " << target.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
