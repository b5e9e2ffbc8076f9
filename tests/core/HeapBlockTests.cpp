/*
 * Tests HeapBlock, a typed allocation whose positions start zero-filled, with a null pointer and
 * capacity 0 for any size below one, together with the allocator helpers that fill and free blocks
 * and destroy objects.
 */
#include "core/HeapBlock.h"

#include <gtest/gtest.h>

using namespace Vantor;

TEST(HeapBlock, AllocatesZeroFilledPositions)
{
    HeapBlock<std::int32_t> block(8);
    ASSERT_NE(block.data, nullptr);
    EXPECT_EQ(block.capacity, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(block.data[i], 0);
}

TEST(HeapBlock, NoStorageBelowOnePosition)
{
    for (std::int64_t n : {0, -1})
    {
        HeapBlock<double> block(n);
        EXPECT_EQ(block.data, nullptr);
        EXPECT_EQ(block.capacity, 0);
    }
    const HeapBlock<char> empty;
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_EQ(empty.capacity, 0);
}

TEST(HeapBlock, ReallocationKeepsBytesAndZeroFillsAddedPositions)
{
    HeapBlock<std::int32_t> block(3);
    block.data[0] = 7;
    block.data[2] = 9;
    // Growing from 3 to 6 keeps positions 0 to 2 and zero-fills 3 to 5; shrinking keeps the
    // leading positions, and reallocating to 0 frees the storage.
    block.reallocate(6);
    EXPECT_EQ(block.capacity, 6);
    const std::int32_t expected[] = {7, 0, 9, 0, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(block.data[i], expected[i]) << i;

    block.reallocate(2);
    EXPECT_EQ(block.capacity, 2);
    EXPECT_EQ(block.data[0], 7);
    block.reallocate(0);
    EXPECT_EQ(block.data, nullptr);
    EXPECT_EQ(block.capacity, 0);
}

TEST(HeapBlock, OwnerFilledBlockIsFreedByTheDestructor)
{
    // The resource loader fills blocks itself with a zero-filled allocation.
    auto* block = new HeapBlock<unsigned char>();
    // Storage from StandardAllocator::allocate is handed to the block, whose destructor must free
    // it in the matching way.
    block->data = StandardAllocator::allocate<unsigned char>(100);
    block->capacity = 100;
    delete block; // AddressSanitizer reports a leak or a mismatched free
}

TEST(HeapBlock, ObjectAllocatorDeletesThroughTheVirtualDestructor)
{
    struct Base
    {
        virtual ~Base() = default;
    };
    struct Derived : Base
    {
        explicit Derived(bool* flag) : destroyed(flag) {}
        ~Derived() override { *destroyed = true; }
        bool* destroyed;
    };
    bool destroyed = false;
    Base* object = new Derived(&destroyed);
    // destroy deletes through the base pointer, so Derived's destructor runs; a null pointer must
    // also be accepted.
    ObjectAllocator::destroy(object);
    EXPECT_TRUE(destroyed);
    ObjectAllocator::destroy(static_cast<Base*>(nullptr));
}
