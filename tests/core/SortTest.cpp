/*
 * Exercises quickSortRange, which sorts an inclusive index range through two callbacks: one reads
 * the element at an index and one swaps two indices. The helper routes both callbacks through
 * vector::at, so any index outside the vector throws and fails the test. It also counts swaps, for
 * tests that check exactly how elements are moved. Inputs cover ordering, equal keys, tiny and
 * reversed ranges, random data checked against std::sort, large patterned data and a comparator
 * with no consistent order.
 */
#include "core/Comparator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{

struct Tagged
{
    // key decides the order; tag tells elements with equal keys apart after sorting.
    std::string key;
    int tag;
};

class ByKey : public Vantor::AbstractComparator<Tagged>
{
public:
    int compare(const Tagged& a, const Tagged& b) const override
    {
        return a.key < b.key ? -1 : (b.key < a.key ? 1 : 0);
    }
    bool equals(const Tagged& a, const Tagged& b) const override { return a.key == b.key; }
};

class IntOrder : public Vantor::AbstractComparator<int>
{
public:
    int compare(const int& a, const int& b) const override { return a < b ? -1 : (a > b ? 1 : 0); }
    bool equals(const int& a, const int& b) const override { return a == b; }
};

// Claims every pair is out of order in both directions.
class Inconsistent : public Vantor::AbstractComparator<int>
{
public:
    // (a ^ b) & 1 is 1 exactly when a and b differ in parity. Such pairs compare as less in both
    // directions, and same-parity pairs compare as greater in both directions, which no consistent
    // order allows.
    int compare(const int& a, const int& b) const override { return (a ^ b) & 1 ? -1 : 1; }
    bool equals(const int&, const int&) const override { return false; }
};

template <typename T>
int sortVector(std::vector<T>& items, const Vantor::AbstractComparator<T>& comparator, int first, int last)
{
    int swaps = 0;
    Vantor::quickSortRange(
        comparator, first, last, [&](int i) -> const T& { return items.at(static_cast<size_t>(i)); },
        [&](int a, int b)
        {
            std::swap(items.at(static_cast<size_t>(a)), items.at(static_cast<size_t>(b)));
            ++swaps;
        });
    return swaps;
}

std::vector<std::string> keys(const std::vector<Tagged>& items)
{
    std::vector<std::string> result;
    for (const auto& item : items)
        result.push_back(item.key);
    return result;
}

TEST(QuickSort, OrdersByTheComparator)
{
    std::vector<Tagged> items = {{"C", 0}, {"A", 1}, {"B", 2}};
    sortVector(items, ByKey(), 0, 2);
    EXPECT_EQ(keys(items), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(QuickSort, EqualElementsAreSwappedAcrossThePivot)
{
    std::vector<Tagged> items = {{"same", 0}, {"same", 1}};
    // Two equal keys produce exactly one swap, so equal elements do not keep their input order;
    // the tags end up reversed.
    EXPECT_EQ(sortVector(items, ByKey(), 0, 1), 1);
    EXPECT_EQ(items[0].tag, 1);
    EXPECT_EQ(items[1].tag, 0);
}

TEST(QuickSort, SingleElementOrEmptyRangeIsLeftAlone)
{
    std::vector<Tagged> items = {{"b", 0}, {"a", 1}, {"c", 2}};
    // A range with first equal to last, and one with first past last, both return without a swap.
    EXPECT_EQ(sortVector(items, ByKey(), 1, 1), 0);
    EXPECT_EQ(sortVector(items, ByKey(), 2, 1), 0);
    EXPECT_EQ(keys(items), (std::vector<std::string>{"b", "a", "c"}));
}

TEST(QuickSort, SortsOnlyTheGivenRange)
{
    std::vector<int> items = {9, 5, 4, 3, 2, 1, 0};
    // Only indices 1 to 4 are sorted; the 9 before them and the 1 and 0 after them stay put.
    sortVector(items, IntOrder(), 1, 4);
    EXPECT_EQ(items, (std::vector<int>{9, 2, 3, 4, 5, 1, 0}));
}

TEST(QuickSort, MatchesAReferenceSortOnManyInputs)
{
    // A fixed seed keeps every round reproducible, and value ranges as small as 1 force many
    // duplicates.
    std::mt19937 random(1234);
    for (int round = 0; round < 200; ++round)
    {
        const int n = 1 + static_cast<int>(random() % 60);
        const int range = 1 + static_cast<int>(random() % 20);
        std::vector<int> items;
        for (int i = 0; i < n; ++i)
            items.push_back(static_cast<int>(random() % static_cast<unsigned>(range)));

        std::vector<int> expected = items;
        std::sort(expected.begin(), expected.end());
        sortVector(items, IntOrder(), 0, n - 1);
        ASSERT_EQ(items, expected) << "round " << round;
    }
}

TEST(QuickSort, LargeOrderedInputsSort)
{
    // Presorted, reversed and all-equal inputs of a size that would exhaust a
    // naive recursion if the partitions were lopsided.
    const int n = 200000;
    std::vector<std::vector<int>> inputs(3);
    for (int i = 0; i < n; ++i)
    {
        inputs[0].push_back(i);
        inputs[1].push_back(n - i);
        inputs[2].push_back(7);
    }
    // The fourth input is created here, after the first three are filled.
    inputs.push_back({});
    for (int i = 0; i < n; ++i)
        inputs[3].push_back(i % 2 == 0 ? i : n - i); // organ pipe

    for (auto& items : inputs)
    {
        std::vector<int> expected = items;
        std::sort(expected.begin(), expected.end());
        // Every input has n elements, so the same last index n - 1 fits each of them.
        sortVector(items, IntOrder(), 0, n - 1);
        EXPECT_EQ(items, expected);
    }
}

TEST(QuickSort, InconsistentComparatorStaysInsideTheRange)
{
    // The accessor throws on any position outside the vector; the sort must
    // finish and keep the same elements.
    std::mt19937 random(99);
    for (int round = 0; round < 50; ++round)
    {
        const int n = 2 + static_cast<int>(random() % 40);
        std::vector<int> items;
        for (int i = 0; i < n; ++i)
            items.push_back(static_cast<int>(random() % 1000));
        std::vector<int> before = items;

        // An inconsistent order only has to produce a permutation, so both vectors are put through
        // std::sort before they are compared.
        sortVector(items, Inconsistent(), 0, n - 1);
        std::sort(before.begin(), before.end());
        std::sort(items.begin(), items.end());
        EXPECT_EQ(items, before);
    }
}

} // namespace
