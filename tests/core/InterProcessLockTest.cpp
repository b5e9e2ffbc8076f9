/*
 * Tests InterProcessLock, which takes a lock file and a wait in milliseconds and reports isLocked
 * plus a status with success and a message. Contention within one process uses two lock objects.
 * Contention between processes uses LockHolder, which starts the lock_holder program from the test
 * executable's folder and exchanges single bytes with it over its standard input and output. The
 * helper answers 'y' once it holds the lock, releases the lock and answers 'r' when told 'r', and
 * ends when told 'g' or when its input ends. Paths that cannot be opened as lock files must fail
 * at once with a message.
 */
#include "core/InterProcessLock.h"
#include "core/platform/FileSystem.h"

#include "core/TemporaryFolder.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

using QuarnetTest::TemporaryFolder;
using Vantor::File;
using Vantor::InterProcessLock;

namespace
{

using Clock = std::chrono::steady_clock;

// Whole milliseconds elapsed on the steady clock, which wall-clock changes cannot move.
long millisecondsSince(Clock::time_point start)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The lock_holder program (tests/support/LockHolder.cpp) in a process of its
// own, started the way the system starts any program, beside this one: its
// standard input and output are pipes to this process.
class LockHolder
{
public:
    // Builds the helper's path from this executable's folder, connects a commands pipe to the
    // helper's standard input and an answers pipe to its standard output, and leaves process
    // unset, as started() reports, when creating a pipe or starting the helper fails.
    explicit LockHolder(const std::string& lockPath)
    {
        std::string program = Vantor::Platform::getExecutableFile();
        program = program.substr(0, program.rfind(Vantor::Platform::pathSeparator) + 1) + "lock_holder";
#ifdef _WIN32
        program += ".exe";
        // Both pipes are created inheritable so the child's ends can become its standard handles.
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE childInput = nullptr, childOutput = nullptr;
        if (!CreatePipe(&childInput, &commands, &inherited, 0) || !CreatePipe(&answers, &childOutput, &inherited, 0))
            return;
        // The parent's own ends must not be inherited: a child holding a copy of the commands
        // write end would never see its input end.
        SetHandleInformation(commands, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(answers, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childInput;
        startup.hStdOutput = childOutput;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::wstring commandLine = L"\"" + TemporaryFolder::pathOf(program).wstring() + L"\" \"" +
                                   TemporaryFolder::pathOf(lockPath).wstring() + L"\"";
        PROCESS_INFORMATION started{};
        if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                           &started))
        {
            process = started.hProcess;
            CloseHandle(started.hThread);
        }
        // The parent closes the child's ends so that the answers pipe reports its end once the
        // helper exits.
        CloseHandle(childInput);
        CloseHandle(childOutput);
#else
        int input[2], output[2];
        // O_CLOEXEC keeps all four descriptors out of the helper; dup2 gives it only the two it
        // needs, as descriptors 0 and 1, without the flag.
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
            return;
        commands = input[1];
        answers = output[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        std::vector<char*> arguments{program.data(), const_cast<char*>(lockPath.c_str()), nullptr};
        if (::posix_spawn(&process, program.c_str(), &actions, nullptr, arguments.data(), environ) != 0)
            process = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
#endif
    }

    // Closes commands first so the helper sees the end of its input and exits, then waits for it:
    // on Windows for up to waitLimit before terminating it, on POSIX with no limit.
    ~LockHolder()
    {
        // The end of its input lets it go; then it is waited for.
#ifdef _WIN32
        if (commands != nullptr)
            CloseHandle(commands);
        if (process != nullptr)
        {
            if (WaitForSingleObject(process, static_cast<DWORD>(quarnet_test::waitLimit.count())) != WAIT_OBJECT_0)
                TerminateProcess(process, 1);
            CloseHandle(process);
        }
        if (answers != nullptr)
            CloseHandle(answers);
#else
        if (commands != -1)
            ::close(commands);
        if (process > 0)
        {
            int status = 0;
            ::waitpid(process, &status, 0);
        }
        if (answers != -1)
            ::close(answers);
#endif
    }

    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

#ifdef _WIN32
    bool started() const { return process != nullptr; }
#else
    bool started() const { return process > 0; }
#endif

    // Its next answer, waited for until the deadline; 0 when none came (it
    // ended, or the deadline passed).
    char nextAnswer()
    {
        // On Windows the pipe is polled with PeekNamedPipe through waitUntil, so ReadFile runs
        // only once a byte is waiting, and a failed peek means the helper has closed its end. On
        // POSIX, poll waits up to waitLimit and a hangup makes read return 0, so both paths give 0
        // for a helper that has ended.
        char byte = 0;
#ifdef _WIN32
        DWORD available = 0;
        bool ended = false;
        const auto waited = quarnet_test::waitUntil(
            [&]
            {
                ended = !PeekNamedPipe(answers, nullptr, 0, nullptr, &available, nullptr);
                return ended || available > 0;
            });
        DWORD read = 0;
        if (waited && !ended && ReadFile(answers, &byte, 1, &read, nullptr) && read == 1)
            return byte;
#else
        pollfd answer{answers, POLLIN, 0};
        if (::poll(&answer, 1, static_cast<int>(quarnet_test::waitLimit.count())) == 1 && ::read(answers, &byte, 1) == 1)
            return byte;
#endif
        return 0;
    }

    // Writes one command byte to the helper's input; the result of the write is deliberately
    // discarded.
    void tell(char command)
    {
#ifdef _WIN32
        DWORD written = 0;
        WriteFile(commands, &command, 1, &written, nullptr);
#else
        (void)!::write(commands, &command, 1);
#endif
    }

    // Whether the process still runs.
    bool running() const
    {
#ifdef _WIN32
        // A zero wait returns WAIT_TIMEOUT only while the process has not ended.
        return WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
#else
        int status = 0;
        // WNOHANG makes waitpid return 0 at once while the child runs; once the child has ended,
        // the call reaps it.
        return ::waitpid(process, &status, WNOHANG) == 0;
#endif
    }

private:
#ifdef _WIN32
    // A null handle or a descriptor of -1 marks one that was never opened, and the destructor
    // skips it.
    HANDLE process = nullptr, commands = nullptr, answers = nullptr;
#else
    pid_t process = 0;
    int commands = -1, answers = -1;
#endif
};

} // namespace

TEST(InterProcessLock, TwoHoldersInOneProcessExcludeEachOtherUntilTheFirstGoes)
{
    TemporaryFolder folder;
    const File lockFile((folder / "banks.lock").c_str());
    {
        // The first holder may wait up to 100 ms; the lock file is created if it is absent.
        InterProcessLock first(lockFile, 100);
        ASSERT_TRUE(first.isLocked()) << first.getStatus().message.getBytes();
        EXPECT_TRUE(first.getStatus().success);
        EXPECT_TRUE(TemporaryFolder::exists(folder / "banks.lock"));

        const Clock::time_point start = Clock::now();
        // The second holder in the same process must wait out its full 60 ms and then fail with a
        // timed-out message, so the lock also excludes holders within one process.
        InterProcessLock second(lockFile, 60);
        EXPECT_FALSE(second.isLocked());
        EXPECT_FALSE(second.getStatus().success);
        EXPECT_GE(millisecondsSince(start), 60);
        EXPECT_NE(std::string(second.getStatus().message.getBytes()).find("Timed out"), std::string::npos);
    }
    // first is destroyed at the end of the block above, so a zero wait succeeds at once.
    InterProcessLock third(lockFile, 0);
    EXPECT_TRUE(third.isLocked());
}

TEST(InterProcessLock, WaitsForAnotherProcessToLetGo)
{
    // The other process lets go of the lock while it runs, or ends holding it
    // (the system releases a dead holder's lock); it ends 200 ms after it is
    // told to go.
    for (const char letGo : {'r', 'g'})
    {
        SCOPED_TRACE(letGo == 'r' ? "released" : "ended");
        TemporaryFolder folder;
        const std::string path = folder / "banks.lock";
        LockHolder holder(path);
        ASSERT_TRUE(holder.started());
        // The helper takes the lock when it starts; 'y' confirms this before the test tries
        // anything.
        ASSERT_EQ(holder.nextAnswer(), 'y');

        // Too short a wait fails while the other process holds it.
        EXPECT_FALSE(InterProcessLock(File(path.c_str()), 20).isLocked());
        const Clock::time_point start = Clock::now();
        // start is taken just before the command, so the elapsed time covers the helper's 200 ms
        // before it ends.
        holder.tell(letGo);
        if (letGo == 'r')
        {
            // After 'r' the lock is free while the helper still runs, so a zero wait must succeed.
            ASSERT_EQ(holder.nextAnswer(), 'r');
            InterProcessLock mine(File(path.c_str()), 0);
            EXPECT_TRUE(mine.isLocked()) << mine.getStatus().message.getBytes();
            EXPECT_TRUE(holder.running());
        }
        else
        {
            // After 'g' the helper ends without releasing the lock, and the lock must come free
            // through the system within waitLimit.
            InterProcessLock mine(File(path.c_str()), static_cast<int>(quarnet_test::waitLimit.count()));
            EXPECT_TRUE(mine.isLocked()) << "not let go of in " << millisecondsSince(start) << " ms";
            EXPECT_GE(millisecondsSince(start), 200);
        }
    }
}

TEST(InterProcessLock, ALockFileThatCannotBeOpenedIsAFailureWithTheSystemsMessage)
{
    TemporaryFolder folder;
    // A directory named like a lock file, a path under a missing folder and an empty path all
    // cannot be opened as lock files.
    ASSERT_TRUE(std::filesystem::create_directory(TemporaryFolder::pathOf(folder / "folder.lock")));
    std::vector<std::string> cases = {folder / "missing" + TemporaryFolder::separator + "banks.lock",
                                      folder / "folder.lock", ""};
#ifdef _WIN32
    // A lock file another program holds open for itself alone.
    ASSERT_TRUE(TemporaryFolder::writeFile(folder / "held.lock", ""));
    // Share mode 0 keeps the file open for this handle alone, so the lock cannot open it.
    const HANDLE held = CreateFileW(TemporaryFolder::pathOf(folder / "held.lock").c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    cases.push_back(folder / "held.lock");
#else
    // A FIFO is not a regular file, and taking it as a lock must fail within the time bound
    // checked below.
    ASSERT_EQ(::mkfifo((folder / "pipe.lock").c_str(), 0666), 0);
    cases.push_back(folder / "pipe.lock");
#endif
    for (const std::string& path : cases)
    {
        const Clock::time_point start = Clock::now();
        // The 2000 ms wait is generous on purpose: a failure to open must be reported well under
        // 1000 ms, not retried until the wait runs out.
        InterProcessLock lock(File(path.c_str()), 2000);
        EXPECT_FALSE(lock.isLocked()) << path;
        EXPECT_FALSE(lock.getStatus().success) << path;
        EXPECT_GT(lock.getStatus().message.length(), 0) << path;
        // A failure is not waited out.
        EXPECT_LT(millisecondsSince(start), 1000) << path;
    }
#ifdef _WIN32
    CloseHandle(held);
#endif
}
