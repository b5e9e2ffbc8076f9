#pragma once

#include "core/HeapBlock.h"
#include "core/OutputStream.h"
#include "core/ReferenceCountedObject.h"
#include "core/platform/FileSystem.h"

namespace Vantor
{
// A buffered output stream on a file. Opening appends: a missing file is
// created empty, an existing one keeps its content and the position is at its
// end; writers that replace a file's content call setPosition(0) and
// truncate() first. A failed open, write or flush shows in `status`.
class FileOutputStream : public OutputStream, private Uncopyable
{
public:
    FileOutputStream(const String& filePath, std::int64_t bufferSizeInBytes);
    // Writes what is buffered, flushes and closes; failures there are not reported.
    ~FileOutputStream() override;

    void open();
    bool isOpen() const { return handle != Platform::noFileHandle; }

    using OutputStream::write;
    bool write(const char* text) override;
    bool write(const void* bytes, std::int64_t count) override;
    // Writes what is buffered and hands it to the storage device.
    void flush() override;
    std::int64_t getPosition() override { return position; }
    bool setPosition(std::int64_t newPosition) override;
    // Writes what is buffered, flushes and closes the file.
    void close() override;

    // Cuts the file at the position. Without an open file a copy of the
    // status (so a failed open shows here); the result is not stored.
    OperationResult truncate();

    String path;
    Platform::FileHandle handle = Platform::noFileHandle;
    HeapBlock<char, StandardAllocator> buffer;
    std::int64_t bufferSize;
    std::int64_t position = 0;
    std::int64_t buffered = 0;

private:
    // Writes bytes to the file; the number written. Failures go to `status`.
    std::int64_t writeToFile(const char* bytes, std::int64_t count);
    // Writes the buffered bytes; false when not all of them reached the file.
    bool writeBuffered();
    void flushFileBuffers();
    void release();
};
} // namespace Vantor
