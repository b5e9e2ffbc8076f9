#pragma once

#include "core/HashMap.h"
#include "core/HeapBlock.h"
#include "core/PointersArray.h"
#include "core/String.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <mutex>
#include <vector>

// Serves the editor's pictures from the product's resource archive, a ZIP file
// ("Quarnet.rsc") in the resources folder. The first request for an archive
// reads all of its entries into memory; from then on every request is served
// from memory for the rest of the process, whatever happens to the file.
// Anything missing or damaged gives a null image, never a message.
class RoVaResourceLoader
{
public:
    // One archive's entries, by stored file name. Built once, then only read.
    class Archive
    {
    public:
        // Reads the whole archive (a missing, oversized, non-regular or
        // damaged file gives an archive without entries).
        explicit Archive(const juce::File& archiveFile);

        // The entry's bytes, or null when the archive has no entry of that name.
        const Vantor::HeapBlock<unsigned char>* findEntry(const Vantor::String& entryName) const;

        Vantor::HashMap<Vantor::String, Vantor::HeapBlock<unsigned char>*> entries;
        Vantor::OwnedPointersArray<Vantor::HeapBlock<unsigned char>> blocks;

    private:
        void readEntries(juce::ZipFile& zip);
    };

    // Outside input is capped: an archive file above this size is not read,
    // and entries are read only while the bytes held stay within the budget
    // (an entry whose stated size would break it is left out).
    static constexpr std::int64_t maximumArchiveFileSize = 64 * 1024 * 1024;
    static constexpr std::int64_t maximumEntryBytes = 128 * 1024 * 1024;

    // The archive every editor reads: "Quarnet" (+ ".rsc").
    static const char* const productArchiveName;

    RoVaResourceLoader();
    ~RoVaResourceLoader();

    // The picture of that entry of the product's archive, decoded; a null
    // image when the archive or the entry is missing or cannot be decoded.
    static juce::Image getImage(const juce::String& entryName);

    // Reads the product's archive and decodes every picture in it now,
    // keeping them for the rest of the process, so that editors built later
    // get them without reading or decoding anything. The standalone program
    // does this before it builds the editor under the processor's callback
    // lock, which holds up audio for as long as it is held.
    static void preparePictures();

    // The process-wide loader, created on first use.
    static RoVaResourceLoader& getInstance();

    // The entry of the named archive (<resources folder>/<name>.rsc), which is
    // opened at its first request and then kept.
    juce::Image getImageFromArchive(const Vantor::String& archiveName, const Vantor::String& entryName);

    // Decodes every entry of the named archive into the picture cache and
    // keeps them there; the number of pictures it holds.
    int preparePicturesOf(const Vantor::String& archiveName);

    // The archive file of that name in the resources folder; a non-existent
    // file when the resources folder is unknown.
    static juce::File archiveFileFor(const Vantor::String& archiveName);

private:
    const Archive& findOrOpenArchive(const Vantor::String& archiveName);

    Vantor::HashMap<Vantor::String, Archive*> archives;
    Vantor::OwnedPointersArray<Archive> ownedArchives;
    // Pictures prepared ahead: held here, so that JUCE's cache, which lets go
    // of pictures no one else holds, keeps them.
    std::vector<juce::Image> preparedPictures;
    std::mutex lock;

    JUCE_DECLARE_NON_COPYABLE(RoVaResourceLoader)
};
