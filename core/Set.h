#pragma once

#include "core/Array.h"
#include "core/PointersArray.h"

#include <algorithm>

namespace Vantor
{

// Array that refuses, in its inserting operations, a value equal to one it
// already holds. The other operations (resize, removeRange, ...) are the
// array's and do not look for duplicates.
template <typename T>
class Set : public Array<T>
{
public:
    using Base = Array<T>;

    Set() = default;
    Set(const Set&) = default;
    Set& operator=(const Set&) = default;

    // Refused also when the value equals the element at that very index.
    bool set(int index, const T& value) override
    {
        if (isPresent(value))
            return false;
        return Base::set(index, value);
    }

    bool insert(int index, const T& value) override
    {
        if (isPresent(value))
            return false;
        Base::insert(index, value);
        return true;
    }

    bool insertFirst(const T& value) override
    {
        if (isPresent(value))
            return false;
        this->insert(0, value);
        return true;
    }

    bool append(const T& value) override
    {
        if (isPresent(value))
            return false;
        this->insert(this->size, value);
        return true;
    }

    // Element i of other goes in at index + i; the position advances also past
    // a refused element (kept within the set's end). True when every element
    // went in.
    bool insertArray(int index, const Base& other) override
    {
        if (&other == this)
        {
            const Base copy(other);
            return insertArray(index, copy);
        }
        bool allInserted = true;
        for (int i = 0; i < other.size; ++i)
            if (!this->insert(std::min(index + i, this->size), other.storage.data[i]))
                allInserted = false;
        return allInserted;
    }

    // True when every element of other was added.
    bool addArray(const Base& other) override
    {
        if (&other == this)
        {
            const Base copy(other);
            return addArray(copy);
        }
        bool allAdded = true;
        for (int i = 0; i < other.size; ++i)
            if (!this->add(other.storage.data[i]))
                allAdded = false;
        return allAdded;
    }

protected:
    bool isPresent(const T& value) const { return this->indexOf(value) >= 0; }
};

// Set of pointers; presence means the same address.
template <typename T>
class PointersSet : public Set<T*>
{
public:
    PointersSet() = default;
};

// Set of pointers to objects it owns: whatever it drops it deletes through
// Alloc.
template <typename T, typename Alloc = ObjectAllocator>
class OwnedPointersSet : public OwningPointerContainer<PointersSet<T>, T, Alloc>
{
    using Owning = OwningPointerContainer<PointersSet<T>, T, Alloc>;

public:
    using Base = Array<T*>;

    OwnedPointersSet() = default;

    ~OwnedPointersSet() override { clear(); }

    // As the owning array's set, but also false when the pointer is at another
    // position (the set would then own the object twice).
    bool set(int index, T* const& object) override
    {
        if (object != nullptr && this->storage.data[index] != object && this->indexOf(object) >= 0)
            return false;
        return Owning::set(index, object);
    }

    // Removes from the front, one object at a time; the storage stays.
    void clear() override
    {
        while (this->size > 0)
            this->remove(0);
    }

    // Shrinking deletes the dropped objects.
    void resize(int newSize) override
    {
        if (newSize < 0)
            newSize = 0;
        if (newSize < this->size)
            this->deleteRange(newSize, this->size);
        else
            Base::resize(newSize);
    }
};

} // namespace Vantor
