/*
 * Maps the library's file, folder, process and path calls onto the wide-character Win32 API. Each
 * path goes in through wideText and each name comes back through utf8Text. A failed call stores
 * its reason through recordLastError or setLastError, so the caller reads it from the thread's
 * last error rather than from the return value. A FileHandle is the Win32 HANDLE itself, cast both
 * ways by handleOf and fileHandleOf. DirectorySearch keeps a FolderListing on the heap behind its
 * opaque handle across open, each next and close.
 */
#include "core/platform/FileSystem.h"

#include "core/platform/SystemError.h"
#include "core/platform/win32/WideText.h"

#include <windows.h>

#include <memory>
#include <vector>

namespace Vantor::Platform
{

namespace
{

HANDLE handleOf(FileHandle file)
{
    return reinterpret_cast<HANDLE>(file);
}

FileHandle fileHandleOf(HANDLE handle)
{
    return reinterpret_cast<FileHandle>(handle);
}

// Other openings may read, write, rename and delete the file meanwhile, as
// on POSIX systems: a reader never keeps a writer from replacing a bank.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

FileHandle openHandle(const char* path, DWORD access, DWORD disposition, DWORD flags)
{
    const std::wstring wide = wideText(path);
    const HANDLE handle = CreateFileW(wide.c_str(), access, shareAll, nullptr, disposition, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
    {
        recordLastError();
        return noFileHandle;
    }
    return fileHandleOf(handle);
}

// True for a Win32 call's success; otherwise records the error.
bool succeeded(BOOL status)
{
    if (status)
        return true;
    recordLastError();
    return false;
}

// A single ReadFile or WriteFile moves at most this much.
constexpr int64_t maximumChunk = int64_t(1) << 30;

} // namespace

// Exactly one of directory, device or normal is chosen, in that order, and readOnly may be added
// on top; a read-only folder, for example, gives directory | readOnly. A missing path gives
// FileAttributes::invalid with the error recorded.
uint32_t getFileAttributes(const char* path)
{
    const std::wstring wide = wideText(path);
    const DWORD found = GetFileAttributesW(wide.c_str());
    if (found == INVALID_FILE_ATTRIBUTES)
    {
        recordLastError();
        return FileAttributes::invalid;
    }
    uint32_t attributes;
    if ((found & FILE_ATTRIBUTE_DIRECTORY) != 0)
        attributes = FileAttributes::directory;
    else if ((found & FILE_ATTRIBUTE_DEVICE) != 0)
        attributes = FileAttributes::device;
    else
        attributes = FileAttributes::normal;
    if ((found & FILE_ATTRIBUTE_READONLY) != 0)
        attributes |= FileAttributes::readOnly;
    return attributes;
}

bool getFileSize(const char* path, int64_t& size)
{
    const std::wstring wide = wideText(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data))
    {
        recordLastError();
        size = 0;
        return false;
    }
    // The size comes in two 32-bit halves: a high of 1 and a low of 16 give 4294967312 bytes.
    size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    return true;
}

FileHandle openFileForReading(const char* path)
{
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened.
    return openHandle(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
}

FileHandle openFileForWriting(const char* path)
{
    // OPEN_ALWAYS creates a missing file and keeps an existing one's content, and the position
    // starts at 0. Writing therefore overwrites from the start unless the caller seeks or
    // truncates first.
    return openHandle(path, GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
}

bool createNewFile(const char* path)
{
    // CREATE_NEW fails when the path already exists, so this reports whether this very call made
    // the file; the creating handle is closed at once.
    const FileHandle file = createAndOpenNewFile(path);
    if (file == noFileHandle)
        return false;
    return closeFile(file);
}

FileHandle createAndOpenNewFile(const char* path)
{
    return openHandle(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
}

bool copyPermissions(const char*, FileHandle)
{
    return true;
}

TransferResult readFromFile(FileHandle file, void* buffer, int64_t count)
{
    TransferResult result;
    // A zero or negative count returns the default result without touching the handle.
    if (count <= 0)
        return result;
    if (file == noFileHandle)
    {
        setLastError(ERROR_INVALID_HANDLE);
        result.ok = false;
        return result;
    }
    auto* to = static_cast<char*>(buffer);
    while (result.bytes < count)
    {
        // At most 1 GiB goes to each call, because ReadFile takes a 32-bit count. A 3.5 GiB
        // request asks for 1, 1, 1 and then 0.5 GiB.
        const int64_t chunk = count - result.bytes < maximumChunk ? count - result.bytes : maximumChunk;
        DWORD n = 0;
        if (!ReadFile(handleOf(file), to + result.bytes, static_cast<DWORD>(chunk), &n, nullptr))
        {
            // A pipe whose writer has gone reads as its end.
            if (GetLastError() == ERROR_BROKEN_PIPE)
                break;
            recordLastError();
            result.ok = false;
            break;
        }
        // Zero bytes without an error is the end of the file. The loop stops with fewer bytes than
        // asked and leaves ok as it was, so a short read is not a failure.
        if (n == 0)
            break;
        result.bytes += n;
    }
    return result;
}

TransferResult writeToFile(FileHandle file, const void* bytes, int64_t count)
{
    TransferResult result;
    if (count <= 0)
        return result;
    if (file == noFileHandle)
    {
        setLastError(ERROR_INVALID_HANDLE);
        result.ok = false;
        return result;
    }
    const auto* from = static_cast<const char*>(bytes);
    while (result.bytes < count)
    {
        // The same 1 GiB chunking as readFromFile. A partial write only advances the offset, and
        // the next round asks for the rest.
        const int64_t chunk = count - result.bytes < maximumChunk ? count - result.bytes : maximumChunk;
        DWORD n = 0;
        if (!WriteFile(handleOf(file), from + result.bytes, static_cast<DWORD>(chunk), &n, nullptr))
        {
            recordLastError();
            result.ok = false;
            break;
        }
        if (n == 0)
        {
            // No progress and no error: the data would be lost silently.
            setLastError(ERROR_DISK_FULL);
            result.ok = false;
            break;
        }
        result.bytes += n;
    }
    return result;
}

int64_t seekFile(FileHandle file, int64_t offset, SeekOrigin origin)
{
    const DWORD method = origin == SeekOrigin::start ? FILE_BEGIN : origin == SeekOrigin::current ? FILE_CURRENT : FILE_END;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER position;
    if (!SetFilePointerEx(handleOf(file), distance, &position, method))
    {
        recordLastError();
        return -1;
    }
    // The new position counted from the start of the file, or -1 on failure with the error
    // recorded.
    return static_cast<int64_t>(position.QuadPart);
}

bool truncateFileAtPosition(FileHandle file)
{
    // Cuts or extends the file at the handle's current position, so the caller seeks there first.
    return succeeded(SetEndOfFile(handleOf(file)));
}

bool flushFile(FileHandle file)
{
    if (FlushFileBuffers(handleOf(file)))
        return true;
    // Handles that cannot be flushed (consoles, some pipes) have nothing
    // waiting in the system's buffers: not a failure.
    const DWORD code = GetLastError();
    if (code == ERROR_INVALID_HANDLE || code == ERROR_INVALID_FUNCTION)
        return true;
    recordLastError();
    return false;
}

bool closeFile(FileHandle file)
{
    // Closing noFileHandle does nothing and reports success, so a cleanup path may close a handle
    // that never opened.
    if (file == noFileHandle)
        return true;
    return succeeded(CloseHandle(handleOf(file)));
}

bool createDirectory(const char* path)
{
    const std::wstring wide = wideText(path);
    return succeeded(CreateDirectoryW(wide.c_str(), nullptr));
}

bool removeDirectory(const char* path)
{
    const std::wstring wide = wideText(path);
    return succeeded(RemoveDirectoryW(wide.c_str()));
}

bool deleteFile(const char* path)
{
    const std::wstring wide = wideText(path);
    return succeeded(DeleteFileW(wide.c_str()));
}

bool renameFile(const char* from, const char* to)
{
    const std::wstring source = wideText(from);
    const std::wstring target = wideText(to);
    // Write-through: the call returns once the new name is on the disk, so a
    // crash leaves the old file or the new one, never neither.
    return succeeded(
        MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
}

bool renameWithoutReplacing(const char* from, const char* to)
{
    const std::wstring source = wideText(from);
    const std::wstring target = wideText(to);
    // Without MOVEFILE_REPLACE_EXISTING the system refuses an existing
    // target in the same step.
    return succeeded(MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH));
}

bool isPlainRegularFile(const char* path)
{
    const std::wstring wide = wideText(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // Folders, devices and links or other reparse points all count as not plain. A missing path
    // gives false without recording an error.
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

int currentProcessId()
{
    return static_cast<int>(GetCurrentProcessId());
}

bool processExists(int processId)
{
    if (processId <= 0)
        return false;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
    if (process == nullptr)
        // Refused: it exists, but belongs to someone else.
        return GetLastError() == ERROR_ACCESS_DENIED;
    // A process that has ended stays openable while someone holds a handle.
    DWORD exitCode = 0;
    // A failed query, or any exit code other than STILL_ACTIVE, counts as a process that has
    // ended.
    const bool running = GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}

std::string getCurrentDirectory()
{
    // When the text fits, GetCurrentDirectoryW returns its length without the terminator;
    // otherwise it returns the size needed with it. A 600-character directory first returns 601,
    // the buffer grows to 602, and the second call returns 600.
    std::vector<wchar_t> buffer(516);
    for (;;)
    {
        const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0)
        {
            recordLastError();
            return std::string();
        }
        if (n < buffer.size())
            return utf8Text(buffer.data());
        buffer.assign(n + 1, 0);
    }
}

namespace
{
std::string moduleFileName(HMODULE module)
{
    std::vector<wchar_t> buffer(516);
    for (;;)
    {
        // Emptied first, so a failed call cannot leave text from an earlier round.
        buffer[0] = 0;
        const DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
        {
            recordLastError();
            return std::string();
        }
        // A name that fills the buffer was cut.
        if (n < buffer.size() - 1)
            return utf8Text(buffer.data());
        // The buffer doubles (516, 1032, 2064 units) until the name leaves at least two units
        // free. A 515-unit name in a 516-unit buffer is therefore read again with 1032.
        buffer.assign(buffer.size() * 2, 0);
    }
}
} // namespace

std::string getExecutableFile()
{
    return moduleFileName(nullptr);
}

std::string getModuleFileContaining(const void* address)
{
    HMODULE module = nullptr;
    // With UNCHANGED_REFCOUNT the module's reference count is left as it is, so nothing has to be
    // released afterwards.
    if (address == nullptr ||
        !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
    {
        // Any failure here, a null address included, is reported as module not found rather than
        // with the system's own code.
        setLastError(ERROR_MOD_NOT_FOUND);
        return std::string();
    }
    return moduleFileName(module);
}

namespace
{
// FindFirstFileW hands over the first entry with the handle; it waits here
// until next() asks for it.
struct FolderListing
{
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW entry{};
    bool pending = false;
};
} // namespace

DirectorySearch::~DirectorySearch()
{
    close();
}

bool DirectorySearch::open(const char* folder)
{
    // Any earlier listing is closed first, so one object can be reopened on another folder.
    close();
    std::wstring pattern = wideText(folder);
    // A separator is added only when missing: "C:\data" gives "C:\data\*", "C:\" gives "C:\*", and
    // an empty folder gives "*", which lists the current directory.
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/')
        pattern += L'\\';
    pattern += L'*';
    auto listing = std::make_unique<FolderListing>();
    listing->find = FindFirstFileW(pattern.c_str(), &listing->entry);
    if (listing->find == INVALID_HANDLE_VALUE)
    {
        // A drive's empty root has not even "." to give: listed, but empty.
        if (GetLastError() != ERROR_FILE_NOT_FOUND)
        {
            recordLastError();
            return false;
        }
    }
    else
        listing->pending = true;
    // The listing now belongs to handle, and close deletes it. An empty root also gets here, with
    // find still invalid, so next reports no entries.
    handle = listing.release();
    return true;
}

bool DirectorySearch::next(std::string& name)
{
    if (handle == nullptr)
        return false;
    auto* listing = static_cast<FolderListing*>(handle);
    if (listing->find == INVALID_HANDLE_VALUE)
        return false;
    // The first entry, already fetched by FindFirstFileW, is returned without a call; each later
    // next fetches one more.
    if (!listing->pending)
    {
        listing->entry = WIN32_FIND_DATAW{};
        if (!FindNextFileW(listing->find, &listing->entry))
        {
            // Running out of entries ends the listing without recording an error; any other
            // failure is recorded.
            if (GetLastError() != ERROR_NO_MORE_FILES)
                recordLastError();
            return false;
        }
    }
    listing->pending = false;
    // Nothing is filtered here: every name the system lists is handed on.
    name = utf8Text(listing->entry.cFileName);
    return true;
}

void DirectorySearch::close()
{
    if (handle == nullptr)
        return;
    auto* listing = static_cast<FolderListing*>(handle);
    if (listing->find != INVALID_HANDLE_VALUE)
        FindClose(listing->find);
    // With handle reset to null, a second close, or the one from the destructor, does nothing.
    delete listing;
    handle = nullptr;
}

} // namespace Vantor::Platform
