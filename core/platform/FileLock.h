#pragma once
// Advisory locks on whole files, as writers that share a folder with other
// processes use them: a lock belongs to one opening of the file, so two
// openings in one process exclude each other just as two processes do, and
// the system drops the lock when the file is closed or its process ends,
// however it ends. posix/FileLock.cpp takes flock; win32/FileLock.cpp takes
// LockFileEx on one byte far beyond any content, so that the lock keeps
// other lockers out but never the file's readers and writers (Windows'
// byte-range locks are mandatory for the bytes they cover).

#include "core/platform/FileSystem.h"

namespace Vantor::Platform
{

// Opens the file that stands for a lock, creating it empty when missing. A
// folder, device or pipe at the path is refused. noFileHandle (error
// recorded) on failure.
FileHandle openLockFile(const char* path);

enum class LockAttempt
{
    taken,
    busy,  // another opening holds the lock
    failed // error recorded
};

// One attempt at the exclusive lock, without waiting.
LockAttempt tryLockFile(FileHandle file);

// Releases the lock this opening holds.
bool unlockFile(FileHandle file);

// Deletes the regular file at the path when no opening holds a lock on it:
// the way to clear away what a writer that ended without cleaning up left,
// never a file a live writer holds locked. False when it stays (locked, gone,
// replaced meanwhile, or not a regular file).
bool deleteFileUnlessLocked(const char* path);

} // namespace Vantor::Platform
