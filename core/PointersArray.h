#pragma once

#include "core/Array.h"
#include "core/HeapBlock.h"
#include "core/ReferenceCountedObject.h"

#include <cstring>
#include <type_traits>
#include <vector>

namespace Vantor
{

// Array of pointers that never looks at or deletes the objects.
template <typename T>
class PointersArray : public Array<T*>
{
public:
    using Base = Array<T*>;

    PointersArray() = default;

    // Exactly numNullSlots positions, all null, all in use.
    explicit PointersArray(int numNullSlots) : Base(numNullSlots, numNullSlots > 0 ? numNullSlots : 0) {}

    PointersArray(const PointersArray&) = default;
    PointersArray& operator=(const PointersArray&) = default;

    // Moves the element at `from` to `to`. With useNullSlot, only the elements
    // between `to` and the nearest null position towards `from` shift, and
    // `from` is left null; without a null position in between (or without
    // useNullSlot) it is an ordinary move.
    virtual void moveViaNullSlot(int from, int to, bool useNullSlot)
    {
        if (from == to)
            return;
        if (!useNullSlot)
        {
            this->move(from, to);
            return;
        }

        T** const elements = this->elements();
        if (from < to)
        {
            int gap = to;
            while (gap > from && elements[gap] != nullptr)
                --gap;
            if (gap == from)
            {
                this->move(from, to);
                return;
            }
            T* const moving = elements[from];
            std::memmove(static_cast<void*>(elements + gap), elements + gap + 1, static_cast<size_t>(to - gap) * sizeof(T*));
            elements[to] = moving;
            elements[from] = nullptr;
        }
        else
        {
            int gap = to;
            while (gap < from && elements[gap] != nullptr)
                ++gap;
            if (gap == from)
            {
                this->move(from, to);
                return;
            }
            T* const moving = elements[from];
            std::memmove(static_cast<void*>(elements + to + 1), elements + to, static_cast<size_t>(gap - to) * sizeof(T*));
            elements[to] = moving;
            elements[from] = nullptr;
        }
    }

    // Sets the number of positions in use; positions gained are null, and
    // positions given up are cleared so no stale pointer stays behind.
    virtual void setSize(int newSize)
    {
        if (newSize < 0)
            newSize = 0;
        this->reserve(newSize);
        T** const elements = this->elements();
        for (int i = newSize; i < this->size; ++i)
            elements[i] = nullptr;
        for (int i = this->size; i < newSize; ++i)
            elements[i] = nullptr;
        this->size = newSize;
    }

protected:
    T** elements() const noexcept { return this->storage.data; }
};

// The element handling shared by the owning containers (array and set).
// Objects are deleted only once the container is consistent again, in case
// their destructors look at it.
template <typename T, typename Alloc>
struct OwnedPointers
{
    static void deleteObject(T* object)
    {
        if (object != nullptr)
            Alloc::destroy(object);
    }

    // Removes the position with the array's own removal (the gap closes, the
    // vacated last position is cleared), then deletes its object.
    static void removeAndDelete(Array<T*>& array, int index)
    {
        deleteObject(array.Array<T*>::remove(index));
    }

    // Removes the positions from .. end - 1 (the array's own removal: the
    // tail closes up, vacated positions are cleared), then deletes what they
    // held, in position order.
    static void deleteRange(Array<T*>& array, int from, int end)
    {
        const std::vector<T*> detached(array.storage.data + from, array.storage.data + end);
        array.Array<T*>::removeRange(from, end, false);
        for (T* const object : detached)
            deleteObject(object);
    }

    // Stores the pointer and deletes the object it replaces; false, without
    // change, when that pointer is already there.
    static bool replace(Array<T*>& array, int index, T* object)
    {
        T** const elements = array.storage.data;
        if (elements[index] == object)
            return false;
        T* const previous = elements[index];
        elements[index] = object;
        deleteObject(previous);
        return true;
    }

    // Deletes the object of every position, leaving the positions null.
    static void deleteEvery(Array<T*>& array)
    {
        T** const elements = array.storage.data;
        for (int i = 0; i < array.size; ++i)
        {
            T* const object = elements[i];
            elements[i] = nullptr;
            deleteObject(object);
        }
    }
};

// Array of pointers to objects it owns: whatever it drops it deletes through
// Alloc. An object must be held at most once, by one owning container.
template <typename T, typename Alloc = ObjectAllocator>
class OwnedPointersArray : public PointersArray<T>, private Uncopyable
{
public:
    using Base = Array<T*>;

    OwnedPointersArray() = default;
    explicit OwnedPointersArray(int numNullSlots) : PointersArray<T>(numNullSlots) {}

    ~OwnedPointersArray() override
    {
        deleteAll();
    }

    // Stores the pointer and deletes the object it replaces; false, without
    // change, when that very pointer is already there.
    bool set(int index, T* const& object) override
    {
        return Owned::replace(*this, index, object);
    }

    // Removes (and deletes) the first position holding each pointer of other.
    void removeValuesIn(const Base& other) override
    {
        // A snapshot keeps the walk valid when other is this array.
        const std::vector<T*> pointers(other.storage.data, other.storage.data + other.size);
        for (T* const pointer : pointers)
        {
            const int index = this->indexOf(pointer);
            if (index >= 0)
                this->remove(index);
        }
    }

    // Keeps the pointers that also occur in other, removes (deletes) the rest.
    void retainValuesIn(const Base& other) override
    {
        if (&other == this)
            return;
        int i = 0;
        while (i < this->size)
        {
            if (other.indexOf(this->storage.data[i]) >= 0)
                ++i;
            else
                this->remove(i);
        }
    }

    // Deletes every object; the storage stays allocated.
    void clear() override
    {
        deleteAll();
        this->size = 0;
    }

    void resetElements() override
    {
        deleteAll();
    }

    // Takes the pointer out, closes the gap and deletes the object; the
    // returned element is always null.
    T* remove(int index) override
    {
        Owned::removeAndDelete(*this, index);
        return nullptr;
    }

    // Deletes the objects of the range and closes it.
    void removeRange(int from, int to, bool includeTo) override
    {
        Owned::deleteRange(*this, from, includeTo ? to + 1 : to);
    }

    // Shrinks only: deletes the objects from newSize on. Growing is setSize's.
    void resize(int newSize) override
    {
        if (newSize < 0)
            newSize = 0;
        if (newSize < this->size)
            Owned::deleteRange(*this, newSize, this->size);
    }

    // Adds every pointer of other, taking ownership; true. Adding this array to
    // itself would own each object twice, so it is refused.
    bool addArray(const Base& other) override
    {
        if (&other == this)
            return false;
        for (int i = 0; i < other.size; ++i)
            this->add(other.storage.data[i]);
        return true;
    }

    void setSize(int newSize) override
    {
        if (newSize < 0)
            newSize = 0;
        this->reserve(newSize);
        if (newSize > this->size)
            PointersArray<T>::setSize(newSize);
        else
            Owned::deleteRange(*this, newSize, this->size);
    }

    // Deletes the object of every position and leaves the positions null; the
    // size is unchanged.
    void deleteAll()
    {
        Owned::deleteEvery(*this);
    }

private:
    using Owned = OwnedPointers<T, Alloc>;
};

} // namespace Vantor
