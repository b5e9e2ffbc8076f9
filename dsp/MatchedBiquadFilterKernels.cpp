// The sections' block loops, built once per instruction set (see
// dsp/KernelDispatch.h).

#include "dsp/MatchedBiquadFilter.h"

#include <emmintrin.h>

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

// Two sections' block state, channel A's in lane 0 and B's in lane 1, each
// lane doing SectionStep's arithmetic in its order.
struct TwoLaneStep
{
    __m128d b0, b1, b2, a1, a2, x1, x2, y1, y2, wet;
    __m128 dry; // lanes 0 and 1

    TwoLaneStep(const MatchedBiquadFilter& a, const MatchedBiquadFilter& b)
    {
        const SectionStep sa(a), sb(b);
        b0 = _mm_set_pd(sb.b0, sa.b0);
        b1 = _mm_set_pd(sb.b1, sa.b1);
        b2 = _mm_set_pd(sb.b2, sa.b2);
        a1 = _mm_set_pd(sb.a1, sa.a1);
        a2 = _mm_set_pd(sb.a2, sa.a2);
        x1 = _mm_set_pd(sb.x1, sa.x1);
        x2 = _mm_set_pd(sb.x2, sa.x2);
        y1 = _mm_set_pd(sb.y1, sa.y1);
        y2 = _mm_set_pd(sb.y2, sa.y2);
        wet = _mm_set_pd(sb.wet, sa.wet);
        dry = _mm_set_ps(0.0f, 0.0f, sb.dry, sa.dry);
    }

    bool wetIsOne() const { return _mm_movemask_pd(_mm_cmpeq_pd(wet, _mm_set1_pd(1.0))) == 3; }

    static double lane1(__m128d v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

    void store(MatchedBiquadFilter& a, MatchedBiquadFilter& b) const
    {
        a.x1 = _mm_cvtsd_f64(x1);
        a.x2 = _mm_cvtsd_f64(x2);
        a.y1 = _mm_cvtsd_f64(y1);
        a.y2 = _mm_cvtsd_f64(y2);
        b.x1 = lane1(x1);
        b.x2 = lane1(x2);
        b.y1 = lane1(y1);
        b.y2 = lane1(y2);
    }

    // A wet gain of exactly 1 in both lanes leaves the filtered values as
    // they are (1·y is y: the same bits either way).
    template <bool WetIsOne>
    VANTOR_KERNEL_INLINE __m128 run(__m128 in)
    {
        const __m128d x = _mm_cvtps_pd(in);
        __m128d y = _mm_add_pd(_mm_mul_pd(b0, x), _mm_mul_pd(b1, x1));
        y = _mm_add_pd(y, _mm_mul_pd(b2, x2));
        y = _mm_sub_pd(y, _mm_mul_pd(a1, y1));
        y = _mm_sub_pd(y, _mm_mul_pd(a2, y2));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        const __m128d d = _mm_cvtps_pd(_mm_mul_ps(dry, in));
        return _mm_cvtpd_ps(_mm_add_pd(d, WetIsOne ? y : _mm_mul_pd(wet, y)));
    }
};

template <bool WetIsOne>
VANTOR_KERNEL_INLINE void runTwoPairs(TwoLaneStep& first, TwoLaneStep& second, const float* inputA,
                                      const float* inputB, float* outputA, float* outputB, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const __m128 in = _mm_unpacklo_ps(_mm_load_ss(inputA + i), _mm_load_ss(inputB + i));
        const __m128 out = second.run<WetIsOne>(first.run<WetIsOne>(in));
        _mm_store_ss(outputA + i, out);
        _mm_store_ss(outputB + i, _mm_shuffle_ps(out, out, _MM_SHUFFLE(1, 1, 1, 1)));
    }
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

void runMatchedBiquadTwoPairs(MatchedBiquadFilter& firstA, MatchedBiquadFilter& secondA, MatchedBiquadFilter& firstB,
                              MatchedBiquadFilter& secondB, const float* inputA, const float* inputB, float* outputA,
                              float* outputB, int count)
{
    TwoLaneStep first(firstA, firstB), second(secondA, secondB);
    if (first.wetIsOne() && second.wetIsOne())
        runTwoPairs<true>(first, second, inputA, inputB, outputA, outputB, count);
    else
        runTwoPairs<false>(first, second, inputA, inputB, outputA, outputB, count);
    first.store(firstA, firstB);
    second.store(secondA, secondB);
}

VANTOR_KERNEL_BUILD_END
