#pragma once

#include "core/File.h"
#include "core/OperationResult.h"
#include "core/ReferenceCountedObject.h"
#include "core/platform/FileSystem.h"

namespace Vantor
{
// An exclusive advisory lock on a file, held from construction to
// destruction: the writers of a shared folder take it around each
// read-change-write so that none of them writes over a change it has not
// read. It excludes other processes and other InterProcessLocks of this
// process alike. Construction waits for the lock up to a timeout, sleeping
// between attempts: never on the audio thread.
class InterProcessLock : private Uncopyable
{
public:
    // Opens the lock file (created when missing; its folder must exist) and
    // waits up to timeoutMilliseconds for the lock.
    InterProcessLock(const File& lockFile, int timeoutMilliseconds);
    ~InterProcessLock();

    bool isLocked() const { return locked; }
    // {true, "OK"} while locked; otherwise why not: the system's message, or
    // a timeout while another holder kept the lock.
    const OperationResult& getStatus() const { return status; }

private:
    Platform::FileHandle handle = Platform::noFileHandle;
    bool locked = false;
    OperationResult status;
};
} // namespace Vantor
