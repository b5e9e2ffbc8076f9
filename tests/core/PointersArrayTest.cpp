/*
 * Checks two kinds of pointer array: a plain one that only stores pointers, and an owning one that
 * deletes the objects it gives up. Each test reads the public storage and size fields to compare
 * slots. It also reads a DeletionLog, to which each Tracked object adds its id when destroyed, so
 * the exact order of deletions can be checked. The owning tests share a fixture whose log is built
 * before and destroyed after the test body, so it outlives every array declared there.
 */
#include "core/PointersArray.h"

#include "DeletionLog.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using testing_support::DeletionLog;
using testing_support::Tracked;

// Copies only the first size slots, so slots past size are left out; tests that check those read
// storage.data directly.
template <typename ArrayType>
std::vector<Tracked*> pointersOf(const ArrayType& array)
{
    return std::vector<Tracked*>(array.storage.data, array.storage.data + array.size);
}

// Maps each slot to its object's id, with -1 for a null slot, so expected layouts can be written
// as plain integer lists.
template <typename ArrayType>
std::vector<int> idsOf(const ArrayType& array)
{
    std::vector<int> ids;
    for (Tracked* p : pointersOf(array))
        ids.push_back(p != nullptr ? p->id : -1);
    return ids;
}

using Ids = std::vector<int>;

class OwnedPointersArrayTest : public ::testing::Test
{
protected:
    // An owning array holding objects 0 .. n-1.
    void fill(Vantor::OwnedPointersArray<Tracked>& array, int n)
    {
        for (int i = 0; i < n; ++i)
            array.add(make(i));
    }

    // The new object belongs to whichever owning array it is added to, and that array's deletion
    // of it shows up in log.
    Tracked* make(int id) { return new Tracked(id, log); }

    DeletionLog log;
};

// ---------------------------------------------------------------------------
// Non-owning pointer arrays

TEST(PointersArray, ConstructionWithACountGivesExactlyThatManyNullPositions)
{
    // The count constructor sets both size and capacity to the count with every slot null, while
    // the default constructor starts empty with capacity 16.
    Vantor::PointersArray<Tracked> array(22);
    EXPECT_EQ(array.size, 22);
    EXPECT_EQ(array.storage.capacity, 22);
    for (Tracked* p : pointersOf(array))
        EXPECT_EQ(p, nullptr);

    Vantor::PointersArray<Tracked> empty;
    EXPECT_EQ(empty.size, 0);
    EXPECT_EQ(empty.storage.capacity, 16);
}

TEST(PointersArray, NeverDeletesItsElements)
{
    // These objects live on the stack, and the log must stay empty through every mutating call and
    // the array's destruction.
    DeletionLog log;
    Tracked a(1, log), b(2, log);
    {
        Vantor::PointersArray<Tracked> array;
        array.add(&a);
        array.add(&b);
        array.add(&a);
        EXPECT_TRUE(array.set(0, &b));
        array.remove(0);
        EXPECT_TRUE(array.removeAllMatching(&a));
        array.clear();
        array.add(&a);
    }
    EXPECT_TRUE(log.deleted.empty());
}

TEST(PointersArray, SetSizeGrowsWithNullsAndClearsWhatItGivesUp)
{
    DeletionLog log;
    Tracked a(1, log), b(2, log), c(3, log);
    Vantor::PointersArray<Tracked> array;
    array.add(&a);
    array.add(&b);
    array.add(&c);

    // Shrinking to 1 nulls the slots past the new size, which still lie inside the storage and so
    // can be read directly.
    array.setSize(1);
    EXPECT_EQ(array.size, 1);
    EXPECT_EQ(array.storage.data[1], nullptr);
    EXPECT_EQ(array.storage.data[2], nullptr);

    // Growing to 40 exceeds the starting capacity of 16, so the storage is reallocated, keeping
    // slot 0 and filling the rest with null.
    array.setSize(40);
    ASSERT_EQ(array.size, 40);
    EXPECT_EQ(array.storage.data[0], &a);
    for (int i = 1; i < 40; ++i)
        EXPECT_EQ(array.storage.data[i], nullptr) << i;
}

TEST(PointersArray, MoveViaNullSlotShiftsOnlyUpToTheNearestGap)
{
    DeletionLog log;
    Tracked a(0, log), b(1, log), c(2, log), d(3, log);
    Tracked* const objects[] = {&a, &b, &c, &d};

    struct Case
    {
        Ids before; // -1 for a null position
        int from, to;
        bool useNullSlot;
        Ids after;
    };
    // In the first case, moving slot 0 to slot 3 in {0, 1, null, 3} uses the null at 2, the
    // nearest gap searched from `to` back towards `from`. Only 3 shifts down into it, 0 lands at 3
    // and slot 0 becomes null, while 1 is untouched. With no null in between, or with useNullSlot
    // false, every element in between shifts as in an ordinary move.
    const Case cases[] = {
        {{0, 1, -1, 3}, 0, 3, true, {-1, 1, 3, 0}},
        {{0, 1, 2, 3}, 0, 3, true, {1, 2, 3, 0}},    // no gap: an ordinary move
        {{0, 1, -1, 3}, 0, 3, false, {1, -1, 3, 0}}, // without null slot: move
        {{0, -1, 2, 3}, 3, 0, true, {3, 0, 2, -1}},
        {{0, 1, 2, 3}, 3, 1, true, {0, 3, 1, 2}},
        {{-1, 1, 2, 3}, 2, 2, true, {-1, 1, 2, 3}},
        {{0, -1, -1, 3}, 0, 3, true, {-1, -1, 3, 0}}, // nearest gap below `to`
        {{0, 1, 2, -1}, 0, 3, true, {-1, 1, 2, 0}},   // `to` itself is the gap
    };

    for (const auto& c : cases)
    {
        // Labels each failure with the starting layout and the move, so the failing case can be
        // told apart.
        SCOPED_TRACE(testing::PrintToString(c.before) + " " + std::to_string(c.from) + "->" + std::to_string(c.to));
        Vantor::PointersArray<Tracked> array;
        for (int id : c.before)
            array.add(id < 0 ? nullptr : objects[id]);

        array.moveViaNullSlot(c.from, c.to, c.useNullSlot);
        EXPECT_EQ(idsOf(array), c.after);
    }
}

// ---------------------------------------------------------------------------
// Owning pointer arrays

TEST_F(OwnedPointersArrayTest, SetDeletesTheReplacedObjectOnly)
{
    Vantor::OwnedPointersArray<Tracked> array;
    fill(array, 2);
    Tracked* const first = array.storage.data[0];

    // Setting a slot to the pointer it already holds returns false and deletes nothing, because
    // that object is still stored there.
    EXPECT_FALSE(array.set(0, first));
    EXPECT_TRUE(log.deleted.empty());

    EXPECT_TRUE(array.set(0, make(7)));
    EXPECT_EQ(log.deleted, Ids{0});
    EXPECT_EQ(idsOf(array), (Ids{7, 1}));

    // A sized owning array starts with null slots, and setting one of them deletes nothing.
    Vantor::OwnedPointersArray<Tracked> slots(3);
    EXPECT_TRUE(slots.set(1, make(9)));
    EXPECT_EQ(idsOf(slots), (Ids{-1, 9, -1}));
}

TEST_F(OwnedPointersArrayTest, RemovalsDeleteAndReturnNull)
{
    Vantor::OwnedPointersArray<Tracked> array;
    fill(array, 5);

    // Each removal deletes its object and returns null instead of the removed pointer. In order,
    // these remove id 1, then the new first (0), then the new last (4), leaving {2, 3}.
    EXPECT_EQ(array.remove(1), nullptr);
    EXPECT_EQ(array.removeFirst(), nullptr);
    EXPECT_EQ(array.removeLast(), nullptr);
    EXPECT_EQ(log.deleted, (Ids{1, 0, 4}));
    EXPECT_EQ(idsOf(array), (Ids{2, 3}));
    // The vacated positions hold no stale pointers.
    EXPECT_EQ(array.storage.data[2], nullptr);
    EXPECT_EQ(array.storage.data[3], nullptr);

    // Slot 1 now holds id 3, and the log shows it deleted only once even though the second
    // matching removal is given the same pointer.
    Tracked* const three = array.storage.data[1];
    EXPECT_TRUE(array.removeFirstMatching(three));
    EXPECT_FALSE(array.removeFirstMatching(three));
    EXPECT_EQ(log.deleted, (Ids{1, 0, 4, 3}));
}

TEST_F(OwnedPointersArrayTest, MatchingRemovalWithAnElementOfTheArrayItself)
{
    // The value passed in lives in the array's own storage; removing shifts
    // the storage under it, which must not make the next element match.
    Vantor::OwnedPointersArray<Tracked> array;
    fill(array, 3);

    EXPECT_TRUE(array.removeAllMatching(array.storage.data[0]));
    EXPECT_EQ(log.deleted, Ids{0});
    EXPECT_EQ(idsOf(array), (Ids{1, 2}));

    // The same storage-aliasing hazard applies when scanning from the back: the value read is id
    // 1, the only match, which leaves {2}.
    EXPECT_TRUE(array.removeLastMatching(array.storage.data[0]));
    EXPECT_EQ(idsOf(array), Ids{2});
}

TEST_F(OwnedPointersArrayTest, ClearDeletesEverythingAndKeepsTheStorage)
{
    Vantor::OwnedPointersArray<Tracked> array;
    fill(array, 20);
    // The capacity after 20 adds is recorded so the test can show that clear keeps the allocation.
    const auto capacity = array.storage.capacity;

    array.clear();
    EXPECT_EQ(array.size, 0);
    EXPECT_EQ(array.storage.capacity, capacity);
    ASSERT_EQ(log.deleted.size(), 20u);
    // Slots below the old size are read past the new size of 0 to show that clear nulled them.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(array.storage.data[i], nullptr);

    array.add(make(30));
    EXPECT_EQ(idsOf(array), Ids{30});
}

TEST_F(OwnedPointersArrayTest, ShrinkingDeletesTheSurplusAndLeavesNoStalePointers)
{
    {
        Vantor::OwnedPointersArray<Tracked> array;
        fill(array, 6);
        // Shrinking to 2 deletes ids 2 through 5 in ascending order.
        array.resize(2);
        EXPECT_EQ(log.deleted, (Ids{2, 3, 4, 5}));
        EXPECT_EQ(idsOf(array), (Ids{0, 1}));

        // resize does not grow an owning array.
        array.resize(5);
        EXPECT_EQ(array.size, 2);
    }
    log.deleted.clear();
    {
        Vantor::OwnedPointersArray<Tracked> array;
        fill(array, 6);
        // setSize shrinks the same way as resize, but unlike resize it also grows: going back to 6
        // appends null slots.
        array.setSize(2);
        EXPECT_EQ(log.deleted, (Ids{2, 3, 4, 5}));

        array.setSize(6);
        EXPECT_EQ(idsOf(array), (Ids{0, 1, -1, -1, -1, -1}));
    }
    // Destruction deleted the two that were left, and nothing twice.
    EXPECT_EQ(log.deleted, (Ids{2, 3, 4, 5, 0, 1}));
}

TEST_F(OwnedPointersArrayTest, RemoveRangeAndResetElementsDeleteWhatTheyDrop)
{
    Vantor::OwnedPointersArray<Tracked> array;
    fill(array, 6);
    // The second argument is a count, so three elements from index 1 are deleted.
    array.removeRange(1, 3, true);
    EXPECT_EQ(log.deleted, (Ids{1, 2, 3}));
    EXPECT_EQ(idsOf(array), (Ids{0, 4, 5}));

    // resetElements deletes every object but keeps the size, leaving three null slots.
    array.resetElements();
    EXPECT_EQ(log.deleted, (Ids{1, 2, 3, 0, 4, 5}));
    EXPECT_EQ(idsOf(array), (Ids{-1, -1, -1}));
}

TEST_F(OwnedPointersArrayTest, DeleteAllKeepsTheSizeAndSkipsNulls)
{
    // deleteAll skips the two null slots, deleting only ids 0 and 2, and keeps size 4.
    Vantor::OwnedPointersArray<Tracked> array(4);
    array.set(0, make(0));
    array.set(2, make(2));
    array.deleteAll();
    EXPECT_EQ(array.size, 4);
    EXPECT_EQ(log.deleted, (Ids{0, 2}));
    EXPECT_EQ(idsOf(array), (Ids{-1, -1, -1, -1}));
}

TEST_F(OwnedPointersArrayTest, RemoveAndRetainValuesOfAnotherArray)
{
    Vantor::OwnedPointersArray<Tracked> array;
    fill(array, 5);
    // The pointers are captured before any removal, so the other arrays can refer to the objects
    // by their original position.
    const auto p = pointersOf(array);

    Vantor::PointersArray<Tracked> other;
    other.add(p[3]);
    other.add(p[1]);
    // Deletions follow the order of the other array (3, then 1), not the order of this one.
    array.removeValuesIn(other);
    EXPECT_EQ(log.deleted, (Ids{3, 1}));
    EXPECT_EQ(idsOf(array), (Ids{0, 2, 4}));

    Vantor::PointersArray<Tracked> keep;
    keep.add(p[4]);
    // Every element absent from keep is deleted in this array's order, here ids 0 and 2.
    array.retainValuesIn(keep);
    EXPECT_EQ(log.deleted, (Ids{3, 1, 0, 2}));
    EXPECT_EQ(idsOf(array), Ids{4});
}

TEST_F(OwnedPointersArrayTest, OperationsWithItselfAsTheOtherArray)
{
    Vantor::OwnedPointersArray<Tracked> array;
    fill(array, 3);

    // Adding itself would own every object twice.
    EXPECT_FALSE(array.addArray(array));
    EXPECT_EQ(idsOf(array), (Ids{0, 1, 2}));

    // Retaining its own values keeps everything.
    array.retainValuesIn(array);
    EXPECT_EQ(idsOf(array), (Ids{0, 1, 2}));

    // Removing its own values empties the array and deletes each object exactly once, even though
    // the array being read shrinks during the call.
    array.removeValuesIn(array);
    EXPECT_EQ(array.size, 0);
    EXPECT_EQ(log.deleted, (Ids{0, 1, 2}));
}

TEST_F(OwnedPointersArrayTest, AddArrayTakesOwnershipOfEveryPointer)
{
    Vantor::OwnedPointersArray<Tracked> array;
    Vantor::PointersArray<Tracked> incoming;
    // An empty source counts as success.
    EXPECT_TRUE(array.addArray(incoming));

    incoming.add(make(0));
    incoming.add(make(1));
    // incoming does not own its pointers, so after the transfer only array deletes the objects, as
    // the later clear shows.
    EXPECT_TRUE(array.addArray(incoming));
    EXPECT_EQ(idsOf(array), (Ids{0, 1}));
    array.clear();
    EXPECT_EQ(log.deleted, (Ids{0, 1}));
}

TEST_F(OwnedPointersArrayTest, ADestructorSeesTheArrayWithoutItsObject)
{
    // An object that, when deleted, looks into its former owner.
    struct Inspecting : Tracked
    {
        Inspecting(int id, DeletionLog& log, Vantor::OwnedPointersArray<Tracked>& array)
            : Tracked(id, log), owner(array)
        {
        }
        // Runs while the object is being deleted and checks that no slot of the owner still points
        // at it. This means each removal path must clear or shift the slot before it deletes.
        ~Inspecting() override
        {
            for (int i = 0; i < owner.size; ++i)
                EXPECT_NE(owner.storage.data[i], this);
        }
        Vantor::OwnedPointersArray<Tracked>& owner;
    };

    Vantor::OwnedPointersArray<Tracked> array;
    for (int i = 0; i < 4; ++i)
        array.add(new Inspecting(i, log, array));
    // Covers three paths: remove(1) deletes id 1, set on slot 0 deletes id 0, and setSize(1)
    // deletes ids 2 and 3.
    array.remove(1);
    array.set(0, make(10));
    array.setSize(1);
    EXPECT_EQ(log.deleted, (Ids{1, 0, 2, 3}));
}

} // namespace
