#pragma once

#include <csignal>
#include <functional>

// Turns SIGTERM, SIGINT and SIGHUP into one call on the message thread, so
// that a request to terminate ends the program through its own quit path
// (settings written, device closed) instead of killing it mid-way. The
// signal handler only writes a byte to a pipe that JUCE's event loop
// watches. Each signal is handled once: a second one of the same kind takes
// its default action, so a program that no longer responds can still be
// stopped. One watcher at a time per process.
class TerminationSignalWatcher
{
public:
    explicit TerminationSignalWatcher(std::function<void()> onTerminationRequested);
    // Puts the previous signal handlers back.
    ~TerminationSignalWatcher();

    TerminationSignalWatcher(const TerminationSignalWatcher&) = delete;
    TerminationSignalWatcher& operator=(const TerminationSignalWatcher&) = delete;

private:
    static constexpr int numSignals = 3;

    void drainPipe();

    std::function<void()> callback;
    int readEnd = -1;
    int writeEnd = -1;
    struct sigaction previous[numSignals];
};
