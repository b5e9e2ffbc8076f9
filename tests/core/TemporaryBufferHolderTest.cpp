#include "core/TemporaryBufferHolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

using FloatScratch = Vantor::TemporaryBufferHolder<float, 1, Vantor::StandardAllocator>;

TEST(TemporaryBufferHolder, StartsEmpty)
{
    FloatScratch scratch;
    EXPECT_EQ(scratch.buffer, nullptr);
    EXPECT_EQ(scratch.capacity, 0u);
    EXPECT_EQ(scratch.size, 0u);
}

TEST(TemporaryBufferHolder, AllocateZeroedGivesAZeroedBufferInUse)
{
    FloatScratch scratch;
    scratch.allocateZeroed(512);
    ASSERT_NE(scratch.buffer, nullptr);
    EXPECT_EQ(scratch.capacity, 512u);
    EXPECT_EQ(scratch.size, 512u);
    for (unsigned i = 0; i < 512; ++i)
        ASSERT_EQ(scratch.buffer[i], 0.0f) << i;

    scratch.buffer[3] = 1.0f;
    scratch.allocateZeroed(4);
    EXPECT_EQ(scratch.buffer[3], 0.0f);
    EXPECT_EQ(scratch.capacity, 4u);
}

TEST(TemporaryBufferHolder, EnsureCapacityKeepsTheContentsAndNeverShrinks)
{
    Vantor::TemporaryBufferHolder<double> scratch;
    scratch.allocateZeroed(4);
    for (unsigned i = 0; i < 4; ++i)
        scratch.buffer[i] = i + 1.0;

    scratch.ensureCapacity(2);
    EXPECT_EQ(scratch.capacity, 4u);

    scratch.ensureCapacity(1000);
    EXPECT_EQ(scratch.capacity, 1000u);
    EXPECT_EQ(scratch.size, 4u); // the owner decides how much is in use
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(scratch.buffer[i], i + 1.0);
    for (unsigned i = 4; i < 1000; ++i)
        ASSERT_EQ(scratch.buffer[i], 0.0) << i;
}

TEST(TemporaryBufferHolder, FreesABufferItsOwnerFilledByHand)
{
    // Owners may fill the fields themselves with memory from the allocator.
    FloatScratch scratch;
    scratch.buffer = static_cast<float*>(std::calloc(512, sizeof(float)));
    scratch.capacity = 512;
    scratch.size = 512;
    // Freed by the destructor; the leak checker of the sanitizer run notices otherwise.
}

} // namespace
