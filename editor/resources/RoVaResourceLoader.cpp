#include "editor/resources/RoVaResourceLoader.h"

#include "core/File.h"
#include "core/FileInputStream.h"
#include "framework/PluginProperties.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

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

// Pictures larger than this are not decoded: a damaged header must not make
// the decoder ask for gigabytes.
constexpr png_uint_32 largestPictureSide = 16384;
constexpr std::uint64_t largestPicturePixels = 32u * 1024u * 1024u;

struct PngSource
{
    const unsigned char* data;
    size_t size;
    size_t position;
};

// Every libpng error leaves the decoder through its jump buffer, silently:
// a damaged picture is simply not available.
void onPngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

void readPngBytes(png_structp png, png_bytep target, size_t count)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->size - source->position)
        png_error(png, "ends early");
    std::memcpy(target, source->data + source->position, count);
    source->position += count;
}

// What a decode fills in; it lives in the caller's frame, so a jump out of
// libpng leaves it in a known state.
struct PngPixels
{
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::vector<unsigned char> rgba;
    std::vector<png_bytep> rows;
};

// Reads the picture into 8-bit RGBA rows; false on any libpng error. No object
// with a destructor lives in this frame, so leaving it by a jump is safe.
bool readPngRows(png_structp png, png_infop info, PngSource* source, PngPixels* out)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_read_fn(png, source, readPngBytes);
    png_read_info(png, info);
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    if (out->width == 0 || out->height == 0 || out->width > largestPictureSide || out->height > largestPictureSide ||
        static_cast<std::uint64_t>(out->width) * out->height > largestPicturePixels)
        return false;

    // Whatever the stored form, read 8-bit RGBA rows.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(out->width) * 4)
        return false;

    out->rgba.resize(static_cast<size_t>(out->width) * out->height * 4);
    out->rows.resize(out->height);
    for (png_uint_32 y = 0; y < out->height; ++y)
        out->rows[y] = out->rgba.data() + static_cast<size_t>(y) * out->width * 4;
    png_read_image(png, out->rows.data());
    return true;
}

// The picture in PNG bytes, or a null image when they are no complete,
// sensibly sized PNG. (JUCE's own PNG reader, as this platform builds it, does
// not come back safely from libpng's errors, so damaged entries never reach it.)
juce::Image decodePng(const unsigned char* data, size_t size)
{
    if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    if (png == nullptr)
        return {};
    png_infop info = png_create_info_struct(png);
    PngSource source{data, size, 0};
    PngPixels pixels;
    const bool read = info != nullptr && readPngRows(png, info, &source, &pixels);
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    if (!read)
        return {};

    juce::Image image(juce::Image::ARGB, static_cast<int>(pixels.width), static_cast<int>(pixels.height), false,
                      juce::SoftwareImageType());
    juce::Image::BitmapData bitmap(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const unsigned char* p = pixels.rows[static_cast<size_t>(y)];
        for (int x = 0; x < image.getWidth(); ++x, p += 4)
            bitmap.setPixelColour(x, y, juce::Colour(p[0], p[1], p[2], p[3]));
    }
    return image;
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

void RoVaResourceLoader::preparePictures()
{
    getInstance().preparePicturesOf(Vantor::String(productArchiveName));
}

int RoVaResourceLoader::preparePicturesOf(const Vantor::String& archiveName)
{
    if (archiveName.isNull())
        return 0;
    const Archive& archive = findOrOpenArchive(archiveName);
    std::vector<juce::Image> decoded;
    archive.entries.forEachEntry(
        [&](const Vantor::String& entryName, Vantor::HeapBlock<unsigned char>* const&)
        {
            juce::Image picture = getImageFromArchive(archiveName, entryName);
            if (picture.isValid())
                decoded.push_back(picture);
        });
    const std::lock_guard<std::mutex> guard(lock);
    preparedPictures.insert(preparedPictures.end(), decoded.begin(), decoded.end());
    return static_cast<int>(decoded.size());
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
    // Decoded images are kept in JUCE's image cache under the address of the
    // bytes, which stay where they are for the rest of the process.
    const auto key = static_cast<juce::int64>(reinterpret_cast<juce::pointer_sized_int>(block->data));
    juce::Image image = juce::ImageCache::getFromHashCode(key);
    if (image.isNull())
    {
        image = decodePng(block->data, static_cast<size_t>(block->capacity));
        if (image.isValid())
            juce::ImageCache::addImageToCache(image, key);
    }
    return image;
}
