#pragma once

#include "core/HeapBlock.h"
#include "core/ReferenceCountedObject.h"

#include <cstdint>

namespace Vantor
{

// Scratch buffer of a processor: its owner reads and writes the fields
// directly; the holder frees the buffer (memory from Alloc) when destroyed.
// N is the number of channels the owner keeps in it (1 throughout).
template <typename T, int N = 1, typename Alloc = StandardAllocator>
class TemporaryBufferHolder : private Uncopyable
{
public:
    TemporaryBufferHolder() = default;

    virtual ~TemporaryBufferHolder()
    {
        Alloc::template deallocate<T>(buffer);
        buffer = nullptr;
        capacity = 0;
        size = 0;
    }

    // Replaces the buffer with numElements zero-filled elements, all in use.
    void allocateZeroed(std::uint32_t numElements)
    {
        T* const fresh = Alloc::template allocate<T>(static_cast<std::int64_t>(numElements) * N);
        Alloc::template deallocate<T>(buffer);
        buffer = fresh;
        capacity = fresh != nullptr ? numElements : 0;
        size = capacity;
    }

    // Grows the buffer to numElements, keeping its contents and zero-filling
    // the rest, when it holds fewer; never shrinks. Not for the audio thread
    // once it would grow.
    void ensureCapacity(std::uint32_t numElements)
    {
        if (numElements <= capacity)
            return;
        buffer = Alloc::template reallocate<T>(buffer, static_cast<std::int64_t>(capacity) * N,
                                               static_cast<std::int64_t>(numElements) * N);
        capacity = numElements;
    }

    std::uint32_t capacity = 0;
    std::uint32_t size = 0;
    T* buffer = nullptr;
};

} // namespace Vantor
