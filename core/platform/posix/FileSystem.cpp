/*
 * Carries the platform file layer on POSIX calls: stat for attributes and sizes, descriptors
 * opened non-blocking and then made blocking, whole-buffer reads and writes through one chunked
 * retry loop, and thin wrappers for the rest. Failing operations store errno through
 * recordLastError or setLastError before returning, for callers to read from getLastError. Null
 * paths become the empty string, which the system refuses instead of crashing.
 */
#include "core/platform/FileSystem.h"

#include "core/platform/SystemError.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Vantor::Platform
{

namespace
{

const char* orEmpty(const char* path)
{
    return path != nullptr ? path : "";
}

// Opens with O_NONBLOCK so that a named pipe cannot block the caller forever,
// then makes the descriptor blocking again for ordinary use.
FileHandle openDescriptor(const char* path, int flags)
{
    int fd;
    // An open cut short by a signal is repeated; any other failure leaves the loop with errno
    // intact for recordLastError.
    do
        fd = ::open(orEmpty(path), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        recordLastError();
        return noFileHandle;
    }
    // Clearing O_NONBLOCK makes later reads and writes wait instead of failing with EAGAIN; on
    // failure the descriptor is closed, not returned half-set.
    const int status = ::fcntl(fd, F_GETFL);
    if (status == -1 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1)
    {
        recordLastError();
        ::close(fd);
        return noFileHandle;
    }
    return fd;
}

// True for a system call's status 0; otherwise records the error.
bool succeeded(int status)
{
    if (status == 0)
        return true;
    recordLastError();
    return false;
}

// A single read or write call moves at most this much, whatever the system allows.
constexpr int64_t maximumChunk = int64_t(1) << 30;

} // namespace

uint32_t getFileAttributes(const char* path)
{
    struct stat info;
    if (::stat(orEmpty(path), &info) != 0)
    {
        recordLastError();
        return FileAttributes::invalid;
    }
    uint32_t attributes;
    // Anything neither folder nor regular file, such as a pipe, socket or device node, is reported
    // as a device.
    if (S_ISDIR(info.st_mode))
        attributes = FileAttributes::directory;
    else if (S_ISREG(info.st_mode))
        attributes = FileAttributes::normal;
    else
        attributes = FileAttributes::device;
    // Read-only means no write bit for anyone: 0444 is read-only, 0644 is not, even for a caller
    // who is not the owner.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        attributes |= FileAttributes::readOnly;
    return attributes;
}

bool getFileSize(const char* path, int64_t& size)
{
    struct stat info;
    if (::stat(orEmpty(path), &info) != 0)
    {
        recordLastError();
        size = 0;
        return false;
    }
    size = static_cast<int64_t>(info.st_size);
    return true;
}

FileHandle openFileForReading(const char* path)
{
    const FileHandle fd = openDescriptor(path, O_RDONLY);
    if (fd == noFileHandle)
        return fd;
    struct stat info;
    if (::fstat(fd, &info) != 0)
    {
        recordLastError();
        ::close(fd);
        return noFileHandle;
    }
    // Opening a folder read-only succeeds, so fstat is what refuses folders, with EISDIR.
    if (S_ISDIR(info.st_mode))
    {
        ::close(fd);
        setLastError(EISDIR);
        return noFileHandle;
    }
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return fd;
}

FileHandle openFileForWriting(const char* path)
{
    // Without O_TRUNC an existing file keeps its bytes; writes overwrite from offset 0 and
    // truncateFileAtPosition cuts off the old tail.
    return openDescriptor(path, O_WRONLY | O_CREAT);
}

bool createNewFile(const char* path)
{
    const FileHandle fd = createAndOpenNewFile(path);
    if (fd == noFileHandle)
        return false;
    return closeFile(fd);
}

FileHandle createAndOpenNewFile(const char* path)
{
    // O_EXCL makes the existence check and the creation one atomic step, so of two processes
    // racing for one name only one succeeds.
    return openDescriptor(path, O_WRONLY | O_CREAT | O_EXCL);
}

bool copyPermissions(const char* fromPath, FileHandle to)
{
    struct stat info;
    if (::stat(orEmpty(fromPath), &info) != 0)
    {
        // A missing source has no permissions to copy: that counts as success and the target keeps
        // its own mode.
        if (errno == ENOENT)
            return true;
        recordLastError();
        return false;
    }
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits.
    return succeeded(::fchmod(to, info.st_mode & 07777));
}

namespace
{

// Moves count bytes with a read- or write-like call, going on after short
// transfers and interruptions. A call that moves nothing ends the loop: for a
// read that is the end of the file; for a write it is a failure (see writeToFile).
template <typename Pointer, typename Call>
TransferResult transferAll(FileHandle file, Pointer bytes, int64_t count, bool zeroIsFailure, Call call)
{
    TransferResult result;
    // A count of zero or less moves nothing and returns the untouched result before the handle is
    // even checked.
    if (count <= 0)
        return result;
    if (file == noFileHandle)
    {
        setLastError(EBADF);
        result.ok = false;
        return result;
    }
    while (result.bytes < count)
    {
        // Each call asks for at most 1 GiB: 2.5 GiB goes as 1, 1 and 0.5 GiB when every call moves
        // its whole chunk.
        const int64_t chunk = count - result.bytes < maximumChunk ? count - result.bytes : maximumChunk;
        const ssize_t n = call(file, bytes + result.bytes, static_cast<size_t>(chunk));
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            recordLastError();
            result.ok = false;
            break;
        }
        if (n == 0)
        {
            if (zeroIsFailure)
            {
                // No progress and no error: the device took nothing, so the data
                // would be lost silently. Report it as the full device it usually is.
                setLastError(ENOSPC);
                result.ok = false;
            }
            break;
        }
        result.bytes += n;
    }
    return result;
}

} // namespace

TransferResult readFromFile(FileHandle file, void* buffer, int64_t count)
{
    // End of file ends the loop without marking failure, so callers compare bytes with count to
    // spot a short read.
    return transferAll(file, static_cast<char*>(buffer), count, false,
                       [](int fd, char* to, size_t n) { return ::read(fd, to, n); });
}

TransferResult writeToFile(FileHandle file, const void* bytes, int64_t count)
{
    return transferAll(file, static_cast<const char*>(bytes), count, true,
                       [](int fd, const char* from, size_t n) { return ::write(fd, from, n); });
}

int64_t seekFile(FileHandle file, int64_t offset, SeekOrigin origin)
{
    const int whence = origin == SeekOrigin::start ? SEEK_SET : origin == SeekOrigin::current ? SEEK_CUR : SEEK_END;
    const off_t position = ::lseek(file, static_cast<off_t>(offset), whence);
    if (position < 0)
    {
        recordLastError();
        return -1;
    }
    return static_cast<int64_t>(position);
}

bool truncateFileAtPosition(FileHandle file)
{
    // ftruncate needs a length, so the position is read first: writing 100 bytes over a 300-byte
    // file and then truncating leaves 100 bytes.
    const off_t position = ::lseek(file, 0, SEEK_CUR);
    if (position < 0)
    {
        recordLastError();
        return false;
    }
    int rc;
    do
        rc = ::ftruncate(file, position);
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
    {
        recordLastError();
        return false;
    }
    return true;
}

bool flushFile(FileHandle file)
{
    int rc;
    do
        rc = ::fsync(file);
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
    {
        // Files that cannot be synchronised (pipes, some devices) have nothing
        // waiting in the system's buffers: not a failure.
        if (errno == EINVAL || errno == EROFS)
            return true;
        recordLastError();
        return false;
    }
    return true;
}

bool closeFile(FileHandle file)
{
    // Closing no handle succeeds, so cleanup paths may close without checking.
    if (file == noFileHandle)
        return true;
    // Never retried: the descriptor is released even when close reports EINTR.
    if (::close(file) != 0 && errno != EINTR)
    {
        recordLastError();
        return false;
    }
    return true;
}

bool createDirectory(const char* path)
{
    // The 0777 mode is narrowed by the process umask: with umask 022 the folder gets 0755.
    return succeeded(::mkdir(orEmpty(path), 0777));
}

bool removeDirectory(const char* path)
{
    return succeeded(::rmdir(orEmpty(path)));
}

bool deleteFile(const char* path)
{
    return succeeded(::unlink(orEmpty(path)));
}

bool renameFile(const char* from, const char* to)
{
    return succeeded(::rename(orEmpty(from), orEmpty(to)));
}

bool renameWithoutReplacing(const char* from, const char* to)
{
    // RENAME_NOREPLACE refuses an existing target with EEXIST, checking and renaming in one atomic
    // step.
    if (::renameat2(AT_FDCWD, orEmpty(from), AT_FDCWD, orEmpty(to), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
    {
        recordLastError();
        return false;
    }
    // A file system without no-replace renames (some network ones).
    struct stat info;
    // lstat is used so that even a dangling symbolic link at the target counts as existing.
    if (::lstat(orEmpty(to), &info) == 0)
    {
        errno = EEXIST;
        recordLastError();
        return false;
    }
    return succeeded(::rename(orEmpty(from), orEmpty(to)));
}

bool isPlainRegularFile(const char* path)
{
    struct stat info;
    return ::lstat(orEmpty(path), &info) == 0 && S_ISREG(info.st_mode);
}

int currentProcessId()
{
    return static_cast<int>(::getpid());
}

bool processExists(int processId)
{
    // Ids of 0 or less are refused: kill with them targets a process group or every process, not
    // one process.
    if (processId <= 0)
        return false;
    // EPERM: it exists, but belongs to someone else.
    return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

std::string getCurrentDirectory()
{
    std::vector<char> buffer(1024);
    for (;;)
    {
        // getcwd fails with ERANGE while the buffer is too short; the buffer doubles from 1024 to
        // 2048, 4096 and on until the path fits.
        if (::getcwd(buffer.data(), buffer.size()) != nullptr)
            return std::string(buffer.data());
        if (errno != ERANGE)
        {
            recordLastError();
            return std::string();
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string getExecutableFile()
{
    std::vector<char> buffer(1024);
    for (;;)
    {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
        {
            recordLastError();
            return std::string();
        }
        // readlink neither terminates nor reports truncation, so a result filling the whole buffer
        // may be cut: the buffer doubles and the link is read again.
        if (static_cast<size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

std::string getModuleFileContaining(const void* address)
{
    Dl_info info{};
    if (address == nullptr || ::dladdr(address, &info) == 0 || info.dli_fname == nullptr)
    {
        setLastError(ENOENT);
        return std::string();
    }
    // The main program may be reported by the name it was started with.
    if (info.dli_fname[0] != '/')
    {
        char resolved[PATH_MAX];
        // A relative name is resolved against the current folder; when that fails, the
        // executable's own path stands in.
        if (::realpath(info.dli_fname, resolved) == nullptr)
            return getExecutableFile();
        return std::string(resolved);
    }
    return std::string(info.dli_fname);
}

DirectorySearch::~DirectorySearch()
{
    close();
}

bool DirectorySearch::open(const char* folder)
{
    close();
    DIR* dir = ::opendir(orEmpty(folder));
    if (dir == nullptr)
    {
        recordLastError();
        return false;
    }
    handle = dir;
    return true;
}

bool DirectorySearch::next(std::string& name)
{
    if (handle == nullptr)
        return false;
    // readdir returns null both at the end and on error; clearing errno first is the only way to
    // tell them apart.
    errno = 0;
    const dirent* entry = ::readdir(static_cast<DIR*>(handle));
    if (entry == nullptr)
    {
        if (errno != 0)
            recordLastError();
        return false;
    }
    // Names come in the system's order and include . and .., which are passed on like any other
    // name.
    name = entry->d_name;
    return true;
}

void DirectorySearch::close()
{
    if (handle != nullptr)
        ::closedir(static_cast<DIR*>(handle));
    handle = nullptr;
}

} // namespace Vantor::Platform
