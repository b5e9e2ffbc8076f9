#pragma once

#include "core/Comparator.h"
#include "core/HeapBlock.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace Vantor
{
// Growable array holding its elements by value in a heap block, with a virtual
// interface so that subclasses (pointer arrays, owning arrays, sets) replace
// single operations while the shared ones reach them through the interface.
//
// Storage rules:
// - Positions 0 .. size - 1 hold live elements; every other position holds
//   all-zero bytes, and all-zero bytes are the element type's default value
//   (null String, null Variant, null pointer, zero record).
// - Elements change position by byte moves (no copy or destruction); only
//   values from outside are copy-constructed in, and only removed or
//   overwritten elements are destroyed.
// - Growth: when n positions are needed and n exceeds the capacity, the
//   capacity becomes n * 3 / 2 + 1; it never shrinks (only clear() frees it).
// - Elements compare with ==. Indexes are not checked: callers keep them in
//   range.
template <typename T>
class Array
{
public:
    // Size 0, storage for 16 positions.
    Array() : size(0), storage(16) {}

    // Storage for `initialCapacity` zero-filled positions and `initialSize`
    // (at most the capacity) default elements.
    Array(int initialCapacity, int initialSize) : size(initialSize), storage(initialCapacity) {}

    // The same size and capacity as the source; each element copy-constructed.
    Array(const Array& other) : size(0), storage(other.storage.capacity)
    {
        copyElements(storage.data, other.storage.data, other.size);
        size = other.size;
    }

    // Alias-safe: the copies are made before this array's elements are
    // destroyed, so assigning an array to itself, or from an array that one of
    // this array's elements owns, is harmless.
    Array& operator=(const Array& other)
    {
        if (&other == this)
            return *this;
        HeapBlock<T, StandardAllocator> copies(other.size);
        copyElements(copies.data, other.storage.data, other.size);
        destroyRange(0, size);
        size = 0;
        reserve(other.size);
        relocate(storage.data, copies.data, other.size);
        size = other.size;
        return *this;
    }

    virtual ~Array() { destroyRange(0, size); }

    // 1: same size and equal elements position by position.
    virtual bool equals(const Array& other) const
    {
        if (size != other.size)
            return false;
        for (int i = 0; i < size; ++i)
            if (!(storage.data[i] == other.storage.data[i]))
                return false;
        return true;
    }

    // 2: assigns the value to the element at the index.
    virtual bool set(int index, const T& value)
    {
        storage.data[index] = value;
        return true;
    }

    // 3: removeAllMatching of each element of the other array.
    virtual void removeValuesIn(const Array& other)
    {
        if (&other == this)
        {
            const Array copy(other);
            removeValuesIn(copy);
            return;
        }
        for (int i = 0; i < other.size; ++i)
            removeAllMatching(other.storage.data[i]);
    }

    // 4: keeps only the elements equal to some element of the other array.
    // An element equal to nothing, not even a copy of itself (a NaN double),
    // is removed on its own, so the walk always moves on.
    virtual void retainValuesIn(const Array& other)
    {
        if (&other == this)
        {
            const Array copy(other);
            retainValuesIn(copy);
            return;
        }
        int i = 0;
        while (i < size)
        {
            if (other.indexOf(storage.data[i]) >= 0)
            {
                ++i;
                continue;
            }
            const T value(storage.data[i]);
            if (!removeAllMatching(value))
                remove(i);
        }
    }

    // 5: destroys every element and frees the storage (capacity 0).
    virtual void clear()
    {
        destroyRange(0, size);
        size = 0;
        storage.free();
    }

    // 6: every element replaced by the default element; size unchanged.
    virtual void resetElements() { destroyRange(0, size); }

    // 7: the value copy-constructed at the index (0 .. size).
    virtual bool insert(int index, const T& value)
    {
        if (isInStorage(&value))
        {
            // Growing would move the value away under our feet.
            const T copy(value);
            insertValue(index, copy);
        }
        else
        {
            insertValue(index, value);
        }
        return true;
    }

    // 8
    virtual bool insertFirst(const T& value) { return insert(0, value); }

    // 9
    virtual bool append(const T& value) { return insert(size, value); }

    // 10: copies of the other's elements inserted at the index; true also
    // when the other is empty.
    virtual bool insertArray(int index, const Array& other)
    {
        if (&other == this)
        {
            const Array copy(other);
            return insertArray(index, copy);
        }
        const int count = other.size;
        reserve(size + count);
        openGap(index, count);
        copyElements(storage.data + index, other.storage.data, count);
        size += count;
        return true;
    }

    // 11: removes the element at the index and returns a copy of it.
    virtual T remove(int index)
    {
        T result(storage.data[index]);
        destroyRange(index, index + 1);
        closeGap(index, 1);
        return result;
    }

    // 12: removes from..to (to included when includeTo).
    virtual void removeRange(int from, int to, bool includeTo)
    {
        const int end = includeTo ? to + 1 : to;
        destroyRange(from, end);
        closeGap(from, end - from);
    }

    // 13: positions gained hold default elements.
    virtual void resize(int newSize)
    {
        if (newSize < 0)
            newSize = 0;
        if (newSize < size)
            destroyRange(newSize, size);
        reserve(newSize);
        size = newSize;
    }

    // 14
    virtual bool removeFirstMatching(const T& value)
    {
        const int index = indexOf(value);
        if (index < 0)
            return false;
        remove(index);
        return true;
    }

    // 15
    virtual bool removeLastMatching(const T& value)
    {
        for (int i = size - 1; i >= 0; --i)
        {
            if (storage.data[i] == value)
            {
                remove(i);
                return true;
            }
        }
        return false;
    }

    // 16: removes every equal element; false when there was none.
    virtual bool removeAllMatching(const T& value)
    {
        if (isInStorage(&value))
        {
            // The first removal would destroy the value being compared.
            const T copy(value);
            return removeAllMatching(copy);
        }
        bool removed = false;
        for (int index = indexOf(value); index >= 0; index = indexOf(value))
        {
            remove(index);
            removed = true;
        }
        return removed;
    }

    // 17
    virtual T removeFirst() { return remove(0); }

    // 18
    virtual T removeLast() { return remove(size - 1); }

    // 19
    virtual bool add(const T& value) { return append(value); }

    // 20
    virtual bool addIfNotAlreadyThere(const T& value)
    {
        if (indexOf(value) >= 0)
            return false;
        return add(value);
    }

    // 21: false when the other is empty.
    virtual bool addArray(const Array& other)
    {
        if (other.size == 0)
            return false;
        if (&other == this)
        {
            const Array copy(other);
            return addArray(copy);
        }
        reserve(size + other.size);
        copyElements(storage.data + size, other.storage.data, other.size);
        size += other.size;
        return true;
    }

    // 22: the element at `from` ends at `to`; the ones between shift by one
    // towards `from`.
    virtual void move(int from, int to)
    {
        if (from == to)
            return;
        const T moved(storage.data[from]);
        if (from < to)
            for (int i = from; i < to; ++i)
                storage.data[i] = storage.data[i + 1];
        else
            for (int i = from; i > to; --i)
                storage.data[i] = storage.data[i - 1];
        storage.data[to] = moved;
    }

    // 23
    virtual void swap(int a, int b)
    {
        const T temporary(storage.data[a]);
        storage.data[a] = storage.data[b];
        storage.data[b] = temporary;
    }

    // 24
    virtual int countOccurrences(const T& value) const
    {
        int count = 0;
        for (int i = 0; i < size; ++i)
            if (storage.data[i] == value)
                ++count;
        return count;
    }

    // Grows the storage to n * 3 / 2 + 1 positions when n exceeds the capacity.
    void reserve(int n)
    {
        if (n <= storage.capacity)
            return;
        const std::int64_t grown = static_cast<std::int64_t>(n) * 3 / 2 + 1;
        if (grown > 0x7FFFFFFF)
            throw std::bad_alloc();
        storage.reallocate(grown);
    }

    // Index of the first equal element; -1 when there is none.
    int indexOf(const T& value) const
    {
        for (int i = 0; i < size; ++i)
            if (storage.data[i] == value)
                return i;
        return -1;
    }

    // Copy-constructs `count` elements from `source` into the zero-filled
    // positions at `destination`.
    static void copyElements(T* destination, const T* source, int count)
    {
        for (int i = 0; i < count; ++i)
            new (static_cast<void*>(destination + i)) T(source[i]);
    }

    // Sorts first .. last in place by the comparator (quicksort, middle pivot,
    // Hoare partitioning; not stable), exchanging through swap().
    void sort(const AbstractComparator<T>& comparator, int first, int last)
    {
        quickSortRange(
            comparator, first, last, [this](int i) -> const T& { return storage.data[i]; },
            [this](int a, int b) { swap(a, b); });
    }

    int getSize() const noexcept { return size; }
    std::int64_t getCapacity() const noexcept { return storage.capacity; }
    T* getData() noexcept { return storage.data; }
    const T* getData() const noexcept { return storage.data; }
    T& operator[](int index) noexcept { return storage.data[index]; }
    const T& operator[](int index) const noexcept { return storage.data[index]; }
    T* begin() noexcept { return storage.data; }
    T* end() noexcept { return storage.data + size; }
    const T* begin() const noexcept { return storage.data; }
    const T* end() const noexcept { return storage.data + size; }

    int size;
    HeapBlock<T, StandardAllocator> storage;

protected:
    bool isInStorage(const T* value) const noexcept
    {
        const auto address = reinterpret_cast<std::uintptr_t>(value);
        const auto first = reinterpret_cast<std::uintptr_t>(storage.data);
        return storage.data != nullptr && address >= first &&
               address < first + static_cast<std::uintptr_t>(storage.capacity) * sizeof(T);
    }

    // Destroys the elements from..end - 1 and zero-fills their positions.
    void destroyRange(int from, int end)
    {
        for (int i = from; i < end; ++i)
            storage.data[i].~T();
        if (end > from)
            std::memset(static_cast<void*>(storage.data + from), 0, static_cast<std::size_t>(end - from) * sizeof(T));
    }

private:
    static void relocate(T* destination, const T* source, int count) noexcept
    {
        if (count > 0)
            std::memcpy(static_cast<void*>(destination), static_cast<const void*>(source),
                        static_cast<std::size_t>(count) * sizeof(T));
    }

    // Moves the elements from `index` on up by `count` positions (storage
    // already reserved) and zero-fills the opened positions.
    void openGap(int index, int count)
    {
        if (count <= 0)
            return;
        if (size > index)
            std::memmove(static_cast<void*>(storage.data + index + count),
                         static_cast<const void*>(storage.data + index),
                         static_cast<std::size_t>(size - index) * sizeof(T));
        std::memset(static_cast<void*>(storage.data + index), 0, static_cast<std::size_t>(count) * sizeof(T));
    }

    // Moves the elements after the destroyed (zeroed) run index..index + count
    // - 1 down over it, zero-fills the positions vacated at the end and lowers
    // the size.
    void closeGap(int index, int count)
    {
        if (count <= 0)
            return;
        const int tail = size - index - count;
        if (tail > 0)
            std::memmove(static_cast<void*>(storage.data + index),
                         static_cast<const void*>(storage.data + index + count),
                         static_cast<std::size_t>(tail) * sizeof(T));
        std::memset(static_cast<void*>(storage.data + size - count), 0, static_cast<std::size_t>(count) * sizeof(T));
        size -= count;
    }

    void insertValue(int index, const T& value)
    {
        reserve(size + 1);
        openGap(index, 1);
        new (static_cast<void*>(storage.data + index)) T(value);
        ++size;
    }
};
} // namespace Vantor
