/*
 * Tests the string, integer, byte and pointer hashing of DefaultHashGenerator and the chained
 * HashMap built on it, pinning exact hash values, bucket indices and walk orders so that any
 * change to hashing, chain insertion or resizing shows up. New entries go to the head of their
 * bucket's chain, so a walk goes bucket by bucket, newest first within each bucket; the tests
 * check this both through forEachEntry and through the public buckets fields. ObservedMap records
 * which of the insert, update and remove hooks each operation calls, and in what order. Later
 * tests cover copies, assignment, clear, and keys or values that refer to entries of the map being
 * changed.
 */
#include "core/HashMap.h"
#include "core/Variant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Vantor::DefaultHashGenerator;
using Vantor::String;
using StringMap = Vantor::HashMap<String, int>;
using Keys = std::vector<std::string>;

// Collects keys in the order forEachEntry visits them and ignores the values, so the one helper
// serves String-keyed maps of any value type.
template <typename Map>
Keys walkKeys(const Map& map)
{
    Keys keys;
    map.forEachEntry([&](const String& key, const auto&) { keys.push_back(key.getBytes()); });
    return keys;
}

// The same walk done by hand over the fields, as the document writers do.
template <typename Map>
Keys walkKeysByFields(const Map& map)
{
    // Goes through buckets 0 to buckets.size - 1 and follows each chain through next until null;
    // matching walkKeys ties forEachEntry's order to the storage layout.
    Keys keys;
    for (int b = 0; b < map.buckets.size; ++b)
        for (auto* e = map.buckets.storage.data[b]; e != nullptr; e = e->next)
            keys.push_back(e->key.getBytes());
    return keys;
}

// Predicts the bucket a map with numBuckets buckets gives a C string key, which lets the tests
// work out chain placement in advance.
int bucketOf(const char* text, int numBuckets)
{
    return DefaultHashGenerator::getBucketIndex(String(text), numBuckets);
}

// Records the hooks a map calls.
struct HookLog
{
    std::vector<std::string> calls;
};

// The afterInsert, afterUpdate and afterRemove overrides each append "insert", "update" or
// "remove" plus the key to a log held by reference, so the log must outlive the map.
class ObservedMap : public Vantor::HashMap<String, int>
{
public:
    explicit ObservedMap(HookLog& newLog) : log(newLog) {}

    void afterInsert(Entry* e) override { log.calls.push_back(std::string("insert ") + e->key.getBytes()); }
    void afterUpdate(Entry* e) override { log.calls.push_back(std::string("update ") + e->key.getBytes()); }
    void afterRemove(Entry* e) override { log.calls.push_back(std::string("remove ") + e->key.getBytes()); }

    HookLog& log;
};

// ---------------------------------------------------------------------------
// Hashing and buckets (values worked out by hand from h = h * 31 + signed byte)

TEST(DefaultHashGenerator, StringHashUsesSignedBytesAndWraps)
{
    // For "abc": 97*31*31 + 98*31 + 99 = 96354, and 96354 % 16 and 96354 % 32 are both 2, a value
    // below 8 that the mixing leaves unchanged.
    struct Case
    {
        const char* text;
        int hash;
        int bucketOf16;
        int bucketOf32;
    };
    const Case cases[] = {
        {"abc", 96354, 2, 2},
        {"", 0, 0, 0},
        {"GUIScalingFactor", -842244517, 11, 27},
        {"RoutingLocked", -1120173232, 0, 16},
        {"ActiveView", -257485077, 11, 10},
        {"Cab2IRPath", -1215524996, 12, 28},
        {"\xC3\xA9", -1978, 6, 7},                                              // bytes above 0x7F count negative
        {"\xC3\xBF\xC3\xBF\xC3\xBF\xC3\xBF\xC3\xBF\xC3\xBF", -422246104, 8, 9}, // wraps around
        {"aaaaaaaaaaaaaaaaaaaa", 1542361408, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DefaultHashGenerator::generateHash(String(c.text)), c.hash);
        EXPECT_EQ(bucketOf(c.text, 16), c.bucketOf16);
        EXPECT_EQ(bucketOf(c.text, 32), c.bucketOf32);
    }
    // A default-constructed String hashes to 0, the same as the empty text.
    EXPECT_EQ(DefaultHashGenerator::generateHash(String()), 0);
}

TEST(DefaultHashGenerator, IntAndByteKeys)
{
    // Integer keys hash to their absolute value, so 5 and -5 collide; INT32_MIN has no positive
    // counterpart and comes back unchanged.
    EXPECT_EQ(DefaultHashGenerator::generateHash(-5), 5);
    EXPECT_EQ(DefaultHashGenerator::generateHash(5), 5);
    EXPECT_EQ(DefaultHashGenerator::generateHash(INT32_MIN), INT32_MIN);
    EXPECT_EQ(DefaultHashGenerator::getBucketIndex(5, 16), 5);
    EXPECT_EQ(DefaultHashGenerator::getBucketIndex(-5, 16), 5);
    // INT32_MIN % 16 is 0, so its bucket is 0 despite the negative hash.
    EXPECT_EQ(DefaultHashGenerator::getBucketIndex(INT32_MIN, 16), 0);
    // Byte keys hash to their unsigned value, so 200 stays 200 and does not turn negative.
    EXPECT_EQ(DefaultHashGenerator::generateHash(static_cast<unsigned char>(200)), 200);
    // 200 % 16 = 8, then the mixing: 8 ^ (8 >> 4 ^ 0) stays 8.
    EXPECT_EQ(DefaultHashGenerator::getBucketIndex(static_cast<unsigned char>(200), 16), 8);
}

TEST(DefaultHashGenerator, MixingOfLargeAndNegativeHashes)
{
    // Hashes chosen so that the mixing shifts matter. With 2^20 buckets:
    // x = 0x12345; x ^= (0x123 ^ 0x12345) >> 12 = 0x12, giving 0x12357;
    // x ^= (0x246A ^ 0x12357) >> 4 = 0x1073, giving 0x13324.
    EXPECT_EQ(DefaultHashGenerator::getBucketIndexOfHash(0x12345, 1 << 20), 0x13324);
    // A negative remainder: -3 % 16 = -3; both mixing steps xor in
    // ((-1 ^ -3) >> k) = 0, so -3 & 15 = 13. -19 leaves the same remainder.
    EXPECT_EQ(DefaultHashGenerator::getBucketIndexOfHash(-3, 16), 13);
    EXPECT_EQ(DefaultHashGenerator::getBucketIndexOfHash(-19, 16), 13);
}

// For a pointer key the address is first reduced modulo the bucket count, and that remainder then
// takes the same path as any hash.
TEST(DefaultHashGenerator, PointerKeysReduceTheAddressFirst)
{
    for (std::uintptr_t address :
         {std::uintptr_t(0x1000), std::uintptr_t(0x7ffd12345678), std::uintptr_t(0x55550000abcd)})
    {
        const void* key = reinterpret_cast<const void*>(address);
        // With 64 buckets, 0x1000 leaves 0 and the other two addresses leave 0x38 and 0x0D.
        const int expected = static_cast<int>(address % 64);
        // A value below the bucket count passes the mixing unchanged only when
        // it is below 8; compare with the hash path of the reduced value instead.
        EXPECT_EQ(DefaultHashGenerator::getBucketIndex(key, 64),
                  DefaultHashGenerator::getBucketIndexOfHash(expected, 64));
    }
}

// ---------------------------------------------------------------------------
// Construction

TEST(HashMapConstruction, BucketCountIsTheNextPowerOfTwo)
{
    // Capacity is rounded up to a power of two of at least 1, and the threshold is the bucket
    // count times the load factor, truncated: 17 gives 32 buckets and 32*0.75 = 24, while 0 or 1
    // gives one bucket and 0.75 truncates to 0.
    struct Case
    {
        int capacity;
        float loadFactor;
        int buckets;
        int threshold;
    };
    const Case cases[] = {
        {16, 0.75f, 16, 12}, {17, 0.75f, 32, 24},  {1, 0.75f, 1, 0},
        {0, 0.75f, 1, 0},    {100, 0.5f, 128, 64}, {3, 1.0f, 4, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.capacity);
        StringMap map(c.capacity, c.loadFactor);
        EXPECT_EQ(map.getNumBuckets(), c.buckets);
        EXPECT_EQ(map.threshold, c.threshold);
        EXPECT_EQ(map.count, 0);
        // Every bucket head of a new table starts null.
        for (int b = 0; b < map.getNumBuckets(); ++b)
            EXPECT_EQ(map.buckets.storage.data[b], nullptr);
    }
}

// ---------------------------------------------------------------------------
// Walk order

TEST(HashMapWalkOrder, SessionMetadataKeysWalkInBucketThenChainOrder)
{
    // At 16 buckets, GUIScalingFactor and ActiveView both land in bucket 11 and RoutingLocked in
    // bucket 0, so RoutingLocked is walked first and ActiveView, set later, heads bucket 11.
    StringMap map(16, 0.75f);
    map.set("GUIScalingFactor", 1);
    map.set("RoutingLocked", 2);
    map.set("ActiveView", 3);

    const Keys expected = {"RoutingLocked", "ActiveView", "GUIScalingFactor"};
    EXPECT_EQ(walkKeys(map), expected);
    EXPECT_EQ(walkKeysByFields(map), expected);
}

TEST(HashMapWalkOrder, VariantValuesAsInTheSessionMetadata)
{
    // The values have storage of their own, including a string, to check that copies and
    // self-referencing sets keep them intact.
    Vantor::HashMap<String, Vantor::Variant> metadata(16, 0.75f);
    metadata.set("GUIScalingFactor", Vantor::Variant(1.0));
    metadata.set("RoutingLocked", Vantor::Variant());
    metadata.set("ActiveView", Vantor::Variant("AmplifierFront"));

    // Re-setting a value from its own entry, and from another entry.
    auto* view = metadata.findEntry("ActiveView");
    // The key and value are references into the very entry being updated, so set must cope with
    // arguments that alias what it stores.
    metadata.set(view->key, view->value);
    // The value read from ActiveView's entry is copied into a different entry.
    metadata.set("RoutingLocked", metadata.findEntry("ActiveView")->value);

    // The copy is taken before ActiveView changes, so it must keep AmplifierFront while the
    // original now holds AmplifierBack.
    Vantor::HashMap<String, Vantor::Variant> copy(metadata);
    metadata.set("ActiveView", Vantor::Variant("AmplifierBack"));

    EXPECT_EQ(walkKeys(copy), (Keys{"RoutingLocked", "ActiveView", "GUIScalingFactor"}));
    EXPECT_EQ(std::string(copy.findEntry("ActiveView")->value.getString().getBytes()), "AmplifierFront");
    EXPECT_EQ(std::string(copy.findEntry("RoutingLocked")->value.getString().getBytes()), "AmplifierFront");
    EXPECT_EQ(copy.findEntry("GUIScalingFactor")->value.getDouble(), 1.0);
    EXPECT_EQ(std::string(metadata.findEntry("ActiveView")->value.getString().getBytes()), "AmplifierBack");
}

TEST(HashMapWalkOrder, DoublingAtTheThresholdRebuildsTheChains)
{
    // Keys "k0".."k12"; after each insertion the walk must equal that of the
    // table rebuilt by hand with the rule: walk the old table, put each entry
    // at the head of its new chain.
    StringMap map(16, 0.75f);
    // One vector per bucket holds the keys in chain order, head first; the model mirrors the map
    // and doubles along with it.
    std::vector<std::vector<std::string>> model(16);
    for (int i = 0; i < 26; ++i)
    {
        const std::string key = "k" + std::to_string(i);
        const int oldCount = map.count;
        map.set(key.c_str(), i);

        auto& chain = model[static_cast<size_t>(bucketOf(key.c_str(), static_cast<int>(model.size())))];
        // A new key goes to the head of its chain.
        chain.insert(chain.begin(), key);
        // The table doubles when the count before this insertion had already reached the
        // threshold, buckets*3/4: with 16 buckets the 13th key, k12, finds 12 entries and doubles
        // the table to 32, and k24 later doubles 32 to 64.
        if (oldCount >= static_cast<int>(model.size()) * 3 / 4)
        {
            // The rebuild walks the old chains in order and puts each key at the head of its new
            // chain, so keys that stay together end up in the reverse of their old order.
            std::vector<std::vector<std::string>> bigger(model.size() * 2);
            for (const auto& oldChain : model)
                for (const auto& k : oldChain)
                {
                    auto& c = bigger[static_cast<size_t>(bucketOf(k.c_str(), static_cast<int>(bigger.size())))];
                    c.insert(c.begin(), k);
                }
            model = bigger;
        }

        Keys expected;
        for (const auto& chain2 : model)
            expected.insert(expected.end(), chain2.begin(), chain2.end());
        ASSERT_EQ(walkKeys(map), expected) << "after " << key;
        ASSERT_EQ(map.getNumBuckets(), static_cast<int>(model.size()));

        const int expectedBuckets = i < 12 ? 16 : (i < 24 ? 32 : 64);
        EXPECT_EQ(map.getNumBuckets(), expectedBuckets) << "after " << i + 1 << " entries";
        EXPECT_EQ(map.threshold, expectedBuckets * 3 / 4);
    }
}

TEST(HashMapWalkOrder, CopiesWalkLikeTheOriginal)
{
    // Twenty keys push the table past its first doubling to 32 buckets with threshold 24, so the
    // copy must reproduce a resized layout.
    StringMap map(16, 0.75f);
    for (int i = 0; i < 20; ++i)
        map.set(("key" + std::to_string(i)).c_str(), i);

    const StringMap copy(map);
    EXPECT_EQ(walkKeys(copy), walkKeys(map));
    EXPECT_EQ(copy.getNumBuckets(), map.getNumBuckets());
    EXPECT_EQ(copy.count, map.count);
    EXPECT_EQ(copy.threshold, map.threshold);
    EXPECT_EQ(copy.findEntry("key7")->value, 7);
    // The copy owns separate entries: the same key leads to a different Entry address.
    EXPECT_NE(copy.findEntry("key7"), map.findEntry("key7"));
}

// ---------------------------------------------------------------------------
// Setting, finding, removing

TEST(HashMapSet, UpdatingKeepsCountAndChainPlace)
{
    HookLog log;
    // Both keys fall in bucket 11; setting GUIScalingFactor again must leave it behind ActiveView,
    // keep count at 2, and call afterUpdate instead of afterInsert.
    ObservedMap map(log);
    map.set("GUIScalingFactor", 1);
    map.set("ActiveView", 2);
    map.set("GUIScalingFactor", 10);

    EXPECT_EQ(map.count, 2);
    EXPECT_EQ(walkKeys(map), (Keys{"ActiveView", "GUIScalingFactor"}));
    EXPECT_EQ(map.findEntry("GUIScalingFactor")->value, 10);
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"insert GUIScalingFactor", "insert ActiveView", "update GUIScalingFactor"}));
}

TEST(HashMapSet, KeysAreComparedByteForByte)
{
    // Lookups that differ only in case or by a trailing space must miss.
    StringMap map;
    map.set("Routing", 1);
    EXPECT_EQ(map.findEntry("routing"), nullptr);
    EXPECT_EQ(map.findEntry("Routing "), nullptr);
    ASSERT_NE(map.findEntry("Routing"), nullptr);
    EXPECT_EQ(map.findEntry("Routing")->value, 1);
}

TEST(HashMapSet, IntKeysOfOppositeSignShareABucketButStayDistinct)
{
    // 5 and -5 both hash to 5 and share bucket 5 of 16; -5 was set later, so it heads the chain,
    // and the two keys stay apart because the full keys are compared.
    Vantor::HashMap<int, int> map;
    map.set(5, 50);
    map.set(-5, -50);
    EXPECT_EQ(map.count, 2);
    EXPECT_EQ(map.findEntry(5)->value, 50);
    EXPECT_EQ(map.findEntry(-5)->value, -50);
    ASSERT_NE(map.buckets.storage.data[5], nullptr);
    EXPECT_EQ(map.buckets.storage.data[5]->key, -5);
    EXPECT_EQ(map.buckets.storage.data[5]->next->key, 5);
}

TEST(HashMapSet, KeyAndValueTakenFromTheMapItself)
{
    // Twelve entries bring the default table to its threshold of 12, so setting "fresh" below
    // doubles it to 32 while the value argument still refers to key4's entry.
    Vantor::HashMap<String, String> map;
    for (int i = 0; i < 12; ++i)
        map.set(String(("key" + std::to_string(i)).c_str()), String(("value" + std::to_string(i)).c_str()));

    // Assigning an entry's own value to itself.
    auto* entry = map.findEntry("key3");
    map.set(entry->key, entry->value);
    EXPECT_EQ(std::string(map.findEntry("key3")->value.getBytes()), "value3");

    // A new key whose value lives in the map, with the 13th entry doubling the table.
    map.set("fresh", map.findEntry("key4")->value);
    EXPECT_EQ(map.getNumBuckets(), 32);
    EXPECT_EQ(std::string(map.findEntry("fresh")->value.getBytes()), "value4");
}

TEST(HashMapSet, NullStringKeysAreNeverStoredOrFound)
{
    StringMap map;
    // set returns false for a null String key and stores nothing, whereas an empty but non-null
    // String is an ordinary key.
    EXPECT_FALSE(map.set(String(), 1));
    EXPECT_EQ(map.count, 0);
    EXPECT_EQ(map.findEntry(String()), nullptr);
    EXPECT_FALSE(map.remove(String()));

    map.set("", 2);
    EXPECT_EQ(map.findEntry("")->value, 2);
    EXPECT_EQ(map.findEntry(String()), nullptr);
}

TEST(HashMapSet, PointerKeys)
{
    int objects[40];
    // The forty distinct addresses double the table at the 13th and 25th entries, from 16 to 32 to
    // 64, and 40 stays below the next threshold of 48.
    Vantor::HashMap<const void*, int> map;
    for (int i = 0; i < 40; ++i)
        map.set(&objects[i], i);
    EXPECT_EQ(map.count, 40);
    EXPECT_EQ(map.getNumBuckets(), 64);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(map.findEntry(&objects[i])->value, i);
}

TEST(HashMapRemove, UnlinksOneEntryAndCallsTheHook)
{
    HookLog log;
    ObservedMap map(log);
    map.set("GUIScalingFactor", 1);
    map.set("ActiveView", 2);
    map.set("Cab1IRPath", 3); // bucket 11 too: chain Cab1IRPath, ActiveView, GUIScalingFactor
    log.calls.clear();

    // Removing a missing key returns false and calls no hook.
    EXPECT_FALSE(map.remove("Nothing"));
    EXPECT_TRUE(log.calls.empty());

    // Removing the middle of the three-entry chain must link Cab1IRPath straight to
    // GUIScalingFactor.
    EXPECT_TRUE(map.remove("ActiveView"));
    EXPECT_EQ(log.calls, std::vector<std::string>{"remove ActiveView"});
    EXPECT_EQ(map.count, 2);
    EXPECT_EQ(walkKeys(map), (Keys{"Cab1IRPath", "GUIScalingFactor"}));

    EXPECT_TRUE(map.remove("Cab1IRPath"));
    EXPECT_TRUE(map.remove("GUIScalingFactor"));
    EXPECT_EQ(map.count, 0);
    // Once the last entry is gone, the bucket head is null again.
    EXPECT_EQ(map.buckets.storage.data[11], nullptr);
}

TEST(HashMapClear, RemovesInWalkOrderAndKeepsTheTableSize)
{
    HookLog log;
    ObservedMap map(log);
    // Clearing an empty map calls no hook.
    map.clear();
    EXPECT_TRUE(log.calls.empty());

    // Fourteen keys double the table to 32 buckets with threshold 24; clear must keep both values
    // and call afterRemove once per entry, in walk order.
    for (int i = 0; i < 14; ++i)
        map.set(("key" + std::to_string(i)).c_str(), i);
    const Keys walk = walkKeys(map);
    log.calls.clear();

    map.clear();
    std::vector<std::string> expected;
    for (const auto& key : walk)
        expected.push_back("remove " + key);
    EXPECT_EQ(log.calls, expected);
    EXPECT_EQ(map.count, 0);
    EXPECT_EQ(map.getNumBuckets(), 32);
    EXPECT_EQ(map.threshold, 24);
    EXPECT_TRUE(walkKeys(map).empty());
}

// ---------------------------------------------------------------------------
// Assignment

TEST(HashMapAssignment, KeepsTheBucketCountButTakesTheThreshold)
{
    StringMap big;
    for (int i = 0; i < 13; ++i)
        big.set(("key" + std::to_string(i)).c_str(), i);
    ASSERT_EQ(big.getNumBuckets(), 32);

    StringMap small;
    small.set("old", 1);
    // Assigning from the 32-bucket map keeps the target's 16 buckets but copies count and
    // threshold, so 13 entries sit in a 16-bucket table with threshold 24; every key is still
    // found by hashing into 16 buckets, and the target's old key is gone.
    small = big;
    EXPECT_EQ(small.getNumBuckets(), 16);
    EXPECT_EQ(small.threshold, 24);
    EXPECT_EQ(small.count, 13);
    EXPECT_EQ(small.findEntry("old"), nullptr);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(small.findEntry(("key" + std::to_string(i)).c_str())->value, i);
}

TEST(HashMapAssignment, CallsRemoveHooksAndIsSafeOnItself)
{
    HookLog log;
    ObservedMap map(log);
    map.set("a", 1);
    map.set("b", 2);

    // Assigning a map to itself through base-class references must leave its entries intact.
    StringMap& asMap = map;
    const StringMap& alias = map;
    asMap = alias;
    EXPECT_EQ(map.count, 2);
    EXPECT_EQ(map.findEntry("a")->value, 1);

    HookLog otherLog;
    ObservedMap other(otherLog);
    other.set("c", 3);
    log.calls.clear();
    // Assigning through the base type calls afterRemove for each old entry in walk order ("a" in
    // bucket 1 comes before "b" in bucket 2), then afterInsert for each copied entry.
    static_cast<StringMap&>(map) = other;
    EXPECT_EQ(log.calls, (std::vector<std::string>{"remove a", "remove b", "insert c"}));
}

TEST(HashMapAssignment, ValueSetsAreCopiedThroughAssignment)
{
    // Values with their own storage copy deeply; each map frees its own.
    Vantor::HashMap<unsigned char, Vantor::HashMap<int, int>> maps;
    // Each set copies inner into the map, so a later change to inner takes a second set; key 9's
    // value is then copied out of key 7's stored map.
    Vantor::HashMap<int, int> inner;
    inner.set(1, 2);
    maps.set(7, inner);
    inner.set(3, 4);
    maps.set(7, inner);
    maps.set(9, maps.findEntry(7)->value);
    EXPECT_EQ(maps.findEntry(9)->value.count, 2);

    Vantor::HashMap<unsigned char, Vantor::HashMap<int, int>> copy;
    // The nested map in copy is still readable after the source is cleared, so assignment copies
    // nested values rather than sharing them.
    copy = maps;
    maps.clear();
    EXPECT_EQ(copy.findEntry(7)->value.findEntry(3)->value, 4);
}

} // namespace
