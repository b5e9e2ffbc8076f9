#pragma once

#include <atomic>
#include <cstdint>

namespace Vantor
{
// Empty base of every class whose objects must be neither copied nor assigned
// (text holders, heap blocks, builders, streams).
class Uncopyable
{
protected:
    constexpr Uncopyable() noexcept = default;
    ~Uncopyable() = default;

public:
    Uncopyable(const Uncopyable&) = delete;
    Uncopyable& operator=(const Uncopyable&) = delete;
};

// Base of objects shared by reference count. The count is atomic: process-wide
// constant Strings are copied from several host threads at once. Everything
// else about sharing stays as simple as a plain count: no weak references, no
// resurrection.
template <typename T>
class ReferenceCountedObject : private Uncopyable
{
public:
    virtual ~ReferenceCountedObject() = default;

    // Called when the count falls to zero, just before the object is deleted.
    virtual void onLastReference() {}

    void incReferenceCount() noexcept { count.fetch_add(1, std::memory_order_relaxed); }

    // True when this released the last reference.
    bool decReferenceCount() noexcept { return count.fetch_sub(1, std::memory_order_acq_rel) == 1; }

    std::uint32_t getReferenceCount() const noexcept { return count.load(std::memory_order_relaxed); }

    // Releases one reference of `object` (null is skipped); the last one
    // calls onLastReference() and deletes the object.
    static void release(T* object)
    {
        if (object != nullptr && object->decReferenceCount())
        {
            object->onLastReference();
            delete object;
        }
    }

protected:
    constexpr explicit ReferenceCountedObject(std::uint32_t initialCount = 0) noexcept : count(initialCount) {}

private:
    std::atomic<std::uint32_t> count;
};
} // namespace Vantor
