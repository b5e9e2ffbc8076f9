#pragma once

#include "dsp/DoublePair.h"
#include "dsp/KernelDispatch.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <type_traits>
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
// Forced inline (VANTOR_KERNEL_INLINE): the chain must stay in the caller's
// locals, which a call would make it leave.

// A chain may run some of its stations in pairs, as the two lanes of one
// vector (DoublePair), in the steady part of a block, where every station has
// a sample: it lists them as `static constexpr int pairedStations[][2]`
// (first, second), gives `template <int first> DoublePair pairedStation
// (DoublePair x)` for each pair, lane 0 the first station's sample and lane 1
// the second's, and moves the paired stations' state into the pairs in
// enterPairs() and back in leavePairs(). Outside the steady part (the first
// and last stations - 1 iterations) every station runs on its own.
template <typename Chain, typename = void>
struct Pairs
{
    static constexpr int count = 0;
    static constexpr int partner(int) { return -1; }
    static constexpr bool isFirst(int) { return false; }
};

template <typename Chain>
struct Pairs<Chain, std::void_t<decltype(Chain::pairedStations)>>
{
    static constexpr int count = static_cast<int>(std::size(Chain::pairedStations));

    static constexpr int partner(int k)
    {
        for (int p = 0; p < count; ++p)
        {
            if (Chain::pairedStations[p][0] == k)
                return Chain::pairedStations[p][1];
            if (Chain::pairedStations[p][1] == k)
                return Chain::pairedStations[p][0];
        }
        return -1;
    }

    static constexpr bool isFirst(int k)
    {
        for (int p = 0; p < count; ++p)
            if (Chain::pairedStations[p][0] == k)
                return true;
        return false;
    }
};

template <int k, typename T>
VANTOR_KERNEL_INLINE T stationInput(const T* input, const T* latch, int i)
{
    if constexpr (k == 0)
        return input[i];
    else
        return latch[k - 1];
}

// Stations run last first, so each reads its predecessor's latch before that
// station moves on to its next sample. A pair runs at its second station's
// turn, when both inputs are still there; the first station's result waits
// in `pending` until the first station's own turn.
template <bool guarded, int k, typename Chain, typename T>
VANTOR_KERNEL_INLINE void runStation(Chain& chain, const T* input, T* latch, T* pending, int i, int numSamples)
{
    using P = Pairs<Chain>;
    constexpr int partner = P::partner(k);
    if constexpr (!guarded && partner >= 0)
    {
        if constexpr (P::isFirst(k))
        {
            latch[k] = pending[k];
        }
        else
        {
            const DoublePair y = chain.template pairedStation<partner>(
                DoublePair{stationInput<partner>(input, latch, i), stationInput<k>(input, latch, i)});
            pending[partner] = y[0];
            latch[k] = y[1];
        }
    }
    else
    {
        if (guarded && !(i - k >= 0 && i - k < numSamples))
            return;
        latch[k] = chain.template station<k>(stationInput<k>(input, latch, i));
    }
}

template <bool guarded, typename Chain, typename T, std::size_t... j>
VANTOR_KERNEL_INLINE void runIteration(Chain& chain, const T* input, T* output, T* latch, int i, int numSamples,
                                       std::index_sequence<j...>)
{
    constexpr int last = static_cast<int>(sizeof...(j)) - 1;
    T pending[sizeof...(j)] = {};
    (runStation<guarded, last - static_cast<int>(j)>(chain, input, latch, pending, i, numSamples), ...);
    if (!guarded || i >= last)
        output[i - last] = latch[last];
}

// A block of n samples, n known at compile time and no longer than the
// ramps: which station runs in which iteration is known too, so the
// iterations run without a check of the range, and with the same overlap.
template <int n, int i, int k, typename Chain, typename T>
VANTOR_KERNEL_INLINE void runFixedStation(Chain& chain, const T* input, T* latch)
{
    if constexpr (i - k >= 0 && i - k < n)
        latch[k] = chain.template station<k>(stationInput<k>(input, latch, i));
}

template <int n, int i, typename Chain, typename T, std::size_t... j>
VANTOR_KERNEL_INLINE void runFixedIteration(Chain& chain, const T* input, T* output, T* latch,
                                            std::index_sequence<j...>)
{
    constexpr int last = static_cast<int>(sizeof...(j)) - 1;
    (runFixedStation<n, i, last - static_cast<int>(j)>(chain, input, latch), ...);
    if constexpr (i >= last)
        output[i - last] = latch[last];
}

template <int n, typename Chain, typename T, std::size_t... i>
VANTOR_KERNEL_INLINE void runFixed(Chain& chain, const T* input, T* output, std::index_sequence<i...>)
{
    constexpr int stations = Chain::stations;
    T latch[stations] = {};
    (runFixedIteration<n, static_cast<int>(i)>(chain, input, output, latch, std::make_index_sequence<stations>{}),
     ...);
}

template <typename Chain>
VANTOR_KERNEL_INLINE void enterPairs(Chain& chain)
{
    if constexpr (Pairs<Chain>::count > 0)
        chain.enterPairs();
}

template <typename Chain>
VANTOR_KERNEL_INLINE void leavePairs(Chain& chain)
{
    if constexpr (Pairs<Chain>::count > 0)
        chain.leavePairs();
}

// No stations: what a chain joins when nothing runs ahead of it.
struct NoStations
{
    static constexpr int stations = 0;
};

// The pairs of two chains joined one after the other (see Joined).
template <typename First, typename Second>
constexpr std::array<std::array<int, 2>, Pairs<First>::count + Pairs<Second>::count> joinedPairs()
{
    std::array<std::array<int, 2>, Pairs<First>::count + Pairs<Second>::count> pairs{};
    int p = 0;
    if constexpr (Pairs<First>::count > 0)
        for (const auto& pair : First::pairedStations)
            pairs[p++] = {pair[0], pair[1]};
    if constexpr (Pairs<Second>::count > 0)
        for (const auto& pair : Second::pairedStations)
            pairs[p++] = {pair[0] + First::stations, pair[1] + First::stations};
    return pairs;
}

// Two chains as one: First's stations, then Second's, the first chain's last
// station feeding the second's first. Each keeps its own state and pairs.
template <typename First, typename Second>
struct Joined
{
    static constexpr int firstStations = First::stations;
    static constexpr int stations = First::stations + Second::stations;

    First& first;
    Second& second;

    static constexpr std::array<std::array<int, 2>, Pairs<First>::count + Pairs<Second>::count> pairedStations =
        joinedPairs<First, Second>();

    template <int k, typename T>
    VANTOR_KERNEL_INLINE T station(T x)
    {
        if constexpr (k < firstStations)
            return first.template station<k>(x);
        else
            return second.template station<k - firstStations>(x);
    }

    template <int k>
    VANTOR_KERNEL_INLINE DoublePair pairedStation(DoublePair x)
    {
        if constexpr (k < firstStations)
            return first.template pairedStation<k>(x);
        else
            return second.template pairedStation<k - firstStations>(x);
    }

    VANTOR_KERNEL_INLINE void enterPairs()
    {
        if constexpr (Pairs<First>::count > 0)
            first.enterPairs();
        if constexpr (Pairs<Second>::count > 0)
            second.enterPairs();
    }

    VANTOR_KERNEL_INLINE void leavePairs()
    {
        if constexpr (Pairs<First>::count > 0)
            first.leavePairs();
        if constexpr (Pairs<Second>::count > 0)
            second.leavePairs();
    }
};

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
VANTOR_KERNEL_INLINE void runSkewed(Chain& chain, const T* input, T* output, int numSamples)
{
    constexpr int stations = Chain::stations;
    static_assert(stations >= 1, "a chain has at least one station");
    constexpr auto order = std::make_index_sequence<stations>{};
    if (numSamples < 1)
        return;
    // The smallest host blocks at two and four times the rate.
    if constexpr (stations > 4)
    {
        if (numSamples == 2)
            return SkewedLoop::runFixed<2>(chain, input, output, std::make_index_sequence<stations + 1>{});
        if (numSamples == 4)
            return SkewedLoop::runFixed<4>(chain, input, output, std::make_index_sequence<stations + 3>{});
    }
    T latch[stations] = {};
    const int end = numSamples + stations - 1;
    // Ramp up and down with each station checking its range; all of them run
    // in between, the paired ones in pairs.
    int i = 0;
    for (const int steady = std::min(stations - 1, numSamples); i < steady; ++i)
        SkewedLoop::runIteration<true>(chain, input, output, latch, i, numSamples, order);
    // A block no longer than the ramp has no steady part: its pairs are
    // never made.
    if (i < numSamples)
    {
        SkewedLoop::enterPairs(chain);
        for (; i < numSamples; ++i)
            SkewedLoop::runIteration<false>(chain, input, output, latch, i, numSamples, order);
        SkewedLoop::leavePairs(chain);
    }
    for (; i < end; ++i)
        SkewedLoop::runIteration<true>(chain, input, output, latch, i, numSamples, order);
}

} // namespace Vantor
