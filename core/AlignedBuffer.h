#pragma once

#include "core/platform/AlignedMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

namespace Vantor
{

// A run of plain numbers in 16-byte-aligned storage, for vectorised kernels.
// The buffer owns its storage: it is released when the buffer is destroyed,
// and copies are deep.
template <typename T>
struct AlignedBuffer
{
    static_assert(std::is_trivially_copyable<T>::value, "AlignedBuffer holds plain numbers");

    T* data = nullptr;
    std::int32_t size = 0;

    AlignedBuffer() = default;

    AlignedBuffer(const AlignedBuffer& other) { copyFrom(other); }

    AlignedBuffer& operator=(const AlignedBuffer& other)
    {
        if (this != &other)
        {
            release();
            copyFrom(other);
        }
        return *this;
    }

    AlignedBuffer(AlignedBuffer&& other) noexcept : data(other.data), size(other.size)
    {
        other.data = nullptr;
        other.size = 0;
    }

    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept
    {
        if (this != &other)
        {
            release();
            data = other.data;
            size = other.size;
            other.data = nullptr;
            other.size = 0;
        }
        return *this;
    }

    ~AlignedBuffer() { release(); }

    // Changes the number of elements, keeping the leading ones; elements gained
    // are zero.
    void resize(int newSize)
    {
        if (newSize < 0)
            newSize = 0;
        if (newSize == size)
            return;

        const int oldSize = size;
        reallocate(oldSize, newSize);
        if (newSize > oldSize)
            std::memset(static_cast<void*>(data + oldSize), 0, static_cast<std::size_t>(newSize - oldSize) * sizeof(T));
        size = newSize;
    }

    // Moves the storage to a new block of newSize elements, keeping the first
    // min(oldSize, newSize); elements beyond those are left uninitialised.
    // A newSize below 1 leaves no storage. The size field is the caller's.
    void reallocate(int oldSize, int newSize)
    {
        if (newSize < 1)
        {
            Platform::freeAligned(data);
            data = nullptr;
            return;
        }

        T* fresh = static_cast<T*>(Platform::allocateAligned(storageBytes(newSize)));
        if (fresh == nullptr)
            throw std::bad_alloc();

        if (data != nullptr)
        {
            const int kept = std::max(0, std::min(oldSize, newSize));
            std::memcpy(static_cast<void*>(fresh), data, static_cast<std::size_t>(kept) * sizeof(T));
            Platform::freeAligned(data);
        }
        data = fresh;
    }

    // Gives the storage back; the buffer is then empty.
    void release() noexcept
    {
        Platform::freeAligned(data);
        data = nullptr;
        size = 0;
    }

private:
    // Whole 16-byte units, so vector loads at the tail stay inside the block.
    static std::size_t storageBytes(int numElements)
    {
        return Platform::roundToAlignment(static_cast<std::size_t>(numElements) * sizeof(T));
    }

    void copyFrom(const AlignedBuffer& other)
    {
        if (other.size > 0 && other.data != nullptr)
        {
            reallocate(0, other.size);
            std::memcpy(static_cast<void*>(data), other.data, static_cast<std::size_t>(other.size) * sizeof(T));
            size = other.size;
        }
    }
};

} // namespace Vantor
