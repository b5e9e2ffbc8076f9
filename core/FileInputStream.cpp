/*
 * Reads a file through a platform handle without buffering and keeps its own byte position. open()
 * reopens the file and marks a seek as pending, and setPosition only records a clamped position.
 * The next read seeks there before reading, so moving the position costs no system call until data
 * is wanted. Failures of open and read go to status, and the length is asked of the file system by
 * path on each call.
 */
#include "core/FileInputStream.h"

namespace Vantor
{
FileInputStream::FileInputStream(const String& filePath) : path(filePath), status(OperationResult::ok()) {}

FileInputStream::~FileInputStream()
{
    Platform::closeFile(handle);
}

void FileInputStream::open()
{
    // Opening again must not leave the earlier descriptor behind.
    Platform::closeFile(handle);
    handle = Platform::openFileForReading(path.getBytes());
    if (handle == Platform::noFileHandle)
    {
        status = OperationResult::fromLastError();
        return;
    }
    status = OperationResult::ok();
    // The kept position outlives a reopen: after setPosition(10) and open(), the first read starts
    // at byte 10.
    seekPending = true;
}

std::int64_t FileInputStream::read(void* buffer, std::int64_t count)
{
    if (handle == Platform::noFileHandle || count <= 0)
        return 0;
    if (seekPending)
    {
        // A failed seek leaves the seek pending, so the next read tries it again.
        if (Platform::seekFile(handle, position, Platform::SeekOrigin::start) < 0)
            return 0;
        seekPending = false;
    }
    const Platform::TransferResult result = Platform::readFromFile(handle, buffer, count);
    if (!result.ok)
        status = OperationResult::fromLastError();
    position += result.bytes;
    return result.bytes;
}

bool FileInputStream::setPosition(std::int64_t newPosition)
{
    if (newPosition != position)
    {
        // The length clamp comes before the zero clamp, so on a 10-byte file 15 becomes 10 and -3
        // becomes 0.
        const std::int64_t length = getTotalLength();
        if (newPosition > length)
            newPosition = length;
        if (newPosition < 0)
            newPosition = 0;
        if (newPosition != position)
        {
            position = newPosition;
            seekPending = true;
        }
    }
    return true;
}

std::int64_t FileInputStream::getTotalLength()
{
    if (path.isNull() || path.isEmpty())
        return 0;
    std::int64_t size = 0;
    return Platform::getFileSize(path.getBytes(), size) ? size : 0;
}
} // namespace Vantor
