/*
 * Checks Vantor::Platform::allocateAligned and freeAligned for 16, 32 and 64-byte alignment and
 * for sizes below, at and above one unit. A zero-byte request must give null, and freeing null
 * must be allowed.
 */
#include "core/platform/AlignedMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace
{

TEST(AlignedMemory, BlocksHonourTheRequestedAlignment)
{
    for (std::size_t alignment : {std::size_t(16), std::size_t(32), std::size_t(64)})
        for (std::size_t bytes : {std::size_t(1), std::size_t(15), std::size_t(16), std::size_t(1000)})
        {
            void* block = Vantor::Platform::allocateAligned(bytes, alignment);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u) << alignment << " " << bytes;
            // Writing every requested byte lets a memory checker catch a block shorter than the
            // request.
            std::memset(block, 0xAB, bytes);
            Vantor::Platform::freeAligned(block);
        }
}

TEST(AlignedMemory, ZeroBytesGiveNoBlockAndNullFreesNothing)
{
    EXPECT_EQ(Vantor::Platform::allocateAligned(0), nullptr);
    Vantor::Platform::freeAligned(nullptr);
}

} // namespace
