/*
 * Hands out aligned heap blocks through posix_memalign, which freeAligned releases with std::free.
 */
#include "core/platform/AlignedMemory.h"

#include <cstdlib>

namespace Vantor
{
namespace Platform
{

void* allocateAligned(std::size_t numBytes, std::size_t alignment) noexcept
{
    if (numBytes == 0)
        return nullptr;
    // posix_memalign rejects alignments below a pointer's size, so smaller requests are raised to
    // it.
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);

    void* block = nullptr;
    if (posix_memalign(&block, alignment, numBytes) != 0)
        return nullptr;
    return block;
}

void freeAligned(void* block) noexcept
{
    std::free(block);
}

} // namespace Platform
} // namespace Vantor
