#include "core/platform/FileLock.h"

#include "core/platform/SystemError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Vantor::Platform
{

namespace
{

int openNonBlocking(const char* path, int flags)
{
    int fd;
    do
        fd = ::open(path, flags | O_CLOEXEC | O_NONBLOCK, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

FileHandle openLockFile(const char* path)
{
    if (path == nullptr || path[0] == 0)
    {
        setLastError(ENOENT);
        return noFileHandle;
    }
    // Non-blocking, so that a pipe placed at the path cannot hang the caller.
    int fd = openNonBlocking(path, O_RDWR | O_CREAT);
    // A lock file that exists in a folder we may not write to can still be
    // locked through a read-only opening.
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
    {
        const int refused = errno;
        fd = openNonBlocking(path, O_RDONLY);
        // One that does not exist could not be made: the first refusal is
        // what went wrong.
        if (fd < 0 && errno == ENOENT)
            errno = refused;
    }
    if (fd < 0)
    {
        recordLastError();
        return noFileHandle;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0)
    {
        recordLastError();
        ::close(fd);
        return noFileHandle;
    }
    if (!S_ISREG(info.st_mode))
    {
        ::close(fd);
        setLastError(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
        return noFileHandle;
    }
    return fd;
}

LockAttempt tryLockFile(FileHandle file)
{
    int rc;
    do
        rc = ::flock(file, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return LockAttempt::taken;
    if (errno == EWOULDBLOCK)
        return LockAttempt::busy;
    recordLastError();
    return LockAttempt::failed;
}

bool unlockFile(FileHandle file)
{
    int rc;
    do
        rc = ::flock(file, LOCK_UN);
    while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return true;
    recordLastError();
    return false;
}

bool deleteFileUnlessLocked(const char* path)
{
    if (path == nullptr || path[0] == 0)
        return false;
    const int fd = openNonBlocking(path, O_RDONLY | O_NOFOLLOW);
    if (fd < 0)
        return false;
    bool deleted = false;
    struct stat opened;
    struct stat named;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && tryLockFile(fd) == LockAttempt::taken)
        // Still the file we locked: not renamed into place and replaced by
        // another of that name since it was opened.
        if (::lstat(path, &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            deleted = ::unlink(path) == 0;
    ::close(fd);
    return deleted;
}

} // namespace Vantor::Platform
