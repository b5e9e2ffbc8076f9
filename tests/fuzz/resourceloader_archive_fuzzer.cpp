// The editor's resource archive from arbitrary bytes, read as an editor reads
// it: the archive file in the resources folder, every entry read within the
// archive's caps and decoded as a picture (libpng behind the loader's own
// checks). Nothing crashes, hangs, reads out of bounds or takes memory beyond
// the caps.

#include "editor/resources/RoVaResourceLoader.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An archive name of this process's own in the resources folder.
    static const Vantor::String archiveName(("Fuzz-" + std::to_string(::getpid())).c_str());
    const juce::File file = RoVaResourceLoader::archiveFileFor(archiveName);
    if (file == juce::File() || !file.getParentDirectory().createDirectory() || !file.replaceWithData(data, size))
        return 0;

    {
        // A loader of its own, which reads the archive afresh.
        RoVaResourceLoader loader;
        const int pictures = loader.preparePicturesOf(archiveName);
        if (pictures < 0)
            __builtin_trap();
        // A picture it holds comes back from the cache as it was decoded.
        loader.getImageFromArchive(archiveName, Vantor::String("IconNext.png"));
    }
    juce::ImageCache::releaseUnusedImages();
    file.deleteFile();
    return 0;
}
