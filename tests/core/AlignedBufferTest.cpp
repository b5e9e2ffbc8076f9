/*
 * Typed tests run Vantor::AlignedBuffer with float and double elements through its public data
 * pointer and size field. resize must give 16-byte-aligned storage, keep the leading values and
 * zero every newly gained position. It must release the storage at zero or negative sizes and
 * leave the pointer untouched when the size does not change. Copies must be deep, self-assignment
 * must change nothing, and a move must leave the source empty.
 */
#include "core/AlignedBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{

template <typename T>
bool isAligned(const T* p)
{
    // Checks the 16-byte alignment that every buffer the tests create must have.
    return reinterpret_cast<std::uintptr_t>(p) % 16 == 0;
}

template <typename T>
class AlignedBufferTest : public ::testing::Test
{
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AlignedBufferTest, SampleTypes);

TYPED_TEST(AlignedBufferTest, GrowingKeepsValuesAndZeroesTheRest)
{
    Vantor::AlignedBuffer<TypeParam> buffer;
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.size, 0);

    buffer.resize(4);
    ASSERT_NE(buffer.data, nullptr);
    EXPECT_TRUE(isAligned(buffer.data));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(buffer.data[i], TypeParam(0));
        buffer.data[i] = TypeParam(i + 1);
    }

    // Growing from 4 to 6 keeps the four written values 1 to 4 and zero-fills positions 4 and 5.
    buffer.resize(6);
    ASSERT_EQ(buffer.size, 6);
    EXPECT_TRUE(isAligned(buffer.data));
    const TypeParam expected[] = {1, 2, 3, 4, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(buffer.data[i], expected[i]) << i;
}

TYPED_TEST(AlignedBufferTest, ShrinkingKeepsTheLeadingValues)
{
    Vantor::AlignedBuffer<TypeParam> buffer;
    buffer.resize(33);
    for (int i = 0; i < 33; ++i)
        buffer.data[i] = TypeParam(i);

    buffer.resize(3);
    ASSERT_EQ(buffer.size, 3);
    EXPECT_TRUE(isAligned(buffer.data));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(buffer.data[i], TypeParam(i));

    // Growing again zeroes everything past the kept values.
    buffer.resize(9);
    // Positions 3 to 8 once held 3 to 8 before the shrink, so a zero here shows the shrink did not
    // just keep the old block's tail.
    for (int i = 3; i < 9; ++i)
        EXPECT_EQ(buffer.data[i], TypeParam(0)) << i;
}

TYPED_TEST(AlignedBufferTest, ResizeToZeroOrBelowLeavesNoStorage)
{
    // -5 shows that a negative size is handled like zero and not rejected.
    for (int emptySize : {0, -5})
    {
        Vantor::AlignedBuffer<TypeParam> buffer;
        buffer.resize(7);
        buffer.resize(emptySize);
        EXPECT_EQ(buffer.data, nullptr);
        EXPECT_EQ(buffer.size, 0);
    }
}

TYPED_TEST(AlignedBufferTest, SameSizeKeepsTheStorage)
{
    Vantor::AlignedBuffer<TypeParam> buffer;
    buffer.resize(5);
    buffer.data[4] = TypeParam(9);
    // An unchanged pointer and value show that resizing to the current size neither reallocates
    // nor clears.
    auto* const before = buffer.data;
    buffer.resize(5);
    EXPECT_EQ(buffer.data, before);
    EXPECT_EQ(buffer.data[4], TypeParam(9));
}

TYPED_TEST(AlignedBufferTest, StorageCoversWholeSixteenByteUnits)
{
    // One element still gets a whole 16-byte unit, so a vector load of the
    // first unit stays inside the block (ASan checks the access).
    Vantor::AlignedBuffer<TypeParam> buffer;
    buffer.resize(1);
    // volatile keeps the compiler from removing the stores, so all 16 bytes are really written:
    // four float elements or two double elements, although only one was asked for.
    volatile unsigned char* bytes = reinterpret_cast<unsigned char*>(buffer.data);
    for (int i = 0; i < 16; ++i)
        bytes[i] = 0;
}

TYPED_TEST(AlignedBufferTest, CopiesAreDeepAndSelfAssignmentIsHarmless)
{
    Vantor::AlignedBuffer<TypeParam> original;
    original.resize(3);
    original.data[0] = TypeParam(1.5);
    original.data[2] = TypeParam(-2);

    Vantor::AlignedBuffer<TypeParam> copy(original);
    ASSERT_EQ(copy.size, 3);
    EXPECT_NE(copy.data, original.data);
    EXPECT_TRUE(isAligned(copy.data));
    EXPECT_EQ(copy.data[0], TypeParam(1.5));
    EXPECT_EQ(copy.data[2], TypeParam(-2));

    copy.data[0] = TypeParam(7);
    EXPECT_EQ(original.data[0], TypeParam(1.5));

    auto& alias = original;
    // Assigning through a reference to itself must not free the storage before reading from it.
    original = alias;
    EXPECT_EQ(original.size, 3);
    EXPECT_EQ(original.data[2], TypeParam(-2));

    Vantor::AlignedBuffer<TypeParam> empty;
    // Assigning an empty buffer releases the target's storage instead of keeping an allocation
    // with size 0.
    copy = empty;
    EXPECT_EQ(copy.data, nullptr);
    EXPECT_EQ(copy.size, 0);

    Vantor::AlignedBuffer<TypeParam> moved(std::move(original));
    // The moved-from source gives up its pointer, so its destructor frees nothing that moved now
    // owns.
    EXPECT_EQ(original.data, nullptr);
    EXPECT_EQ(moved.size, 3);
    EXPECT_EQ(moved.data[2], TypeParam(-2));
}

} // namespace
