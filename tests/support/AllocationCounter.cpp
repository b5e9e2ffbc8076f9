// The replaced global allocation functions behind AllocationCounter.h; linked
// into every test executable once.

#include "support/AllocationCounter.h"

#ifdef QUARNET_COUNTS_ALLOCATIONS

void* operator new(std::size_t size)
{
    return quarnet_test::countedAllocation(size);
}
void* operator new[](std::size_t size)
{
    return quarnet_test::countedAllocation(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

#endif
