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
            std::memmove(static_cast<void*>(elements + gap), elements + gap + 1,
                         static_cast<size_t>(to - gap) * sizeof(T*));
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
            std::memmove(static_cast<void*>(elements + to + 1), elements + to,
                         static_cast<size_t>(gap - to) * sizeof(T*));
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

// The operations the owning containers (array and set) replace alike, on top
// of their non-owning base (PointersArray<T> or PointersSet<T>). Objects are
// deleted only once the container is consistent again, in case their
// destructors look at it.
template <typename PointerContainer, typename T, typename Alloc>
class OwningPointerContainer : public PointerContainer, private Uncopyable
{
public:
    using Base = Array<T*>;

    OwningPointerContainer() = default;
    explicit OwningPointerContainer(int numNullSlots) : PointerContainer(numNullSlots) {}

    // Stores the pointer and deletes the object it replaces; false, without
    // change, when that very pointer is already there.
    bool set(int index, T* const& object) override
    {
        T** const elements = this->storage.data;
        if (elements[index] == object)
            return false;
        T* const previous = elements[index];
        elements[index] = object;
        deleteObject(previous);
        return true;
    }

    // Takes the pointer out (the gap closes, the vacated last position is
    // cleared) and deletes the object; the returned element is always null.
    T* remove(int index) override
    {
        deleteObject(Base::remove(index));
        return nullptr;
    }

    // Deletes the objects of the range and closes it up, so nothing owned
    // leaks and no stale pointer stays.
    void removeRange(int from, int to, bool includeTo) override { deleteRange(from, includeTo ? to + 1 : to); }

    // Deletes every object in place; the positions stay, null.
    void resetElements() override
    {
        T** const elements = this->storage.data;
        for (int i = 0; i < this->size; ++i)
        {
            T* const object = elements[i];
            elements[i] = nullptr;
            deleteObject(object);
        }
    }

protected:
    static void deleteObject(T* object)
    {
        if (object != nullptr)
            Alloc::destroy(object);
    }

    // Removes the positions from .. end - 1, then deletes what they held, in
    // position order.
    void deleteRange(int from, int end)
    {
        const std::vector<T*> detached(this->storage.data + from, this->storage.data + end);
        Base::removeRange(from, end, false);
        for (T* const object : detached)
            deleteObject(object);
    }
};

// Array of pointers to objects it owns: whatever it drops it deletes through
// Alloc. An object must be held at most once, by one owning container.
template <typename T, typename Alloc = ObjectAllocator>
class OwnedPointersArray : public OwningPointerContainer<PointersArray<T>, T, Alloc>
{
    using Owning = OwningPointerContainer<PointersArray<T>, T, Alloc>;

public:
    using Base = Array<T*>;

    OwnedPointersArray() = default;
    explicit OwnedPointersArray(int numNullSlots) : Owning(numNullSlots) {}

    ~OwnedPointersArray() override { deleteAll(); }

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

    // Shrinks only: deletes the objects from newSize on. Growing is setSize's.
    void resize(int newSize) override
    {
        if (newSize < 0)
            newSize = 0;
        if (newSize < this->size)
            this->deleteRange(newSize, this->size);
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
            this->deleteRange(newSize, this->size);
    }

    // Deletes the object of every position and leaves the positions null; the
    // size is unchanged.
    void deleteAll() { this->resetElements(); }
};

} // namespace Vantor
