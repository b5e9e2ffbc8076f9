/*
 * Unit tests for Vantor::Array cover growth, insertion, removal, resizing, reordering, queries,
 * copying and sorting. Many cases pass an element of the same array, or the array itself, as the
 * argument. Tracked counts live values and copies to show that relocating elements never copies or
 * destroys them and that nothing leaks. The subclasses UniqueIntArray and CountingSwaps show that
 * shared operations go through the overridable append, remove and swap.
 */
#include "core/Array.h"
#include "core/String.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Vantor;

namespace
{
// Copies the elements through begin and end, so expectations can be written as std::vector.
std::vector<int> contents(const Array<int>& array)
{
    return std::vector<int>(array.begin(), array.end());
}

// Fills the array only through add, so arrays built here grow the normal way from the default
// capacity.
Array<int> makeArray(std::initializer_list<int> values)
{
    Array<int> array;
    for (int v : values)
        array.add(v);
    return array;
}

// An element that counts its live non-default instances and its copies, to
// show that relocation neither copies nor destroys and nothing leaks.
struct Tracked
{
    // Counts instances with a nonzero value only, so storage left at zero does not count as a live
    // element.
    static int live;
    // Counts copy constructions only; assignments are left out of this count.
    static int copies;

    int value;

    explicit Tracked(int v) : value(v)
    {
        if (value != 0)
            ++live;
    }
    Tracked(const Tracked& other) : value(other.value)
    {
        ++copies;
        if (value != 0)
            ++live;
    }
    // Moves the live count from the old value to the new one, so overwriting a slot neither leaks
    // nor double counts.
    Tracked& operator=(const Tracked& other)
    {
        if (value != 0)
            --live;
        value = other.value;
        if (value != 0)
            ++live;
        return *this;
    }
    ~Tracked()
    {
        if (value != 0)
            --live;
    }
    bool operator==(const Tracked& other) const { return value == other.value; }
};
int Tracked::live = 0;
int Tracked::copies = 0;

class TrackedArray : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Tracked::live = 0;
        Tracked::copies = 0;
    }
    // Every test on this fixture must end with no nonzero Tracked alive, which catches both leaks
    // and extra destructions.
    void TearDown() override { EXPECT_EQ(Tracked::live, 0); }
};
} // namespace

TEST(ArrayGrowth, CapacityFollowsHalfPlusOne)
{
    Array<int> array;
    // A new array already reports capacity 16 before the first add.
    EXPECT_EQ(array.getCapacity(), 16);
    std::vector<std::int64_t> capacities;
    for (int i = 1; i <= 226; ++i)
    {
        array.add(i);
        if (capacities.empty() || capacities.back() != array.getCapacity())
            capacities.push_back(array.getCapacity());
    }
    // Growth sets the capacity to n + n / 2 + 1 for the needed size n: the 17th add gives 17 + 8 +
    // 1 = 26, the 27th gives 27 + 13 + 1 = 41, and so on up to 150 + 75 + 1 = 226.
    EXPECT_EQ(capacities, (std::vector<std::int64_t>{16, 26, 41, 64, 98, 149, 226}));
    for (int i = 0; i < 226; ++i)
        ASSERT_EQ(array[i], i + 1);
}

TEST(ArrayGrowth, ClearFreesStorageAndTheNextAddTakesTwoPositions)
{
    Array<int> array = makeArray({1, 2, 3});
    array.clear();
    EXPECT_EQ(array.size, 0);
    EXPECT_EQ(array.getCapacity(), 0);
    EXPECT_EQ(array.getData(), nullptr);
    array.add(5);
    // After clear the needed size is 1, so the formula gives 1 + 0 + 1 = 2.
    EXPECT_EQ(array.getCapacity(), 2);
    EXPECT_EQ(contents(array), (std::vector<int>{5}));
    // Reserving no more than the current capacity leaves it unchanged.
    array.reserve(2);
    EXPECT_EQ(array.getCapacity(), 2);
}

TEST(ArrayInsertion, PositionsAndResults)
{
    Array<int> array = makeArray({1, 2, 3});
    EXPECT_TRUE(array.insert(1, 9));
    EXPECT_TRUE(array.insertFirst(0));
    EXPECT_TRUE(array.append(4));
    EXPECT_EQ(contents(array), (std::vector<int>{0, 1, 9, 2, 3, 4}));

    const Array<int> other = makeArray({7, 8});
    EXPECT_TRUE(array.insertArray(2, other));
    EXPECT_EQ(contents(array), (std::vector<int>{0, 1, 7, 8, 9, 2, 3, 4}));

    const Array<int> empty;
    EXPECT_TRUE(array.insertArray(0, empty));
    EXPECT_FALSE(array.addArray(empty));
    EXPECT_TRUE(array.addArray(other));
    EXPECT_EQ(contents(array), (std::vector<int>{0, 1, 7, 8, 9, 2, 3, 4, 7, 8}));

    EXPECT_FALSE(array.addIfNotAlreadyThere(9));
    EXPECT_TRUE(array.addIfNotAlreadyThere(10));
    EXPECT_EQ(array.size, 11);
}

TEST(ArrayInsertion, ElementFromTheSameArrayWhileGrowing)
{
    Array<String> array;
    for (int i = 0; i < 16; ++i)
        array.add(String(i == 0 ? "first" : "x"));
    ASSERT_EQ(array.size, array.getCapacity()); // the next add reallocates
    // array[0] refers into the storage that this add reallocates, so the value must be taken
    // before the old block goes.
    array.add(array[0]);
    // array[16] is the copy of "first" just appended, and it becomes index 17 once the insert
    // shifts everything right.
    array.insert(0, array[16]);
    EXPECT_TRUE(array[17] == String("first"));
    EXPECT_TRUE(array[0] == String("first"));
    // The 17th element caused the growth to 26, and the 18th fits without growing again.
    EXPECT_EQ(array.getCapacity(), 26);
}

TEST(ArrayInsertion, ArrayIntoItself)
{
    Array<String> array;
    array.add(String("a"));
    array.add(String("b"));
    // Appending {a, b} to itself gives {a, b, a, b}. The insert then places a snapshot of those
    // four at index 1, giving the eight values below.
    EXPECT_TRUE(array.addArray(array));
    EXPECT_TRUE(array.insertArray(1, array));
    const char* expected[] = {"a", "a", "b", "a", "b", "b", "a", "b"};
    ASSERT_EQ(array.size, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(array[i] == String(expected[i])) << i;
}

TEST(ArrayRemoval, RemoveAndRanges)
{
    Array<int> array = makeArray({0, 1, 2, 3, 4, 5, 6});
    EXPECT_EQ(array.remove(2), 2);
    EXPECT_EQ(array.removeFirst(), 0);
    EXPECT_EQ(array.removeLast(), 6);
    EXPECT_EQ(contents(array), (std::vector<int>{1, 3, 4, 5}));
    // With true the end index 2 is removed as well, so 3 and 4 both go. With false, as on the next
    // call, the end index stays.
    array.removeRange(1, 2, true);
    EXPECT_EQ(contents(array), (std::vector<int>{1, 5}));
    array.removeRange(0, 1, false);
    EXPECT_EQ(contents(array), (std::vector<int>{5}));
    array.removeRange(0, 0, false);
    EXPECT_EQ(contents(array), (std::vector<int>{5}));
    // Vacated positions are zero again.
    EXPECT_EQ(array.getData()[1], 0);
    EXPECT_EQ(array.getData()[5], 0);
}

TEST(ArrayRemoval, MatchingRemovals)
{
    const int A = 1, B = 2, C = 3;
    enum Which
    {
        First,
        Last,
        All
    };
    const struct
    {
        std::vector<int> start;
        Which which;
        int value;
        bool result;
        std::vector<int> after;
    } cases[] = {
        {{A, B, A}, Last, A, true, {A, B}},    {{A}, Last, A, true, {}},
        {{A, B}, Last, A, true, {B}},          {{B}, Last, A, false, {B}},
        {{B, A, A}, First, A, true, {B, A}},   {{B}, First, A, false, {B}},
        {{A, A, B, A}, All, A, true, {B}},     {{B}, All, A, false, {B}},
        {{C, A, C}, All, B, false, {C, A, C}},
    };
    for (const auto& c : cases)
    {
        Array<int> array;
        for (int v : c.start)
            array.add(v);
        const bool result = c.which == First  ? array.removeFirstMatching(c.value)
                            : c.which == Last ? array.removeLastMatching(c.value)
                                              : array.removeAllMatching(c.value);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(contents(array), c.after);
    }
}

TEST(ArrayRemoval, RemoveAllMatchingAnElementOfTheSameArray)
{
    Array<String> array;
    for (const char* text : {"a", "b", "a", "a"})
        array.add(String(text));
    // The argument is element 0, which is itself removed, so the later "a" values must still be
    // compared against the original value.
    EXPECT_TRUE(array.removeAllMatching(array[0]));
    ASSERT_EQ(array.size, 1);
    EXPECT_TRUE(array[0] == String("b"));
}

TEST(ArrayRemoval, RetainValuesIn)
{
    Array<int> array = makeArray({1, 2, 1, 3});
    array.retainValuesIn(makeArray({1, 3}));
    EXPECT_EQ(contents(array), (std::vector<int>{1, 1, 3}));

    Array<int> same = makeArray({4, 5, 4});
    // Retaining the values of itself keeps every element, duplicates included.
    same.retainValuesIn(same);
    EXPECT_EQ(contents(same), (std::vector<int>{4, 5, 4}));

    Array<int> none = makeArray({4, 5});
    // Nothing is in an empty array, so every element goes.
    none.retainValuesIn(Array<int>());
    EXPECT_EQ(none.size, 0);
}

TEST(ArrayRemoval, RetainValuesInWithValuesUnequalToThemselvesTerminates)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Array<double> array;
    for (double v : {1.0, nan, 2.0, nan})
        array.add(v);
    Array<double> other;
    other.add(1.0);
    other.add(nan);
    // The loop must also terminate even though a NaN never compares equal, even to itself.
    array.retainValuesIn(other);
    // A NaN equals nothing in the other array, so it is not retained.
    ASSERT_EQ(array.size, 1);
    EXPECT_EQ(array[0], 1.0);

    Array<double> self;
    self.add(nan);
    self.add(3.0);
    // Even against itself, the NaN finds no equal and is dropped, while 3.0 stays.
    self.retainValuesIn(self);
    ASSERT_EQ(self.size, 1);
    EXPECT_EQ(self[0], 3.0);
}

TEST(ArrayRemoval, RemoveValuesIn)
{
    Array<int> array = makeArray({1, 2, 1, 3, 4});
    array.removeValuesIn(makeArray({1, 4, 9}));
    EXPECT_EQ(contents(array), (std::vector<int>{2, 3}));
    // Removing the values of itself empties the array.
    array.removeValuesIn(array);
    EXPECT_EQ(array.size, 0);
}

TEST(ArrayResize, GainedPositionsHoldDefaultElements)
{
    Array<String> array;
    for (const char* text : {"a", "b", "c", "d"})
        array.add(String(text));
    array.remove(3);
    array.removeRange(1, 3, false);
    ASSERT_EQ(array.size, 1);
    // Positions 1 to 4 once held "b" to "d" and now must be default Strings, so stale texts must
    // not come back.
    array.resize(5);
    EXPECT_EQ(array.size, 5);
    EXPECT_TRUE(array[0] == String("a"));
    for (int i = 1; i < 5; ++i)
        EXPECT_TRUE(array[i].isNull()) << i;
    array.resize(2);
    EXPECT_EQ(array.size, 2);
    array.resize(40);
    // Growing to 40 gives 40 + 20 + 1 = 61.
    EXPECT_EQ(array.getCapacity(), 61);
    EXPECT_TRUE(array[39].isNull());

    // resetElements returns every position to the default element and keeps the size.
    array.resetElements();
    EXPECT_EQ(array.size, 40);
    EXPECT_TRUE(array[0].isNull());
}

TEST(ArrayReorder, MoveAndSwap)
{
    const struct
    {
        int from, to;
        std::vector<int> after;
    } cases[] = {
        {0, 2, {2, 3, 1, 4}},
        {3, 1, {1, 4, 2, 3}},
        {2, 2, {1, 2, 3, 4}},
    };
    for (const auto& c : cases)
    {
        Array<int> array = makeArray({1, 2, 3, 4});
        array.move(c.from, c.to);
        EXPECT_EQ(contents(array), c.after);
    }
    Array<int> array = makeArray({1, 2, 3});
    array.swap(0, 2);
    EXPECT_EQ(contents(array), (std::vector<int>{3, 2, 1}));
    array.swap(1, 1);
    EXPECT_EQ(contents(array), (std::vector<int>{3, 2, 1}));
}

TEST(ArrayQueries, EqualsIndexOfAndCount)
{
    // Two empty arrays are equal. Equality needs the same size and the same order.
    EXPECT_TRUE(Array<int>().equals(Array<int>()));
    EXPECT_FALSE(makeArray({1}).equals(makeArray({1, 2})));
    EXPECT_TRUE(makeArray({1, 2}).equals(makeArray({1, 2})));
    EXPECT_FALSE(makeArray({1, 2}).equals(makeArray({2, 1})));
    const Array<int> array = makeArray({5, 6, 5});
    EXPECT_EQ(array.indexOf(5), 0);
    EXPECT_EQ(array.indexOf(6), 1);
    EXPECT_EQ(array.indexOf(7), -1);
    EXPECT_EQ(array.countOccurrences(5), 2);
    EXPECT_EQ(array.countOccurrences(7), 0);
    // A null String equals nothing, so it is never found.
    Array<String> strings;
    strings.add(String());
    EXPECT_EQ(strings.indexOf(String()), -1);
}

TEST(ArrayCopying, CopyKeepsCapacityAndSharesTexts)
{
    Array<String> source;
    for (int i = 0; i < 20; ++i)
        source.add(String("text"));
    const Array<String> copy(source);
    EXPECT_EQ(copy.size, 20);
    // 20 adds grew the source to 26, and the copy takes that capacity rather than one fitted to
    // its size.
    EXPECT_EQ(copy.getCapacity(), source.getCapacity());
    // Same holder: the copy's Strings share the source's text storage instead of duplicating it.
    EXPECT_EQ(copy[0].getHolder(), source[0].getHolder());
    EXPECT_TRUE(copy.equals(source));

    Array<String> cleared;
    cleared.clear();
    const Array<String> copyOfCleared(cleared);
    // Copying an array whose storage was freed by clear gives no storage either.
    EXPECT_EQ(copyOfCleared.getCapacity(), 0);
}

TEST(ArrayCopying, AssignmentReservesForTheSourceAndSurvivesSelf)
{
    const String text("s");
    Array<String> source;
    for (int i = 0; i < 30; ++i)
        source.add(text);
    Array<String> target;
    // The old element must be released when the source's 30 are assigned.
    target.add(String("old"));
    target = source;
    EXPECT_EQ(target.size, 30);
    EXPECT_EQ(target.getCapacity(), 46); // 30 * 3 / 2 + 1
    EXPECT_TRUE(target.equals(source));

    const Array<String>& alias = target;
    // Self-assignment must keep every reference: if the target dropped its 30 before re-adding
    // them, the count below would not reach 61.
    target = alias;
    EXPECT_EQ(target.size, 30);
    EXPECT_TRUE(target[29] == String("s"));
    EXPECT_EQ(text.getHolder()->getReferenceCount(), 61u); // the constant, the source and the target
}

TEST_F(TrackedArray, RelocationNeitherCopiesNorDestroys)
{
    {
        Array<Tracked> array;
        for (int i = 1; i <= 100; ++i)
            array.add(Tracked(i));
        EXPECT_EQ(Tracked::copies, 100); // one per element that enters, growth included
        array.insertFirst(Tracked(1000));
        EXPECT_EQ(Tracked::copies, 101);
        // insertFirst shifted 100 elements and made no copy beyond the one for the new element.
        EXPECT_EQ(Tracked::live, 101);

        Tracked::copies = 0;
        // Removes indexes 10 to 19, which destroys 10 elements without copying any.
        array.removeRange(10, 20, false);
        EXPECT_EQ(Tracked::copies, 0);
        EXPECT_EQ(array.remove(0).value, 1000); // the returned copy
        EXPECT_EQ(Tracked::copies, 1);
        // 101 - 10 - 1 = 90, and the returned copy has already been destroyed by this line.
        EXPECT_EQ(Tracked::live, 90);

        array.removeAllMatching(array[5]);
        array.retainValuesIn(array);
        array.move(0, 50);
        array.swap(1, 2);
        array.resize(10);
        // Whatever the steps in between did, resize(10) leaves exactly 10 live elements.
        EXPECT_EQ(Tracked::live, 10);
        Array<Tracked> other(array);
        other = array;
        other.addArray(other);
        // other holds 10 after the copy and the assignment, and appending itself doubles that to
        // 20: 10 + 20 = 30.
        EXPECT_EQ(Tracked::live, 30);
    }
}

namespace
{
// Replaces single operations, as the sets and owning arrays do.
class UniqueIntArray : public Array<int>
{
public:
    bool append(const int& value) override
    {
        if (indexOf(value) >= 0)
            return false;
        return Array<int>::append(value);
    }
    int removed = 0;
    int remove(int index) override
    {
        ++removed;
        return Array<int>::remove(index);
    }
};
} // namespace

namespace
{
class ByValue : public AbstractComparator<int>
{
public:
    // Three-way comparison: negative, zero or positive as a is below, equal to or above b.
    int compare(const int& a, const int& b) const override { return a < b ? -1 : (a > b ? 1 : 0); }
    bool equals(const int& a, const int& b) const override { return a == b; }
};

class CountingSwaps : public Array<int>
{
public:
    int swaps = 0;
    // Counts swaps so the test can see that sort reorders through this virtual swap.
    void swap(int a, int b) override
    {
        ++swaps;
        Array<int>::swap(a, b);
    }
};
} // namespace

TEST(ArraySort, SortsARangeThroughTheArraysSwap)
{
    CountingSwaps array;
    for (int v : {9, 3, 7, 1, 8, 2})
        array.add(v);
    // The range is inclusive: indexes 1 to 4 hold {3, 7, 1, 8} and become {1, 3, 7, 8}, while 9
    // and 2 stay in place.
    array.sort(ByValue(), 1, 4);
    EXPECT_EQ(std::vector<int>(array.begin(), array.end()), (std::vector<int>{9, 1, 3, 7, 8, 2}));
    EXPECT_GT(array.swaps, 0);
    array.sort(ByValue(), 0, array.size - 1);
    EXPECT_EQ(std::vector<int>(array.begin(), array.end()), (std::vector<int>{1, 2, 3, 7, 8, 9}));
}

TEST(ArrayInterface, SharedOperationsCallTheReplacedOnes)
{
    UniqueIntArray array;
    EXPECT_TRUE(array.add(1));
    EXPECT_FALSE(array.add(1));
    EXPECT_TRUE(array.add(2));
    EXPECT_TRUE(array.addIfNotAlreadyThere(3));
    EXPECT_EQ(array.size, 3);

    array.removeAllMatching(1);
    array.removeLastMatching(2);
    array.removeFirst();
    EXPECT_EQ(array.removed, 3);
    EXPECT_EQ(array.size, 0);
}
