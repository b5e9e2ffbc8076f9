/*
 * Checks how the path type normalises, resolves and splits path text, expands location tokens and
 * finds special locations, and how it creates, deletes, walks, compares, replaces, copies and
 * moves entries on disk. Each case builds paths through native() or the fixture's at(), so one
 * expected table serves both Windows and POSIX. The Files fixture owns a fresh TemporaryFolder per
 * test, and text() turns results into std::string for comparison. InFolder changes the process's
 * working directory for the tests that resolve relative paths, so those tests must not run
 * concurrently with others that depend on it.
 */
#include "core/Array.h"
#include "core/File.h"

#include "core/TemporaryFolder.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using QuarnetTest::TemporaryFolder;
using Vantor::DirectoryIterator;
using Vantor::File;
using Vantor::OperationResult;
using Vantor::String;

namespace
{

// A null String maps to a marker that no real path equals, so a null result never passes as an
// empty one.
std::string text(const String& s)
{
    // Copies exactly byteLength() bytes rather than stopping at a terminator, so embedded zero
    // bytes survive.
    return s.isNull() ? std::string("<no text>") : std::string(s.getBytes(), static_cast<size_t>(s.byteLength()));
}

std::string pathOf(const File& f)
{
    return text(f.path);
}

// A path text written the POSIX way in the system's own form: on Windows
// rooted on drive C with backslashes ("/" alone is "C:", the drive's root).
std::string native(std::string posix)
{
#ifdef _WIN32
    // Example: "/a/b" becomes "\a\b" here, then "C:\a\b" below; "/" becomes "\" and then "C:".
    std::replace(posix.begin(), posix.end(), '/', '\\');
    if (!posix.empty() && posix[0] == '\\')
        posix = posix == "\\" ? "C:" : "C:" + posix;
#endif
    return posix;
}

// Used when building expected paths so they match what the path type produces on each system.
const std::string sep = TemporaryFolder::separator;

// Runs a test body with the process's current directory set to a folder.
class InFolder
{
public:
    // Saves the current directory before changing it, and the destructor restores it. As a local
    // in a test body it is destroyed before the fixture's temporary folder is removed, so the
    // process never sits inside a deleted folder. EXPECT rather than ASSERT is used because ASSERT
    // cannot be used in a constructor or destructor.
    explicit InFolder(const std::string& folder) : original(TemporaryFolder::currentDirectory())
    {
        EXPECT_TRUE(TemporaryFolder::changeDirectory(folder));
    }
    ~InFolder() { EXPECT_TRUE(TemporaryFolder::changeDirectory(original)); }

private:
    std::string original;
};

#ifndef _WIN32
mode_t modeOf(const std::string& path)
{
    struct stat info;
    // Keeps permission, setuid, setgid and sticky bits only, dropping the file-type bits; a failed
    // stat yields 0, which no tested mode equals.
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : mode_t(0);
}
#endif

class Files : public ::testing::Test
{
protected:
    // Every test relies on the temporary folder having been made; an empty path means it was not.
    void SetUp() override { ASSERT_FALSE(folder.path().empty()); }

    // Joins the name onto the temporary folder, so nested names like "a/b" stay under it.
    std::string at(const std::string& name) const { return folder / name; }

    TemporaryFolder folder;
};

} // namespace

TEST(FilePaths, SeparatorIsTheSystems)
{
#ifdef _WIN32
    EXPECT_EQ(text(File::separatorString), "\\");
#else
    EXPECT_EQ(text(File::separatorString), "/");
#endif
}

TEST(FilePaths, AbsolutePathsAreNormalised)
{
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"/home/x/Documents/", "/home/x/Documents"},
        {"/home/x/Documents///", "/home/x/Documents"},
        {"/", "/"},
        {"//", "/"},
        {"/a/./b/../c", "/a/./b/../c"}, // inner dots stay as they are
        {"", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(native(c.in));
        // Both input and expectation pass through native(), so trailing separators are stripped, a
        // run of separators at the root collapses to one, and inner "." and ".." segments are left
        // untouched.
        EXPECT_EQ(pathOf(File(native(c.in).c_str())), native(c.out));
    }
#ifdef _WIN32
    // Forward slashes and other drives.
    EXPECT_EQ(pathOf(File("D:/Banks/Rock.bank")), "D:\\Banks\\Rock.bank");
    // A drive root keeps its letter case and loses its trailing separator, matching "/" mapping to
    // "C:".
    EXPECT_EQ(pathOf(File("d:\\")), "d:");
    EXPECT_EQ(pathOf(File("\\\\server\\share\\")), "\\\\server\\share");
#endif
    // A null String gives an empty path text, not a null one, as the next line checks.
    EXPECT_EQ(pathOf(File(String())), "");
    EXPECT_FALSE(File(String()).path.isNull());
}

TEST_F(Files, RelativePathsResolveAgainstTheCurrentDirectory)
{
    ASSERT_TRUE(TemporaryFolder::makeFolder(at("work")));
    // The canonical form is needed because the expectations are compared against what the current
    // directory resolves to, which may differ from the raw temporary path.
    const std::string work = TemporaryFolder::canonical(at("work"));
    // The parent is the text up to the last separator: for a work folder ".../x/work" this gives
    // ".../x".
    const std::string parent = work.substr(0, work.rfind(sep));
    // Relative inputs below resolve against this folder only while inWork is alive.
    InFolder inWork(work);
    struct Case
    {
        const char* in;
        std::string out;
    } cases[] = {
        {"a.bank", work + sep + "a.bank"},
        {"./a.bank", work + sep + "a.bank"},
        {"../a.bank", parent + sep + "a.bank"},
        {"Banks/", work + sep + "Banks"},
        {".", work + sep + "."},
        {"x${documents}", work + sep + "x${documents}"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.in);
        // A leading "./" or "../" is resolved, but "." on its own is kept as a segment, and a
        // token that is not at the start stays literal.
        EXPECT_EQ(pathOf(File(c.in)), c.out);
    }
    EXPECT_EQ(pathOf(File::getCurrentWorkingDirectory()), work);
    EXPECT_EQ(pathOf(File::getSpecialLocation(File::currentWorkingDirectory)), work);
}

TEST(FilePaths, ChildFilesResolveLeadingDotsWithoutLeavingTheText)
{
    // On Windows this becomes "C:\data", so the expectations below name drive C.
    const File data(native("/data").c_str());
    struct Case
    {
        const char* relative;
        const char* out;
    } cases[] = {
        {"./Banks/x.bank", "/data/Banks/x.bank"},
        {"../y", "/y"},
        {"/z", "/z"}, // absolute: C:\\z on Windows
        {"..", "/"},
        {"../..", "/"},
        {".", "/data/."},
        {"./", "/data"},
        {"", "/data"},
        {".bank", "/data/.bank"},
        {"...x", "/data/...x"},
        {"..x", "/data/..x"},
        {"./../Banks", "/Banks"},
        {"a/../b", "/data/a/../b"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(native(c.relative));
        // ".." moves up one level and stops at the root, so "../.." from "/data" is "/"; names
        // that merely start with dots, such as "..x" or ".bank", are plain children, and dots
        // after the first plain segment stay as written.
        EXPECT_EQ(pathOf(data.getChildFile(native(c.relative).c_str())), native(c.out));
    }
#ifdef _WIN32
    // Forward slashes in what follows the leading dots, and another drive.
    EXPECT_EQ(pathOf(data.getChildFile("./Banks/x.bank")), "C:\\data\\Banks\\x.bank");
    EXPECT_EQ(pathOf(data.getChildFile("../Banks/x.bank")), "C:\\Banks\\x.bank");
    EXPECT_EQ(pathOf(data.getChildFile("D:\\Banks")), "D:\\Banks");
#endif
    EXPECT_EQ(pathOf(File(native("/").c_str()).getChildFile("../x")), native("/x"));
    EXPECT_EQ(pathOf(File(native("/").c_str()).getChildFile("x")), native("/x"));
    EXPECT_EQ(pathOf(data.getChildFile(String())), native("/data"));
    // A null path stays null through getChildFile, unlike an empty relative part, which returns
    // the folder itself.
    EXPECT_TRUE(File().getChildFile("x").path.isNull());
}

TEST(FilePaths, ParentsNamesExtensionsAndSeparators)
{
    EXPECT_EQ(pathOf(File(native("/b/x.bank").c_str()).getParentDirectory()), native("/b"));
    EXPECT_EQ(pathOf(File(native("/b").c_str()).getParentDirectory()), native("/"));
    // The root is its own parent, so walking upward always ends there.
    EXPECT_EQ(pathOf(File(native("/").c_str()).getParentDirectory()), native("/"));
    EXPECT_TRUE(File().getParentDirectory().path.isNull());

    EXPECT_EQ(text(File(native("/b/x.bank").c_str()).getFileName()), "x.bank");
#ifdef _WIN32
    EXPECT_EQ(text(File("C:").getFileName()), "C:"); // a drive's root is its own name
#else
    EXPECT_EQ(text(File("/").getFileName()), "");
#endif
    EXPECT_EQ(text(File("").getFileName()), "");
    EXPECT_EQ(text(File().getFileName()), "<null>");

    struct Case
    {
        const char* path;
        const char* withDot;
        const char* withoutDot;
    } cases[] = {
        {"/b/x.bank", ".bank", "bank"}, {"/b.d/x", "", ""}, {"/b/.bank", ".bank", "bank"}, {"/b/x.", ".", ""},
        {"/b/x.tar.gz", ".gz", "gz"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(native(c.path));
        EXPECT_EQ(text(File(native(c.path).c_str()).getFileExtension(true)), c.withDot);
        EXPECT_EQ(text(File(native(c.path).c_str()).getFileExtension(false)), c.withoutDot);
    }

    // A separator is added only when missing, so the POSIX root stays "/" while a Windows drive
    // gets one.
    EXPECT_EQ(text(File(native("/a").c_str()).withTrailingSeparator()), native("/a/"));
#ifdef _WIN32
    EXPECT_EQ(text(File("C:").withTrailingSeparator()), "C:\\");
#else
    EXPECT_EQ(text(File("/").withTrailingSeparator()), "/");
#endif

    EXPECT_TRUE(File::isAbsolutePath(native("/x").c_str()));
    EXPECT_FALSE(File::isAbsolutePath("x/y"));
    EXPECT_FALSE(File::isAbsolutePath(""));
    EXPECT_FALSE(File::isAbsolutePath(String()));
#ifdef _WIN32
    EXPECT_TRUE(File::isAbsolutePath("C:\\x"));
    EXPECT_TRUE(File::isAbsolutePath("\\\\server\\share"));
    // On Windows a path needs a drive or a server prefix to be absolute, so a leading separator
    // alone is not enough.
    EXPECT_FALSE(File::isAbsolutePath("/x"));
    EXPECT_FALSE(File::isAbsolutePath("\\x"));
#else
    EXPECT_FALSE(File::isAbsolutePath("C:\\x"));
#endif
}

TEST(FileEquality, IgnoresLetterCaseAndNeverMatchesNull)
{
    // Equality ignores letter case in every part of the path; a null path equals nothing, itself
    // included.
    EXPECT_TRUE(File(native("/a/Bank.bank").c_str()) == File(native("/a/bank.BANK").c_str()));
    EXPECT_FALSE(File(native("/a/b").c_str()) == File(native("/a/c").c_str()));
    EXPECT_FALSE(File() == File());
    EXPECT_FALSE(File(native("/a").c_str()) == File());
}

TEST(LocationTokens, AreRecognisedExactlyAndInOrder)
{
    const char* tokens[] = {"${home}",
                            "${documents}",
                            "${desktop}",
                            "${music}",
                            "${videos}",
                            "${pictures}",
                            "${user_application_data}",
                            "${common_application_data}",
                            "${programs}",
                            "${temp}",
                            "${current_executable_file}",
                            "${current_application_file}",
                            "${current_working_directory}",
                            "${invoked_executable_file}",
                            "${host_application_path}"};
    // The position in the token table is the location kind, so the loop bound 15 must match the
    // table's length; lookups are case-sensitive and need the closing brace.
    for (int kind = 0; kind < 15; ++kind)
        EXPECT_EQ(File::parseLocationToken(tokens[kind]), kind) << tokens[kind];
    EXPECT_EQ(File::parseLocationToken("${HOME}"), -1);
    EXPECT_EQ(File::parseLocationToken("${home"), -1);
    EXPECT_EQ(File::parseLocationToken(""), -1);
    EXPECT_EQ(File::parseLocationToken(String()), -1);
}

TEST(LocationTokens, ExpandOnlyAKnownTokenAtTheStart)
{
    const std::string documents = pathOf(File::getSpecialLocation(File::userDocumentsDirectory));
    ASSERT_FALSE(documents.empty());
    // Expansion replaces only the token and keeps the rest of the text as written, with "/", while
    // constructing a File also normalises separators and drops the trailing one.
    EXPECT_EQ(text(File::expandLocationTokens("${documents}/Banks")), documents + "/Banks");
    EXPECT_EQ(pathOf(File("${documents}/Banks/")), documents + sep + "Banks");

    // Anything else stays as it is.
    const char* unchanged[] = {"x${documents}", "${unknown}/x", "${documents", "/a/${temp}", "$documents"};
    for (const char* t : unchanged)
        EXPECT_EQ(text(File::expandLocationTokens(t)), t) << t;
    // Only a known token at the very start is replaced; a null input stays null.
    EXPECT_TRUE(File::expandLocationTokens(String()).isNull());

    const std::string temp = pathOf(File::getSpecialLocation(File::tempDirectory));
    EXPECT_EQ(pathOf(File("${temp}")), temp);
}

TEST(SpecialLocations, FollowTheEnvironmentOfTheTests)
{
    struct Case
    {
        int kind;
        const char* variable;
    } cases[] = {
        {File::commonApplicationDataDirectory, "VANTOR_COMMON_APPDATA"},
#ifdef _WIN32
        {File::userHomeDirectory, "USERPROFILE"},
        {File::tempDirectory, "TMP"},
        {File::userApplicationDataDirectory, "APPDATA"},
#else
        {File::userHomeDirectory, "HOME"},
        {File::tempDirectory, "TMPDIR"},
        {File::userApplicationDataDirectory, "XDG_CONFIG_HOME"},
#endif
    };
    for (const Case& c : cases)
    {
        const char* value = std::getenv(c.variable);
        // Only variables that are set to an absolute path are compared, because a relative value
        // would be resolved against the current directory by File(value).
        if (value == nullptr || !File::isAbsolutePath(value))
            continue;
        SCOPED_TRACE(c.variable);
        EXPECT_EQ(pathOf(File::getSpecialLocation(c.kind)), pathOf(File(value)));
    }
    // Each of the 15 kinds yields a non-null absolute path, while kinds outside 0 to 14 yield a
    // null path.
    for (int kind = 0; kind < 15; ++kind)
    {
        SCOPED_TRACE(kind);
        const File location = File::getSpecialLocation(kind);
        ASSERT_FALSE(location.path.isNull());
        EXPECT_TRUE(File::isAbsolutePath(location.path));
    }
    EXPECT_TRUE(File::getSpecialLocation(-1).path.isNull());
    EXPECT_TRUE(File::getSpecialLocation(15).path.isNull());

    const File executable = File::getSpecialLocation(File::currentExecutableFile);
    EXPECT_TRUE(executable.isRegularFile());
#ifdef _WIN32
    EXPECT_EQ(text(executable.getFileName()), "core_tests.exe");
#else
    EXPECT_EQ(text(executable.getFileName()), "core_tests");
#endif
    EXPECT_EQ(pathOf(File::getSpecialLocation(File::hostApplicationPath)), pathOf(executable));
    // Looking up the module that contains getModuleFile gives the test executable, so the library
    // code is linked into it.
    EXPECT_EQ(pathOf(File::getModuleFile(reinterpret_cast<const void*>(&File::getModuleFile))), pathOf(executable));
}

TEST_F(Files, KindsOfEntriesAreToldApart)
{
    ASSERT_TRUE(TemporaryFolder::writeFile(at("file"), "abc"));
    struct Case
    {
        std::string path;
        bool exists, directory, regular;
    } cases[] = {
        {folder.path(), true, true, false}, {at("file"), true, false, true}, {at("missing"), false, false, false},
        {"", false, false, false},
#ifndef _WIN32
        {"/dev/null", true, false, false},
#endif
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const File f(c.path.c_str());
        EXPECT_EQ(f.exists(), c.exists);
        EXPECT_EQ(f.isDirectory(), c.directory);
        EXPECT_EQ(f.isRegularFile(), c.regular);
    }
    // A null path reports the invalid attribute value, and a missing file reports size 0 rather
    // than an error.
    EXPECT_EQ(File().getAttributes(), Vantor::Platform::FileAttributes::invalid);
    EXPECT_FALSE(File().exists());
    EXPECT_EQ(File(at("file").c_str()).getSize(), 3);
    EXPECT_EQ(File(at("missing").c_str()).getSize(), 0);
}

TEST_F(Files, CreateMakesMissingParentsAndLeavesExistingFilesAlone)
{
    const File nested(at("one/two/f.txt").c_str());
    const OperationResult created = nested.create();
    EXPECT_TRUE(created.success);
    // create() builds the missing parents "one" and "two" before making an empty file.
    EXPECT_EQ(text(created.message), "OK");
    EXPECT_TRUE(File(at("one/two").c_str()).isDirectory());
    EXPECT_TRUE(nested.isRegularFile());
    EXPECT_EQ(nested.getSize(), 0);

    ASSERT_TRUE(TemporaryFolder::writeFile(at("kept"), "content"));
    const OperationResult again = File(at("kept").c_str()).create();
    EXPECT_TRUE(again.success);
    // An existing file is a success with its own message, and its content is left as it was.
    EXPECT_EQ(text(again.message), "File already exists");
    EXPECT_EQ(TemporaryFolder::readFile(at("kept")), "content");

    // A parent that is a file cannot become a folder.
    const OperationResult blocked = File(at("kept/child").c_str()).create();
    EXPECT_FALSE(blocked.success);
    // Failure is reported through the result's message text, not only through the flag.
    EXPECT_GT(blocked.message.length(), 0);

    EXPECT_FALSE(File("").create().success);
    EXPECT_FALSE(File().create().success);
}

TEST_F(Files, CreateDirectoryBuildsTheWholeChain)
{
    const File deep(at("a/b/c").c_str());
    const OperationResult created = deep.createDirectory();
    EXPECT_TRUE(created.success);
    EXPECT_EQ(text(created.message), "OK");
    EXPECT_TRUE(deep.isDirectory());

    const OperationResult again = deep.createDirectory();
    EXPECT_TRUE(again.success);
    // Asking again for an existing folder succeeds with a distinct message.
    EXPECT_EQ(text(again.message), "Directory already exists");

    ASSERT_TRUE(TemporaryFolder::writeFile(at("plain"), "x"));
    const OperationResult overFile = File(at("plain").c_str()).createDirectory();
    EXPECT_FALSE(overFile.success);
    EXPECT_GT(overFile.message.length(), 0);

    // The folder made is the one named without the trailing spaces, as the next line checks.
    EXPECT_TRUE(File::createDirectoryAtPath(String((at("spaced") + "  ").c_str())).success);
    EXPECT_TRUE(File(at("spaced").c_str()).isDirectory());

    EXPECT_FALSE(File().createDirectory().success);
    EXPECT_FALSE(File("").createDirectory().success);
}

// Several instances starting at once (threads of one host, or programs) make
// the same folders: each finds the folder it asked for, whoever made it.
TEST_F(Files, ThreadsMakingTheSameFoldersAtOnceAllSucceed)
{
    // Eight threads over 40 rounds; each round uses a fresh path, so none of the five folders
    // exists before the threads start.
    constexpr int threads = 8;
    for (int round = 0; round < 40; ++round)
    {
        const std::string deep = at("r" + std::to_string(round) + "/a/b/c/d");
        std::atomic<int> ready{0};
        // Results start as ok and each thread writes only its own slot, so no lock is needed; the
        // joins below come before any slot is read.
        std::vector<OperationResult> results(threads, OperationResult::ok());
        std::vector<std::thread> makers;
        for (int i = 0; i < threads; ++i)
            makers.emplace_back(
                [&, i]
                {
                    // A spin barrier: no thread calls createDirectory until all have started, so
                    // the calls overlap as much as possible.
                    ready.fetch_add(1);
                    while (ready.load() < threads)
                        std::this_thread::yield();
                    results[static_cast<size_t>(i)] = File(deep.c_str()).createDirectory();
                });
        for (std::thread& t : makers)
            t.join();
        for (const OperationResult& result : results)
            ASSERT_TRUE(result.success) << "round " << round << ": " << text(result.message);
        EXPECT_TRUE(File(deep.c_str()).isDirectory());
    }
}

TEST_F(Files, DeleteRemovesFilesAndEmptyFoldersOnly)
{
    ASSERT_TRUE(TemporaryFolder::writeFile(at("f"), "x"));
    ASSERT_TRUE(TemporaryFolder::makeFolder(at("empty")));
    ASSERT_TRUE(TemporaryFolder::makeFolder(at("full")));
    ASSERT_TRUE(TemporaryFolder::writeFile(at("full/f"), "x"));

    struct Case
    {
        std::string path;
        bool success;
        bool remains;
    } cases[] = {
        {at("f"), true, false},
        {at("empty"), true, false},
        {at("full"), false, true},
        {at("missing"), true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const OperationResult r = File(c.path.c_str()).deleteFile();
        EXPECT_EQ(r.success, c.success);
        // deleteFile leaves the message null whether it succeeds or fails; a missing path counts
        // as success, and a non-empty folder is refused and stays.
        EXPECT_TRUE(r.message.isNull());
        EXPECT_EQ(TemporaryFolder::exists(c.path), c.remains);
    }
    EXPECT_TRUE(File().deleteFile().success);
}

TEST_F(Files, DirectoryWalkListsEveryEntryOfTheFolder)
{
    ASSERT_TRUE(TemporaryFolder::writeFile(at("a.bank"), "x"));
    ASSERT_TRUE(TemporaryFolder::writeFile(at("B.bank"), "x"));
    ASSERT_TRUE(TemporaryFolder::makeFolder(at("sub")));

    // Starting from a file walks the folder that contains it, so both starts list the same
    // entries.
    for (const std::string& start : {folder.path(), at("a.bank")})
    {
        SCOPED_TRACE(start);
        DirectoryIterator it(File(start.c_str()));
        std::vector<std::string> names;
        while (it.hasEntry)
        {
            const File f = it.next();
            // Each entry's parent is the walked folder, including the "." and ".." entries.
            EXPECT_EQ(pathOf(f.getParentDirectory()), folder.path());
            names.push_back(text(f.getFileName()));
        }
        // The walk order is not fixed, so names are sorted first; byte order puts "B.bank" before
        // "a.bank".
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{".", "..", "B.bank", "a.bank", "sub"}));
        // Once the walk is exhausted, next() returns a null path rather than repeating an entry.
        EXPECT_TRUE(it.next().path.isNull());
    }
}

TEST_F(Files, FailedDirectoryWalkClosesNothingItDidNotOpen)
{
    ASSERT_TRUE(TemporaryFolder::writeFile(at("keep"), "x"));
    // This handle is opened before the failing walks and must still be open after their iterators
    // are destroyed.
    const Vantor::Platform::FileHandle kept = Vantor::Platform::openFileForReading(at("keep").c_str());
    ASSERT_NE(kept, Vantor::Platform::noFileHandle);
    {
        DirectoryIterator it(File(at("missing/inner").c_str()));
        // A walk of a missing folder, or of a null path, has no entry from the start.
        EXPECT_EQ(it.hasEntry, 0);
        EXPECT_TRUE(it.next().path.isNull());
    }
    {
        DirectoryIterator none{File()};
        EXPECT_EQ(none.hasEntry, 0);
    }
    EXPECT_TRUE(TemporaryFolder::isDescriptorOpen(kept));
    Vantor::Platform::closeFile(kept);
}

TEST_F(Files, ComparatorPutsFoldersFirstThenNamesWithoutCase)
{
    ASSERT_TRUE(TemporaryFolder::writeFile(at("b.bank"), "x"));
    ASSERT_TRUE(TemporaryFolder::writeFile(at("A.bank"), "x"));
    ASSERT_TRUE(TemporaryFolder::writeFile(at("c.bank"), "x"));
    ASSERT_TRUE(TemporaryFolder::makeFolder(at("zfolder")));

    const auto& comparator = File::CaseInsensitiveTypeAndNameComparator::getInstance();
    // getInstance returns the same object on each call.
    EXPECT_EQ(&comparator, &File::CaseInsensitiveTypeAndNameComparator::getInstance());

    // The way banks are listed: walk the folder into an array, then sort it.
    Vantor::Array<File> files;
    DirectoryIterator it(File(folder.path().c_str()));
    while (it.hasEntry)
        files.add(it.next());
    // Six entries: ".", "..", three files and one folder.
    ASSERT_EQ(files.size, 6);
    // The sort bounds are inclusive, hence size - 1 as the last index.
    files.sort(comparator, 0, files.size - 1);
    std::vector<std::string> names;
    for (int i = 0; i < files.size; ++i)
        names.push_back(text(files[i].getFileName()));
    // Folders, "." and ".." among them, sort before files, and files sort by name ignoring case.
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "zfolder", "A.bank", "b.bank", "c.bank"}));
    // addIfNotAlreadyThere uses File equality, which ignores case, so a differently cased path is
    // not added.
    EXPECT_FALSE(files.addIfNotAlreadyThere(File(at("a.BANK").c_str())));

    const File a(at("A.bank").c_str()), b(at("b.bank").c_str()), sub(at("zfolder").c_str());
    // compare returns exactly -1, 0 or 1.
    EXPECT_EQ(comparator.compare(a, b), -1);
    EXPECT_EQ(comparator.compare(b, a), 1);
    EXPECT_EQ(comparator.compare(a, sub), 1);
    EXPECT_EQ(comparator.compare(sub, a), -1);
    EXPECT_EQ(comparator.compare(a, File(at("a.BANK").c_str())), 0); // a missing path is neither kind
    // equals compares only kind and name, ignoring case and folder: the same name elsewhere
    // matches, but a folder with that name does not.
    EXPECT_TRUE(comparator.equals(a, File(native("/elsewhere/a.BANK").c_str())));
    EXPECT_FALSE(comparator.equals(a, b));
    ASSERT_TRUE(TemporaryFolder::makeFolder(at("other")));
    ASSERT_TRUE(TemporaryFolder::makeFolder(at("other/A.bank")));
    EXPECT_FALSE(comparator.equals(a, File(at("other/A.bank").c_str())));
}

TEST_F(Files, ChildLookupFindsAnEntryWhoseNameDiffersOnlyInCase)
{
    ASSERT_TRUE(TemporaryFolder::writeFile(at("My Bank.bank"), "x"));
    const File dir(folder.path().c_str());

#ifdef _WIN32
    // Windows' file names ignore case: the name asked for is the file already.
    EXPECT_EQ(pathOf(dir.findChildIgnoringCase("my bank.BANK")), at("my bank.BANK"));
    EXPECT_EQ(TemporaryFolder::readFile(pathOf(dir.findChildIgnoringCase("my bank.BANK"))), "x");
#else
    // On POSIX the name found on disk is returned with its own spelling, whatever case was asked
    // for.
    EXPECT_EQ(pathOf(dir.findChildIgnoringCase("my bank.BANK")), at("My Bank.bank"));
#endif
    EXPECT_EQ(pathOf(dir.findChildIgnoringCase("My Bank.bank")), at("My Bank.bank"));
    // When nothing matches, the child is named exactly as asked.
    EXPECT_EQ(pathOf(dir.findChildIgnoringCase("Other.bank")), at("Other.bank"));

#ifndef _WIN32
    // With several spellings on disk (a file system whose names keep case
    // apart) the exact one wins, else always the same one.
    ASSERT_TRUE(TemporaryFolder::writeFile(at("my bank.bank"), "y"));
    EXPECT_EQ(pathOf(dir.findChildIgnoringCase("my bank.bank")), at("my bank.bank"));
    EXPECT_EQ(pathOf(dir.findChildIgnoringCase("MY BANK.BANK")), at("My Bank.bank"));
#endif

    // A missing folder gives a plain child without looking at its entries.
    EXPECT_EQ(pathOf(File(at("missing").c_str()).findChildIgnoringCase("x")), at("missing/x"));
}

TEST_F(Files, ReplacingTheContentWritesANewFileAndRenamesIt)
{
    const File target(at("banks/Rock.bank").c_str());
    const OperationResult first = target.replaceWithText("{\n}\n");
    ASSERT_TRUE(first.success) << text(first.message);
    // The missing "banks" folder is made, and each "\n" is written as "\r\n" by default.
    EXPECT_EQ(TemporaryFolder::readFile(at("banks/Rock.bank")), "{\r\n}\r\n");

    const OperationResult second = target.replaceWithText("new");
    ASSERT_TRUE(second.success);
    EXPECT_EQ(TemporaryFolder::readFile(at("banks/Rock.bank")), "new");
    // Only the target remains in the folder, so no temporary file is left after a replacement.
    EXPECT_EQ(TemporaryFolder::entriesOf(at("banks")), std::vector<std::string>{"Rock.bank"});

    EXPECT_TRUE(target.replaceWithText("ab", true, true).success);
    // With both flags set, the file starts with bytes FF FE and each character is followed by a
    // zero byte.
    EXPECT_EQ(TemporaryFolder::readFile(at("banks/Rock.bank")), std::string("\xFF\xFE"
                                                                            "a\0b\0",
                                                                            6));
}

TEST_F(Files, ReplacingWorksForTheLongestFileNames)
{
    // 255 bytes, the longest name; with a character of two bytes across the
    // point where the temporary file's name is cut.
    const std::string name = std::string(63, 'x') + "\xC3\xA9" + std::string(190, 'y');
    ASSERT_EQ(name.size(), 255u);
    ASSERT_TRUE(TemporaryFolder::writeFile(at(name), "old"));
    const OperationResult r = File(at(name).c_str()).replaceWithText("new");
    EXPECT_TRUE(r.success) << text(r.message);
    EXPECT_EQ(TemporaryFolder::readFile(at(name)), "new");
    // Replacing a name of the longest length still succeeds and leaves no temporary file beside
    // it.
    EXPECT_EQ(TemporaryFolder::entriesOf(folder.path()), std::vector<std::string>{name});
}

TEST_F(Files, FailedReplacementKeepsTheOldContentAndLeavesNoTemporaryFile)
{
    ASSERT_TRUE(TemporaryFolder::writeFile(at("Rock.bank"), "old content"));

#ifndef _WIN32
    // The write fails part-way: the file-size limit stops it (Windows has no
    // such limit: a full disk is what stops a write there).
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored so that exceeding the limit makes the write fail with an error instead of
    // ending the process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    // A 100-byte limit makes the 50000-byte write fail part-way.
    limited.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The limit and the handler are restored right after this call, before any EXPECT, so the
    // framework's own output is not limited.
    const OperationResult r = File(at("Rock.bank").c_str()).replaceWithText(String(std::string(50000, 'x').c_str()));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(r.success);
    EXPECT_GT(r.message.length(), 0);
    EXPECT_EQ(TemporaryFolder::readFile(at("Rock.bank")), "old content");
    // The half-written temporary file is removed and the old content is intact.
    EXPECT_EQ(TemporaryFolder::entriesOf(folder.path()), std::vector<std::string>{"Rock.bank"});
#endif

    // The rename fails: a folder stands where the file should go.
    ASSERT_TRUE(TemporaryFolder::makeFolder(at("Jazz.bank")));
    ASSERT_TRUE(TemporaryFolder::writeFile(at("Jazz.bank/inside"), "x"));
    // The target is a folder that is not empty, so putting a file in its place fails.
    const OperationResult overFolder = File(at("Jazz.bank").c_str()).replaceWithText("x");
    EXPECT_FALSE(overFolder.success);
    EXPECT_GT(overFolder.message.length(), 0);
    // The folder and its content stay, and no temporary file is left beside them.
    EXPECT_EQ(TemporaryFolder::entriesOf(folder.path()), (std::vector<std::string>{"Jazz.bank", "Rock.bank"}));

    EXPECT_FALSE(File("").replaceWithText("x").success);
    EXPECT_FALSE(File().replaceWithText("x").success);
}

#ifndef _WIN32
TEST_F(Files, ReplacingKeepsThePermissionsOfTheFileReplaced)
{
    // 0444 is included: a read-only file is still replaced and keeps that mode.
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0644), mode_t(0755), mode_t(0444)})
    {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(TemporaryFolder::writeFile(at("Rock.bank"), "old"));
        ASSERT_EQ(::chmod(at("Rock.bank").c_str(), mode), 0);
        ASSERT_TRUE(File(at("Rock.bank").c_str()).replaceWithText("new").success);
        EXPECT_EQ(TemporaryFolder::readFile(at("Rock.bank")), "new");
        EXPECT_EQ(modeOf(at("Rock.bank")), mode);
        // Removing the file lets each round start from a fresh file before chmod sets its mode.
        ASSERT_EQ(::unlink(at("Rock.bank").c_str()), 0);
    }

    // A new file gets what the process's file-creation mask leaves.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(File(at("New.bank").c_str()).replaceWithText("x").success);
    ::umask(mask);
    EXPECT_EQ(modeOf(at("New.bank")), mode_t(0644));
}
#endif

TEST_F(Files, CopyingKeepsEveryByteAndThePermissionsOfTheOriginal)
{
    // Line feeds stay line feeds, a zero byte and bytes of no UTF-8 stay.
    const std::string bytes = std::string("{\n\"a\" :\r\n 1 }\0\xFF\xEF\xBB\xBF", 17) + std::string(40000, 'x');
    ASSERT_TRUE(TemporaryFolder::writeFile(at("Rock.bank"), bytes));
#ifndef _WIN32
    ASSERT_EQ(::chmod(at("Rock.bank").c_str(), 0600), 0);
#endif
    const OperationResult copied = File(at("Rock.bank").c_str()).copyFileTo(File(at("Rock.bank.copy").c_str()));
    EXPECT_TRUE(copied.success) << text(copied.message);
    EXPECT_EQ(TemporaryFolder::readFile(at("Rock.bank.copy")), bytes);
    EXPECT_EQ(TemporaryFolder::readFile(at("Rock.bank")), bytes);
#ifndef _WIN32
    // The copy takes the original's mode rather than the mask's default.
    EXPECT_EQ(modeOf(at("Rock.bank.copy")), mode_t(0600));
#endif

    // A copy that fails leaves no file behind.
    EXPECT_FALSE(File(at("Missing.bank").c_str()).copyFileTo(File(at("Missing.copy").c_str())).success);
    ASSERT_TRUE(TemporaryFolder::makeFolder(at("Taken")));
    ASSERT_TRUE(TemporaryFolder::writeFile(at("Taken/inside"), "x"));
    // Copying onto a folder that is not empty fails, and the listing below shows no partial or
    // temporary file from either failure.
    EXPECT_FALSE(File(at("Rock.bank").c_str()).copyFileTo(File(at("Taken").c_str())).success);
    EXPECT_EQ(TemporaryFolder::entriesOf(folder.path()),
              (std::vector<std::string>{"Rock.bank", "Rock.bank.copy", "Taken"}));
}

TEST_F(Files, MoveReplacesTheTarget)
{
    ASSERT_TRUE(TemporaryFolder::writeFile(at("from"), "new"));
    ASSERT_TRUE(TemporaryFolder::writeFile(at("to"), "old"));
    EXPECT_TRUE(File(at("from").c_str()).moveFileTo(File(at("to").c_str())).success);
    EXPECT_EQ(TemporaryFolder::readFile(at("to")), "new");
    // The first move took the source away, so this one fails and explains why.
    const OperationResult missing = File(at("from").c_str()).moveFileTo(File(at("to").c_str()));
    EXPECT_FALSE(missing.success);
    EXPECT_GT(missing.message.length(), 0);
}
