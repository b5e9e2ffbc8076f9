/*
 * Checks that a Set refuses a value already present in every operation that inserts, judges
 * presence by the element type's own operator==, and does not check for duplicates in operations
 * that do not insert. The owning-pointer variant must delete what it drops, in an order checked
 * through a DeletionLog, and must never hold one pointer twice. Helpers copy the first size
 * elements out of the public storage so layouts can be compared as vectors.
 */
#include "core/Set.h"
#include "core/String.h"

#include "DeletionLog.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using Ints = std::vector<int>;

template <typename T>
std::vector<T> elementsOf(const Vantor::Array<T>& array)
{
    return std::vector<T>(array.storage.data, array.storage.data + array.size);
}

// Builds the set through add, so any duplicate in values would be dropped.
Vantor::Set<int> setOf(std::initializer_list<int> values)
{
    Vantor::Set<int> set;
    for (int v : values)
        set.add(v);
    return set;
}

Vantor::Array<int> arrayOf(std::initializer_list<int> values)
{
    Vantor::Array<int> array;
    for (int v : values)
        array.add(v);
    return array;
}

// A record whose equality ignores letter case, as bank names do.
struct NamedRecord
{
    Vantor::String name;
    // Equality ignores case, so a Set treats names that differ only in case as the same value.
    bool operator==(const NamedRecord& other) const { return name.equalsIgnoreCase(other.name); }
};

// Distinct nonzero values, so they cannot be confused with the zeros that resize pads with.
constexpr int A = 1, B = 2, C = 3, D = 4;

// ---------------------------------------------------------------------------
// Refusing duplicates

TEST(Set, InsertingOperationsRefuseAPresentValue)
{
    auto set = setOf({A, B});

    EXPECT_FALSE(set.append(A));
    EXPECT_FALSE(set.add(B));
    // insert and insertFirst refuse by value alone, whatever position they are given.
    EXPECT_FALSE(set.insert(1, A));
    EXPECT_FALSE(set.insertFirst(B));
    EXPECT_FALSE(set.addIfNotAlreadyThere(A));
    EXPECT_EQ(elementsOf(set), (Ints{A, B}));

    EXPECT_TRUE(set.insertFirst(C));
    EXPECT_TRUE(set.insert(1, D));
    EXPECT_EQ(elementsOf(set), (Ints{C, D, A, B}));
}

TEST(Set, SetRefusesAValuePresentAnywhereIncludingThatIndex)
{
    auto set = setOf({A, B});
    // set refuses even the value already at index 0, so it never reports a replacement that
    // changes nothing.
    EXPECT_FALSE(set.set(0, A));
    EXPECT_FALSE(set.set(0, B));
    EXPECT_TRUE(set.set(0, C));
    EXPECT_EQ(elementsOf(set), (Ints{C, B}));
}

TEST(Set, InsertArrayAdvancesPastRefusedElements)
{
    struct Case
    {
        Ints before;
        int index;
        Ints other;
        bool result;
        Ints after;
    };
    // The insertion index moves on by one for every element of other, whether refused or not. In
    // the first case A is refused at 0, so C lands at 1, giving {A, C, B}. The result is false
    // whenever anything was refused.
    const Case cases[] = {
        {{A, B}, 0, {A, C}, false, {A, C, B}}, {{A, B}, 1, {C, D}, true, {A, C, D, B}}, {{A, B}, 0, {}, true, {A, B}},
        {{A}, 1, {A, A, B}, false, {A, B}}, // positions past the end stay at the end
        {{}, 0, {C, C, D}, false, {C, D}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.before) + " @" + std::to_string(c.index) + " " +
                     testing::PrintToString(c.other));
        Vantor::Set<int> set;
        for (int v : c.before)
            set.add(v);
        Vantor::Array<int> other;
        for (int v : c.other)
            other.add(v);

        EXPECT_EQ(set.insertArray(c.index, other), c.result);
        EXPECT_EQ(elementsOf(set), c.after);
    }
}

TEST(Set, AddArrayIsTrueOnlyWhenEverythingWentIn)
{
    auto set = setOf({A});
    EXPECT_TRUE(set.addArray(arrayOf({})));
    EXPECT_TRUE(set.addArray(arrayOf({B, C})));
    // D still goes in although A is refused; the false result only reports that not everything was
    // added.
    EXPECT_FALSE(set.addArray(arrayOf({D, A})));
    EXPECT_EQ(elementsOf(set), (Ints{A, B, C, D}));
}

TEST(Set, ItselfAsTheOtherArrayAddsNothing)
{
    auto set = setOf({A, B});
    // Every element of the set itself is already present, so both calls add nothing and report
    // false.
    EXPECT_FALSE(set.addArray(set));
    EXPECT_FALSE(set.insertArray(1, set));
    EXPECT_EQ(elementsOf(set), (Ints{A, B}));
}

TEST(Set, PresenceUsesTheElementEquality)
{
    Vantor::Set<NamedRecord> banks;
    EXPECT_TRUE(banks.add({Vantor::String("Factory")}));
    EXPECT_FALSE(banks.add({Vantor::String("FACTORY")}));
    EXPECT_TRUE(banks.add({Vantor::String("User")}));
    EXPECT_EQ(banks.size, 2);
}

TEST(Set, NonInsertingOperationsDoNotLookForDuplicates)
{
    auto set = setOf({A, B, C});
    // resize pads with zeros that are equal to each other, yet both are kept.
    set.resize(5);
    EXPECT_EQ(elementsOf(set), (Ints{A, B, C, 0, 0}));
    // removeRange takes a start and a count, so the two elements from index 0 are removed.
    set.removeRange(0, 2, false);
    EXPECT_EQ(elementsOf(set), (Ints{C, 0, 0}));
}

// ---------------------------------------------------------------------------
// Owning sets

using testing_support::DeletionLog;
using testing_support::Tracked;

class OwnedPointersSetTest : public ::testing::Test
{
protected:
    Tracked* make(int id) { return new Tracked(id, log); }

    // -1 stands for a null slot.
    std::vector<int> idsOf(const Vantor::Array<Tracked*>& set)
    {
        std::vector<int> ids;
        for (Tracked* p : elementsOf(set))
            ids.push_back(p != nullptr ? p->id : -1);
        return ids;
    }

    DeletionLog log;
};

TEST_F(OwnedPointersSetTest, RefusesTheSamePointerTwice)
{
    Vantor::OwnedPointersSet<Tracked> set;
    Tracked* const a = make(0);
    EXPECT_TRUE(set.add(a));
    // Refusing a duplicate pointer deletes nothing, since the set still holds the object.
    EXPECT_FALSE(set.add(a));
    EXPECT_FALSE(set.insertFirst(a));
    EXPECT_EQ(set.size, 1);
    EXPECT_TRUE(log.deleted.empty());
}

TEST_F(OwnedPointersSetTest, SetDeletesTheReplacedObjectButNeverOwnsOneTwice)
{
    Vantor::OwnedPointersSet<Tracked> set;
    set.add(make(0));
    set.add(make(1));
    Tracked* const first = set.storage.data[0];
    Tracked* const second = set.storage.data[1];

    // Replacing a slot with the pointer already there is refused like any other present value.
    EXPECT_FALSE(set.set(0, first));
    EXPECT_FALSE(set.set(0, second)); // would hold `second` twice
    EXPECT_TRUE(log.deleted.empty());

    EXPECT_TRUE(set.set(0, make(5)));
    EXPECT_EQ(log.deleted, Ints{0});
    EXPECT_EQ(idsOf(set), (Ints{5, 1}));
}

TEST_F(OwnedPointersSetTest, ClearAndDestructionRemoveFromTheFront)
{
    {
        Vantor::OwnedPointersSet<Tracked> set;
        for (int i = 0; i < 4; ++i)
            set.add(make(i));
        const auto capacity = set.storage.capacity;
        // clear deletes from the front, ids 0 to 3 in order, and keeps the capacity for the adds
        // that follow.
        set.clear();
        EXPECT_EQ(set.size, 0);
        EXPECT_EQ(set.storage.capacity, capacity);
        EXPECT_EQ(log.deleted, (Ints{0, 1, 2, 3}));

        for (int i = 10; i < 13; ++i)
            set.add(make(i));
    }
    // Destruction deletes the remaining ids in the same front-first order.
    EXPECT_EQ(log.deleted, (Ints{0, 1, 2, 3, 10, 11, 12}));
}

TEST_F(OwnedPointersSetTest, RemovalsDeleteAndReturnNull)
{
    Vantor::OwnedPointersSet<Tracked> set;
    for (int i = 0; i < 5; ++i)
        set.add(make(i));

    EXPECT_EQ(set.remove(2), nullptr);
    EXPECT_EQ(set.removeLast(), nullptr);
    // The value passed is a reference into the set's own storage, and only id 0 is removed.
    EXPECT_TRUE(set.removeFirstMatching(set.storage.data[0]));
    EXPECT_EQ(log.deleted, (Ints{2, 4, 0}));
    EXPECT_EQ(idsOf(set), (Ints{1, 3}));
}

TEST_F(OwnedPointersSetTest, ShrinkingOperationsDeleteWhatTheyDrop)
{
    Vantor::OwnedPointersSet<Tracked> set;
    for (int i = 0; i < 6; ++i)
        set.add(make(i));

    set.removeRange(1, 2, true);
    EXPECT_EQ(idsOf(set), (Ints{0, 3, 4, 5}));
    // Shrinking an owning set deletes ids 4 and 5 and nulls the vacated slot.
    set.resize(2);
    EXPECT_EQ(idsOf(set), (Ints{0, 3}));
    EXPECT_EQ(set.storage.data[2], nullptr);
    EXPECT_EQ(log.deleted, (Ints{1, 2, 4, 5}));

    // resetElements deletes ids 0 and 3 but keeps size 2.
    set.resetElements();
    EXPECT_EQ(idsOf(set), (Ints{-1, -1}));
    EXPECT_EQ(log.deleted, (Ints{1, 2, 4, 5, 0, 3}));
}

TEST_F(OwnedPointersSetTest, RemoveValuesInItselfDeletesEachObjectOnce)
{
    Vantor::OwnedPointersSet<Tracked> set;
    for (int i = 0; i < 3; ++i)
        set.add(make(i));
    // Retaining its own values changes nothing; removing them empties the set, deleting each
    // object once.
    set.retainValuesIn(set);
    EXPECT_EQ(set.size, 3);
    set.removeValuesIn(set);
    EXPECT_EQ(set.size, 0);
    EXPECT_EQ(log.deleted, (Ints{0, 1, 2}));
}

} // namespace
