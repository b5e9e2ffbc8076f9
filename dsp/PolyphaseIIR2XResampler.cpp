#include "dsp/PolyphaseIIR2XResampler.h"

#include "dsp/KernelDispatch.h"
#include "dsp/Polynomial.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <utility>

namespace Vantor
{

namespace
{

constexpr double pi = 3.14159265358979323846;

// q^exponent by repeated squaring over the bits of the exponent.
double integerPower(double q, unsigned exponent)
{
    double result = 1.0;
    double base = q;
    while (exponent != 0)
    {
        if ((exponent & 1u) != 0)
            result *= base;
        base *= base;
        exponent >>= 1;
    }
    return result;
}

// Modulus k and nome q of the elliptic half-band design for a transition band.
void computeModulusAndNome(double transitionBand, double& k, double& q)
{
    const double t = std::tan((1.0 - 2.0 * transitionBand) * pi / 4.0);
    k = t * t;
    const double r = std::pow(1.0 - k * k, 0.25);
    const double e = (1.0 - r) * 0.5 / (r + 1.0);
    const double e4 = (e * e) * (e * e);
    q = ((((e4 * 150.0 + 15.0) * e4 + 2.0) * e4 + 1.0) * e);
}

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

// One group of `sections` (1..maxGroupSections) sections, a kernel of its own
// for each size, in the build the processor takes; four lanes in the
// x86-64-v3 build only (the baseline one keeps to SSE2's two).
template <typename T, typename Feed, typename Sink>
void runGroup(int sections, PolyphaseIIRVectorWidth width, const T* coefficients, T* inputState, T* outputState,
              int numSamples, const Feed& feed, Sink& sink)
{
    runDispatched<1, maxGroupSections>(
        sections,
        [](auto build, auto groupSections, bool fourLanes, const T* c, T* u, T* y, int n, Feed f, Sink* s)
            VANTOR_KERNEL_BODY
        {
            constexpr int G = decltype(groupSections)::value;
            constexpr bool hasFourLanes =
                decltype(build)::vectorBytes >= 4 * int(sizeof(T)) && G >= minFourLaneSections && G % 2 == 0;
            if constexpr (hasFourLanes)
            {
                if (fourLanes)
                {
                    runWavefront<T, 2, G>(c, u, y, n, f, *s);
                    return;
                }
            }
            runWavefront<T, 1, G>(c, u, y, n, f, *s);
        },
        width == PolyphaseIIRVectorWidth::fourLanes, coefficients, inputState, outputState, numSamples, feed, &sink);
}

// Runs all n sections of a stage over numSamples samples (or pairs), in
// groups of at most maxGroupSections and at most numSamples + 1 sections
// (a group's wavefront needs that many steps to fill). The first group reads
// `first`, the last writes to `last`; between groups the results go through
// `pairs` in place.
template <typename T, typename FirstFeed, typename LastSink>
void runSections(int n, PolyphaseIIRVectorWidth width, const T* coefficients, T* inputState, T* outputState,
                 int numSamples, const FirstFeed& first, T* pairs, LastSink& last)
{
    int groupLimit = std::min(maxGroupSections, numSamples + 1);
    if (width == PolyphaseIIRVectorWidth::fourLanes && groupLimit > minFourLaneSections)
        groupLimit -= groupLimit % 2;

    PairSink<T> between{pairs};
    for (int s = 0; s < n;)
    {
        const int size = std::min(groupLimit, n - s);
        const int offset = 2 * s;
        const bool isFirst = s == 0, isLast = s + size == n;
        if (isFirst && isLast)
            runGroup(size, width, coefficients, inputState, outputState, numSamples, first, last);
        else if (isFirst)
            runGroup(size, width, coefficients, inputState, outputState, numSamples, first, between);
        else if (isLast)
            runGroup(size, width, coefficients + offset, inputState + offset, outputState + offset, numSamples,
                     PairFeed<T>{pairs}, last);
        else
            runGroup(size, width, coefficients + offset, inputState + offset, outputState + offset, numSamples,
                     PairFeed<T>{pairs}, between);
        s += size;
    }
}

} // namespace

int computePolyphaseIIRSectionCount(double transitionBand, double attenuation, int coefficientCount)
{
    if (!(transitionBand > 0.0 && transitionBand < 0.5))
        return 0;
    if (coefficientCount < 0 || coefficientCount > maxPolyphaseIIRSections)
        return 0;
    if (coefficientCount > 0)
        return coefficientCount;
    if (!(attenuation > 0.0) || !std::isfinite(attenuation))
        return 0;

    double k = 0.0, q = 0.0;
    computeModulusAndNome(transitionBand, k, q);

    const double p = std::pow(10.0, -attenuation / 10.0);
    const double a = p / (1.0 - p);
    const double exactOrder = std::log(a * a * 0.0625) / std::log(q);

    // The order must stay a sane integer before it is truncated.
    if (!(exactOrder <= 4.0 * maxPolyphaseIIRSections + 1.0))
        return 0;

    // A tiny attenuation gives an order of 1 or less: the smallest design meets it.
    int order = exactOrder > 1.0 ? static_cast<int>(exactOrder) : 1;
    if (order % 2 == 0)
        ++order;
    if (order == 1)
        return 2;

    int m = (order - 1) / 2;
    m += m % 2;
    int n = m / 2;
    n += n % 2;
    return std::min(n, maxPolyphaseIIRSections);
}

double computePolyphaseIIRCoefficient(int index, double k, double q, int order)
{
    const double c = index + 1;
    const double n = order;

    // Both series converge very fast for a nome below 1; the iteration cap
    // only keeps nonsense arguments from looping forever.
    constexpr unsigned maxTerms = 10000;

    double s1 = 0.0;
    for (unsigned j = 0; j < maxTerms; ++j)
    {
        const double sign = (j % 2 == 0) ? 1.0 : -1.0;
        const double term = sign * integerPower(q, j * (j + 1)) * std::sin((2.0 * j + 1.0) * c * pi / n);
        s1 += term;
        if (!(std::abs(term) > 1e-100))
            break;
    }

    double s2 = 0.0;
    for (unsigned j = 1; j < maxTerms; ++j)
    {
        const double sign = (j % 2 == 0) ? 1.0 : -1.0;
        const double term = sign * integerPower(q, j * j) * std::cos(2.0 * j * c * pi / n);
        s2 += term;
        if (!(std::abs(term) > 1e-100))
            break;
    }

    const double num = std::pow(q, 0.25) * s1;
    const double den = s2 + 0.5;
    const double w = num / den;
    const double w2 = w * w;
    const double x = std::sqrt((1.0 - w2 / k) * (1.0 - w2 * k)) / (1.0 + w2);
    return (1.0 - x) / (1.0 + x);
}

PolyphaseIIRBranches designPolyphaseIIRBranches(double transitionBand, double attenuation, int coefficientCount)
{
    PolyphaseIIRBranches result;
    const int n = computePolyphaseIIRSectionCount(transitionBand, attenuation, coefficientCount);
    if (n < 1)
        return result;

    double k = 0.0, q = 0.0;
    computeModulusAndNome(transitionBand, k, q);
    const int order = 4 * n + 1;

    std::vector<double> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    for (int i = 0; i < 2 * n; ++i)
    {
        const double coefficient = computePolyphaseIIRCoefficient(i, k, q, order);
        if (!std::isfinite(coefficient))
            return result; // refused: never hand out a NaN design
        if (i % 2 == 0)
            a[static_cast<size_t>(i / 2)] = coefficient;
        else
            b[static_cast<size_t>((i - 1) / 2)] = coefficient;
    }

    result.branchA = std::move(a);
    result.branchB = std::move(b);
    return result;
}

float computePolyphaseIIRGroupDelay(const double* branchA, const double* branchB, int sectionCount)
{
    Polynomial<double> na = Polynomial<double>::one(), da = na, nb = na, db = na;
    for (int s = 0; s < sectionCount; ++s)
    {
        const double numeratorA[] = {branchA[s], 0.0, 1.0};
        const double denominatorA[] = {1.0, 0.0, branchA[s]};
        const double numeratorB[] = {branchB[s], 0.0, 1.0};
        const double denominatorB[] = {1.0, 0.0, branchB[s]};
        na = na * Polynomial<double>(numeratorA, 2);
        da = da * Polynomial<double>(denominatorA, 2);
        nb = nb * Polynomial<double>(numeratorB, 2);
        db = db * Polynomial<double>(denominatorB, 2);
    }

    const double delayTerm[] = {0.0, 1.0};
    const Polynomial<double> numerator = na * db + Polynomial<double>(delayTerm, 1) * nb * da;
    const Polynomial<double> denominator = da * db;
    const double scale = denominator[0];

    const double omega = 2.0 * pi * 1e-4;
    auto evaluate = [omega, scale](const Polynomial<double>& p)
    {
        std::complex<double> sum(0.0, 0.0);
        for (int i = 0; i <= p.getDegree(); ++i)
            sum += (p[i] / scale) * std::polar(1.0, -omega * i);
        return sum;
    };

    const std::complex<double> h = evaluate(numerator) / evaluate(denominator);
    return static_cast<float>(-std::atan2(h.imag(), h.real()) / omega);
}

bool isPolyphaseIIRVectorWidthSupported(PolyphaseIIRVectorWidth width)
{
    if (width == PolyphaseIIRVectorWidth::fourLanes)
        return useX86_64_v3Kernels();
    return width == PolyphaseIIRVectorWidth::twoLanes;
}

PolyphaseIIRVectorWidth widestPolyphaseIIRVectorWidth()
{
    return isPolyphaseIIRVectorWidthSupported(PolyphaseIIRVectorWidth::fourLanes) ? PolyphaseIIRVectorWidth::fourLanes
                                                                                  : PolyphaseIIRVectorWidth::twoLanes;
}

template <typename T>
bool BasePolyphaseIIR2XResampler<T>::setVectorWidth(PolyphaseIIRVectorWidth width)
{
    if (!isPolyphaseIIRVectorWidthSupported(width))
        return false;
    vectorWidth = width;
    return true;
}

template <typename T>
BasePolyphaseIIR2XResampler<T>::BasePolyphaseIIR2XResampler(const T* branchA, const T* branchB, int n)
    : coefficientCount(n), vectorWidth(widestPolyphaseIIRVectorWidth())
{
    coefficients.resize(2 * n);
    for (int s = 0; s < n; ++s)
    {
        coefficients.data[2 * s] = branchA[s];
        coefficients.data[2 * s + 1] = branchB[s];
    }
    for (auto* state : {&inputState0, &outputState0, &inputState1, &outputState1})
        state->resize(2 * n);

    std::vector<double> a(branchA, branchA + n), b(branchB, branchB + n);
    groupDelay = computePolyphaseIIRGroupDelay(a.data(), b.data(), n);
}

template <typename T, int N>
void PolyphaseIIR2XResampler<T, N>::clearBuffers()
{
    for (auto* state : {&this->inputState0, &this->outputState0, &this->inputState1, &this->outputState1})
        if (state->size > 0)
            std::memset(static_cast<void*>(state->data), 0, sizeof(T) * static_cast<size_t>(state->size));
}

template <typename T, int N>
void PolyphaseIIR2XResampler<T, N>::clearCoefficients()
{
    if (this->coefficients.size > 0)
        std::memset(static_cast<void*>(this->coefficients.data), 0,
                    sizeof(T) * static_cast<size_t>(this->coefficients.size));
}

template <typename T, int N>
void PolyphaseIIR2XUpsampler<T, N>::process(const T* input, T* output, int numSamples, T* inputState, T* outputState)
{
    const int n = this->coefficientCount;
    if (numSamples < 1 || n < 1)
        return;

    PairSink<T> sink{output};
    runSections(n, this->vectorWidth, this->coefficients.data, inputState, outputState, numSamples, SplatFeed<T>{input},
                output, sink);
}

template <typename T, int N>
void PolyphaseIIR2XDownsampler<T, N>::process(T* input, T* output, int numSamples, T* inputState, T* outputState)
{
    const int n = this->coefficientCount;
    const int numPairs = numSamples / 2;
    if (numPairs < 1 || n < 1)
        return;

    // Lane B's last result of the previous call, halved. The output may be
    // the input buffer: output j is written only after pair j has been read.
    HalvedSumSink<T> sink{output, T(0.5) * outputState[2 * (n - 1) + 1]};
    runSections(n, this->vectorWidth, this->coefficients.data, inputState, outputState, numPairs, PairFeed<T>{input},
                input, sink);
}

template class BasePolyphaseIIR2XResampler<double>;
template class PolyphaseIIR2XResampler<double, 1>;
template class PolyphaseIIR2XUpsampler<double, 1>;
template class PolyphaseIIR2XDownsampler<double, 1>;

} // namespace Vantor
