#pragma once

#include <algorithm>
#include <utility>

namespace Vantor
{

// The block loop of a processor whose block form runs its own per-sample
// rule. The qualified call names that class's processSample, so it is bound
// at compile time: no virtual call per sample, however processSample is
// declared. Input and output may be the same buffer.
template <typename Self, typename T>
void runPerSample(Self& self, const T* input, T* output, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        output[i] = self.Self::processSample(input[i]);
}

namespace SkewedLoop
{

// Station k at iteration i takes sample i - k: its input is what station k - 1
// left in its latch one iteration earlier (or the block's input for station 0).
// Forced inline: the chain must stay in the caller's locals, which a call
// would make it leave.
#if defined(__GNUC__)
#define VANTOR_SKEWED_INLINE inline __attribute__((always_inline))
#else
#define VANTOR_SKEWED_INLINE inline
#endif

template <bool guarded, int k, typename Chain, typename T>
VANTOR_SKEWED_INLINE void runStation(Chain& chain, const T* input, T* latch, int i, int numSamples)
{
    if (guarded && !(i - k >= 0 && i - k < numSamples))
        return;
    if constexpr (k == 0)
        latch[0] = chain.template station<0>(input[i]);
    else
        latch[k] = chain.template station<k>(latch[k - 1]);
}

template <bool guarded, typename Chain, typename T, std::size_t... j>
VANTOR_SKEWED_INLINE void runIteration(Chain& chain, const T* input, T* output, T* latch, int i, int numSamples,
                                       std::index_sequence<j...>)
{
    constexpr int last = static_cast<int>(sizeof...(j)) - 1;
    // Last station first, so each reads its predecessor's latch before that
    // station moves on to its next sample.
    (runStation<guarded, last - static_cast<int>(j)>(chain, input, latch, i, numSamples), ...);
    if (!guarded || i >= last)
        output[i - last] = latch[last];
}

} // namespace SkewedLoop

// The block loop of a chain of per-sample stations (Chain::stations of them,
// `template <int k> T station(T x)` each), skewed: in iteration i station k
// works on sample i - k. Every station still takes its samples in order, so
// the output is that of running the stations one after another over the whole
// block, to the bit; but the stations' own recurrences (a filter's state, a
// valve stage's cathode voltage) now sit side by side in each iteration, where
// the CPU overlaps them, instead of each sample waiting on every recurrence in
// turn. The chain keeps its state in plain values for the block. Input and
// output may be the same buffer.
template <typename Chain, typename T>
VANTOR_SKEWED_INLINE void runSkewed(Chain& chain, const T* input, T* output, int numSamples)
{
    constexpr int stations = Chain::stations;
    static_assert(stations >= 1, "a chain has at least one station");
    constexpr auto order = std::make_index_sequence<stations>{};
    if (numSamples < 1)
        return;
    T latch[stations] = {};
    const int end = numSamples + stations - 1;
    // Ramp up and down with each station checking its range; all of them run
    // in between.
    int i = 0;
    for (const int steady = std::min(stations - 1, numSamples); i < steady; ++i)
        SkewedLoop::runIteration<true>(chain, input, output, latch, i, numSamples, order);
    for (; i < numSamples; ++i)
        SkewedLoop::runIteration<false>(chain, input, output, latch, i, numSamples, order);
    for (; i < end; ++i)
        SkewedLoop::runIteration<true>(chain, input, output, latch, i, numSamples, order);
}

} // namespace Vantor
