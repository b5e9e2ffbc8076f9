#include "core/OperationResult.h"
#include "core/platform/SystemError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace Vantor;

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
    EXPECT_EQ(copy.message.getHolder(), result.message.getHolder());
    const OperationResult& alias = result;
    result = alias;
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.message == String("Something failed."));
    copy = OperationResult::ok();
    EXPECT_TRUE(copy.success);
    EXPECT_EQ(result.message.getHolder()->getReferenceCount(), 1u);
}

TEST(SystemError, LastErrorIsPerThread)
{
    Platform::setLastError(ENOENT);
    int seenOnOtherThread = -1;
    std::thread([&] { seenOnOtherThread = Platform::getLastError(); }).join();
    EXPECT_EQ(seenOnOtherThread, 0);
    EXPECT_EQ(Platform::getLastError(), ENOENT);
    Platform::setLastError(0);
}

TEST(SystemError, FromLastErrorAfterAFailingCall)
{
    errno = 0;
    ASSERT_EQ(::open("/nonexistent-quarnet-dir/file", O_RDONLY), -1);
    EXPECT_EQ(Platform::recordLastError(), ENOENT);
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
    errno = 0;
    EXPECT_NE(Platform::recordLastError(), 0);
    EXPECT_FALSE(OperationResult::fromLastError().success);
    errno = 0;
    EXPECT_EQ(Platform::recordLastError(ENOSPC), ENOSPC);
    Platform::setLastError(0);
}

TEST(SystemError, MessagesArePresentForCommonCodes)
{
    for (int code : {ENOENT, EACCES, ENOSPC, EISDIR, EIO, EEXIST, ENOTEMPTY})
        EXPECT_GT(Platform::getErrorMessage(code).length(), 0) << code;
}
