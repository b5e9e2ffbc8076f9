#pragma once
// A lock for data that several threads share briefly (caches filled once and
// read many times): a critical section on Windows (win32/Mutex.cpp), with a
// short spin before the thread sleeps; std::mutex elsewhere. Usable with
// std::lock_guard. Never for the audio thread, which does not wait.

#ifndef _WIN32
#include <mutex>
#endif

namespace Vantor::Platform
{

#ifdef _WIN32
class Mutex
{
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock();
    void unlock();

private:
    // The CRITICAL_SECTION, without <windows.h> in every file that locks.
    alignas(8) unsigned char section[40];
};
#else
using Mutex = std::mutex;
#endif

} // namespace Vantor::Platform
