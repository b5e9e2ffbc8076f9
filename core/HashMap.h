#pragma once

#include "core/PointersArray.h"
#include "core/String.h"

#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <utility>

namespace Vantor
{

// Hash policy of the hash maps. The bucket a key lands in fixes the order in
// which maps are walked, and so the member order of documents written from
// them: the arithmetic here is exact (signed bytes, wrapping 32-bit sums).
struct DefaultHashGenerator
{
    // h = h * 31 + b over the UTF-8 bytes, each byte taken as a signed 8-bit
    // value whatever the signedness of char; the null String hashes to 0.
    static std::int32_t generateHash(const String& key) noexcept
    {
        std::uint32_t h = 0;
        if (const char* bytes = key.getBytes())
            for (; *bytes != 0; ++bytes)
                h = h * 31u + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(*bytes)));
        return static_cast<std::int32_t>(h);
    }

    // The absolute value; the most negative int stays as it is.
    static std::int32_t generateHash(int key) noexcept
    {
        return key < 0 ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(key)) : key;
    }

    static std::int32_t generateHash(unsigned char key) noexcept { return key; }

    // Bucket of a hash among numBuckets (a power of two): the remainder with
    // the sign of the hash, two mixing steps, then the low bits.
    static int getBucketIndexOfHash(std::int32_t hash, int numBuckets) noexcept
    {
        std::int32_t x = hash % numBuckets;
        x ^= ((x >> 8) ^ x) >> 12;
        x ^= ((x >> 3) ^ x) >> 4;
        return x & (numBuckets - 1);
    }

    template <typename K>
    static int getBucketIndex(const K& key, int numBuckets) noexcept
    {
        return getBucketIndexOfHash(generateHash(key), numBuckets);
    }

    // Addresses are first reduced modulo the bucket count as signed 64-bit
    // numbers.
    template <typename P>
    static int getBucketIndex(P* key, int numBuckets) noexcept
    {
        const auto address = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(key));
        return getBucketIndexOfHash(static_cast<std::int32_t>(address % numBuckets), numBuckets);
    }

    // Key equality: a null String key matches nothing; other keys by value.
    static bool keysEqual(const String& searched, const String& entryKey) noexcept
    {
        return !searched.isNull() && searched.equals(entryKey);
    }

    template <typename K>
    static bool keysEqual(const K& searched, const K& entryKey) noexcept
    {
        return searched == entryKey;
    }

    static bool isUsableKey(const String& key) noexcept { return !key.isNull(); }

    template <typename K>
    static bool isUsableKey(const K&) noexcept
    {
        return true;
    }
};

// Chained hash table with power-of-two bucket counts. New entries go to the
// head of their chain; a walk visits the buckets in index order and each chain
// from its head (forEachEntry), which is the order maps are written in.
template <typename K, typename V, typename H = DefaultHashGenerator>
class HashMap
{
public:
    struct Entry
    {
        Entry(const K& newKey, const V& newValue, Entry* nextEntry) : key(newKey), value(newValue), next(nextEntry) {}

        K key;
        V value;
        Entry* next;
    };

    static constexpr int maxBuckets = 1 << 30;

    explicit HashMap(int capacity = 16, float newLoadFactor = 0.75f) : count(0), threshold(0), loadFactor(newLoadFactor)
    {
        const int numBuckets = roundUpBucketCount(capacity);
        threshold = thresholdFor(numBuckets, loadFactor);
        buckets.setSize(numBuckets);
    }

    // Same bucket count, threshold and load factor; each chain copied in
    // order, so the copy is walked in the same order.
    HashMap(const HashMap& other) : count(other.count), threshold(other.threshold), loadFactor(other.loadFactor)
    {
        buckets.setSize(other.getNumBuckets());
        for (int b = 0; b < other.getNumBuckets(); ++b)
        {
            Entry** tail = &buckets.storage.data[b];
            for (const Entry* e = other.buckets.storage.data[b]; e != nullptr; e = e->next)
            {
                *tail = new Entry(e->key, e->value, nullptr);
                tail = &(*tail)->next;
            }
        }
    }

    // Keeps this map's bucket count, takes the other's load factor and
    // threshold, and sets every entry of the other map in its walk order.
    HashMap& operator=(const HashMap& other)
    {
        if (&other == this)
            return *this;
        clear();
        loadFactor = other.loadFactor;
        threshold = other.threshold;
        other.forEachEntry([this](const K& key, const V& value) { set(key, value); });
        return *this;
    }

    // Frees every entry without calling the hooks.
    virtual ~HashMap()
    {
        for (int b = 0; b < getNumBuckets(); ++b)
        {
            Entry* e = buckets.storage.data[b];
            buckets.storage.data[b] = nullptr;
            while (e != nullptr)
            {
                Entry* const next = e->next;
                delete e;
                e = next;
            }
        }
        count = 0;
    }

    virtual void reservedHook() {}
    // Called with a new entry, now the head of its chain.
    virtual void afterInsert(Entry* /*entry*/) {}
    // Called after an existing entry's value was assigned.
    virtual void afterUpdate(Entry* /*entry*/) {}
    // Called for each entry just before it is destroyed by remove, clear or assignment.
    virtual void afterRemove(Entry* /*entry*/) {}

    // Rebuilds the table with newBucketCount buckets. The entries are relinked
    // in walk order, each to the head of its new chain: the same table a fresh
    // map would get from setting them in that order, without copying them.
    virtual void rehash(int newBucketCount)
    {
        const int numBuckets = roundUpBucketCount(newBucketCount);
        PointersArray<Entry> fresh;
        fresh.setSize(numBuckets);
        for (int b = 0; b < getNumBuckets(); ++b)
        {
            Entry* e = buckets.storage.data[b];
            while (e != nullptr)
            {
                Entry* const next = e->next;
                const int index = H::getBucketIndex(e->key, numBuckets);
                e->next = fresh.storage.data[index];
                fresh.storage.data[index] = e;
                e = next;
            }
            buckets.storage.data[b] = nullptr;
        }
        std::swap(buckets.storage.data, fresh.storage.data);
        std::swap(buckets.storage.capacity, fresh.storage.capacity);
        std::swap(buckets.size, fresh.size);
        threshold = thresholdFor(numBuckets, loadFactor);
    }

    // Inserts the pair, or assigns the value of the entry with an equal key.
    // Returns false only for a key that cannot be stored (a null String).
    bool set(const K& key, const V& value)
    {
        if (!H::isUsableKey(key))
            return false;

        const int numBuckets = getNumBuckets();
        const int index = H::getBucketIndex(key, numBuckets);
        for (Entry* e = buckets.storage.data[index]; e != nullptr; e = e->next)
        {
            if (H::keysEqual(key, e->key))
            {
                if (&value != &e->value)
                    e->value = value;
                afterUpdate(e);
                return true;
            }
        }

        // The entry copies key and value before anything moves, so they may
        // come from this very map.
        Entry* const entry = new Entry(key, value, buckets.storage.data[index]);
        buckets.storage.data[index] = entry;
        afterInsert(entry);
        const int oldCount = count++;
        if (oldCount >= threshold && numBuckets < maxBuckets)
            rehash(2 * numBuckets);
        return true;
    }

    Entry* findEntry(const K& key) const
    {
        if (!H::isUsableKey(key))
            return nullptr;
        for (Entry* e = buckets.storage.data[H::getBucketIndex(key, getNumBuckets())]; e != nullptr; e = e->next)
            if (H::keysEqual(key, e->key))
                return e;
        return nullptr;
    }

    // False when no entry has an equal key.
    bool remove(const K& key)
    {
        if (!H::isUsableKey(key))
            return false;
        Entry** link = &buckets.storage.data[H::getBucketIndex(key, getNumBuckets())];
        for (Entry* e = *link; e != nullptr; link = &e->next, e = e->next)
        {
            if (H::keysEqual(key, e->key))
            {
                *link = e->next;
                --count;
                afterRemove(e);
                delete e;
                return true;
            }
        }
        return false;
    }

    // Removes every entry in walk order; the bucket count and threshold stay.
    void clear()
    {
        for (int b = 0; b < getNumBuckets(); ++b)
        {
            Entry* e = buckets.storage.data[b];
            while (e != nullptr)
            {
                Entry* const next = e->next;
                afterRemove(e);
                --count;
                delete e;
                e = next;
            }
            buckets.storage.data[b] = nullptr;
        }
    }

    int getNumBuckets() const noexcept { return buckets.size; }

    // Calls fn(key, value) for every entry in walk order.
    template <typename Fn>
    void forEachEntry(Fn&& fn) const
    {
        for (int b = 0; b < getNumBuckets(); ++b)
            for (const Entry* e = buckets.storage.data[b]; e != nullptr; e = e->next)
                fn(e->key, e->value);
    }

    PointersArray<Entry> buckets;
    std::int32_t count;
    std::int32_t threshold;
    float loadFactor;

private:
    // The smallest power of two not below the capacity, within 1 .. 2^30.
    static int roundUpBucketCount(int capacity) noexcept
    {
        if (capacity < 1)
            capacity = 1;
        if (capacity > maxBuckets)
            capacity = maxBuckets;
        std::uint32_t n = static_cast<std::uint32_t>(capacity) - 1;
        n |= n >> 1;
        n |= n >> 2;
        n |= n >> 4;
        n |= n >> 8;
        n |= n >> 16;
        return static_cast<int>(n + 1);
    }

    // Bucket count times load factor, truncated (12 for 16 buckets at 0.75).
    static std::int32_t thresholdFor(int numBuckets, float factor) noexcept
    {
        const float product = static_cast<float>(numBuckets) * factor;
        if (!(product > 0.0f))
            return 0;
        if (product >= 2147483647.0f)
            return 2147483647;
        return static_cast<std::int32_t>(product);
    }
};

} // namespace Vantor
