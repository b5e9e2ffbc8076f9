/*
 * Tests OperationResult and the platform error helpers it relies on. OperationResult is built
 * directly, through ok and failure, or from the system's last error, which must map zero to
 * success with the message "OK" and any other code to a failure with a non-empty message. Copies
 * share one message holder. The last error is per thread and is reset after each test that sets
 * it, so later tests start clean. Per-platform constants and a helper that makes a real system
 * call fail let the same tests run on Windows and POSIX.
 */
#include "core/OperationResult.h"
#include "core/platform/SystemError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

using namespace Vantor;

namespace
{

// The system's own codes: errno values, or GetLastError() values on Windows.
#ifdef _WIN32
constexpr int missingFile = ERROR_FILE_NOT_FOUND, missingFolder = ERROR_PATH_NOT_FOUND, diskFull = ERROR_DISK_FULL;
// Codes that each need a non-empty message from getErrorMessage.
const int commonCodes[] = {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,  ERROR_DISK_FULL,
                           ERROR_SHARING_VIOLATION, ERROR_ALREADY_EXISTS, ERROR_DIR_NOT_EMPTY, ERROR_GEN_FAILURE};

void clearSystemError() { SetLastError(0); }

// Opens a file in a folder that does not exist: false, the system's code set.
bool openInAMissingFolder()
{
    // OPEN_EXISTING on a path whose folder is absent makes the call fail and leave
    // ERROR_PATH_NOT_FOUND as the last error.
    const HANDLE file = CreateFileW(L"C:\\nonexistent-quarnet-dir\\file", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return file != INVALID_HANDLE_VALUE;
}
#else
// On POSIX a missing folder and a missing file both give ENOENT, so the two names share one value.
constexpr int missingFile = ENOENT, missingFolder = ENOENT, diskFull = ENOSPC;
const int commonCodes[] = {ENOENT, EACCES, ENOSPC, EISDIR, EIO, EEXIST, ENOTEMPTY};

void clearSystemError() { errno = 0; }

bool openInAMissingFolder()
{
    const int file = ::open("/nonexistent-quarnet-dir/file", O_RDONLY);
    if (file != -1)
        ::close(file);
    return file != -1;
}
#endif

} // namespace

TEST(OperationResult, OkAndFailure)
{
    const OperationResult ok = OperationResult::ok();
    EXPECT_TRUE(ok.success);
    EXPECT_TRUE(ok.message == String("OK"));
    const OperationResult failed = OperationResult::failure(String("Expected ':' char."));
    EXPECT_FALSE(failed.success);
    EXPECT_TRUE(failed.message == String("Expected ':' char."));
}

TEST(OperationResult, CopiesShareTheMessageAndSelfAssignmentIsHarmless)
{
    OperationResult result(false, String("Something failed."));
    OperationResult copy(result);
    // A copy points to the same message holder rather than a separate string.
    EXPECT_EQ(copy.message.getHolder(), result.message.getHolder());
    const OperationResult& alias = result;
    // Self-assignment through a reference must keep both the flag and the message.
    result = alias;
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.message == String("Something failed."));
    copy = OperationResult::ok();
    EXPECT_TRUE(copy.success);
    // Once copy is reassigned, result is the only owner again, so the shared holder's count drops
    // back to 1.
    EXPECT_EQ(result.message.getHolder()->getReferenceCount(), 1u);
}

TEST(SystemError, LastErrorIsPerThread)
{
    Platform::setLastError(missingFile);
    int seenOnOtherThread = -1;
    // The other thread reads its own last error, which stays 0 although this thread set
    // missingFile.
    std::thread([&] { seenOnOtherThread = Platform::getLastError(); }).join();
    EXPECT_EQ(seenOnOtherThread, 0);
    EXPECT_EQ(Platform::getLastError(), missingFile);
    // Reset so later tests on this thread do not see missingFile.
    Platform::setLastError(0);
}

TEST(SystemError, FromLastErrorAfterAFailingCall)
{
    clearSystemError();
    ASSERT_FALSE(openInAMissingFolder());
    // recordLastError returns the code the failing call left in errno or GetLastError.
    EXPECT_EQ(Platform::recordLastError(), missingFolder);
    const OperationResult result = OperationResult::fromLastError();
    EXPECT_FALSE(result.success);
    EXPECT_GT(result.message.length(), 0);
    Platform::setLastError(0);
}

TEST(SystemError, NoErrorReadsAsOk)
{
    Platform::setLastError(0);
    const OperationResult result = OperationResult::fromLastError();
    EXPECT_TRUE(result.success);
    EXPECT_TRUE(result.message == String("OK"));
}

TEST(SystemError, FailureWithoutErrnoNeverReadsAsSuccess)
{
    clearSystemError();
    // With the system error cleared, recording still yields a non-zero code, so a failure is never
    // reported as success.
    EXPECT_NE(Platform::recordLastError(), 0);
    EXPECT_FALSE(OperationResult::fromLastError().success);
    clearSystemError();
    // An explicit code is returned as given when the system has none.
    EXPECT_EQ(Platform::recordLastError(diskFull), diskFull);
    Platform::setLastError(0);
}

TEST(SystemError, MessagesArePresentForCommonCodes)
{
    for (int code : commonCodes)
        EXPECT_GT(Platform::getErrorMessage(code).length(), 0) << code;
}
