// The half-band stages' section loops, built once per instruction set (see
// dsp/KernelDispatch.h).

#include "dsp/PolyphaseIIR2XResampler.h"

#include <algorithm>
#include <cstring>
#include <utility>

VANTOR_KERNEL_BUILD_BEGIN

namespace
{

// The section kernels run a group of sections as a wavefront: at step t,
// section s of the group takes sample t - s, whose input is the output its
// predecessor produced at step t - 1 (still that section's stored previous
// output). Every section of a step is independent of the others, so their
// recurrences overlap instead of running one after another over the block,
// and each section's state stays in registers for the whole block. Every
// lane does exactly the scalar arithmetic y = (u - yPrev) c + uPrev, in
// each section's sample order, so results are identical to running the
// sections one after another.
//
// A two-lane vector holds branches A and B of one section (the pair layout of
// the coefficient and state arrays); a four-lane vector holds two sections.

template <typename T, int Lanes>
struct LaneVector
{
    typedef T type __attribute__((vector_size(Lanes * sizeof(T))));
};

template <typename T>
using Pair = typename LaneVector<T, 2>::type;

// Most sections a group keeps in registers: eight in four lanes take twelve
// of the sixteen AVX registers for coefficients and states.
constexpr int maxGroupSections = 8;

// Four lanes pay a lane shuffle once per round of the group's vectors; with
// fewer than three vectors that costs more than the halved arithmetic saves.
constexpr int minFourLaneSections = 6;

// Vector j of a group holds section j and, in four lanes, section j + G / 2:
// every vector's input then comes whole from the vector before it, never
// from itself, so no vector's own recurrence waits on a lane shuffle.
template <typename T, int K, int G>
struct SectionGroup
{
    static_assert(G % K == 0, "a group holds whole vectors");
    using V = typename LaneVector<T, 2 * K>::type;
    static constexpr int vectors = G / K;

    static constexpr int section(int vector, int half) { return vector + half * vectors; }

    V coefficient[vectors], uPrev[vectors], yPrev[vectors];

    // Between the vectors and the pair layout {A, B} per section of the arrays.
    static VANTOR_KERNEL_INLINE void load(V (&v)[vectors], const T* pairs)
    {
        for (int j = 0; j < vectors; ++j)
        {
            T lanes[2 * K];
            for (int h = 0; h < K; ++h)
                std::memcpy(lanes + 2 * h, pairs + 2 * section(j, h), 2 * sizeof(T));
            std::memcpy(&v[j], lanes, sizeof(V));
        }
    }

    static VANTOR_KERNEL_INLINE void store(T* pairs, const V (&v)[vectors])
    {
        for (int j = 0; j < vectors; ++j)
        {
            T lanes[2 * K];
            std::memcpy(lanes, &v[j], sizeof(V));
            for (int h = 0; h < K; ++h)
                std::memcpy(pairs + 2 * section(j, h), lanes + 2 * h, 2 * sizeof(T));
        }
    }
};

// Sources of a group's first section and sinks of its last one.
template <typename T>
struct SplatFeed // the up-sampler's input: both branches take the same sample
{
    const T* input;
    VANTOR_KERNEL_INLINE Pair<T> read(int t) const { return Pair<T>{input[t], input[t]}; }
};

template <typename T>
struct PairFeed // pairs {A, B} of a buffer
{
    const T* pairs;
    VANTOR_KERNEL_INLINE Pair<T> read(int t) const
    {
        Pair<T> v;
        std::memcpy(&v, pairs + 2 * t, sizeof(v));
        return v;
    }
};

template <typename T>
struct PairSink
{
    T* pairs;
    VANTOR_KERNEL_INLINE void write(int t, Pair<T> y) { std::memcpy(pairs + 2 * t, &y, sizeof(y)); }
};

// The down-sampler's end: output[t] = B(t - 1) / 2 + A(t) / 2; the halved B
// result waits for the next sample (and, in the state, for the next call).
template <typename T>
struct HalvedSumSink
{
    T* output;
    T carriedB;
    VANTOR_KERNEL_INLINE void write(int t, Pair<T> y)
    {
        const Pair<T> halved = y * Pair<T>{T(0.5), T(0.5)};
        output[t] = carriedB + halved[0];
        carriedB = halved[1];
    }
};

// Input of vector J at step t: the previous output of the vector before it.
// Section 0 takes the next input sample instead (any value while it rests in
// the drain: it keeps its state then), and in four lanes section G / 2 takes
// the output of section G / 2 - 1, the first half of the last vector.
template <typename T, int K, int G, int First, int J, typename Feed>
VANTOR_KERNEL_INLINE void wavefrontInput(const SectionGroup<T, K, G>& g, int t, const Feed& feed,
                                         typename SectionGroup<T, K, G>::V& u)
{
    if constexpr (J > 0)
    {
        u = g.yPrev[J - 1];
    }
    else
    {
        const auto& y0 = g.yPrev[0];
        Pair<T> x = __builtin_shufflevector(y0, y0, 0, 1);
        if constexpr (First == 0)
            x = feed.read(t);
        if constexpr (K == 1)
            u = x;
        else
            u = __builtin_shufflevector(__builtin_shufflevector(x, x, 0, 1, 0, 1),
                                        g.yPrev[SectionGroup<T, K, G>::vectors - 1], 0, 1, 4, 5);
    }
}

// Runs the sections of vector J that lie in First..Last; the others keep their state.
template <typename T, int K, int G, int First, int Last, int J>
VANTOR_KERNEL_INLINE void wavefrontUpdate(SectionGroup<T, K, G>& g, const typename SectionGroup<T, K, G>::V& u)
{
    constexpr int low = SectionGroup<T, K, G>::section(J, 0);
    constexpr int high = SectionGroup<T, K, G>::section(J, K - 1);
    constexpr bool lowRuns = low >= First && low <= Last;
    constexpr bool highRuns = high >= First && high <= Last;

    if constexpr (lowRuns || highRuns)
    {
        const auto y = (u - g.yPrev[J]) * g.coefficient[J] + g.uPrev[J];
        if constexpr (lowRuns && highRuns)
        {
            g.uPrev[J] = u;
            g.yPrev[J] = y;
        }
        else if constexpr (lowRuns)
        {
            g.uPrev[J] = __builtin_shufflevector(u, g.uPrev[J], 0, 1, 6, 7);
            g.yPrev[J] = __builtin_shufflevector(y, g.yPrev[J], 0, 1, 6, 7);
        }
        else
        {
            g.uPrev[J] = __builtin_shufflevector(u, g.uPrev[J], 4, 5, 2, 3);
            g.yPrev[J] = __builtin_shufflevector(y, g.yPrev[J], 4, 5, 2, 3);
        }
    }
}

template <typename T, int K, int G, int First, int Last, typename Feed, typename Sink, int... J>
VANTOR_KERNEL_INLINE void wavefrontStepVectors(SectionGroup<T, K, G>& g, int t, const Feed& feed, Sink& sink,
                                               std::integer_sequence<int, J...>)
{
    // Every input is taken before any vector changes.
    typename SectionGroup<T, K, G>::V u[SectionGroup<T, K, G>::vectors];
    (wavefrontInput<T, K, G, First, J>(g, t, feed, u[J]), ...);
    (wavefrontUpdate<T, K, G, First, Last, J>(g, u[J]), ...);

    if constexpr (Last == G - 1)
    {
        const auto& y = g.yPrev[SectionGroup<T, K, G>::vectors - 1];
        sink.write(t - (G - 1), __builtin_shufflevector(y, y, 2 * K - 2, 2 * K - 1));
    }
}

// Step t of the wavefront: section s (First <= s <= Last) takes sample t - s.
template <typename T, int K, int G, int First, int Last, typename Feed, typename Sink>
VANTOR_KERNEL_INLINE void wavefrontStep(SectionGroup<T, K, G>& g, int t, const Feed& feed, Sink& sink)
{
    wavefrontStepVectors<T, K, G, First, Last>(g, t, feed, sink,
                                               std::make_integer_sequence<int, SectionGroup<T, K, G>::vectors>());
}

template <typename T, int K, int G, typename Feed, typename Sink, int... Steps>
VANTOR_KERNEL_INLINE void wavefrontFill(SectionGroup<T, K, G>& g, const Feed& feed, Sink& sink,
                                        std::integer_sequence<int, Steps...>)
{
    (wavefrontStep<T, K, G, 0, Steps>(g, Steps, feed, sink), ...);
}

template <typename T, int K, int G, typename Feed, typename Sink, int... Steps>
VANTOR_KERNEL_INLINE void wavefrontDrain(SectionGroup<T, K, G>& g, int numSamples, const Feed& feed, Sink& sink,
                                         std::integer_sequence<int, Steps...>)
{
    (wavefrontStep<T, K, G, Steps + 1, G - 1>(g, numSamples + Steps, feed, sink), ...);
}

// Runs G sections (K per vector) over numSamples >= G - 1 samples.
template <typename T, int K, int G, typename Feed, typename Sink>
VANTOR_KERNEL_INLINE void runWavefront(const T* coefficients, T* inputState, T* outputState, int numSamples,
                                       const Feed& feedIn, Sink& sinkInOut)
{
    SectionGroup<T, K, G> g;
    g.load(g.coefficient, coefficients);
    g.load(g.uPrev, inputState);
    g.load(g.yPrev, outputState);
    // Local copies: the output stores could otherwise alias a sink's own state.
    const Feed feed = feedIn;
    Sink sink = sinkInOut;

    wavefrontFill(g, feed, sink, std::make_integer_sequence<int, G - 1>());
    for (int t = G - 1; t < numSamples; ++t)
        wavefrontStep<T, K, G, 0, G - 1>(g, t, feed, sink);
    wavefrontDrain(g, numSamples, feed, sink, std::make_integer_sequence<int, G - 1>());

    g.store(inputState, g.uPrev);
    g.store(outputState, g.yPrev);
    sinkInOut = sink;
}

// Four lanes where the build's vectors hold them (x86-64-v3); the baseline
// build keeps to SSE2's two.
template <typename T>
constexpr bool hasFourLanes = vectorBytes >= 4 * int(sizeof(T));

// Below this many samples a call is mostly the wavefront's fill and drain,
// whose steps run shorter in two lanes: no step waits on a lane shuffle, and
// the sections that rest take no instruction. Measured on the chain's stages
// (tests/benchmarks/OversamplingBenchmark.cpp): at 2x in blocks of 8 a third
// less time than four lanes, at 17 samples and more four lanes win.
constexpr int minFourLaneSamples = 17;

// One group of `sections` (1..maxGroupSections) sections, a loop of its own
// for each size; four lanes where the build has them, the call chose them and
// the group is large enough and even.
template <bool FourLanes, typename T, typename Feed, typename Sink>
void runGroup(int sections, const T* coefficients, T* inputState, T* outputState, int numSamples, const Feed& feed,
              Sink& sink)
{
    runWithConstant<1, maxGroupSections>(
        sections,
        [](auto groupSections, const T* c, T* u, T* y, int n, Feed f, Sink* s) VANTOR_KERNEL_BODY
        {
            constexpr int G = decltype(groupSections)::value;
            if constexpr (FourLanes && G >= minFourLaneSections && G % 2 == 0)
                runWavefront<T, 2, G>(c, u, y, n, f, *s);
            else
                runWavefront<T, 1, G>(c, u, y, n, f, *s);
        },
        coefficients, inputState, outputState, numSamples, feed, &sink);
}

// Runs all n sections of a stage over numSamples samples (or pairs), in
// groups of at most maxGroupSections and at most numSamples + 1 sections
// (a group's wavefront needs that many steps to fill). The first group reads
// `first`, the last writes to `last`; between groups the results go through
// `pairs` in place.
template <bool FourLanes, typename T, typename FirstFeed, typename LastSink>
void runSectionsIn(int n, const T* coefficients, T* inputState, T* outputState, int numSamples, const FirstFeed& first,
                   T* pairs, LastSink& last)
{
    int groupLimit = std::min(maxGroupSections, numSamples + 1);
    if (FourLanes && groupLimit > minFourLaneSections)
        groupLimit -= groupLimit % 2;

    PairSink<T> between{pairs};
    for (int s = 0; s < n;)
    {
        const int size = std::min(groupLimit, n - s);
        const int offset = 2 * s;
        const bool isFirst = s == 0, isLast = s + size == n;
        if (isFirst && isLast)
            runGroup<FourLanes>(size, coefficients, inputState, outputState, numSamples, first, last);
        else if (isFirst)
            runGroup<FourLanes>(size, coefficients, inputState, outputState, numSamples, first, between);
        else if (isLast)
            runGroup<FourLanes>(size, coefficients + offset, inputState + offset, outputState + offset, numSamples,
                                PairFeed<T>{pairs}, last);
        else
            runGroup<FourLanes>(size, coefficients + offset, inputState + offset, outputState + offset, numSamples,
                                PairFeed<T>{pairs}, between);
        s += size;
    }
}

// Calls this short (a live host's block of one or two samples at the lower
// stages) run each section in turn over the few samples: a wavefront would
// cut the sections into groups of numSamples + 1, each loading and storing
// its state and filling and draining, for a step or two of work.
constexpr int maxSectionBySectionSamples = 2;

// Section after section over the call's Samples samples, which stay in
// registers between them; the same rule per lane.
template <int Samples, typename T, typename FirstFeed, typename LastSink>
VANTOR_KERNEL_INLINE void runSectionBySection(int n, const T* coefficients, T* inputState, T* outputState,
                                              const FirstFeed& first, LastSink& last)
{
    constexpr int numSamples = Samples;
    Pair<T> x[Samples];
    for (int t = 0; t < numSamples; ++t)
        x[t] = first.read(t);
    for (int s = 0; s < n; ++s)
    {
        Pair<T> c, u, y;
        std::memcpy(&c, coefficients + 2 * s, sizeof(c));
        std::memcpy(&u, inputState + 2 * s, sizeof(u));
        std::memcpy(&y, outputState + 2 * s, sizeof(y));
        for (int t = 0; t < numSamples; ++t)
        {
            y = (x[t] - y) * c + u;
            u = x[t];
            x[t] = y;
        }
        std::memcpy(inputState + 2 * s, &u, sizeof(u));
        std::memcpy(outputState + 2 * s, &y, sizeof(y));
    }
    for (int t = 0; t < numSamples; ++t)
        last.write(t, x[t]);
}

// Two or four lanes for the whole call, by its length.
template <typename T, typename FirstFeed, typename LastSink>
void runSections(int n, const T* coefficients, T* inputState, T* outputState, int numSamples, const FirstFeed& first,
                 T* pairs, LastSink& last)
{
    static_assert(maxSectionBySectionSamples == 2, "one path per short length");
    if (numSamples == 1)
        runSectionBySection<1>(n, coefficients, inputState, outputState, first, last);
    else if (numSamples == 2)
        runSectionBySection<2>(n, coefficients, inputState, outputState, first, last);
    else if (hasFourLanes<T> && numSamples >= minFourLaneSamples)
        runSectionsIn<true>(n, coefficients, inputState, outputState, numSamples, first, pairs, last);
    else
        runSectionsIn<false>(n, coefficients, inputState, outputState, numSamples, first, pairs, last);
}

} // namespace

void upsampleHalfBand(int n, const double* coefficients, double* inputState, double* outputState, int numSamples,
                      const double* input, double* output)
{
    PairSink<double> sink{output};
    runSections(n, coefficients, inputState, outputState, numSamples, SplatFeed<double>{input}, output, sink);
}

void downsampleHalfBand(int n, const double* coefficients, double* inputState, double* outputState, int numPairs,
                        double* input, double* output)
{
    // Lane B's last result of the previous call, halved. The output may be
    // the input buffer: output j is written only after pair j has been read.
    HalvedSumSink<double> sink{output, 0.5 * outputState[2 * (n - 1) + 1]};
    runSections(n, coefficients, inputState, outputState, numPairs, PairFeed<double>{input}, input, sink);
}

VANTOR_KERNEL_BUILD_END
