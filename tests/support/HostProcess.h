#pragma once

// A host program (or a checker of plug-ins) that a test runs as a process of
// its own: its standard output and error go to one file, its standard input
// is a pipe that the test closes to let a host that waits for it go on, and a
// process still running when the test ends is killed.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace quarnet_test
{

class HostProcess
{
public:
    HostProcess() = default;
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    ~HostProcess()
    {
        closeInput();
        if (pid > 0)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // Starts args[0] (looked up on PATH) with the test's environment plus
    // `environment` ("NAME=value", replacing a variable of that name). False
    // when it could not be started.
    bool start(std::vector<std::string> args, const std::string& outputFile,
               const std::vector<std::string>& environment = {})
    {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
        {
            bool replaced = false;
            for (const std::string& given : environment)
                replaced = replaced || std::strncmp(*e, given.c_str(), given.find('=') + 1) == 0;
            if (!replaced)
                env.emplace_back(*e);
        }
        env.insert(env.end(), environment.begin(), environment.end());
        std::vector<char*> argv, envp;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        int pipeEnds[2];
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[0]);
        input = pipeEnds[1];
        if (error != 0)
            pid = -1;
        return error == 0;
    }

    pid_t id() const { return pid; }

    bool running()
    {
        if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid)
            pid = -1;
        return pid > 0;
    }

    void closeInput()
    {
        if (input >= 0)
            ::close(input);
        input = -1;
    }

    // The exit status once it has ended; -1 for a signal.
    int exitStatus() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

private:
    pid_t pid = -1;
    int input = -1;
    int status = 0;
};

} // namespace quarnet_test
