#include "core/InterProcessLock.h"

#include "core/platform/FileLock.h"

#include <chrono>
#include <thread>

namespace Vantor
{
InterProcessLock::InterProcessLock(const File& lockFile, int timeoutMilliseconds) : status(OperationResult::ok())
{
    handle = Platform::openLockFile(lockFile.getPath().isNull() ? "" : lockFile.getPath().getBytes());
    if (handle == Platform::noFileHandle)
    {
        status = OperationResult::fromLastError();
        return;
    }

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    // Holders keep the lock for one small file write: short naps, so that a
    // waiter gets its turn between another's writes.
    const auto nap = std::chrono::milliseconds(1);
    for (;;)
    {
        const Platform::LockAttempt attempt = Platform::tryLockFile(handle);
        if (attempt == Platform::LockAttempt::taken)
        {
            locked = true;
            return;
        }
        if (attempt == Platform::LockAttempt::failed)
        {
            status = OperationResult::fromLastError();
            break;
        }
        if (Clock::now() >= deadline)
        {
            status = OperationResult::failure(String("Timed out waiting for the lock on ") + lockFile.getPath());
            break;
        }
        std::this_thread::sleep_for(nap);
    }
    Platform::closeFile(handle);
    handle = Platform::noFileHandle;
}

InterProcessLock::~InterProcessLock()
{
    if (locked)
        Platform::unlockFile(handle);
    // Closing alone would release it too; the unlock makes the order plain.
    Platform::closeFile(handle);
}
} // namespace Vantor
