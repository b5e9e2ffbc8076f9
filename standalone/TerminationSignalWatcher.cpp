/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call on the message thread. The signal handler writes
 * one byte into a non-blocking pipe, and the event loop, which watches the pipe's read end, drains
 * it and runs the callback. The destructor restores the earlier handlers before it closes the
 * pipe.
 */
#include "standalone/TerminationSignalWatcher.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{

constexpr int watchedSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's write end for the handler; -1 while no watcher exists.
std::atomic<int> signalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free descriptor");

extern "C" void notifyTermination(int)
{
    // errno is saved and restored so that write cannot change it under the interrupted code.
    const int savedErrno = errno;
    const int fd = signalPipe.load();
    if (fd >= 0)
    {
        const char byte = 1;
        // A full pipe already holds a wake-up; nothing more to say.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

TerminationSignalWatcher::TerminationSignalWatcher(std::function<void()> onTerminationRequested)
    : callback(std::move(onTerminationRequested))
{
    int ends[2];
    // If the pipe cannot be made, no handler is installed and nothing is registered.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd = ends[0];
    writeEnd = ends[1];
    // The descriptor is published before sigaction, so the handler always finds it.
    signalPipe.store(writeEnd);
    juce::LinuxEventLoop::registerFdCallback(readEnd, [this](int) { drainPipe(); });

    struct sigaction action = {};
    action.sa_handler = notifyTermination;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND resets each signal to its default action once it is caught, so a repeated
    // signal ends the program.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int i = 0; i < numSignals; ++i)
        ::sigaction(watchedSignals[i], &action, &previous[i]);
}

TerminationSignalWatcher::~TerminationSignalWatcher()
{
    if (readEnd < 0)
        return;
    for (int i = 0; i < numSignals; ++i)
        ::sigaction(watchedSignals[i], &previous[i], nullptr);
    // Clearing the descriptor after the handlers are restored keeps the handler from writing to a
    // closed pipe.
    signalPipe.store(-1);
    juce::LinuxEventLoop::unregisterFdCallback(readEnd);
    ::close(readEnd);
    ::close(writeEnd);
}

void TerminationSignalWatcher::drainPipe()
{
    char bytes[16];
    bool requested = false;
    // The loop reads until the pipe is empty, so signals that arrive close together give one
    // callback.
    while (::read(readEnd, bytes, sizeof(bytes)) > 0)
        requested = true;
    if (requested && callback)
        callback();
}
