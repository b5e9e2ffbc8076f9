#pragma once
// The operating system's file calls, as the library's files and streams need
// them. Paths are zero-terminated UTF-8 texts. posix/FileSystem.cpp implements
// them with POSIX calls, win32/FileSystem.cpp with the wide-character Win32
// calls (the UTF-8 converted to UTF-16 at the call).
//
// Every call that fails records the operating system's error code for the
// calling thread (see SystemError.h) at the point of failure, before anything
// else can change it, so the caller can turn it into a message afterwards.

#include <cstdint>
#include <string>

namespace Vantor::Platform
{

// An open file: a descriptor on POSIX systems, a HANDLE's value on Windows. A
// null path or a failed open gives noFileHandle, which is never a valid one
// (descriptor 0 is; on Windows it is INVALID_HANDLE_VALUE).
#ifdef _WIN32
using FileHandle = std::intptr_t;
#else
using FileHandle = int;
#endif
constexpr FileHandle noFileHandle = -1;

// The separator of path components the system's own paths use.
#ifdef _WIN32
constexpr char pathSeparator = '\\';
#else
constexpr char pathSeparator = '/';
#endif

// Attribute bits, with the values the library's callers test for.
namespace FileAttributes
{
constexpr uint32_t invalid = 0xFFFFFFFFu; // the path does not exist
constexpr uint32_t readOnly = 0x01u;
constexpr uint32_t directory = 0x10u;
constexpr uint32_t device = 0x40u; // neither a directory nor a regular file
constexpr uint32_t normal = 0x80u; // a regular file
}

// Attributes of the path (symbolic links followed); invalid when it does not exist.
uint32_t getFileAttributes(const char* path);

// The size of the file at the path; false (error recorded) when it cannot be read.
bool getFileSize(const char* path, int64_t& size);

// Opens an existing file for reading. A directory fails here, as it does on
// systems whose file open refuses directories.
FileHandle openFileForReading(const char* path);

// Opens a file for writing, creating it empty when it is missing; an existing
// file keeps its content. The file position is at its start.
FileHandle openFileForWriting(const char* path);

// Creates a new empty file; fails when anything exists at the path.
bool createNewFile(const char* path);

// Creates a new empty file and keeps it open for writing; noFileHandle (error
// recorded) when anything exists at the path or it cannot be made.
FileHandle createAndOpenNewFile(const char* path);

// Gives the open file the permission bits of the file at the path (a missing
// path leaves the file as it was created). False, error recorded, when they
// cannot be read or set. On Windows there is nothing to do: a new file takes
// its folder's access rules, as the file it replaces in that folder did.
bool copyPermissions(const char* fromPath, FileHandle to);

struct TransferResult
{
    int64_t bytes = 0; // bytes moved before the end or a failure
    bool ok = true;    // false when the operating system reported a failure
};

// Reads up to count bytes, going on after short reads until count bytes are read
// or the end of the file is met.
TransferResult readFromFile(FileHandle file, void* buffer, int64_t count);

// Writes all count bytes, going on after short writes. A write that moves no
// byte without an error (a full disk on some systems) is a failure too.
TransferResult writeToFile(FileHandle file, const void* bytes, int64_t count);

enum class SeekOrigin
{
    start,
    current,
    end
};

// Moves the file position; the new position, or -1 on failure.
int64_t seekFile(FileHandle file, int64_t offset, SeekOrigin origin);

// Cuts the file at its current position.
bool truncateFileAtPosition(FileHandle file);

// Hands the written data to the storage device.
bool flushFile(FileHandle file);

// Closes the file; true for noFileHandle (nothing to close).
bool closeFile(FileHandle file);

bool createDirectory(const char* path);
bool removeDirectory(const char* path);
bool deleteFile(const char* path);

// Renames a file, replacing an existing file at the target in one step (on
// Windows written through to the disk before the call returns).
bool renameFile(const char* from, const char* to);

// Renames a file or a folder to a path where nothing exists, in one step: a
// reader sees the old path or the new one, never a part. Fails (a code that
// isAlreadyExistsError accepts recorded) when anything exists at the target,
// which is never replaced.
// Where the file system cannot refuse in the same step, the target is
// checked first: a folder made empty at the target between the check and
// the rename is then replaced.
bool renameWithoutReplacing(const char* from, const char* to);

// True when the path names a regular file itself (a symbolic link is not
// followed).
bool isPlainRegularFile(const char* path);

// The calling process's identifier.
int currentProcessId();

// True while a process of that identifier exists, also one of another user.
bool processExists(int processId);

// The process's current directory; empty (error recorded) when it cannot be read.
std::string getCurrentDirectory();

// The file of the process's executable; empty when it cannot be read.
std::string getExecutableFile();

// The file of the executable or shared library that holds the address; empty
// when it cannot be found.
std::string getModuleFileContaining(const void* address);

// Lists the entries of one folder, "." and ".." included, in the order the file
// system gives them. Closes only what it opened itself.
class DirectorySearch
{
public:
    DirectorySearch() = default;
    ~DirectorySearch();
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    // Opens the folder; false (error recorded) when it cannot be listed.
    bool open(const char* folder);
    bool isOpen() const { return handle != nullptr; }

    // The next entry's name; false at the end or on a failure (recorded).
    bool next(std::string& name);

    void close();

private:
    void* handle = nullptr;
};

} // namespace Vantor::Platform
