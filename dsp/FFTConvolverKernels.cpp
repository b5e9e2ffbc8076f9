// The convolver's kernels, built once per instruction set (see
// dsp/KernelDispatch.h). Both builds use vectors of eight floats (the baseline
// build's compiler runs each as two SSE halves) and the same per-lane
// arithmetic, so they give the same bits.

#include "dsp/FFTConvolver.h"

// Eight-float vectors in the baseline build only ever live in inline
// functions: no call passes one, so the ABI note does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

VANTOR_KERNEL_BUILD_BEGIN

namespace
{
typedef float Lanes __attribute__((vector_size(32), aligned(32), may_alias));
typedef float UnalignedLanes __attribute__((vector_size(32), aligned(4), may_alias));
typedef float Half __attribute__((vector_size(16)));

VANTOR_KERNEL_INLINE Half lowHalf(Lanes x)
{
    return __builtin_shufflevector(x, x, 0, 1, 2, 3);
}

VANTOR_KERNEL_INLINE Half highHalf(Lanes x)
{
    return __builtin_shufflevector(x, x, 4, 5, 6, 7);
}

VANTOR_KERNEL_INLINE Lanes load(const float* p)
{
    return *reinterpret_cast<const Lanes*>(p);
}

// (re, im) pairs swapped to (im, re).
VANTOR_KERNEL_INLINE Lanes swapPairs(Lanes x)
{
    return __builtin_shufflevector(x, x, 1, 0, 3, 2, 5, 4, 7, 6);
}

// Tiles of W vectors: the sums stay in registers while the segments go by.
template <int W>
VANTOR_KERNEL_INLINE void accumulateTile(float* acc, const float* history, const float* responses, int stride,
                                         int segments, int newest)
{
    Lanes total[W] = {};
    int slot = newest;
    for (int s = 0; s < segments; ++s)
    {
        const float* x = history + size_t(slot) * size_t(stride);
        const float* plain = responses + size_t(2 * s) * size_t(stride);
        const float* crossed = plain + stride;
        for (int w = 0; w < W; ++w)
        {
            const Lanes v = load(x + 8 * w);
            total[w] += v * load(plain + 8 * w) + swapPairs(v) * load(crossed + 8 * w);
        }
        if (++slot == segments)
            slot = 0;
    }
    for (int w = 0; w < W; ++w)
        *reinterpret_cast<Lanes*>(acc + 8 * w) = total[w];
}
} // namespace

void accumulateSpectra(float* acc, const float* history, const float* responses, int stride, int segments, int newest,
                       int count)
{
    constexpr int wide = 4;
    int i = 0;
    for (; i + 8 * wide <= count; i += 8 * wide)
        accumulateTile<wide>(acc + i, history + i, responses + i, stride, segments, newest);
    for (; i + 8 <= count; i += 8)
        accumulateTile<1>(acc + i, history + i, responses + i, stride, segments, newest);
}

void convolveHead(const float* window, const float* reversedTaps, int taps, float* pending, float* output, int count)
{
    // The taps' count as a constant, so that a short head's taps stay in
    // registers across the outputs.
    runWithConstant<1, 16>(
        taps / 16,
        [](auto groups, const float* window, const float* reversedTaps, float* pending, float* output, int count)
            VANTOR_KERNEL_BODY
        {
            for (int i = 0; i < count; ++i)
            {
                const float* x = window + i;
                // Two sums of eight lanes, tap j in lane j mod 16...
                Lanes a = {}, b = {};
                for (int g = 0; g < groups; ++g)
                {
                    a += *reinterpret_cast<const UnalignedLanes*>(x + 16 * g) * load(reversedTaps + 16 * g);
                    b += *reinterpret_cast<const UnalignedLanes*>(x + 16 * g + 8) * load(reversedTaps + 16 * g + 8);
                }
                // ...then one fixed tree: ((c0 + c4) + (c2 + c6)) + ((c1 + c5) + (c3 + c7)).
                const Lanes c = a + b;
                const Half d = lowHalf(c) + highHalf(c);
                const Half e = d + __builtin_shufflevector(d, d, 2, 3, 2, 3);
                output[i] = pending[i] + (e[0] + e[1]);
                pending[i] = 0.0f;
            }
        },
        window, reversedTaps, pending, output, count);
}

VANTOR_KERNEL_BUILD_END
