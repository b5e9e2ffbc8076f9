#pragma once

// Counts heap allocations by replacing the global allocation functions, so a
// test can show that an audio-side call allocates nothing. The replaced
// functions live in AllocationCounter.cpp, which every test executable links,
// so any number of test files may include this header. The sanitizer builds bring their own allocators: there
// QUARNET_COUNTS_ALLOCATIONS is not defined and the tests using the counter
// should not be compiled.

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QUARNET_SANITIZED_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUARNET_SANITIZED_BUILD 1
#endif

#ifndef QUARNET_SANITIZED_BUILD
#define QUARNET_COUNTS_ALLOCATIONS 1

#include <atomic>
#include <cstdlib>
#include <new>

namespace quarnet_test
{
inline std::atomic<bool> countingAllocations{false};
inline std::atomic<int> allocationCount{0};

inline void* countedAllocation(std::size_t size)
{
    if (countingAllocations.load(std::memory_order_relaxed))
        allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Counts the allocations made while it lives.
struct AllocationCounter
{
    AllocationCounter()
    {
        allocationCount = 0;
        countingAllocations = true;
    }
    ~AllocationCounter() { countingAllocations = false; }
    int count() const { return allocationCount.load(); }
};
} // namespace quarnet_test

#endif
