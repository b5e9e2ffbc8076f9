#pragma once

#include "core/InputStream.h"
#include "core/OperationResult.h"
#include "core/ReferenceCountedObject.h"
#include "core/platform/FileSystem.h"

namespace Vantor
{
// An input stream on a file, read without buffering of its own. Build it with
// the path, call open(), then check `status`. A stream that could not open
// reads nothing and holds no handle.
class FileInputStream : public InputStream, private Uncopyable
{
public:
    explicit FileInputStream(const String& filePath);
    ~FileInputStream() override;

    // Opens the file for reading (others may read it too). Fails on a missing
    // file and on a directory; the status then holds the system's message.
    void open();
    bool isOpen() const { return handle != Platform::noFileHandle; }
    const OperationResult& getStatus() const { return status; }

    std::int64_t read(void* buffer, std::int64_t count) override;
    std::int64_t getPosition() override { return position; }
    // Always true; the position is kept within 0 .. getTotalLength().
    bool setPosition(std::int64_t newPosition) override;
    bool isExhausted() override { return position >= getTotalLength(); }
    // The file's size asked by path; 0 when it cannot be read.
    std::int64_t getTotalLength() override;

    String path;
    Platform::FileHandle handle = Platform::noFileHandle;
    std::int64_t position = 0;
    bool seekPending = true;
    OperationResult status;
};
} // namespace Vantor
