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

// W vectors of eight outputs at once, lane k of vector w output 8w + k: the
// taps are broadcast instead of each output's sum being folded across lanes.
// Each output's sum runs in the order of the one-output loop below (tap j
// into sum j mod 16 over the groups, then its fixed tree), so the two give
// the same bits.
template <int Groups, int W>
VANTOR_KERNEL_INLINE void convolveHeadVectors(const float* x, const float* taps, float* pending, float* output)
{
    Lanes d[W][4];
    for (int m = 0; m < 4; ++m)
    {
        Lanes c[W][2];
        for (int h = 0; h < 2; ++h)
        {
            const int l = m + 4 * h;
            Lanes a[W] = {}, b[W] = {};
            for (int g = 0; g < Groups; ++g)
            {
                const float ta = taps[16 * g + l], tb = taps[16 * g + 8 + l];
                const Lanes va = {ta, ta, ta, ta, ta, ta, ta, ta};
                const Lanes vb = {tb, tb, tb, tb, tb, tb, tb, tb};
                for (int w = 0; w < W; ++w)
                {
                    a[w] += va * *reinterpret_cast<const UnalignedLanes*>(x + 8 * w + 16 * g + l);
                    b[w] += vb * *reinterpret_cast<const UnalignedLanes*>(x + 8 * w + 16 * g + 8 + l);
                }
            }
            for (int w = 0; w < W; ++w)
                c[w][h] = a[w] + b[w];
        }
        for (int w = 0; w < W; ++w)
            d[w][m] = c[w][0] + c[w][1];
    }
    for (int w = 0; w < W; ++w)
    {
        const Lanes sum = (d[w][0] + d[w][2]) + (d[w][1] + d[w][3]);
        UnalignedLanes& due = *reinterpret_cast<UnalignedLanes*>(pending + 8 * w);
        *reinterpret_cast<UnalignedLanes*>(output + 8 * w) = due + sum;
        due = Lanes{};
    }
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
    const auto body = [](auto groups, const float* window, const float* reversedTaps, float* pending, float* output,
                         int count) VANTOR_KERNEL_BODY
    {
        constexpr int g = decltype(groups)::value;
        int i = 0;
        for (; i + 16 <= count; i += 16)
            convolveHeadVectors<g, 2>(window + i, reversedTaps, pending + i, output + i);
        for (; i + 8 <= count; i += 8)
            convolveHeadVectors<g, 1>(window + i, reversedTaps, pending + i, output + i);
        for (; i < count; ++i)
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
    };
    // The convolver's own head length runs inline: a call of a sample or two
    // would otherwise pay an indexed call more.
    if (taps == FFTConvolver<float, 1>::headLength)
        body(std::integral_constant<int, FFTConvolver<float, 1>::headLength / 16>(), window, reversedTaps, pending,
             output, count);
    else
        runWithConstant<1, 16>(taps / 16, body, window, reversedTaps, pending, output, count);
}

VANTOR_KERNEL_BUILD_END
