#pragma once

#include <cstddef>

namespace Vantor
{
namespace platform
{

// Alignment of every SIMD-friendly buffer of the library.
constexpr std::size_t defaultAlignment = 16;

// Allocates numBytes of uninitialised memory whose address is a multiple of
// alignment (a power of two, at least sizeof(void*)). Returns null when
// numBytes is 0 or the memory cannot be had. Release with freeAligned.
void* allocateAligned(std::size_t numBytes, std::size_t alignment = defaultAlignment) noexcept;

// Releases memory from allocateAligned; null is ignored.
void freeAligned(void* block) noexcept;

} // namespace platform
} // namespace Vantor
