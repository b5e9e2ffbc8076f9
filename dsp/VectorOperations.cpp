/*
 * Implements the whole-buffer routines with an SSE2 path where the compiler targets it, and a
 * scalar loop that finishes whatever the vector loops leave. Crossfade and add take the vector
 * path only when the output overlaps neither input, so in-place calls run element by element.
 * Complex magnitude always takes it, four interleaved pairs per step. The taper is plain scalar
 * arithmetic chosen by law number.
 */
#include "dsp/VectorOperations.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Vantor
{

namespace
{

// True when [a, a + n) and [b, b + n) share any element. Compared as integers
// so that unrelated buffers are compared without undefined pointer ordering.
template <typename T>
bool rangesOverlap(const T* a, const T* b, int n)
{
    const auto ua = reinterpret_cast<std::uintptr_t>(a);
    const auto ub = reinterpret_cast<std::uintptr_t>(b);
    // With n = 0 the byte count is 0, so both comparisons cannot hold at once and empty ranges
    // never overlap.
    const auto bytes = static_cast<std::uintptr_t>(n) * sizeof(T);
    return ua < ub + bytes && ub < ua + bytes;
}

#if defined(__SSE2__)
// Two-lane helpers: the same operation per lane as the scalar code.
struct DoubleLanes
{
    static constexpr int width = 2;
    using V = __m128d;
    static V load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, V v) { _mm_storeu_pd(p, v); }
    static V splat(double x) { return _mm_set1_pd(x); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V plus(V a, V b) { return _mm_add_pd(a, b); }
};

struct FloatLanes
{
    static constexpr int width = 4;
    using V = __m128;
    static V load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, V v) { _mm_storeu_ps(p, v); }
    static V splat(float x) { return _mm_set1_ps(x); }
    static V mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V plus(V a, V b) { return _mm_add_ps(a, b); }
};

// Maps the element type to its lane helpers, so the crossfade kernel picks two doubles or four
// floats per vector from T alone.
template <typename T>
struct LanesFor;
template <>
struct LanesFor<double>
{
    using type = DoubleLanes;
};
template <>
struct LanesFor<float>
{
    using type = FloatLanes;
};
#endif

template <typename T>
void crossfadeKernel(T amount, const T* target, const T* source, T* output, int numSamples)
{
    if (numSamples < 1)
        return;

    // The weights are formed once: amount 0.25 gives keep 0.75, so each output is 0.75·source +
    // 0.25·target.
    const T keep = T(1) - amount;
    int i = 0;

#if defined(__SSE2__)
    // Any overlap with either input skips the vector loops, leaving i at 0 so the scalar loop
    // handles the whole buffer.
    if (!rangesOverlap(output, target, numSamples) && !rangesOverlap(output, source, numSamples))
    {
        using L = typename LanesFor<T>::type;
        const auto vKeep = L::splat(keep);
        const auto vAmount = L::splat(amount);
        constexpr int w = L::width;

        // Blocks of four vectors, then of two, then single elements: 21 floats run one 16-element
        // block, no 8-element block and five scalar steps.
        for (; i + 4 * w <= numSamples; i += 4 * w)
            for (int j = 0; j < 4 * w; j += w)
                L::store(output + i + j,
                         L::plus(L::mul(vKeep, L::load(source + i + j)), L::mul(vAmount, L::load(target + i + j))));

        for (; i + 2 * w <= numSamples; i += 2 * w)
            for (int j = 0; j < 2 * w; j += w)
                L::store(output + i + j,
                         L::plus(L::mul(vKeep, L::load(source + i + j)), L::mul(vAmount, L::load(target + i + j))));
    }
#endif

    for (; i < numSamples; ++i)
        output[i] = keep * source[i] + amount * target[i];
}

} // namespace

void crossfade(double amount, const double* target, const double* source, double* output, int numSamples)
{
    crossfadeKernel(amount, target, source, output, numSamples);
}

void crossfade(double amount, const float* target, const float* source, float* output, int numSamples)
{
    // The single-precision form forms its weights in single precision.
    crossfadeKernel(static_cast<float>(amount), target, source, output, numSamples);
}

void add(double* output, const double* a, const double* b, int numSamples)
{
    if (numSamples < 1)
        return;

    int i = 0;
#if defined(__SSE2__)
    if (!rangesOverlap(output, a, numSamples) && !rangesOverlap(output, b, numSamples))
    {
        using L = DoubleLanes;
        // Eight doubles per block, then four, as two-lane vectors; the scalar loop takes what
        // remains.
        for (; i + 8 <= numSamples; i += 8)
            for (int j = 0; j < 8; j += 2)
                L::store(output + i + j, L::plus(L::load(a + i + j), L::load(b + i + j)));
        for (; i + 4 <= numSamples; i += 4)
            for (int j = 0; j < 4; j += 2)
                L::store(output + i + j, L::plus(L::load(a + i + j), L::load(b + i + j)));
    }
#endif
    for (; i < numSamples; ++i)
        output[i] = a[i] + b[i];
}

void complexMagnitude(const float* interleaved, float* magnitudes, int count)
{
    if (count < 1)
        return;

    int i = 0;
#if defined(__SSE2__)
    // Four complex values per step, with no overlap test; each step reads eight floats and writes
    // four magnitudes.
    for (; i + 4 <= count; i += 4)
    {
        const __m128 lo = _mm_loadu_ps(interleaved + 2 * i);     // re0 im0 re1 im1
        const __m128 hi = _mm_loadu_ps(interleaved + 2 * i + 4); // re2 im2 re3 im3
        // Even lanes of both loads give the real parts and odd lanes the imaginary parts, in
        // element order.
        const __m128 re = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_storeu_ps(magnitudes + i, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im))));
    }
#endif
    for (; i < count; ++i)
    {
        const float re = interleaved[2 * i];
        const float im = interleaved[2 * i + 1];
        magnitudes[i] = std::sqrt(re * re + im * im);
    }
}

float applyTaper(float x, unsigned law, float k)
{
    // With m = k − 1, k = 1 makes laws 1 to 4 linear; law 1, for instance, becomes x / 1.
    const float m = k - 1.0f;
    const float u = 2.0f * x - 1.0f;

    switch (law)
    {
        // Law 1 runs from 0 at x = 0 to 1 at x = 1, and law 2 is its inverse; with k = 2 at x =
        // 0.5, law 1 gives 0.5 / 1.5 = 1/3 and law 2 gives 1 / 1.5 = 2/3.
        case 1:
            return x / (k - m * x);
        case 2:
            return k * x / (m * x + 1.0f);
        // Laws 3 and 4 apply law 1 and law 2 to the two halves, each squeezed into 0..0.5 or
        // 0.5..1, and both give 0.5 at x = 0.5.
        case 3:
            if (x < 0.5f)
                return (2.0f * x / (k - 2.0f * x * m)) * 0.5f;
            return (u * k / (u * m + 1.0f) + 1.0f) * 0.5f;
        case 4:
            if (x < 0.5f)
                return (2.0f * x * k / (2.0f * x * m + 1.0f)) * 0.5f;
            return (u / (k - u * m) + 1.0f) * 0.5f;
        // Laws 5 and 6 are two straight segments, through 0.1 or 0.9 at the midpoint and reaching
        // 1.0 at x = 1.
        case 5:
            if (x <= 0.5f)
                return 2.0f * x * 0.1f;
            return (x - 0.5f) * 1.8f + 0.1f;
        case 6:
            if (x <= 0.5f)
                return 2.0f * x * 0.9f;
            // (1 - 0.9) / 0.5 in single precision, not 0.2.
            return (x - 0.5f) * ((1.0f - 0.9f) / 0.5f) + 0.9f;
        default:
            return x;
    }
}

} // namespace Vantor
