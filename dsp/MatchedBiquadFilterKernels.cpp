// The sections' block loops, built once per instruction set (see
// dsp/KernelDispatch.h).

#include "dsp/MatchedBiquadFilter.h"

VANTOR_KERNEL_BUILD_BEGIN

namespace
{

// One section's block state in locals: coefficients (those its owner took for
// the block), mix and histories.
struct SectionStep
{
    double b0, b1, b2, a1, a2;
    double x1, x2, y1, y2;
    float dry;
    double wet;

    explicit SectionStep(const MatchedBiquadFilter& f)
    {
        b0 = f.blockCoefficients[0];
        b1 = f.blockCoefficients[1];
        b2 = f.blockCoefficients[2];
        a1 = f.blockCoefficients[3];
        a2 = f.blockCoefficients[4];
        x1 = f.x1;
        x2 = f.x2;
        y1 = f.y1;
        y2 = f.y2;
        const float wetMix = f.mix;
        dry = 1.0f - wetMix;
        wet = wetMix;
    }

    void store(MatchedBiquadFilter& f) const
    {
        f.x1 = x1;
        f.x2 = x2;
        f.y1 = y1;
        f.y2 = y2;
    }

    // A wet gain of exactly 1 leaves the filtered value as it is.
    template <bool WetIsOne>
    VANTOR_KERNEL_INLINE float run(float in)
    {
        const double x = in;
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return static_cast<float>(static_cast<double>(dry * in) + (WetIsOne ? y : wet * y));
    }
};

template <bool FirstWetIsOne, bool SecondWetIsOne>
VANTOR_KERNEL_INLINE void runPair(SectionStep& a, SectionStep& b, const float* input, float* output, int count)
{
    for (int i = 0; i < count; ++i)
        output[i] = b.run<SecondWetIsOne>(a.run<FirstWetIsOne>(input[i]));
}

} // namespace

void runMatchedBiquad(MatchedBiquadFilter& filter, const float* input, float* output, int count)
{
    SectionStep s(filter);
    if (s.wet == 1.0)
        for (int i = 0; i < count; ++i)
            output[i] = s.run<true>(input[i]);
    else
        for (int i = 0; i < count; ++i)
            output[i] = s.run<false>(input[i]);
    s.store(filter);
}

void runMatchedBiquadPair(MatchedBiquadFilter& first, MatchedBiquadFilter& second, const float* input, float* output,
                          int count)
{
    SectionStep a(first), b(second);
    const bool oneA = a.wet == 1.0, oneB = b.wet == 1.0;
    if (oneA && oneB)
        runPair<true, true>(a, b, input, output, count);
    else if (oneA)
        runPair<true, false>(a, b, input, output, count);
    else if (oneB)
        runPair<false, true>(a, b, input, output, count);
    else
        runPair<false, false>(a, b, input, output, count);
    a.store(first);
    b.store(second);
}

VANTOR_KERNEL_BUILD_END
