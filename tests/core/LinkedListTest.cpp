/*
 * Tests for a doubly linked list of strings check that appending keeps insertion order, that
 * removing returns the value and relinks its neighbours, and that both link directions agree after
 * every change. forwardValues walks the list by index through getNode. backwardValues walks from
 * last through previous. expectConsistent compares both walks, the count and the end links against
 * one expected vector. fill appends a batch of literals and returns the same list.
 */
#include "core/LinkedList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using StringList = Vantor::LinkedList<std::string>;

std::vector<std::string> forwardValues(const StringList& list)
{
    std::vector<std::string> values;
    for (int i = 0; i < list.count; ++i)
        values.push_back(list.getNode(i)->value);
    return values;
}

std::vector<std::string> backwardValues(const StringList& list)
{
    std::vector<std::string> values;
    // Inserting at the front undoes the backward order: for a, b, c the walk visits c, b, a and
    // the vector ends as {a, b, c}, so it compares directly with the forward walk.
    for (auto* node = list.last; node != nullptr; node = node->previous)
        values.insert(values.begin(), node->value);
    return values;
}

// Checks both link directions agree with the count.
void expectConsistent(const StringList& list, const std::vector<std::string>& expected)
{
    // ASSERT returns from the helper on a count mismatch, so the checks below never index past the
    // nodes that exist.
    ASSERT_EQ(list.count, static_cast<int>(expected.size()));
    EXPECT_EQ(forwardValues(list), expected);
    EXPECT_EQ(backwardValues(list), expected);
    if (list.count == 0)
    {
        EXPECT_EQ(list.last, nullptr);
        return;
    }
    // The last node must end the next chain and the first must start the previous chain; the loop
    // then checks each next link by index.
    EXPECT_EQ(list.last->next, nullptr);
    EXPECT_EQ(list.getNode(0)->previous, nullptr);
    for (int i = 0; i + 1 < list.count; ++i)
        EXPECT_EQ(list.getNode(i)->next, list.getNode(i + 1));
}

StringList& fill(StringList& list, std::initializer_list<const char*> values)
{
    for (const char* value : values)
        list.append(value);
    return list;
}

TEST(LinkedListAppend, StartsEmptyAndKeepsInsertionOrder)
{
    StringList list;
    expectConsistent(list, {});

    fill(list, {"a", "b", "c"});
    expectConsistent(list, {"a", "b", "c"});
    EXPECT_EQ(list.getNode(2), list.last);
}

TEST(LinkedListAppend, AppendingAnElementOfTheSameListCopiesIt)
{
    StringList list;
    fill(list, {"first", "second"});
    // The argument is a reference into the list itself, and the expected result is an independent
    // copy at the end.
    list.append(list.last->value);
    list.append(list.getNode(0)->value);
    expectConsistent(list, {"first", "second", "second", "first"});
}

TEST(LinkedListRemove, ReturnsTheValueAndRelinksNeighbours)
{
    struct Case
    {
        int index;
        std::vector<std::string> remaining;
    };
    const Case cases[] = {
        {0, {"b", "c"}},
        {1, {"a", "c"}},
        {2, {"a", "b"}},
    };
    const std::string all[] = {"a", "b", "c"};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        StringList list;
        fill(list, {"a", "b", "c"});
        auto* const oldLast = list.last;

        EXPECT_EQ(list.remove(c.index), all[c.index]);
        expectConsistent(list, c.remaining);
        // Only removing index 2, the tail, may change last; removing any other node must leave the
        // same tail node.
        if (c.index != 2)
        {
            EXPECT_EQ(list.last, oldLast);
        }
    }
}

TEST(LinkedListRemove, RemovingTheOnlyNodeEmptiesTheList)
{
    StringList list;
    list.append("only");
    EXPECT_EQ(list.remove(0), "only");
    expectConsistent(list, {});

    list.append("again");
    expectConsistent(list, {"again"});
}

TEST(LinkedListRemove, DrainingFromTheFrontAndBackLeavesNothingBehind)
{
    StringList list;
    for (int i = 0; i < 20; ++i)
        list.append(std::string(40, static_cast<char>('a' + i)));

    while (list.count > 0)
        list.remove(list.count % 2 == 0 ? 0 : list.count - 1);
    expectConsistent(list, {});
}

} // namespace
