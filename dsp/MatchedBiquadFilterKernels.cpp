// The sections' block loops, built once per instruction set (see
// dsp/KernelDispatch.h).

#include "dsp/DoublePair.h"
#include "dsp/MatchedBiquadFilter.h"

// Runs the block loops for one section, for two sections in series, and for two such series side
// by side, each as a direct-form-I recurrence in double precision. Each entry copies a section's
// blockCoefficients, its mix and its four history values into locals (SectionStep, or TwoLaneStep
// with channel A in lane 0 and channel B in lane 1). It then runs every sample and writes back
// only the histories, so mix and coefficients are read once per block and later changes wait for
// the next block. A wet gain of exactly 1 selects a loop without the wet multiply.
VANTOR_KERNEL_BUILD_BEGIN

namespace
{

// One section's block state in locals: coefficients (those its owner took for
// the block), mix and histories.
struct SectionStep
{
    double b0, b1, b2, a1, a2;
    double x1, x2, y1, y2;
    // dry stays a float, so dry·in is rounded in single precision before it is widened;
    // TwoLaneStep forms its dry term the same way, which keeps each lane's result equal to this
    // one's.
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
        // For mix 0.25 this gives dry = 0.75 and wet = 0.25; mix 1 gives dry 0 and wet 1.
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
        // a0 is never read: the recurrence treats the stored design as already divided through so
        // that the denominator's leading term is 1.
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The shifts come after y because y still needs the old x1, x2, y1 and y2; x2 takes x1
        // before x1 is overwritten.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        // The dry term and the filtered value are added in double and rounded to float once.
        return static_cast<float>(static_cast<double>(dry * in) + (WetIsOne ? y : wet * y));
    }
};

template <bool FirstWetIsOne, bool SecondWetIsOne>
VANTOR_KERNEL_INLINE void runPair(SectionStep& a, SectionStep& b, const float* input, float* output, int count)
{
    // a's output is rounded to float before b takes it, exactly as when a whole block goes through
    // first.process and then second.process.
    for (int i = 0; i < count; ++i)
        output[i] = b.run<SecondWetIsOne>(a.run<FirstWetIsOne>(input[i]));
}

// Two floats, a lane of each channel beside DoublePair's two doubles.
using FloatPair = float __attribute__((vector_size(8)));

// Two sections' block state, channel A's in lane 0 and B's in lane 1, each
// lane doing SectionStep's arithmetic in its order.
struct TwoLaneStep
{
    DoublePair b0, b1, b2, a1, a2, x1, x2, y1, y2, wet;
    FloatPair dry;

    TwoLaneStep(const MatchedBiquadFilter& a, const MatchedBiquadFilter& b)
    {
        // Loading through SectionStep gives each lane the same values, dry and wet included, that
        // the one-lane loops would use.
        const SectionStep sa(a), sb(b);
        b0 = laneValues(sa.b0, sb.b0);
        b1 = laneValues(sa.b1, sb.b1);
        b2 = laneValues(sa.b2, sb.b2);
        a1 = laneValues(sa.a1, sb.a1);
        a2 = laneValues(sa.a2, sb.a2);
        x1 = laneValues(sa.x1, sb.x1);
        x2 = laneValues(sa.x2, sb.x2);
        y1 = laneValues(sa.y1, sb.y1);
        y2 = laneValues(sa.y2, sb.y2);
        wet = laneValues(sa.wet, sb.wet);
        dry = FloatPair{sa.dry, sb.dry};
    }

    // One flag covers both lanes. If only one lane's wet is 1, both lanes multiply, and 1·y is y
    // bit for bit, so that lane's output is unchanged.
    bool wetIsOne() const { return allLanes(wet == 1.0); }

    void store(MatchedBiquadFilter& a, MatchedBiquadFilter& b) const
    {
        a.x1 = x1[0];
        a.x2 = x2[0];
        a.y1 = y1[0];
        a.y2 = y2[0];
        b.x1 = x1[1];
        b.x2 = x2[1];
        b.y1 = y1[1];
        b.y2 = y2[1];
    }

    // A wet gain of exactly 1 in both lanes leaves the filtered values as
    // they are (1·y is y: the same bits either way).
    template <bool WetIsOne>
    VANTOR_KERNEL_INLINE FloatPair run(FloatPair in)
    {
        // Converting float to double is exact, as in SectionStep::run.
        const DoublePair x = __builtin_convertvector(in, DoublePair);
        const DoublePair y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        const DoublePair d = __builtin_convertvector(dry * in, DoublePair);
        // Each lane rounds to float as static_cast<float> does in SectionStep::run.
        return __builtin_convertvector(d + (WetIsOne ? y : wet * y), FloatPair);
    }
};

template <bool WetIsOne>
VANTOR_KERNEL_INLINE void runTwoPairs(TwoLaneStep& first, TwoLaneStep& second, const float* inputA,
                                      const float* inputB, float* outputA, float* outputB, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // Channel A's sample goes in lane 0 and B's in lane 1; out is split back the same way.
        const FloatPair out = second.run<WetIsOne>(first.run<WetIsOne>(FloatPair{inputA[i], inputB[i]}));
        outputA[i] = out[0];
        outputB[i] = out[1];
    }
}

} // namespace

void runMatchedBiquad(MatchedBiquadFilter& filter, const float* input, float* output, int count)
{
    SectionStep s(filter);
    // Branching once per block keeps the test on wet out of the per-sample loop.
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
    // Four instantiations fix each section's choice between y and wet·y outside the loop.
    const bool oneA = a.wet == 1.0, oneB = b.wet == 1.0;
    if (oneA && oneB)
        runPair<true, true>(a, b, input, output, count);
    else if (oneA)
        runPair<true, false>(a, b, input, output, count);
    else if (oneB)
        runPair<false, true>(a, b, input, output, count);
    else
        runPair<false, false>(a, b, input, output, count);
    // Only the histories go back; the sections' coefficients and mix are left as they were.
    a.store(first);
    b.store(second);
}

void runMatchedBiquadTwoPairs(MatchedBiquadFilter& firstA, MatchedBiquadFilter& secondA, MatchedBiquadFilter& firstB,
                              MatchedBiquadFilter& secondB, const float* inputA, const float* inputB, float* outputA,
                              float* outputB, int count)
{
    TwoLaneStep first(firstA, firstB), second(secondA, secondB);
    // The fast loop needs all four sections' wet gains at exactly 1, since both TwoLaneSteps share
    // one template flag.
    if (first.wetIsOne() && second.wetIsOne())
        runTwoPairs<true>(first, second, inputA, inputB, outputA, outputB, count);
    else
        runTwoPairs<false>(first, second, inputA, inputB, outputA, outputB, count);
    first.store(firstA, firstB);
    second.store(secondA, secondB);
}

VANTOR_KERNEL_BUILD_END
