/*
 * Tests the loader that serves images out of named zip archives in a resources folder. The
 * ResourceLoader fixture owns one loader, builds archive names from the running test's name, and
 * writes archives with helper zip builders to the exact file the loader will open. Entries are
 * matched by their exact stored name, and a later duplicate wins. Each archive is read once on its
 * first request and then kept, even when that first read found nothing. Damaged or odd files give
 * null images, and simultaneous first requests all succeed. Two local helpers find and patch the
 * first central-directory header, which turns a good archive into broken variants.
 */
#include "editor/resources/RoVaResourceLoader.h"

#include "editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <thread>

using EditorTest::ZipEntry;

namespace
{

// Each test uses archives of its own names in the tests' resources folder, so
// tests running side by side never share a file.
class ResourceLoader : public ::testing::Test
{
protected:
    // Appends the suffix to the current test's name, so a test needing several archives passes
    // distinct suffixes. For example, ArchiveIsReadOnceAndKeptWhateverHappensToTheFile with "Late"
    // names its second archive ArchiveIsReadOnceAndKeptWhateverHappensToTheFileLate.
    Vantor::String archiveName(const char* suffix) const
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The loader takes its own string type, so the juce::String is passed through its raw
        // UTF-8 bytes.
        return Vantor::String((juce::String(info->name()) + suffix).toRawUTF8());
    }

    // Asks the loader where it looks, so each test writes exactly the file that a request will
    // read.
    juce::File archiveFile(const Vantor::String& name) const { return RoVaResourceLoader::archiveFileFor(name); }

    juce::Image request(const Vantor::String& archive, const char* entry)
    {
        return loader.getImageFromArchive(archive, Vantor::String(entry));
    }

    // gtest builds the fixture anew for every test, so each test starts with a loader that has
    // read no archive yet.
    RoVaResourceLoader loader;
};

// The offset of the first central-directory header of an archive.
size_t centralDirectoryOffset(const juce::MemoryBlock& zip)
{
    const auto* bytes = static_cast<const unsigned char*>(zip.getData());
    // The bound i + 4 <= size keeps all four byte reads inside the block. Blocks shorter than four
    // bytes skip the loop.
    for (size_t i = 0; i + 4 <= zip.getSize(); ++i)
        if (bytes[i] == 0x50 && bytes[i + 1] == 0x4B && bytes[i + 2] == 0x01 && bytes[i + 3] == 0x02)
            return i;
    // 0 means the signature was not found. A real central directory follows at least one local
    // header, so it never starts at 0, and callers assert a result above 0.
    return 0;
}

void writeLittleEndian32(juce::MemoryBlock& block, size_t offset, juce::uint32 value)
{
    // Stores the value least significant byte first, the byte order of zip header fields. It
    // overwrites bytes offset to offset + 3, which must lie inside the block.
    for (int i = 0; i < 4; ++i)
        block[offset + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

TEST_F(ResourceLoader, ArchiveLivesInTheResourcesFolder)
{
    const juce::File file = archiveFile(Vantor::String("Quarnet"));
    // The archive file takes the requested name plus an .rsc extension.
    EXPECT_EQ(file.getFileName(), "Quarnet.rsc");
    const juce::String expectedFolder =
        juce::String(std::getenv("VANTOR_COMMON_APPDATA")) + "/Kelm Audio/Quarnet/Resources";
    EXPECT_EQ(file.getParentDirectory().getFullPathName(), expectedFolder);
}

TEST_F(ResourceLoader, EntriesAreFoundByTheirExactStoredName)
{
    const Vantor::String name = archiveName("");
    // Notes.txt is a present entry whose bytes are not an image. It shows that an entry that fails
    // to decode gives a null image, just as a missing name does.
    ASSERT_TRUE(EditorTest::writeFile(
        archiveFile(name), EditorTest::zipOf({{"KnobAmp.png", EditorTest::pngOfColour(4, 6, juce::Colours::red)},
                                              {"Folder/Inside.png", EditorTest::pngOfColour(3, 3, juce::Colours::blue)},
                                              {"Deflated.png", EditorTest::pngOfColour(5, 2, juce::Colours::green), 9},
                                              {"Notes.txt", juce::MemoryBlock("not an image", 12)}})));

    const juce::Image knob = request(name, "KnobAmp.png");
    ASSERT_TRUE(knob.isValid());
    EXPECT_EQ(knob.getWidth(), 4);
    EXPECT_EQ(knob.getHeight(), 6);
    // Pixel (1, 1) lies inside the 4 by 6 image. Checking a colour, not only the size, proves the
    // right entry's bytes were decoded.
    EXPECT_EQ(knob.getPixelAt(1, 1), juce::Colours::red);
    EXPECT_EQ(request(name, "Deflated.png").getPixelAt(0, 0), juce::Colours::green);
    EXPECT_TRUE(request(name, "Folder/Inside.png").isValid());

    // Names match byte for byte: case, folder prefix and all.
    for (const char* missing : {"knobamp.png", "KNOBAMP.PNG", "Inside.png", "", "Absent.png", "Notes.txt"})
        EXPECT_FALSE(request(name, missing).isValid()) << missing;
    // The same bytes give the same image again.
    EXPECT_EQ(request(name, "KnobAmp.png").getPixelAt(3, 5), juce::Colours::red);
}

TEST_F(ResourceLoader, LaterEntryOfTheSameNameIsServed)
{
    const Vantor::String name = archiveName("");
    ASSERT_TRUE(EditorTest::writeFile(
        archiveFile(name), EditorTest::zipOf({{"Same.png", EditorTest::pngOfColour(2, 2, juce::Colours::red)},
                                              {"Same.png", EditorTest::pngOfColour(2, 2, juce::Colours::blue)},
                                              {"Empty.png", juce::MemoryBlock()}})));
    // Both entries carry the same name; blue, from the second, shows that the later entry shadows
    // the earlier one.
    EXPECT_EQ(request(name, "Same.png").getPixelAt(0, 0), juce::Colours::blue);
    // A zero-length entry is found by name but decodes to nothing.
    EXPECT_FALSE(request(name, "Empty.png").isValid());
}

TEST_F(ResourceLoader, ArchiveIsReadOnceAndKeptWhateverHappensToTheFile)
{
    const Vantor::String name = archiveName("");
    const juce::File file = archiveFile(name);
    ASSERT_TRUE(EditorTest::writeFile(
        file, EditorTest::zipOf({{"KnobAmp.png", EditorTest::pngOfColour(2, 2, juce::Colours::red)}})));
    EXPECT_EQ(request(name, "KnobAmp.png").getPixelAt(0, 0), juce::Colours::red);

    // Another archive under the same name, then none at all: still the first one's bytes.
    ASSERT_TRUE(EditorTest::writeFile(
        file, EditorTest::zipOf({{"KnobAmp.png", EditorTest::pngOfColour(2, 2, juce::Colours::blue)},
                                 {"New.png", EditorTest::pngOfColour(2, 2, juce::Colours::blue)}})));
    // Still red after the rewrite: the loader serves the bytes it kept in memory from the first
    // request and does not read the file again.
    EXPECT_EQ(request(name, "KnobAmp.png").getPixelAt(0, 0), juce::Colours::red);
    // New.png exists only in the rewritten file, which the loader never read.
    EXPECT_FALSE(request(name, "New.png").isValid());
    ASSERT_TRUE(file.deleteFile());
    // Deleting the file changes nothing either, because the loader answers from the kept bytes.
    EXPECT_EQ(request(name, "KnobAmp.png").getPixelAt(0, 0), juce::Colours::red);

    // An archive that was missing at its first request stays missing.
    const Vantor::String late = archiveName("Late");
    // Removes any file left by an earlier run, so the first request really finds no archive.
    archiveFile(late).deleteFile();
    EXPECT_FALSE(request(late, "KnobAmp.png").isValid());
    ASSERT_TRUE(EditorTest::writeFile(
        archiveFile(late), EditorTest::zipOf({{"KnobAmp.png", EditorTest::pngOfColour(2, 2, juce::Colours::red)}})));
    // The failed first lookup is remembered, so writing the archive afterwards still yields
    // nothing.
    EXPECT_FALSE(request(late, "KnobAmp.png").isValid());
}

TEST_F(ResourceLoader, DamagedArchivesGiveNullImages)
{
    const juce::MemoryBlock png = EditorTest::pngOfColour(8, 8, juce::Colours::red);
    const juce::MemoryBlock good = EditorTest::zipOf({{"KnobAmp.png", png}});
    const size_t directory = centralDirectoryOffset(good);
    // A result of 0 would mean the patches below hit the wrong bytes, so the test stops there.
    ASSERT_GT(directory, 0u);

    struct Case
    {
        const char* suffix;
        juce::MemoryBlock bytes;
    };
    // Keeps the first half of a good archive, so the records at its tail that point to the central
    // directory are lost.
    juce::MemoryBlock truncated(good.getData(), good.getSize() / 2);
    // 49 is the byte length of the text literal.
    juce::MemoryBlock notAZip("PNG? no, just some text that is no archive at all", 49);
    juce::MemoryBlock huge(good);
    // The directory claims nearly 2 GB, stored and unpacked.
    writeLittleEndian32(huge, directory + 20, 0x7FFFFFF0u);
    // In the zip central-directory header, offset 20 holds the compressed size and offset 24 the
    // uncompressed size.
    writeLittleEndian32(huge, directory + 24, 0x7FFFFFF0u);
    juce::MemoryBlock shortened(good);
    // The directory claims half the entry: the picture ends early.
    writeLittleEndian32(shortened, directory + 20, static_cast<juce::uint32>(png.getSize() / 2));
    // Both sizes are set to half the PNG's length, so a reader that trusts them gets a cut-off
    // picture.
    writeLittleEndian32(shortened, directory + 24, static_cast<juce::uint32>(png.getSize() / 2));
    juce::MemoryBlock badOffset(good);
    // The entry's data said to lie beyond the end of the file.
    writeLittleEndian32(badOffset, directory + 42, 0x00FFFFFFu);

    // Each case gets its own archive name from its suffix. Otherwise the loader's kept copy of an
    // earlier case would answer.
    const Case cases[] = {{"Truncated", truncated}, {"NotAZip", notAZip},        {"Empty", juce::MemoryBlock()},
                          {"SizeTooLarge", huge},   {"SizeTooSmall", shortened}, {"BadOffset", badOffset}};
    for (const Case& c : cases)
    {
        const Vantor::String name = archiveName(c.suffix);
        // The empty case writes a zero-byte file, so the archive exists but holds nothing.
        ASSERT_TRUE(EditorTest::writeFile(archiveFile(name), c.bytes));
        EXPECT_FALSE(request(name, "KnobAmp.png").isValid()) << c.suffix;
    }

    // A folder, a pipe (which must not block) and an oversized file named like an archive.
    const Vantor::String folder = archiveName("Folder");
    // A directory takes the archive's path, so the loader finds something there that is not a
    // regular file.
    ASSERT_TRUE(archiveFile(folder).createDirectory());
    EXPECT_FALSE(request(folder, "KnobAmp.png").isValid());

    const Vantor::String pipe = archiveName("Pipe");
    // mkfifo fails when the path exists, so any leftover from an earlier run is removed first.
    // Mode 0600 gives the owner read and write.
    archiveFile(pipe).deleteFile();
    ASSERT_EQ(::mkfifo(archiveFile(pipe).getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE(request(pipe, "KnobAmp.png").isValid());
    // The pipe is removed so it does not linger in the shared resources folder.
    archiveFile(pipe).deleteFile();

    const Vantor::String oversized = archiveName("Oversized");
    {
        // A valid archive at its end, but the file is larger than any archive may be.
        juce::FileOutputStream out(archiveFile(oversized));
        ASSERT_TRUE(out.openedOk());
        out.setPosition(0);
        // Seeking to 0 and truncating empties any file an earlier run left behind.
        out.truncate();
        // Seeking past the end and then writing makes the file exactly maximumArchiveFileSize plus
        // the good archive's length, with the archive's bytes at the very end.
        ASSERT_TRUE(out.setPosition(RoVaResourceLoader::maximumArchiveFileSize));
        out.write(good.getData(), good.getSize());
    }
    EXPECT_FALSE(request(oversized, "KnobAmp.png").isValid());
    // Deleted at once so the large file does not stay in the resources folder.
    archiveFile(oversized).deleteFile();
}

TEST_F(ResourceLoader, NullNamesFindNothing)
{
    // A default-constructed name on either side must find nothing, for the archive name as well as
    // the entry name.
    EXPECT_FALSE(loader.getImageFromArchive(Vantor::String(), Vantor::String("KnobAmp.png")).isValid());
    EXPECT_FALSE(loader.getImageFromArchive(Vantor::String("Quarnet"), Vantor::String()).isValid());
}

TEST_F(ResourceLoader, ConcurrentFirstRequestsShareOneArchive)
{
    const Vantor::String name = archiveName("");
    ASSERT_TRUE(EditorTest::writeFile(
        archiveFile(name), EditorTest::zipOf({{"KnobAmp.png", EditorTest::pngOfColour(3, 3, juce::Colours::red)}})));
    // The braces zero-initialise all four flags to false, so a thread that did not run leaves a
    // failure. Each flag is written by one thread only.
    bool valid[4] = {};
    {
        std::vector<std::thread> threads;
        for (bool& v : valid)
            threads.emplace_back([this, &v, &name] { v = request(name, "KnobAmp.png").isValid(); });
        for (std::thread& t : threads)
            t.join();
    }
    for (bool v : valid)
        EXPECT_TRUE(v);
    // Had two threads each opened the archive, deleting the file now would not matter either;
    // what matters is that every request was served.
    EXPECT_TRUE(request(name, "KnobAmp.png").isValid());
}

TEST(ProductResources, ProcessWideLoaderServesTheInstalledArchive)
{
    // Both calls return the same address, so the instance is process-wide.
    EXPECT_EQ(&RoVaResourceLoader::getInstance(), &RoVaResourceLoader::getInstance());
    // The static getImage takes only the entry name; it reads from the archive the build installs
    // for the tests.
    const juce::Image knob = RoVaResourceLoader::getImage("KnobAmp.png");
    ASSERT_TRUE(knob.isValid()) << "the build installs the archive into the tests' resources folder";
    EXPECT_EQ(knob.getWidth(), 80);
    // The height is written as 80 × 129, which is 10320 pixels.
    EXPECT_EQ(knob.getHeight(), 80 * 129);
    // Exact-name matching holds for the process-wide loader too.
    EXPECT_FALSE(RoVaResourceLoader::getImage("knobamp.png").isValid());
    EXPECT_FALSE(RoVaResourceLoader::getImage("").isValid());
}
