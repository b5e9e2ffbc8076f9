#pragma once

// What an audio callback called that can wait or allocate, counted on the
// thread a test marks, as LV2 and VST3 engineers count it: the interposer
// (AudioThreadCallsInterposer.cpp, a shared library the test process is
// started with in LD_PRELOAD) replaces the C library's allocation, lock,
// condition-wait, sleep and write functions and counts the calls made on a
// thread while it is marked. Calls on other threads pass uncounted.
//
// The test reaches the interposer by name (dlsym), so a test executable that
// was started without it fails saying so instead of counting nothing.

#include <dlfcn.h>

#include <array>
#include <cstddef>
#include <string>

namespace quarnet_test
{

// The kinds counted, in the interposer's order.
enum class WaitingCall : int
{
    allocation, // malloc, calloc, realloc, the aligned ones (operator new goes through malloc)
    release,    // free of a block (operator delete goes through free)
    mutexLock,  // pthread_mutex_lock
    // pthread_mutex_trylock: no wait, but a callback that can fail to get
    // its lock has a block it cannot play (LV2's linter counts it too).
    mutexTryLock,
    conditionWait,
    sleep, // nanosleep, clock_nanosleep, usleep, sleep
    write,
    count
};

inline const char* nameOf(WaitingCall call)
{
    static const char* const names[] = {"allocations",     "frees",  "mutex locks", "mutex try-locks",
                                        "condition waits", "sleeps", "writes"};
    return names[static_cast<int>(call)];
}

using WaitingCallCounts = std::array<long, static_cast<size_t>(WaitingCall::count)>;

class AudioThreadCalls
{
public:
    AudioThreadCalls()
        : mark(reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "quarnet_audio_thread_mark"))),
          read(reinterpret_cast<void (*)(long*, int)>(dlsym(RTLD_DEFAULT, "quarnet_audio_thread_counts")))
    {
    }

    // Whether the interposer is in the process.
    bool present() const { return mark != nullptr && read != nullptr; }

    // Counts this thread's calls from now until unmark.
    void markThisThread() const { mark(1); }
    void unmarkThisThread() const { mark(0); }

    // What the marked threads called since the last reset.
    WaitingCallCounts counts() const
    {
        WaitingCallCounts c{};
        read(c.data(), static_cast<int>(c.size()));
        return c;
    }
    void reset() const { read(nullptr, 0); }

    // Marks the calling thread for its lifetime: put around a run or process
    // call alone, never around the test's own work.
    class Marked
    {
    public:
        explicit Marked(const AudioThreadCalls& c) : calls(c) { calls.markThisThread(); }
        ~Marked() { calls.unmarkThisThread(); }
        Marked(const Marked&) = delete;
        Marked& operator=(const Marked&) = delete;

    private:
        const AudioThreadCalls& calls;
    };

private:
    void (*mark)(int);
    void (*read)(long*, int);
};

// "3 mutex locks, 1 write" or "none".
inline std::string describe(const WaitingCallCounts& counts)
{
    std::string text;
    for (size_t i = 0; i < counts.size(); ++i)
        if (counts[i] != 0)
            text += (text.empty() ? "" : ", ") + std::to_string(counts[i]) + " " +
                    nameOf(static_cast<WaitingCall>(i));
    return text.empty() ? "none" : text;
}

} // namespace quarnet_test
