#pragma once

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Quads (see DoubleQuad) pass only through inline functions: the ABI note on
// passing an AVX vector without AVX does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace Vantor
{

// Two doubles in one vector register (SSE2, NEON), for two independent recurrences that run
// side by side (the two channels of a stereo pair, or two stages of one
// chain). Packed add, subtract, multiply, divide and square root round each
// lane exactly as the scalar instructions do, so each lane gives the bits it
// gives alone; written out as plain arithmetic on DoublePair (no fused
// multiply-add: contraction is off), the same code also serves a lone double.
using DoublePair = double __attribute__((vector_size(16)));
// The result of comparing two pairs: all bits set in a lane where it holds.
using LaneMask = decltype(DoublePair() < DoublePair());

// Four doubles, for loops whose samples are independent of one another (the
// sag's logarithms and powers of ten): one AVX vector in the x86-64-v3 build,
// two SSE2 halves in the baseline one, each lane with the scalar arithmetic.
// Such values only live in inline functions, never in a call's arguments.
using DoubleQuad = double __attribute__((vector_size(32)));
using QuadMask = decltype(DoubleQuad() < DoubleQuad());

// Lanes of a value type: 1 for a double, 2 for a pair, 4 for a quad.
template <typename V>
inline constexpr int laneCount = 1;
template <>
inline constexpr int laneCount<DoublePair> = 2;
template <>
inline constexpr int laneCount<DoubleQuad> = 4;

// A value with each lane from valueOfLane(k), built whole: a lane written on
// its own would keep a loop's state in memory instead of registers.
template <typename V, typename ValueOfLane>
inline V fromLanes(ValueOfLane&& valueOfLane) noexcept
{
    if constexpr (laneCount<V> == 1)
        return valueOfLane(0);
    else if constexpr (laneCount<V> == 2)
        return V{valueOfLane(0), valueOfLane(1)};
    else
        return V{valueOfLane(0), valueOfLane(1), valueOfLane(2), valueOfLane(3)};
}

// Lane `lane` of a value: the double itself, or one lane of a pair.
inline double laneOf(double v, int) noexcept
{
    return v;
}

inline double laneOf(DoublePair v, int lane) noexcept
{
    return v[lane];
}

inline void setLane(double& v, int, double x) noexcept
{
    v = x;
}

inline void setLane(DoublePair& v, int lane, double x) noexcept
{
    v[lane] = x;
}

inline DoublePair bothLanes(double v) noexcept
{
    return DoublePair{v, v};
}

inline DoublePair laneValues(double first, double second) noexcept
{
    return DoublePair{first, second};
}

// The lanes as bits 0 and 1 (a lane of a mask is all ones or all zeros).
inline int laneBits(LaneMask m) noexcept
{
#if defined(__SSE2__)
    return _mm_movemask_pd(reinterpret_cast<__m128d>(m));
#else
    return static_cast<int>(m[0] & 1) | static_cast<int>(m[1] & 2);
#endif
}

inline bool anyLane(LaneMask m) noexcept
{
    return laneBits(m) != 0;
}

inline bool anyLane(bool m) noexcept
{
    return m;
}

inline bool allLanes(LaneMask m) noexcept
{
    return laneBits(m) == 3;
}

inline bool allLanes(bool m) noexcept
{
    return m;
}

// ifSet where the mask holds, otherwise the other: a lane picks one value
// whole, so a NaN in the lane not taken does not reach the result.
inline DoublePair choose(LaneMask m, DoublePair ifSet, DoublePair otherwise) noexcept
{
    return reinterpret_cast<DoublePair>((m & reinterpret_cast<LaneMask>(ifSet)) |
                                        (~m & reinterpret_cast<LaneMask>(otherwise)));
}

inline __attribute__((always_inline)) DoubleQuad choose(QuadMask m, DoubleQuad ifSet, DoubleQuad otherwise) noexcept
{
    return reinterpret_cast<DoubleQuad>((m & reinterpret_cast<QuadMask>(ifSet)) |
                                        (~m & reinterpret_cast<QuadMask>(otherwise)));
}

inline double choose(bool m, double ifSet, double otherwise) noexcept
{
    return m ? ifSet : otherwise;
}

// Each lane's correctly rounded square root, as std::sqrt gives it.
inline DoublePair squareRoot(DoublePair v) noexcept
{
#if defined(__SSE2__)
    return reinterpret_cast<DoublePair>(_mm_sqrt_pd(reinterpret_cast<__m128d>(v)));
#else
    return DoublePair{__builtin_sqrt(v[0]), __builtin_sqrt(v[1])};
#endif
}

inline double squareRoot(double v) noexcept
{
    return std::sqrt(v);
}

} // namespace Vantor

#pragma GCC diagnostic pop
