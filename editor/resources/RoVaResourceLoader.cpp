#include "editor/resources/RoVaResourceLoader.h"

#include "core/File.h"
#include "core/FileInputStream.h"
#include "framework/PluginProperties.h"

#include <algorithm>
#include <memory>

const char* const RoVaResourceLoader::productArchiveName = "Quarnet";

namespace
{

// The largest single read from an entry's stream.
constexpr std::int64_t largestRead = 1879048192;

// The archive file's bytes, read in one go: only a regular file (a pipe
// would block, a device never ends) within the size cap. Empty otherwise.
juce::MemoryBlock readArchiveFile(const juce::File& archiveFile)
{
    juce::MemoryBlock bytes;
    const Vantor::File file(archiveFile.getFullPathName().toRawUTF8());
    if (!file.isRegularFile())
        return bytes;
    const std::int64_t size = file.getSize();
    if (size <= 0 || size > RoVaResourceLoader::maximumArchiveFileSize)
        return bytes;

    Vantor::FileInputStream stream(file.getPath());
    stream.open();
    if (!stream.isOpen())
        return bytes;
    bytes.setSize(static_cast<size_t>(size), true);
    std::int64_t filled = 0;
    while (filled < size)
    {
        const std::int64_t got = stream.read(static_cast<char*>(bytes.getData()) + filled, size - filled);
        if (got < 1)
            break;
        filled += got;
    }
    // A file that shrank while being read is read as far as it goes.
    bytes.setSize(static_cast<size_t>(filled));
    return bytes;
}

} // namespace

// ---------------------------------------------------------------------------
// Archive

RoVaResourceLoader::Archive::Archive(const juce::File& archiveFile) : entries(16, 0.75f)
{
    const juce::MemoryBlock bytes = readArchiveFile(archiveFile);
    if (bytes.isEmpty())
        return;
    juce::MemoryInputStream input(bytes, false);
    juce::ZipFile zip(input);
    readEntries(zip);
}

void RoVaResourceLoader::Archive::readEntries(juce::ZipFile& zip)
{
    std::int64_t bytesHeld = 0;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const std::unique_ptr<juce::InputStream> stream(zip.createStreamForEntry(i));
        if (stream == nullptr)
            continue;
        // The size comes from the archive's directory and may lie: an entry
        // that would take the bytes held past the budget is left out.
        const std::int64_t size = stream->getTotalLength();
        if (size < 0 || size > maximumEntryBytes - bytesHeld)
            continue;

        auto* block = new Vantor::HeapBlock<unsigned char>(size);
        blocks.add(block);
        bytesHeld += size;

        std::int64_t position = 0;
        std::int64_t remaining = size;
        while (remaining != 0)
        {
            const int got = stream->read(block->data + position, static_cast<int>(std::min(remaining, largestRead)));
            if (got < 1)
                break; // an entry that ends early keeps zeros after its bytes
            position += got;
            remaining -= got;
        }

        // A later entry of the same name takes the name over.
        entries.set(Vantor::String(zip.getEntry(i)->filename.toRawUTF8()), block);
    }
}

const Vantor::HeapBlock<unsigned char>* RoVaResourceLoader::Archive::findEntry(const Vantor::String& entryName) const
{
    const auto* entry = entries.findEntry(entryName);
    return entry != nullptr ? entry->value : nullptr;
}

// ---------------------------------------------------------------------------
// Loader

RoVaResourceLoader::RoVaResourceLoader() : archives(16, 0.75f) {}

RoVaResourceLoader::~RoVaResourceLoader() = default;

RoVaResourceLoader& RoVaResourceLoader::getInstance()
{
    static RoVaResourceLoader loader;
    return loader;
}

juce::Image RoVaResourceLoader::getImage(const juce::String& entryName)
{
    return getInstance().getImageFromArchive(Vantor::String(productArchiveName), Vantor::String(entryName.toRawUTF8()));
}

juce::File RoVaResourceLoader::archiveFileFor(const Vantor::String& archiveName)
{
    const PluginProperties& properties = PluginProperties::getInstance();
    if (!properties.hasResourcesFolder() || archiveName.isNull())
        return {};
    const Vantor::String path =
        properties.getResourcesFolder().getPath() + Vantor::File::separatorString + archiveName + "." + "rsc";
    // A relative text would name a file below the current folder.
    if (!juce::File::isAbsolutePath(juce::String::fromUTF8(path.getBytes())))
        return {};
    return juce::File(juce::String::fromUTF8(path.getBytes()));
}

const RoVaResourceLoader::Archive& RoVaResourceLoader::findOrOpenArchive(const Vantor::String& archiveName)
{
    // Held for the lookup and, on a miss, for the whole reading of the
    // archive, so that concurrent first requests read it once.
    const std::lock_guard<std::mutex> guard(lock);
    if (const auto* entry = archives.findEntry(archiveName))
        return *entry->value;

    auto* archive = new Archive(archiveFileFor(archiveName));
    ownedArchives.add(archive);
    archives.set(archiveName, archive);
    return *archive;
}

juce::Image RoVaResourceLoader::getImageFromArchive(const Vantor::String& archiveName, const Vantor::String& entryName)
{
    // A null name can be no key; the empty name can (an entry may have it).
    if (archiveName.isNull() || entryName.isNull())
        return {};
    const Archive& archive = findOrOpenArchive(archiveName);

    // The archive's entries are never written once it is in the map, so they
    // are read without the lock.
    const Vantor::HeapBlock<unsigned char>* block = archive.findEntry(entryName);
    if (block == nullptr || block->data == nullptr)
        return {};
    // JUCE keeps decoded images in its cache under the address of the bytes,
    // which stay where they are for the rest of the process.
    return juce::ImageCache::getFromMemory(block->data, static_cast<int>(block->capacity));
}
