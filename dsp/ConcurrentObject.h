#pragma once

#include <atomic>
#include <thread>

namespace Vantor
{

// Two-slot, lock-free hand-over of a value from a control thread (the writer)
// to the audio thread (the reader). The writer always fills the slot the
// reader is not using and publishes it; publishing again before the reader
// has taken the value overwrites the same slot, so the reader sees only the
// latest value. The reader never waits: while a publication is being written
// it simply finds nothing new and takes the value at its next look.
//
// One atomic word holds which slot the reader owns, whether the other slot
// holds an untaken value, and whether a writer is filling it; the orderings
// make the slot contents written before a publication visible to the reader
// that takes it, and the reader's use of its old slot finish before a writer
// fills that slot again.
template <typename T>
class ConcurrentObject
{
public:
    explicit ConcurrentObject(const T& initial = T()) : slots{initial, initial} {}
    ConcurrentObject(const ConcurrentObject&) = delete;
    ConcurrentObject& operator=(const ConcurrentObject&) = delete;

    // Writer side. Writers from several threads are serialised among
    // themselves; the reader is never held up.
    void publish(const T& value)
    {
        unsigned s = state.load(std::memory_order_acquire);
        for (;;)
        {
            if ((s & writingBit) != 0)
            {
                std::this_thread::yield();
                s = state.load(std::memory_order_acquire);
                continue;
            }
            if (state.compare_exchange_weak(s, s | writingBit, std::memory_order_acq_rel, std::memory_order_acquire))
                break;
        }
        // With the writing bit set the reader keeps its slot, so the other
        // one is ours alone.
        slots[1u - (s & readerSlotBit)] = value;
        state.store((s & readerSlotBit) | freshBit, std::memory_order_release);
    }

    // Reader side: true when a new value was taken; it is then get().
    bool acquire()
    {
        unsigned s = state.load(std::memory_order_acquire);
        if ((s & freshBit) == 0 || (s & writingBit) != 0)
            return false;
        const unsigned taken = 1u - (s & readerSlotBit);
        return state.compare_exchange_strong(s, taken, std::memory_order_acq_rel, std::memory_order_acquire);
    }

    // Reader side: the value last taken (the initial value before any).
    const T& get() const { return slots[state.load(std::memory_order_relaxed) & readerSlotBit]; }

    // Set-up only, while no other thread uses the object: both slots hold
    // the value and nothing is pending.
    void resetAll(const T& value)
    {
        slots[0] = value;
        slots[1] = value;
        state.store(0u, std::memory_order_release);
    }

    // Either side, for tests and diagnostics: a publication waits to be taken.
    bool hasPending() const { return (state.load(std::memory_order_acquire) & freshBit) != 0; }

private:
    static constexpr unsigned readerSlotBit = 1u;
    static constexpr unsigned freshBit = 2u;
    static constexpr unsigned writingBit = 4u;

    T slots[2];
    std::atomic<unsigned> state{0u};
};

} // namespace Vantor
