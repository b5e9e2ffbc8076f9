#include "core/platform/FileLock.h"

#include "core/platform/SystemError.h"
#include "core/platform/win32/WideText.h"

#include <windows.h>

namespace Vantor::Platform
{

namespace
{

HANDLE handleOf(FileHandle file)
{
    return reinterpret_cast<HANDLE>(file);
}

// The byte the lock covers: past the end of any file, so that no read or
// write of the content ever meets it.
OVERLAPPED lockedByte()
{
    OVERLAPPED where{};
    where.Offset = 0xFFFFFFFEu;
    where.OffsetHigh = 0x7FFFFFFFu;
    return where;
}

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// True when the opening is a plain file: not a folder, device or link.
bool isPlainFile(HANDLE file, DWORD& refusal)
{
    refusal = ERROR_INVALID_PARAMETER;
    if (GetFileType(file) != FILE_TYPE_DISK)
        return false;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information))
    {
        refusal = GetLastError();
        return false;
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    {
        refusal = ERROR_DIRECTORY;
        return false;
    }
    return (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

} // namespace

FileHandle openLockFile(const char* path)
{
    if (path == nullptr || path[0] == 0)
    {
        setLastError(ERROR_FILE_NOT_FOUND);
        return noFileHandle;
    }
    const std::wstring wide = wideText(path);
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder at the path open, so that it
    // is refused below with a clear reason instead of "access denied".
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, shareAll, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A lock file that exists in a folder we may not write to can still be
    // locked through a read-only opening.
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
    {
        file = CreateFileW(wide.c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND)
            SetLastError(ERROR_ACCESS_DENIED);
    }
    if (file == INVALID_HANDLE_VALUE)
    {
        recordLastError();
        return noFileHandle;
    }
    DWORD refusal = 0;
    if (!isPlainFile(file, refusal))
    {
        CloseHandle(file);
        setLastError(static_cast<int>(refusal));
        return noFileHandle;
    }
    return reinterpret_cast<FileHandle>(file);
}

LockAttempt tryLockFile(FileHandle file)
{
    OVERLAPPED where = lockedByte();
    if (LockFileEx(handleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where))
        return LockAttempt::taken;
    if (GetLastError() == ERROR_LOCK_VIOLATION)
        return LockAttempt::busy;
    recordLastError();
    return LockAttempt::failed;
}

bool unlockFile(FileHandle file)
{
    OVERLAPPED where = lockedByte();
    if (UnlockFileEx(handleOf(file), 0, 1, 0, &where))
        return true;
    recordLastError();
    return false;
}

bool deleteFileUnlessLocked(const char* path)
{
    if (path == nullptr || path[0] == 0)
        return false;
    const std::wstring wide = wideText(path);
    // Opened for deletion, the very file that is locked goes, never another
    // one renamed into its place meanwhile.
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ | DELETE, shareAll, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool deleted = false;
    DWORD refusal = 0;
    if (isPlainFile(file, refusal) && tryLockFile(reinterpret_cast<FileHandle>(file)) == LockAttempt::taken)
    {
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        deleted = SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition)) != 0;
    }
    CloseHandle(file);
    return deleted;
}

} // namespace Vantor::Platform
