#pragma once

#include "core/Array.h"
#include "core/PointersArray.h"
#include "core/ReferenceCountedObject.h"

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
class OwnedPointersSet : public PointersSet<T>, private Uncopyable
{
public:
    using Base = Array<T*>;

    OwnedPointersSet() = default;

    ~OwnedPointersSet() override
    {
        clear();
    }

    // Stores the pointer and deletes the object it replaces; false, without
    // change, when that pointer is already at this position, or at another
    // one (the set would then own the object twice).
    bool set(int index, T* const& object) override
    {
        if (object != nullptr && this->storage.data[index] != object && this->indexOf(object) >= 0)
            return false;
        return Owned::replace(*this, index, object);
    }

    // Removes from the front, one object at a time; the storage stays.
    void clear() override
    {
        while (this->size > 0)
            remove(0);
    }

    // Takes the pointer out, closes the gap and deletes the object; the
    // returned element is always null.
    T* remove(int index) override
    {
        Owned::removeAndDelete(*this, index);
        return nullptr;
    }

    // The array operations that drop positions delete the dropped objects too,
    // so nothing owned leaks and no stale pointer stays.
    void removeRange(int from, int to, bool includeTo) override
    {
        Owned::deleteRange(*this, from, includeTo ? to + 1 : to);
    }

    void resize(int newSize) override
    {
        if (newSize < 0)
            newSize = 0;
        if (newSize < this->size)
            Owned::deleteRange(*this, newSize, this->size);
        else
            Base::resize(newSize);
    }

    void resetElements() override
    {
        Owned::deleteEvery(*this);
    }

private:
    using Owned = OwnedPointers<T, Alloc>;
};

} // namespace Vantor
