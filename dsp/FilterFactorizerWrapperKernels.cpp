// The factorised cascades' wavefront loops, built once per instruction set
// (see dsp/KernelDispatch.h).

#include "dsp/FilterFactorizerWrapper.h"

#include <algorithm>

VANTOR_KERNEL_BUILD_BEGIN

namespace
{

// The arithmetic is the sections' own processSample, term for term.
template <bool SecondOrder>
VANTOR_KERNEL_INLINE float runSection(WavefrontSection& s, float x)
{
    float y;
    if (SecondOrder)
        y = ((s.x1 * s.b1 + x * s.b0) + s.b2 * s.x2) - s.a1 * s.y1 - s.a2 * s.y2;
    else
        y = (s.x1 * s.b1 + x * s.b0) - s.a1 * s.y1;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

// Sections k .. N − 1 of one sample; bit k of Orders set: second order.
template <unsigned Orders, int K, int N>
VANTOR_KERNEL_INLINE float runSections(WavefrontSection* s, float x)
{
    if constexpr (K == N)
        return x;
    else
        return runSections<Orders, K + 1, N>(s, runSection<((Orders >> K) & 1u) != 0u>(s[K], x));
}

// The sections of a cascade code (the position of its leading 1).
constexpr int sectionCountOf(int cascade)
{
    int n = 0;
    for (; cascade > 1; cascade >>= 1)
        ++n;
    return n;
}

template <unsigned Orders, int N, bool Mixed>
VANTOR_KERNEL_INLINE void wavefrontBody(WavefrontSection* sections, const float* input, float* output, int count,
                                        float amount)
{
    WavefrontSection s[N];
    std::copy(sections, sections + N, s);
    const float keep = 1.0f - amount;
    for (int i = 0; i < count; ++i)
    {
        const float x = input[i];
        const float y = runSections<Orders, 0, N>(s, x);
        output[i] = Mixed ? keep * x + amount * y : y;
    }
    std::copy(s, s + N, sections);
}

// A loop of its own for every cascade of one to four sections of first or
// second order, by its code.
template <bool Mixed>
VANTOR_KERNEL_INLINE void runCascade(int cascade, WavefrontSection* sections, const float* input, float* output,
                                     int count, float amount)
{
    constexpr int maximumOrder = FilterFactorizerWrapper<float, IIRFilter<float, 4, TDFII, 0>, 4>::maximumOrder;
    runWithConstant<2, (2 << maximumOrder) - 1>(
        cascade,
        [](auto code, WavefrontSection* s, const float* x, float* y, int n, float a) VANTOR_KERNEL_BODY
        {
            constexpr int sectionCount = sectionCountOf(decltype(code)::value);
            constexpr unsigned o = static_cast<unsigned>(decltype(code)::value - (1 << sectionCount));
            wavefrontBody<o, sectionCount, Mixed>(s, x, y, n, a);
        },
        sections, input, output, count, amount);
}

} // namespace

void runWavefrontCascade(int cascade, bool mixed, WavefrontSection* sections, const float* input, float* output,
                         int count, float amount)
{
    if (mixed)
        runCascade<true>(cascade, sections, input, output, count, amount);
    else
        runCascade<false>(cascade, sections, input, output, count, amount);
}

VANTOR_KERNEL_BUILD_END
