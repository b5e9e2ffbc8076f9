#include "core/InterProcessLock.h"

#include "core/TemporaryFolder.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using QuarnetTest::TemporaryFolder;
using Vantor::File;
using Vantor::InterProcessLock;

namespace
{

using Clock = std::chrono::steady_clock;

long millisecondsSince(Clock::time_point start)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

} // namespace

TEST(InterProcessLock, TwoHoldersInOneProcessExcludeEachOtherUntilTheFirstGoes)
{
    TemporaryFolder folder;
    const File lockFile((folder / "banks.lock").c_str());
    {
        InterProcessLock first(lockFile, 100);
        ASSERT_TRUE(first.isLocked()) << first.getStatus().message.getBytes();
        EXPECT_TRUE(first.getStatus().success);
        EXPECT_TRUE(TemporaryFolder::exists(folder / "banks.lock"));

        const Clock::time_point start = Clock::now();
        InterProcessLock second(lockFile, 60);
        EXPECT_FALSE(second.isLocked());
        EXPECT_FALSE(second.getStatus().success);
        EXPECT_GE(millisecondsSince(start), 60);
        EXPECT_NE(std::string(second.getStatus().message.getBytes()).find("Timed out"), std::string::npos);
    }
    InterProcessLock third(lockFile, 0);
    EXPECT_TRUE(third.isLocked());
}

TEST(InterProcessLock, WaitsForAnotherProcessToLetGo)
{
    TemporaryFolder folder;
    const std::string path = folder / "banks.lock";
    // The child takes the lock, says so, and holds it until told to go (or
    // until this process closes its end, whatever ends the test); it goes
    // 200 ms after that.
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::close(go[1]);
        InterProcessLock held(File(path.c_str()), 1000);
        char byte = held.isLocked() ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(go[0], &byte, 1);
        ::usleep(200 * 1000);
        ::_exit(0);
    }
    struct Child
    {
        pid_t pid;
        int ready[2], go[2];
        ~Child()
        {
            ::close(go[1]);
            int status = 0;
            ::waitpid(pid, &status, 0);
            ::close(go[0]);
            ::close(ready[0]);
            ::close(ready[1]);
        }
    } holder{child, {ready[0], ready[1]}, {go[0], go[1]}};
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');

    // Too short a wait fails while the child holds it; a long one gets it
    // once the child is gone (the system releases a dead holder's lock),
    // at least 200 ms after the child was told to go.
    EXPECT_FALSE(InterProcessLock(File(path.c_str()), 20).isLocked());
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    InterProcessLock mine(File(path.c_str()), static_cast<int>(quarnet_test::waitLimit.count()));
    EXPECT_TRUE(mine.isLocked()) << "not let go of in " << millisecondsSince(start) << " ms";
    EXPECT_GE(millisecondsSince(start), 200);
}

TEST(InterProcessLock, ALockFileThatCannotBeOpenedIsAFailureWithTheSystemsMessage)
{
    TemporaryFolder folder;
    ASSERT_EQ(::mkdir((folder / "folder.lock").c_str(), 0777), 0);
    ASSERT_EQ(::mkfifo((folder / "pipe.lock").c_str(), 0666), 0);
    const std::string cases[] = {folder / "missing/banks.lock", folder / "folder.lock", folder / "pipe.lock", ""};
    for (const std::string& path : cases)
    {
        const Clock::time_point start = Clock::now();
        InterProcessLock lock(File(path.c_str()), 2000);
        EXPECT_FALSE(lock.isLocked()) << path;
        EXPECT_FALSE(lock.getStatus().success) << path;
        EXPECT_GT(lock.getStatus().message.length(), 0) << path;
        // A failure is not waited out.
        EXPECT_LT(millisecondsSince(start), 1000) << path;
    }
}
