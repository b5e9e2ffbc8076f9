/*
 * Tests the platform file-system layer against real files in a temporary folder: opening, reading,
 * writing, seeking, truncating, attributes, creating, removing and renaming entries, directory
 * listing, and the current directory and executable paths. The PlatformFiles fixture makes the
 * folder and clears the last error before each test, so expectErrorRecorded only sees codes left
 * by the calls under test; some tests clear it again before each case. A failure is checked both
 * by its return value, such as noFileHandle, false or -1, and by a recorded code with a message.
 * Two POSIX-only tests use /dev/full and a file-size limit to provoke write failures.
 */
#include "core/platform/FileSystem.h"
#include "core/platform/SystemError.h"

#include "core/TemporaryFolder.h"

#include "core/File.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

using namespace Vantor::Platform;
using QuarnetTest::TemporaryFolder;

namespace
{

// A failure must leave an error code and a readable message behind.
void expectErrorRecorded()
{
    // A failure must leave a non-zero code that has a non-empty message.
    EXPECT_NE(getLastError(), 0);
    EXPECT_TRUE(getErrorMessage(getLastError()).length() > 0);
}

class PlatformFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test stops here if the temporary folder could not be made.
        ASSERT_FALSE(folder.path().empty());
        setLastError(0);
    }

    TemporaryFolder folder;
};

} // namespace

TEST_F(PlatformFiles, OpeningForReadingFailsOnMissingFilesAndDirectoriesWithoutAHandle)
{
    ASSERT_TRUE(TemporaryFolder::writeFile(folder / "present", "abc"));
    ASSERT_TRUE(TemporaryFolder::makeFolder(folder / "dir"));

    struct Case
    {
        std::string path;
        bool opens;
    } cases[] = {{folder / "present", true}, {folder / "missing", false}, {folder / "dir", false}, {"", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        setLastError(0);
        const FileHandle file = openFileForReading(c.path.c_str());
        if (c.opens)
        {
            EXPECT_NE(file, noFileHandle);
            EXPECT_TRUE(closeFile(file));
        }
        else
        {
            EXPECT_EQ(file, noFileHandle);
            expectErrorRecorded();
        }
    }
    // A null path also yields no handle.
    EXPECT_EQ(openFileForReading(nullptr), noFileHandle);
}

TEST_F(PlatformFiles, NoHandleIsNeverDescriptorZero)
{
    // noFileHandle must differ from descriptor 0, since that descriptor can be a real file.
    EXPECT_NE(noFileHandle, 0);
    // Descriptor 0 may be a real file when the standard input is closed; it
    // must still work as a handle.
    EXPECT_TRUE(closeFile(noFileHandle));
}

TEST_F(PlatformFiles, ReadsCollectUpToTheCountOrTheEnd)
{
    std::string content(100000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(TemporaryFolder::writeFile(folder / "data", content));

    const FileHandle file = openFileForReading((folder / "data").c_str());
    ASSERT_NE(file, noFileHandle);
    std::vector<char> buffer(200000);
    TransferResult first = readFromFile(file, buffer.data(), 60000);
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.bytes, 60000);
    // Only 40000 of the requested 100000 bytes remain after the first read of 60000, so the read
    // returns the remainder and is still ok.
    TransferResult rest = readFromFile(file, buffer.data() + 60000, 100000);
    EXPECT_TRUE(rest.ok);
    EXPECT_EQ(rest.bytes, 40000);
    EXPECT_EQ(std::string(buffer.data(), 100000), content);
    // At the end of the file a read succeeds with 0 bytes; reaching the end is not an error.
    TransferResult atEnd = readFromFile(file, buffer.data(), 10);
    EXPECT_TRUE(atEnd.ok);
    EXPECT_EQ(atEnd.bytes, 0);
    closeFile(file);
}

TEST_F(PlatformFiles, ReadingAndWritingWithoutAHandleFail)
{
    char byte = 0;
    EXPECT_FALSE(readFromFile(noFileHandle, &byte, 1).ok);
    expectErrorRecorded();
    setLastError(0);
    EXPECT_FALSE(writeToFile(noFileHandle, &byte, 1).ok);
    expectErrorRecorded();
}

TEST_F(PlatformFiles, WritingOpensWithoutTruncatingAndCreatesMissingFiles)
{
    ASSERT_TRUE(TemporaryFolder::writeFile(folder / "old", "0123456789"));
    const FileHandle file = openFileForWriting((folder / "old").c_str());
    ASSERT_NE(file, noFileHandle);
    // Seeking to the end returns 10, which shows that opening for writing kept the existing
    // content; the write then appends.
    EXPECT_EQ(seekFile(file, 0, SeekOrigin::end), 10);
    EXPECT_TRUE(writeToFile(file, "abc", 3).ok);
    EXPECT_TRUE(flushFile(file));
    EXPECT_TRUE(closeFile(file));
    EXPECT_EQ(TemporaryFolder::readFile(folder / "old"), "0123456789abc");

    const FileHandle created = openFileForWriting((folder / "new").c_str());
    ASSERT_NE(created, noFileHandle);
    closeFile(created);
    EXPECT_TRUE(TemporaryFolder::exists(folder / "new"));
    EXPECT_EQ(TemporaryFolder::readFile(folder / "new"), "");

    // A missing parent folder makes the open fail instead of creating the path.
    EXPECT_EQ(openFileForWriting((folder / "no-such-folder/x").c_str()), noFileHandle);
    expectErrorRecorded();
}

TEST_F(PlatformFiles, TruncatingCutsAtTheCurrentPosition)
{
    ASSERT_TRUE(TemporaryFolder::writeFile(folder / "f", "0123456789"));
    const FileHandle file = openFileForWriting((folder / "f").c_str());
    ASSERT_NE(file, noFileHandle);
    EXPECT_EQ(seekFile(file, 4, SeekOrigin::start), 4);
    // Truncation keeps bytes 0 to 3 and leaves the position at 4.
    EXPECT_TRUE(truncateFileAtPosition(file));
    EXPECT_EQ(seekFile(file, 0, SeekOrigin::current), 4);
    closeFile(file);
    EXPECT_EQ(TemporaryFolder::readFile(folder / "f"), "0123");
}

TEST_F(PlatformFiles, SeekBeforeTheStartFails)
{
    ASSERT_TRUE(TemporaryFolder::writeFile(folder / "f", "01"));
    const FileHandle file = openFileForReading((folder / "f").c_str());
    ASSERT_NE(file, noFileHandle);
    // A negative absolute position is rejected with -1 and a recorded error.
    EXPECT_EQ(seekFile(file, -5, SeekOrigin::start), -1);
    expectErrorRecorded();
    closeFile(file);
}

#ifndef _WIN32

TEST_F(PlatformFiles, WriteToAFullDeviceIsAFailure)
{
    // Every write to /dev/full fails for lack of space; the test is skipped where the device
    // cannot be opened.
    const FileHandle file = openFileForWriting("/dev/full");
    if (file == noFileHandle)
        GTEST_SKIP() << "/dev/full is not available";
    const TransferResult result = writeToFile(file, "abc", 3);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.bytes, 0);
    expectErrorRecorded();
    closeFile(file);
}

// A file-size limit makes the system accept only part of a write: the layer
// must keep the part it took, go on, and report the failure that follows.
TEST_F(PlatformFiles, WriteCutShortByAFileSizeLimitReportsWhatWasWritten)
{
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, writing past the limit returns an error instead of ending the process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    limited.rlim_cur = 1000;

    const FileHandle file = openFileForWriting((folder / "limited").c_str());
    ASSERT_NE(file, noFileHandle);
    // The limit is lowered only after the open and restored right after the write, before any
    // check can stop the test.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string bytes(3000, 'x');
    const TransferResult result = writeToFile(file, bytes.data(), static_cast<int64_t>(bytes.size()));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(result.ok);
    // The system takes 1000 of the 3000 bytes and refuses the rest, so the result counts the 1000
    // written but is not ok.
    EXPECT_EQ(result.bytes, 1000);
    expectErrorRecorded();
    closeFile(file);
}

#endif

TEST_F(PlatformFiles, AttributesTellDirectoriesRegularFilesAndOthersApart)
{
    ASSERT_TRUE(TemporaryFolder::writeFile(folder / "file", "x"));
    struct Case
    {
        std::string path;
        uint32_t attributes;
    } cases[] = {
        {folder.path(), FileAttributes::directory},
        {folder / "file", FileAttributes::normal},
        {folder / "missing", FileAttributes::invalid},
        {"", FileAttributes::invalid},
#ifndef _WIN32
        {"/dev/null", FileAttributes::device},
#endif
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        // The read-only bit is masked off on both sides, since it depends on the file's
        // permissions rather than its kind.
        EXPECT_EQ(getFileAttributes(c.path.c_str()) & ~FileAttributes::readOnly,
                  c.attributes & ~FileAttributes::readOnly);
    }
    EXPECT_EQ(getFileAttributes(nullptr), FileAttributes::invalid);

    int64_t size = -1;
    EXPECT_TRUE(getFileSize((folder / "file").c_str(), size));
    EXPECT_EQ(size, 1);
    EXPECT_FALSE(getFileSize((folder / "missing").c_str(), size));
    // A failed size query sets size to 0, overwriting the 1 left by the previous call.
    EXPECT_EQ(size, 0);
}

TEST_F(PlatformFiles, CreateNewFileRefusesAnExistingEntry)
{
    EXPECT_TRUE(createNewFile((folder / "fresh").c_str()));
    EXPECT_FALSE(createNewFile((folder / "fresh").c_str()));
    expectErrorRecorded();
    // An existing folder also counts as an existing entry.
    EXPECT_FALSE(createNewFile(folder.path().c_str()));
}

TEST_F(PlatformFiles, FoldersAndFilesAreCreatedAndRemoved)
{
    EXPECT_TRUE(createDirectory((folder / "d").c_str()));
    EXPECT_FALSE(createDirectory((folder / "d").c_str()));
    expectErrorRecorded();
    ASSERT_TRUE(TemporaryFolder::writeFile(folder / "d/f", "x"));
    setLastError(0);
    // Removing a folder that still holds a file fails and records why.
    EXPECT_FALSE(removeDirectory((folder / "d").c_str())); // not empty
    expectErrorRecorded();
    EXPECT_TRUE(deleteFile((folder / "d/f").c_str()));
    EXPECT_TRUE(removeDirectory((folder / "d").c_str()));
    EXPECT_FALSE(TemporaryFolder::exists(folder / "d"));
    // The file is already gone, so deleting it again fails.
    EXPECT_FALSE(deleteFile((folder / "d/f").c_str()));
}

TEST_F(PlatformFiles, RenameReplacesTheTargetInOneStep)
{
    ASSERT_TRUE(TemporaryFolder::writeFile(folder / "target", "old content"));
    ASSERT_TRUE(TemporaryFolder::writeFile(folder / "temp", "new"));
    EXPECT_TRUE(renameFile((folder / "temp").c_str(), (folder / "target").c_str()));
    EXPECT_EQ(TemporaryFolder::readFile(folder / "target"), "new");
    EXPECT_FALSE(TemporaryFolder::exists(folder / "temp"));
    // The source no longer exists, so a second rename fails.
    EXPECT_FALSE(renameFile((folder / "temp").c_str(), (folder / "target").c_str()));
    expectErrorRecorded();
}

TEST_F(PlatformFiles, RenameWithoutReplacingMovesAFolderOnlyWhereNothingIs)
{
    ASSERT_TRUE(TemporaryFolder::makeFolder(folder / "made"));
    ASSERT_TRUE(TemporaryFolder::writeFile(folder / "made/a.bank", "a"));

    // Whatever is at the target stays as it was, an empty folder too (a plain
    // rename would replace that one).
    ASSERT_TRUE(TemporaryFolder::makeFolder(folder / "empty"));
    ASSERT_TRUE(TemporaryFolder::makeFolder(folder / "full"));
    ASSERT_TRUE(TemporaryFolder::writeFile(folder / "full/b.bank", "b"));
    ASSERT_TRUE(TemporaryFolder::writeFile(folder / "file", "f"));
    for (const char* taken : {"empty", "full", "file"})
    {
        SCOPED_TRACE(taken);
        setLastError(0);
        EXPECT_FALSE(renameWithoutReplacing((folder / "made").c_str(), (folder / taken).c_str()));
        // Each occupied target, whether an empty folder, a full folder or a file, fails with an
        // already-exists code, and the source folder keeps its content.
        EXPECT_TRUE(isAlreadyExistsError(getLastError())) << getLastError();
        EXPECT_EQ(TemporaryFolder::readFile(folder / "made/a.bank"), "a");
    }
    EXPECT_EQ(getFileAttributes((folder / "empty").c_str()) & FileAttributes::directory, FileAttributes::directory);
    EXPECT_EQ(TemporaryFolder::readFile(folder / "full/b.bank"), "b");
    EXPECT_EQ(TemporaryFolder::readFile(folder / "file"), "f");

    // With nothing at the target the folder moves along with its files.
    EXPECT_TRUE(renameWithoutReplacing((folder / "made").c_str(), (folder / "Banks").c_str()));
    EXPECT_EQ(TemporaryFolder::readFile(folder / "Banks/a.bank"), "a");
    EXPECT_FALSE(TemporaryFolder::exists(folder / "made"));
}

TEST_F(PlatformFiles, DirectorySearchListsEveryEntryIncludingDots)
{
    ASSERT_TRUE(TemporaryFolder::writeFile(folder / "a.bank", "x"));
    ASSERT_TRUE(TemporaryFolder::writeFile(folder / "b.bank", "x"));
    ASSERT_TRUE(TemporaryFolder::makeFolder(folder / "sub"));

    DirectorySearch search;
    ASSERT_TRUE(search.open(folder.path().c_str()));
    std::vector<std::string> names;
    std::string name;
    while (search.next(name))
        names.push_back(name);
    // Sorted because the listing order is not fixed; the . and .. entries are expected among the
    // names.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.bank", "b.bank", "sub"}));
    // After the last entry next keeps returning false.
    EXPECT_FALSE(search.next(name));
}

TEST_F(PlatformFiles, FailedDirectorySearchClosesNothingItDidNotOpen)
{
    // Another file that is open while a search fails must stay open.
    ASSERT_TRUE(TemporaryFolder::writeFile(folder / "keep", "x"));
    const FileHandle kept = openFileForReading((folder / "keep").c_str());
    ASSERT_NE(kept, noFileHandle);
    {
        DirectorySearch search;
        EXPECT_FALSE(search.open((folder / "missing").c_str()));
        expectErrorRecorded();
        EXPECT_FALSE(search.isOpen());
        std::string name;
        EXPECT_FALSE(search.next(name));
        // Closing a search that never opened must do nothing.
        search.close();
    }
    {
        DirectorySearch onAFile;
        EXPECT_FALSE(onAFile.open((folder / "keep").c_str()));
    }
    // The failed opens and the destructors of both searches must not have closed this unrelated
    // handle.
    EXPECT_TRUE(TemporaryFolder::isDescriptorOpen(kept));
    closeFile(kept);
}

TEST_F(PlatformFiles, CurrentDirectoryAndExecutableAreAbsolute)
{
    const std::string original = TemporaryFolder::currentDirectory();
    ASSERT_FALSE(original.empty());
    ASSERT_TRUE(TemporaryFolder::changeDirectory(folder.path()));
    const std::string current = getCurrentDirectory();
    // Compared with the canonical form of the folder path, not the path as given.
    EXPECT_EQ(current, TemporaryFolder::canonical(folder.path()));
    EXPECT_TRUE(Vantor::File::isAbsolutePath(Vantor::String(current.c_str()))) << current;
    // Restores the original directory so later tests are not affected by the change.
    EXPECT_TRUE(TemporaryFolder::changeDirectory(original));

    const std::string executable = getExecutableFile();
    ASSERT_FALSE(executable.empty());
    EXPECT_TRUE(Vantor::File::isAbsolutePath(Vantor::String(executable.c_str()))) << executable;
    EXPECT_EQ(getFileAttributes(executable.c_str()) & FileAttributes::normal, FileAttributes::normal);
    // An address inside this program maps to the executable file, while a null address maps to an
    // empty string.
    EXPECT_EQ(getModuleFileContaining(reinterpret_cast<const void*>(&getExecutableFile)), executable);
    EXPECT_EQ(getModuleFileContaining(nullptr), "");
}
