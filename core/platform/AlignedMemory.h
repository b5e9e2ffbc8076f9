#pragma once

#include <cstddef>

namespace Vantor
{
namespace Platform
{

// Alignment of every SIMD-friendly buffer of the library.
constexpr std::size_t defaultAlignment = 16;

// numBytes rounded up to whole units of defaultAlignment, so that vector loads
// at the tail of a buffer stay inside its block.
constexpr std::size_t roundToAlignment(std::size_t numBytes) noexcept
{
    return (numBytes + defaultAlignment - 1) / defaultAlignment * defaultAlignment;
}

// Allocates numBytes of uninitialised memory whose address is a multiple of
// alignment (a power of two, at least sizeof(void*)). Returns null when
// numBytes is 0 or the memory cannot be had. Release with freeAligned.
void* allocateAligned(std::size_t numBytes, std::size_t alignment = defaultAlignment) noexcept;

// Releases memory from allocateAligned; null is ignored.
void freeAligned(void* block) noexcept;

} // namespace Platform
} // namespace Vantor
