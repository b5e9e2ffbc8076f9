/*
 * Buffers writes to a file opened for appending and hands them to the platform handle in order.
 * Small blocks are copied into the buffer, and larger ones go straight to the file once the buffer
 * is emptied. Every path that touches the handle (flush, setPosition, truncate, close, reopen,
 * destruction) first calls writeBuffered, so no buffered byte is overtaken. position counts every
 * byte accepted, whether buffered or written. Failures are recorded in status.
 */
#include "core/FileOutputStream.h"

#include <algorithm>

namespace Vantor
{
namespace
{
char notOpenBytes[] = "The file is not open.";
StaticText notOpenText(notOpenBytes);
const String notOpenMessage(notOpenText, 21);
} // namespace

FileOutputStream::FileOutputStream(const String& filePath, std::int64_t bufferSizeInBytes)
    : path(filePath), buffer(bufferSizeInBytes), bufferSize(buffer.capacity)
{
}

FileOutputStream::~FileOutputStream()
{
    release();
}

void FileOutputStream::release()
{
    // Without a file, bytes still waiting are lost, and writeBuffered says so.
    writeBuffered();
    if (handle == Platform::noFileHandle)
        return;
    flushFileBuffers();
    // A failing close only records its error when nothing failed before, so the first failure's
    // message is kept.
    if (!Platform::closeFile(handle) && status.success)
        status = OperationResult::fromLastError();
    handle = Platform::noFileHandle;
}

void FileOutputStream::open()
{
    // Opening again must not leave the earlier descriptor behind.
    release();
    handle = Platform::openFileForWriting(path.getBytes());
    if (handle == Platform::noFileHandle)
    {
        status = OperationResult::fromLastError();
        return;
    }
    // Seeking to the end makes position start at the existing size. If that fails, the handle is
    // closed again so no half-opened stream remains.
    const std::int64_t end = Platform::seekFile(handle, 0, Platform::SeekOrigin::end);
    if (end < 0)
    {
        status = OperationResult::fromLastError();
        Platform::closeFile(handle);
        handle = Platform::noFileHandle;
        return;
    }
    position = end;
    buffered = 0;
    status = OperationResult::ok();
}

std::int64_t FileOutputStream::writeToFile(const char* bytes, std::int64_t count)
{
    if (count <= 0)
        return 0;
    if (handle == Platform::noFileHandle)
    {
        // Bytes that cannot reach a file are lost: never let that read as
        // success. A failed open keeps its own message.
        if (status.success)
            status = OperationResult::failure(notOpenMessage);
        return 0;
    }
    const Platform::TransferResult result = Platform::writeToFile(handle, bytes, count);
    if (!result.ok)
        status = OperationResult::fromLastError();
    return result.bytes;
}

bool FileOutputStream::writeBuffered()
{
    const std::int64_t waiting = buffered;
    // The count is cleared before writing, so bytes that fail to reach the file are dropped, not
    // retried. An empty buffer reports true, since writeToFile gives 0 for 0.
    buffered = 0;
    return writeToFile(buffer.data, waiting) == waiting;
}

bool FileOutputStream::write(const char* text)
{
    return text == nullptr || writeText(String(text));
}

bool FileOutputStream::write(const void* bytes, std::int64_t count)
{
    if (count <= 0)
        return true;
    // With bufferSize 8 and 5 bytes buffered, writing 3 first empties the buffer (5 + 3 >= 8),
    // then copies the 3 to its start. A block of 8 or more goes straight to the file after the
    // buffer is emptied.
    if (buffered + count >= bufferSize && !writeBuffered())
        return false;
    if (count < bufferSize)
    {
        std::copy(static_cast<const char*>(bytes), static_cast<const char*>(bytes) + count, buffer.data + buffered);
        buffered += count;
        position += count;
        return true;
    }
    const std::int64_t written = writeToFile(static_cast<const char*>(bytes), count);
    // On the direct path position advances only by the bytes that actually reached the file.
    position += written;
    return written == count;
}

void FileOutputStream::flushFileBuffers()
{
    if (handle != Platform::noFileHandle && !Platform::flushFile(handle))
        status = OperationResult::fromLastError();
}

void FileOutputStream::flush()
{
    writeBuffered();
    flushFileBuffers();
}

bool FileOutputStream::setPosition(std::int64_t newPosition)
{
    if (newPosition == position)
        return true;
    writeBuffered();
    const std::int64_t reached = Platform::seekFile(handle, newPosition, Platform::SeekOrigin::start);
    if (reached < 0)
        return false;
    position = reached;
    // A seek that lands elsewhere still updates position but reports false.
    return reached == newPosition;
}

void FileOutputStream::close()
{
    release();
}

OperationResult FileOutputStream::truncate()
{
    if (handle == Platform::noFileHandle)
        return status;
    // Buffered bytes are written before the cut, so the file ends at the handle's current offset
    // including them.
    flush();
    if (!Platform::truncateFileAtPosition(handle))
        return OperationResult::fromLastError();
    return OperationResult::ok();
}
} // namespace Vantor
