// The platform layer's cases that hold on every system, as one table run on
// Linux and Windows alike (each system's path texts in its own column), and
// the cases that matter on Windows: drive letters, non-ASCII names, a
// read-only file, a file another opening holds without sharing, and a bank
// folder on another drive.

#include "core/File.h"
#include "core/FileInputStream.h"
#include "core/InterProcessLock.h"
#include "core/StringBuilder.h"
#include "core/platform/FileLock.h"
#include "core/platform/FileSystem.h"
#include "core/platform/SpecialFolders.h"
#include "core/platform/SystemError.h"

#include "core/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include "core/platform/win32/WideText.h"

#include <windows.h>
#else
#include <clocale>
#include <sys/stat.h>
#endif

using QuarnetTest::TemporaryFolder;
using Vantor::File;
using Vantor::String;
namespace Platform = Vantor::Platform;

namespace
{

std::string text(const String& s)
{
    // A null String turns into a marker, so null and empty are told apart in failure output.
    return s.isNull() ? std::string("<null>") : std::string(s.getBytes(), static_cast<size_t>(s.byteLength()));
}

std::string readWhole(const File& file)
{
    Vantor::FileInputStream in(file.getPath());
    in.open();
    // A failed open shows as a marker text rather than as empty content, so it cannot pass for an
    // empty file.
    return in.getStatus().success ? text(in.readRemaining()) : std::string("<unreadable>");
}

// The current directory's drive ("C:"), for the texts rooted on it.
std::string currentDrive()
{
    const std::string current = Platform::getCurrentDirectory();
    // Keeps everything up to and including the first colon, so "C:\\work" gives "C:"; with no
    // colon, as on POSIX, it gives an empty string.
    const size_t colon = current.find(':');
    return colon == std::string::npos ? std::string() : current.substr(0, colon + 1);
}

// One row: the text given to File, the path File must store, and what isAbsolutePath says of the
// given text.
struct PathCase
{
    const char* given;
    const char* normalised; // "~" stands for the current directory's drive
    bool absolute;
};

#ifdef _WIN32
// Forward slashes become backslashes, repeated and trailing separators go, and a drive root loses
// its backslash ("C:\\" gives "C:"). ".." is kept as text rather than resolved, and a rooted path
// without a drive takes the current drive through the "~" marker.
const PathCase pathCases[] = {
    {"C:\\Users\\Me\\Documents", "C:\\Users\\Me\\Documents", true},
    {"C:/Users/Me/Documents/", "C:\\Users\\Me\\Documents", true},
    {"D:\\Banks\\\\", "D:\\Banks", true},
    {"C:\\", "C:", true},
    {"\\\\server\\share\\Banks\\", "\\\\server\\share\\Banks", true},
    {"//server/share", "\\\\server\\share", false}, // normalised, but not absolute as given
    {"\\Banks", "~\\Banks", false},
    {"C:\\Kelm Audio\\Ünïcødé ☃\\Rock.bank", "C:\\Kelm Audio\\Ünïcødé ☃\\Rock.bank", true},
    {"C:\\a\\..\\b", "C:\\a\\..\\b", true},
};
#else
// On POSIX only repeated and trailing slashes are dropped; "/" itself stays, and ".." stays
// unresolved.
const PathCase pathCases[] = {
    {"/home/me/Documents", "/home/me/Documents", true},
    {"/home/me/Documents//", "/home/me/Documents", true},
    {"/", "/", true},
    {"/Kelm Audio/Ünïcødé ☃/Rock.bank", "/Kelm Audio/Ünïcødé ☃/Rock.bank", true},
    {"/a/../b", "/a/../b", true},
};
#endif

// Names a bank may have: plain, with spaces, and beyond ASCII.
const char* const bankNames[] = {"Rock.bank", "KELM AUDIO.bank", "Ünïcødé ☃ Ω.bank"};

} // namespace

TEST(PlatformTable, PathsTakeTheSystemsNormalisedForm)
{
    for (const PathCase& c : pathCases)
    {
        std::string expected = c.normalised;
        if (expected[0] == '~')
            expected = currentDrive() + expected.substr(1);
        EXPECT_EQ(text(File(c.given).getPath()), expected) << c.given;
        EXPECT_EQ(File::isAbsolutePath(String(c.given)), c.absolute) << c.given;
    }
    // A bare name and an empty string are both relative.
    EXPECT_FALSE(File::isAbsolutePath(String("Banks")));
    EXPECT_FALSE(File::isAbsolutePath(String("")));
    EXPECT_EQ(text(File::separatorString), std::string(1, Platform::pathSeparator));
}

TEST(PlatformTable, ChildAndParentPathsUseTheSystemsSeparator)
{
    const File documents = File::getCurrentWorkingDirectory().getChildFile(String("Documents"));
    const File banks = documents.getChildFile(String("Kelm Audio/Quarnet/../Quarnet/Banks"));
    const std::string sep(1, Platform::pathSeparator);
    // A leading "./" is dropped, giving the documents path, one separator, and "Rock.bank".
    EXPECT_EQ(text(documents.getChildFile(String("./Rock.bank")).getPath()), text(documents.getPath()) + sep + "Rock.bank");
    // A leading "../" climbs one level, so the result's parent is the parent of documents.
    EXPECT_EQ(text(documents.getChildFile(String("../Rock.bank")).getParentDirectory().getPath()),
              text(documents.getParentDirectory().getPath()));
    EXPECT_EQ(text(documents.getChildFile(String("Ünïcødé ☃.bank")).getFileName()), "Ünïcødé ☃.bank");
    // With false the dot is left off, as the expected "bank" shows.
    EXPECT_EQ(text(documents.getChildFile(String("Rock.bank")).getFileExtension(false)), "bank");
    // Resolved from the working directory, the child is absolute even with ".." inside its name.
    EXPECT_TRUE(File::isAbsolutePath(banks.getPath()));
}

TEST(PlatformTable, BankFilesOfEveryNameAreWrittenReplacedListedAndRead)
{
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path().empty());
    // Neither level exists yet, so createDirectory must make both the named folder and Banks
    // inside it.
    const File banks(String((folder / "Kelm Audio" + std::string(1, Platform::pathSeparator) + "Banks").c_str()));
    ASSERT_TRUE(banks.createDirectory().success);
    for (const char* name : bankNames)
    {
        const File bank = banks.getChildFile(String(name));
        ASSERT_TRUE(bank.replaceWithText(String("{\"first\": 1}")).success) << name;
        // Writing twice checks that replaceWithText replaces an existing file; 13 is the byte
        // length of the second text.
        ASSERT_TRUE(bank.replaceWithText(String("{\"second\": 2}")).success) << name;
        EXPECT_EQ(readWhole(bank), "{\"second\": 2}") << name;
        EXPECT_TRUE(bank.isRegularFile()) << name;
        EXPECT_EQ(bank.getSize(), 13) << name;
    }
    // The listing gives back each name byte for byte, and no temporary file.
    std::vector<std::string> listed = TemporaryFolder::entriesOf(text(banks.getPath()));
    std::vector<std::string> expected(std::begin(bankNames), std::end(bankNames));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    std::vector<std::string> searched;
    // DirectorySearch also yields "." and "..", so they are added to the expected list, and both
    // lists are sorted since the search order is not fixed.
    Platform::DirectorySearch search;
    ASSERT_TRUE(search.open(banks.getPath().getBytes()));
    std::string name;
    while (search.next(name))
        searched.push_back(name);
    std::sort(searched.begin(), searched.end());
    expected.insert(expected.begin(), {".", ".."});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(searched, expected);
}

TEST(PlatformTable, RenamesReplaceOrRefuseInOneStep)
{
    TemporaryFolder folder;
    const std::string from = folder / "Ünïcødé.tmp";
    const std::string to = folder / "Ünïcødé.bank";
    ASSERT_TRUE(File(String(from.c_str())).replaceWithText(String("new")).success);
    ASSERT_TRUE(File(String(to.c_str())).replaceWithText(String("old")).success);
    // The refusal sets the already-exists error and leaves the target's old content in place.
    EXPECT_FALSE(Platform::renameWithoutReplacing(from.c_str(), to.c_str()));
    EXPECT_TRUE(Platform::isAlreadyExistsError(Platform::getLastError()));
    EXPECT_EQ(readWhole(File(String(to.c_str()))), "old");
    // renameFile replaces the existing target, and the source name is gone afterwards.
    EXPECT_TRUE(Platform::renameFile(from.c_str(), to.c_str()));
    EXPECT_EQ(readWhole(File(String(to.c_str()))), "new");
    EXPECT_FALSE(TemporaryFolder::exists(from));
    // A new file where one exists is refused with the same code.
    EXPECT_FALSE(Platform::createNewFile(to.c_str()));
    EXPECT_TRUE(Platform::isAlreadyExistsError(Platform::getLastError()));
    // The same error code also has a non-empty system message.
    EXPECT_FALSE(Platform::getErrorMessage(Platform::getLastError()).isEmpty());
}

TEST(PlatformTable, ALockKeepsOtherLockersOutButNeverReadersAndWriters)
{
    TemporaryFolder folder;
    const std::string path = folder / "Banks.lock";
    const Platform::FileHandle first = Platform::openLockFile(path.c_str());
    // Two separate openings of one lock file stand for two lockers.
    const Platform::FileHandle second = Platform::openLockFile(path.c_str());
    ASSERT_NE(first, Platform::noFileHandle);
    ASSERT_NE(second, Platform::noFileHandle);
    EXPECT_EQ(Platform::tryLockFile(first), Platform::LockAttempt::taken);
    // The second attempt reports busy at once instead of waiting.
    EXPECT_EQ(Platform::tryLockFile(second), Platform::LockAttempt::busy);
    // The locked file's bytes stay open to everyone (a temporary bank file is
    // locked by its writer while its content is written through another opening).
    const Platform::FileHandle writer = Platform::openFileForWriting(path.c_str());
    ASSERT_NE(writer, Platform::noFileHandle);
    EXPECT_TRUE(Platform::writeToFile(writer, "12345", 5).ok);
    EXPECT_TRUE(Platform::closeFile(writer));
    EXPECT_EQ(TemporaryFolder::readFile(path).substr(0, 5), "12345");
    // Deletion is refused while a lock is held, and the file stays.
    EXPECT_FALSE(Platform::deleteFileUnlessLocked(path.c_str()));
    EXPECT_TRUE(TemporaryFolder::exists(path));
    EXPECT_TRUE(Platform::unlockFile(first));
    // After the unlock, the other opening can take the lock.
    EXPECT_EQ(Platform::tryLockFile(second), Platform::LockAttempt::taken);
    EXPECT_TRUE(Platform::closeFile(second));
    EXPECT_TRUE(Platform::closeFile(first));
    // Closed, the lock is gone: the file may be cleared away.
    EXPECT_TRUE(Platform::deleteFileUnlessLocked(path.c_str()));
    EXPECT_FALSE(TemporaryFolder::exists(path));

    // The same rule through InterProcessLock: while held keeps the lock, a second lock on the same
    // path is not taken.
    Vantor::InterProcessLock held(File(String(path.c_str())), 0);
    EXPECT_TRUE(held.isLocked());
    Vantor::InterProcessLock waiting(File(String(path.c_str())), 0);
    EXPECT_FALSE(waiting.isLocked());
}

TEST(PlatformTable, AReadOnlyFileSaysSo)
{
    TemporaryFolder folder;
    const std::string path = folder / "Factory.bank";
    ASSERT_TRUE(TemporaryFolder::writeFile(path, "{}"));
#ifdef _WIN32
    ASSERT_TRUE(SetFileAttributesW(TemporaryFolder::pathOf(path).c_str(), FILE_ATTRIBUTE_READONLY));
#else
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
#endif
    EXPECT_NE(Platform::getFileAttributes(path.c_str()) & Platform::FileAttributes::readOnly, 0u);
    // A read-only file still carries the normal attribute alongside readOnly, and it can still be
    // read.
    EXPECT_NE(Platform::getFileAttributes(path.c_str()) & Platform::FileAttributes::normal, 0u);
    EXPECT_EQ(readWhole(File(String(path.c_str()))), "{}");
#ifdef _WIN32
    // Windows refuses to write it (Wine does not when it runs as root): a
    // refusal is a permission error, and a refused replacement leaves the
    // file and no temporary file behind.
    const Platform::FileHandle writer = Platform::openFileForWriting(path.c_str());
    if (writer == Platform::noFileHandle)
    {
        EXPECT_TRUE(Platform::isPermissionError(Platform::getLastError()));
        const Vantor::OperationResult replaced = File(String(path.c_str())).replaceWithText(String("[]"));
        EXPECT_FALSE(replaced.success);
        EXPECT_FALSE(replaced.message.isEmpty());
        EXPECT_EQ(readWhole(File(String(path.c_str()))), "{}");
        EXPECT_EQ(TemporaryFolder::entriesOf(folder.path()), std::vector<std::string>{"Factory.bank"});
    }
    else
        Platform::closeFile(writer);
    // Clears the read-only flag so the temporary folder can remove the file afterwards.
    SetFileAttributesW(TemporaryFolder::pathOf(path).c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
}

TEST(PlatformTable, NumbersReadTheSameInEveryLocale)
{
    // The locale-free formatter gives the C library's bytes in the C locale.
    struct Case
    {
        const char* format;
        double value;
        const char* expected;
    };
    // The rows include ties such as 0.25 and 2.5, which come out as "0.2" and "2". They also
    // include 0.1 + 0.2, which prints as 0.300000 at six places even though its seventeen-digit
    // form differs.
    const Case cases[] = {
        {"%f", 0.1, "0.100000"},
        {"%f", -2.5, "-2.500000"},
        {"%e", 1234567.0, "1.234567e+06"},
        {"%e", 1e-300, "1.000000e-300"},
        {"%e", -0.0000001, "-1.000000e-07"},
        {"%.1f", 0.25, "0.2"},
        {"%.0f", 2.5, "2"},
        {"%.2f dB", -6.0206, "-6.02 dB"},
        {"%+.1f%%", 3.0, "+3.0%"},
        {"%6.2f", 3.14159, "  3.14"},
        {"%-6.1f|", 3.14159, "3.1   |"},
        {"%06.1f", -3.14159, "-003.1"},
        {"%g", 0.0001, "0.0001"},
        {"%g", 1e20, "1e+20"},
        {"%E", 12345.678, "1.234568E+04"},
        {"%e", 1.0 / 0.0, "inf"},
        {"%f", 0.1 + 0.2, "0.300000"},
        {"%.17f", 0.1, "0.10000000000000001"},
    };
    for (const Case& c : cases)
    {
        char buffer[64];
        Vantor::NumberText::formatDoubleWithoutLocale(buffer, sizeof(buffer), c.format, c.value);
        EXPECT_STREQ(buffer, c.expected) << c.format;
#ifndef _WIN32
        char reference[64];
        std::snprintf(reference, sizeof(reference), c.format, c.value);
        // On POSIX, each result must also match snprintf with the same format, which is the C
        // library's own output.
        EXPECT_STREQ(buffer, reference) << c.format;
#endif
    }
    char buffer[64];
    // formatDouble takes the value before the format; for 1234567.0 with "%f" its result is the
    // exponent form the expectation pins down.
    Vantor::NumberText::formatDouble(buffer, sizeof(buffer), 1234567.0, "%f");
    EXPECT_STREQ(buffer, "1.234567e+06");
}

#ifdef _WIN32

TEST(PlatformTable, AFileHeldWithoutSharingFailsWithTheSystemsMessage)
{
    TemporaryFolder folder;
    const std::string path = folder / "Held.bank";
    ASSERT_TRUE(TemporaryFolder::writeFile(path, "kept"));
    // As another program that opens a file for itself alone holds it.
    const HANDLE held = CreateFileW(TemporaryFolder::pathOf(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Vantor::FileInputStream in(String(path.c_str()));
    in.open();
    EXPECT_FALSE(in.getStatus().success);
    // The stream's failure carries the sharing-violation code and the system's message for that
    // code.
    EXPECT_EQ(Platform::getLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(text(in.getStatus().message), text(Platform::getErrorMessage(ERROR_SHARING_VIOLATION)));
    // Replacing fails while the handle is held; after it is closed, the file keeps its old text
    // and no temporary file is left.
    const Vantor::OperationResult replaced = File(String(path.c_str())).replaceWithText(String("lost"));
    EXPECT_FALSE(replaced.success);
    CloseHandle(held);
    EXPECT_EQ(readWhole(File(String(path.c_str()))), "kept");
    EXPECT_EQ(TemporaryFolder::entriesOf(folder.path()), std::vector<std::string>{"Held.bank"});
}

TEST(PlatformTable, TheShellsFoldersAreAbsoluteDrivePaths)
{
    for (auto kind : {Platform::SpecialFolder::home, Platform::SpecialFolder::documents,
                      Platform::SpecialFolder::userConfiguration, Platform::SpecialFolder::programs,
                      Platform::SpecialFolder::temporary})
    {
        // A lookup that returns null for every name forces the shell's folders. Each must be a
        // drive path such as "C:\\…", with no trailing backslash, and must exist.
        const std::string folder = Platform::findSpecialFolder(kind, [](const char*) -> const char* { return nullptr; });
        ASSERT_GE(folder.size(), 3u);
        EXPECT_EQ(folder[1], ':') << folder;
        EXPECT_NE(folder.back(), '\\') << folder;
        EXPECT_TRUE(File(String(folder.c_str())).isDirectory()) << folder;
    }
    const std::string common = Platform::findSpecialFolder(Platform::SpecialFolder::commonApplicationData,
                                                           [](const char*) -> const char* { return nullptr; });
    EXPECT_EQ(common.substr(1, 1), ":");
    // A lookup that answers every name with "D:\\Shared\\" shows that the override is taken with
    // its trailing backslash trimmed.
    EXPECT_EQ(Platform::findSpecialFolder(Platform::SpecialFolder::commonApplicationData,
                                          [](const char*) -> const char* { return "D:\\Shared\\"; }),
              "D:\\Shared");
    // "${documents}" in a path text is replaced with the documents folder, and the forward slashes
    // become backslashes.
    EXPECT_EQ(text(File(String("${documents}/Kelm Audio/Quarnet/Banks")).getPath()),
              Platform::getSpecialFolder(Platform::SpecialFolder::documents) + "\\Kelm Audio\\Quarnet\\Banks");
}

namespace
{

// Wine maps drive letters to Unix folders through its mount manager, as its
// configuration program (winecfg) does: a request of Wine's own, with the
// layout of its mountmgr.h.
struct WineUnixDrive
{
    // The folder text follows this header in the same buffer; mountPointOffset points at it, and
    // offsets left unset stay 0.
    ULONG size;
    ULONG type;
    ULONG fsType;
    DWORD serial;
    ULONGLONG unixDevice;
    WCHAR letter;
    USHORT mountPointOffset;
    USHORT deviceOffset;
    USHORT labelOffset;
};

// The drive letter for the folder (or, with no folder, the letter's removal)
// through Wine's mount manager; false where that is not Wine's.
bool defineWineDrive(wchar_t letter, const std::wstring& folder)
{
    using UnixFileName = char*(CDECL*)(const wchar_t*);
    const auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    // Where kernel32 has no such export, the lookup yields null and the drive cannot be defined
    // this way.
    if (unixFileName == nullptr)
        return false;
    std::string unixFolder;
    if (!folder.empty())
    {
        char* name = unixFileName(folder.c_str());
        if (name == nullptr)
            return false;
        unixFolder = name;
        // The returned name was allocated on the process heap and is released there once copied.
        HeapFree(GetProcessHeap(), 0, name);
    }
    // The buffer is the header, then the folder text, then a terminating zero; the vector is
    // zero-filled, so the terminator needs no separate write.
    std::vector<char> request(sizeof(WineUnixDrive) + unixFolder.size() + 1, '\0');
    auto* drive = reinterpret_cast<WineUnixDrive*>(request.data());
    drive->size = static_cast<ULONG>(request.size());
    // An empty folder asks for the letter's removal, marked by DRIVE_NO_ROOT_DIR.
    drive->type = unixFolder.empty() ? DRIVE_NO_ROOT_DIR : DRIVE_FIXED;
    drive->letter = letter;
    if (!unixFolder.empty())
    {
        drive->mountPointOffset = sizeof(WineUnixDrive);
        std::copy(unixFolder.begin(), unixFolder.end(), request.begin() + sizeof(WineUnixDrive));
    }
    const HANDLE manager = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (manager == INVALID_HANDLE_VALUE)
        return false;
    constexpr DWORD defineUnixDrive =
        CTL_CODE(static_cast<DWORD>('m'), 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
    DWORD returned = 0;
    const bool defined = DeviceIoControl(manager, defineUnixDrive, request.data(), static_cast<DWORD>(request.size()),
                                         nullptr, 0, &returned, nullptr) != 0;
    CloseHandle(manager);
    return defined;
}

} // namespace

TEST(PlatformTable, ABankFolderOnAnotherDriveWorksLikeAnyOther)
{
    TemporaryFolder folder;
    // A drive letter for the folder, as subst makes one.
    wchar_t drive[3] = L"Q:";
    // Takes the first letter from Q to Y with no root; if all are taken, the drive stays at "Y:".
    for (wchar_t letter = L'Q'; letter <= L'Y'; ++letter)
    {
        drive[0] = letter;
        if (GetDriveTypeW((std::wstring(drive) + L"\\").c_str()) == DRIVE_NO_ROOT_DIR)
            break;
    }
    const std::wstring target = TemporaryFolder::pathOf(folder.path()).wstring();
    const std::wstring root = std::wstring(drive) + L"\\";
    // As subst does it; some systems take only the object manager's form;
    // Wine maps its drives to Unix folders in its mount manager only.
    bool wineDrive = false;
    if (!DefineDosDeviceW(0, drive, target.c_str()) || GetDriveTypeW(root.c_str()) == DRIVE_NO_ROOT_DIR)
    {
        DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive, nullptr);
        if (!DefineDosDeviceW(DDD_RAW_TARGET_PATH, drive, (L"\\??\\" + target).c_str()) ||
            GetDriveTypeW(root.c_str()) == DRIVE_NO_ROOT_DIR)
        {
            DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_RAW_TARGET_PATH, drive, nullptr);
            wineDrive = defineWineDrive(drive[0], target) && GetDriveTypeW(root.c_str()) != DRIVE_NO_ROOT_DIR;
            if (!wineDrive)
                GTEST_SKIP() << "no drive letter could be defined for the folder (error " << GetLastError() << ")";
        }
    }
    const std::string driveText = Platform::utf8Text(drive);
    const File banks(String((driveText + "\\Kelm Audio\\Quarnet\\Banks").c_str()));
    EXPECT_TRUE(banks.createDirectory().success);
    const File bank = banks.getChildFile(String("Ünïcødé.bank"));
    EXPECT_TRUE(bank.replaceWithText(String("{\"a\": 1}")).success);
    EXPECT_TRUE(bank.replaceWithText(String("{\"a\": 2}")).success);
    EXPECT_EQ(readWhole(bank), "{\"a\": 2}");
    // Three parents up from Banks is the drive itself, stored as the bare "X:" form with no
    // backslash, as with "C:\\" in the path table.
    EXPECT_EQ(text(banks.getParentDirectory().getParentDirectory().getParentDirectory().getPath()), driveText);
    // Seen through the folder the drive stands for, it is the same file.
    EXPECT_EQ(TemporaryFolder::readFile(folder / "Kelm Audio\\Quarnet\\Banks\\Ünïcødé.bank"), "{\"a\": 2}");
    // The drive is removed the same way it was made, and afterwards it must have no root.
    if (wineDrive)
        EXPECT_TRUE(defineWineDrive(drive[0], std::wstring()));
    else
        DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive, nullptr);
    EXPECT_EQ(GetDriveTypeW(root.c_str()), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
}

#endif
