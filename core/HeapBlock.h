#pragma once

#include "core/ReferenceCountedObject.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace Vantor
{
// Storage policy of heap blocks: raw, zero-filled runs of element positions
// from the C heap (std::calloc / std::realloc / std::free), so blocks filled by
// hand with std::calloc are freed correctly. Elements are never constructed or
// destroyed here. Allocation failure throws std::bad_alloc rather than handing
// out a null block that would be written through.
struct StandardAllocator
{
    // n zero-filled positions; null for n below 1.
    template <typename T>
    static T* allocate(std::int64_t n)
    {
        if (n < 1)
            return nullptr;
        void* block = std::calloc(static_cast<std::size_t>(n), sizeof(T));
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }

    // Resizes `data` (holding `oldCount` positions) to `newCount` positions,
    // keeping the bytes of the kept positions and zero-filling added ones.
    // A count below 1 frees the storage and gives null.
    template <typename T>
    static T* reallocate(T* data, std::int64_t oldCount, std::int64_t newCount)
    {
        if (newCount < 1)
        {
            deallocate(data);
            return nullptr;
        }
        if (static_cast<std::uint64_t>(newCount) > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_alloc();
        // Byte relocation is the containers' rule: their element types hold
        // no pointers into themselves.
        void* block = std::realloc(static_cast<void*>(data), static_cast<std::size_t>(newCount) * sizeof(T));
        if (block == nullptr)
            throw std::bad_alloc();
        if (oldCount < 0)
            oldCount = 0;
        if (newCount > oldCount)
            std::memset(static_cast<char*>(block) + oldCount * static_cast<std::int64_t>(sizeof(T)), 0,
                        static_cast<std::size_t>(newCount - oldCount) * sizeof(T));
        return static_cast<T*>(block);
    }

    template <typename T>
    static void deallocate(T* data) noexcept
    {
        std::free(const_cast<void*>(static_cast<const void*>(data)));
    }
};

// Deletion policy of the owning containers: deletes one owned object that was
// made with `new`, through its virtual destructor where it has one. Null is
// skipped.
struct ObjectAllocator
{
    template <typename T>
    static void destroy(T* object)
    {
        delete object;
    }
};

// An owned run of element positions with a capacity. It never constructs,
// copies or destroys elements; its owner does. `data` and `capacity` are open
// for owners that fill a block themselves (with memory from Alloc).
template <typename T, typename Alloc = StandardAllocator>
class HeapBlock : private Uncopyable
{
public:
    HeapBlock() noexcept = default;

    // n zero-filled positions.
    explicit HeapBlock(std::int64_t n) : data(Alloc::template allocate<T>(n)), capacity(data != nullptr ? n : 0) {}

    virtual ~HeapBlock() { free(); }

    // Frees any storage and allocates n zero-filled positions.
    void allocate(std::int64_t n)
    {
        free();
        data = Alloc::template allocate<T>(n);
        capacity = data != nullptr ? n : 0;
    }

    // Resizes to n positions, keeping the bytes of the kept ones and
    // zero-filling the added ones.
    void reallocate(std::int64_t n)
    {
        data = Alloc::template reallocate<T>(data, capacity, n);
        capacity = data != nullptr ? n : 0;
    }

    void free() noexcept
    {
        Alloc::template deallocate<T>(data);
        data = nullptr;
        capacity = 0;
    }

    // Hands the storage over to `other` (whose own storage is freed).
    void transferTo(HeapBlock& other) noexcept
    {
        if (&other == this)
            return;
        other.free();
        other.data = data;
        other.capacity = capacity;
        data = nullptr;
        capacity = 0;
    }

    T* data = nullptr;
    std::int64_t capacity = 0;
};
} // namespace Vantor
