#pragma once

#include <atomic>

namespace Vantor
{

// A value written by one thread (a parameter hook on the host's automation or
// message thread) and read by another (the audio thread) with no ordering
// between them: the same single load or store a plain field would compile to,
// without the data race. Use it for selectors, gains and status words that take
// effect on the next block; hand-overs of larger records need real orderings.
template <typename T>
class RelaxedAtomic
{
public:
    RelaxedAtomic() noexcept : value(T()) {}
    RelaxedAtomic(T initial) noexcept : value(initial) {}
    RelaxedAtomic(const RelaxedAtomic& other) noexcept : value(other.load()) {}

    RelaxedAtomic& operator=(const RelaxedAtomic& other) noexcept
    {
        store(other.load());
        return *this;
    }

    RelaxedAtomic& operator=(T newValue) noexcept
    {
        store(newValue);
        return *this;
    }

    operator T() const noexcept { return load(); }

    T load() const noexcept { return value.load(std::memory_order_relaxed); }
    void store(T newValue) noexcept { value.store(newValue, std::memory_order_relaxed); }

private:
    std::atomic<T> value;
    static_assert(std::atomic<T>::is_always_lock_free, "must be lock-free on the audio thread");
};

} // namespace Vantor
