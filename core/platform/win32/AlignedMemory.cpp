#include "core/platform/AlignedMemory.h"

#include <malloc.h>

namespace Vantor
{
namespace Platform
{

void* allocateAligned(std::size_t numBytes, std::size_t alignment) noexcept
{
    if (numBytes == 0)
        return nullptr;
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    // The C runtime's free cannot take this block: freeAligned gives it back.
    return _aligned_malloc(numBytes, alignment);
}

void freeAligned(void* block) noexcept
{
    _aligned_free(block);
}

} // namespace Platform
} // namespace Vantor
