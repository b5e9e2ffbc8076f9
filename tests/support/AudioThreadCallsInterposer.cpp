// The interposer behind AudioThreadCalls.h: a shared library preloaded into a
// test process (LD_PRELOAD), whose functions stand in front of the C
// library's and count the calls a marked thread makes. The allocation
// functions call glibc's own entry points (__libc_malloc and the others), so
// they need no look-up that could allocate; the others are looked up once
// with dlsym(RTLD_NEXT), which may allocate (and finds the allocator ready).
//
// QUARNET_AUDIO_THREAD_TRACE=1 in the environment prints the stack of every
// counted call to stderr, to find where one comes from.

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

extern "C"
{
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace
{

enum Kind
{
    allocation,
    release,
    mutexLock,
    mutexTryLock,
    conditionWait,
    sleepCall,
    writeCall,
    kinds
};

std::atomic<long> counted[kinds];

// Initial-exec: reading the flags never allocates a thread's storage.
__attribute__((tls_model("initial-exec"))) thread_local bool marked = false;
__attribute__((tls_model("initial-exec"))) thread_local bool tracing = false;

bool traceWanted()
{
    static const bool wanted = []
    {
        const char* v = std::getenv("QUARNET_AUDIO_THREAD_TRACE");
        return v != nullptr && std::strcmp(v, "1") == 0;
    }();
    return wanted;
}

void count(Kind kind)
{
    if (!marked || tracing)
        return;
    counted[kind].fetch_add(1, std::memory_order_relaxed);
    if (!traceWanted())
        return;
    tracing = true;
    static const char* const names[] = {"allocation",     "free",  "mutex lock", "mutex try-lock",
                                        "condition wait", "sleep", "write"};
    void* frames[48];
    const int n = backtrace(frames, 48);
    (void)!::write(2, "--- audio thread: ", 18);
    (void)!::write(2, names[kind], std::strlen(names[kind]));
    (void)!::write(2, "\n", 1);
    backtrace_symbols_fd(frames, n, 2);
    tracing = false;
}

template <typename Function>
Function next(const char* name, const char* version = nullptr)
{
    void* found = version != nullptr ? dlvsym(RTLD_NEXT, name, version) : dlsym(RTLD_NEXT, name);
    if (found == nullptr)
        abort();
    return reinterpret_cast<Function>(found);
}

} // namespace

extern "C"
{

__attribute__((visibility("default"))) void quarnet_audio_thread_mark(int on)
{
    marked = on != 0;
}

// Copies the counts into `out` (up to n of them); with no room, resets them.
__attribute__((visibility("default"))) void quarnet_audio_thread_counts(long* out, int n)
{
    if (out == nullptr)
    {
        for (std::atomic<long>& c : counted)
            c.store(0);
        return;
    }
    for (int i = 0; i < n && i < kinds; ++i)
        out[i] = counted[i].load();
}

__attribute__((visibility("default"))) void* malloc(size_t size)
{
    count(allocation);
    return __libc_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(size_t n, size_t size)
{
    count(allocation);
    return __libc_calloc(n, size);
}

__attribute__((visibility("default"))) void* realloc(void* p, size_t size)
{
    count(allocation);
    return __libc_realloc(p, size);
}

// A free of nothing returns at once and is not counted (JUCE's audio buffers
// that view a host's samples make one as they go, in the VST3's process at
// every block). LV2's linter counts it, and its own test checks the LV2.
__attribute__((visibility("default"))) void free(void* p)
{
    if (p != nullptr)
        count(release);
    __libc_free(p);
}

__attribute__((visibility("default"))) void* memalign(size_t alignment, size_t size)
{
    count(allocation);
    return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) void* aligned_alloc(size_t alignment, size_t size)
{
    count(allocation);
    return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) int posix_memalign(void** result, size_t alignment, size_t size)
{
    count(allocation);
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

__attribute__((visibility("default"))) int pthread_mutex_lock(pthread_mutex_t* m)
{
    static const auto real = next<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
    count(mutexLock);
    return real(m);
}

__attribute__((visibility("default"))) int pthread_mutex_trylock(pthread_mutex_t* m)
{
    static const auto real = next<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
    count(mutexTryLock);
    return real(m);
}

__attribute__((visibility("default"))) int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m)
{
    static const auto real = next<int (*)(pthread_cond_t*, pthread_mutex_t*)>("pthread_cond_wait", "GLIBC_2.3.2");
    count(conditionWait);
    return real(c, m);
}

__attribute__((visibility("default"))) int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m,
                                                                  const struct timespec* t)
{
    static const auto real = next<int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*)>(
        "pthread_cond_timedwait", "GLIBC_2.3.2");
    count(conditionWait);
    return real(c, m, t);
}

__attribute__((visibility("default"))) int pthread_cond_clockwait(pthread_cond_t* c, pthread_mutex_t* m,
                                                                  clockid_t clock, const struct timespec* t)
{
    static const auto real =
        next<int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const struct timespec*)>("pthread_cond_clockwait");
    count(conditionWait);
    return real(c, m, clock, t);
}

__attribute__((visibility("default"))) int nanosleep(const struct timespec* t, struct timespec* left)
{
    static const auto real = next<int (*)(const struct timespec*, struct timespec*)>("nanosleep");
    count(sleepCall);
    return real(t, left);
}

__attribute__((visibility("default"))) int clock_nanosleep(clockid_t clock, int flags, const struct timespec* t,
                                                           struct timespec* left)
{
    static const auto real =
        next<int (*)(clockid_t, int, const struct timespec*, struct timespec*)>("clock_nanosleep");
    count(sleepCall);
    return real(clock, flags, t, left);
}

__attribute__((visibility("default"))) int usleep(useconds_t microseconds)
{
    static const auto real = next<int (*)(useconds_t)>("usleep");
    count(sleepCall);
    return real(microseconds);
}

__attribute__((visibility("default"))) unsigned int sleep(unsigned int seconds)
{
    static const auto real = next<unsigned int (*)(unsigned int)>("sleep");
    count(sleepCall);
    return real(seconds);
}

__attribute__((visibility("default"))) ssize_t write(int fd, const void* data, size_t size)
{
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    count(writeCall);
    return real(fd, data, size);
}

} // extern "C"
