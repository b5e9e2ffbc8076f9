#pragma once

#include "amp/poweramp/KRV1.h"
#include "dsp/PerSampleBlock.h"

#include <algorithm>
#include <type_traits>

namespace Vantor
{

// The power amplifier in two parts, with the filters, the push-pull pair,
// the compressor and the settings in plain values for the block: first the
// network and the pair, as stations of the skewed block loop; then the sag
// and the resonance (BackChain::sagAndResonance). The sag runs in loops of
// its own: the logarithms of the compressor's input levels, the detector
// with the gains in dB, the powers of ten (four lanes at a time,
// dsp/Decibels.h). A call inside a loop would move every value it keeps out
// of the registers and back for each sample. V = double runs one power
// amplifier; V = DoublePair two side by side (two channels), lane k power
// amplifier k, each to the bit as alone.
template <typename V>
struct KRV1::FrontChain
{
    static constexpr int lanes = laneCount<V>;
    static constexpr int stations = 2;

    using Filter = ParametricIIRFilter<double, 4, 4, TDFII, 0>;
    using Drive = std::conditional_t<lanes == 1, PushPullStep, PushPullStepPair>;

    KRV1* amp[lanes];
    typename Filter::template KernelOf<V> network;
    FilterSmoother::GlideCursor glide[lanes];
    V drive;
    Drive pair;

    explicit FrontChain(KRV1* const (&amps)[lanes])
        : network(Filter::template beginLanes<V>([&](int k) -> Filter& { return amps[k]->filter.getFilter(); })),
          drive(fromLanes<V>([&](int k) { return amps[k]->inputGainFactor.load(); })),
          pair(beginDrive(amps))
    {
        for (int lane = 0; lane < lanes; ++lane)
        {
            amp[lane] = amps[lane];
            glide[lane] = amps[lane]->filter.beginGlide();
        }
    }

    void finish()
    {
        for (int lane = 0; lane < lanes; ++lane)
        {
            amp[lane]->filter.getFilter().endIn(network, lane);
            amp[lane]->filter.endGlide(glide[lane]);
            if constexpr (lanes == 1)
                amp[lane]->stage.endBlock(pair);
            else
                amp[lane]->stage.endBlock(pair.lane(lane));
        }
    }

    template <int k>
    VANTOR_KERNEL_INLINE V station(V x)
    {
        if constexpr (k == 0)
        {
            for (int lane = 0; lane < lanes; ++lane)
                if (amp[lane]->filter.advanceGlide(glide[lane]))
                    amp[lane]->filter.getFilter().reloadIn(network, lane);
            return network.process(x);
        }
        else
            return pair.process(x * drive);
    }

private:
    static Drive beginDrive(KRV1* const (&amps)[lanes])
    {
        if constexpr (lanes == 1)
            return amps[0]->stage.beginBlock();
        else
            return PushPullStepPair(amps[0]->stage.beginBlock(), amps[1]->stage.beginBlock());
    }
};

template <typename V>
struct KRV1::BackChain
{
    static constexpr int lanes = laneCount<V>;

    using Resonance = IIRFilter<double, 4, TDFII, 0>;
    using SagStep = SoftKneeCompressor<double>::StepOf<V>;

    KRV1* amp[lanes];
    SagStep sagStep;
    typename Resonance::template KernelOf<V> speaker;
    V mix;    // share of the resonance-filtered signal
    V keep;   // share of the amplifier signal
    V output; // output gain times the output scale

    explicit BackChain(KRV1* const (&amps)[lanes])
        : sagStep(beginSag(amps)),
          speaker(Resonance::template beginLanes<V>([&](int k) -> Resonance& { return amps[k]->resonanceFilter; })),
          mix(fromLanes<V>([&](int k) { return amps[k]->resonanceMix.load(); })),
          keep(fromLanes<V>([&](int k) { return 1.0 - amps[k]->resonanceMix.load(); })),
          output(fromLanes<V>([&](int k) { return amps[k]->outputGainFactor.load() * outputScale; }))
    {
        for (int lane = 0; lane < lanes; ++lane)
            amp[lane] = amps[lane];
    }

    void finish()
    {
        for (int lane = 0; lane < lanes; ++lane)
        {
            amp[lane]->compressor.endBlock(laneStep(lane));
            amp[lane]->resonanceFilter.endIn(speaker, lane);
        }
    }

    // The sag and then the resonance over n samples in place, given the
    // compressor's input level of each (dB), which it overwrites with the
    // gains in dB. The detector and the resonance are each one recurrence
    // through every sample, so they run skewed: in step q the detector takes
    // the samples of the q-th quad of lanes, the powers of ten (four lanes at
    // a time) the quad before, and the resonance the one before that, so
    // that the two recurrences overlap. Each sample still takes every step in
    // order, and the quads are those of one loop over the whole block: the
    // same values as the three loops one after another.
    VANTOR_KERNEL_INLINE void sagAndResonance(V* samples, V* levels, int n)
    {
        constexpr int perQuad = 4 / lanes;
        double* const lanesOfSamples = reinterpret_cast<double*>(samples);
        const double* const lanesOfLevels = reinterpret_cast<const double*>(levels);
        // A few quads gain less from the overlap than the skew costs.
        if (n * lanes <= 8)
        {
            for (int i = 0; i < n; ++i)
                levels[i] = sagStep.gainOf(levels[i]);
            applyDecibels(lanesOfSamples, lanesOfLevels, n * lanes);
            for (int i = 0; i < n; ++i)
                samples[i] = resonance(samples[i]);
            return;
        }
        const int quads = (n + perQuad - 1) / perQuad;
        for (int q = 0; q < quads + 2; ++q)
        {
            if (q < quads)
                for (int i = q * perQuad, end = std::min(n, i + perQuad); i < end; ++i)
                    levels[i] = sagStep.gainOf(levels[i]);
            if (q >= 1 && q <= quads)
            {
                const int first = 4 * (q - 1);
                applyDecibels(lanesOfSamples + first, lanesOfLevels + first, std::min(4, n * lanes - first));
            }
            if (q >= 2)
                for (int i = (q - 2) * perQuad, end = std::min(n, i + perQuad); i < end; ++i)
                    samples[i] = resonance(samples[i]);
        }
    }

    VANTOR_KERNEL_INLINE V resonance(V x) { return (keep * x + mix * speaker.process(x)) * output; }

private:
    static SagStep beginSag(KRV1* const (&amps)[lanes])
    {
        if constexpr (lanes == 1)
            return amps[0]->compressor.beginBlock();
        else
            return SoftKneeCompressor<double>::pairOf(amps[0]->compressor.beginBlock(),
                                                      amps[1]->compressor.beginBlock());
    }

    // What the compressor of a lane keeps of the block: its detected level.
    SoftKneeCompressor<double>::Step laneStep(int lane) const
    {
        if constexpr (lanes == 1)
            return sagStep;
        else
        {
            SoftKneeCompressor<double>::Step step = amp[lane]->compressor.beginBlock();
            step.level = sagStep.level[lane];
            return step;
        }
    }
};

template <typename V, typename Before>
VANTOR_KERNEL_INLINE void KRV1::runBlock(KRV1* const (&amps)[laneCount<V>], Before& before, const V* input, V* output,
                                         int numSamples)
{
    V levels[piece];
    for (int done = 0; done < numSamples; done += piece)
    {
        const int n = std::min(piece, numSamples - done);
        V* const out = output + done;
        FrontChain<V> front(amps);
        SkewedLoop::Joined<Before, FrontChain<V>> joined{before, front};
        runSkewed(joined, input + done, out, n);
        front.finish();
        // The compressor's input levels, over the lanes of all samples in one
        // loop, four lanes at a time.
        decibelsOfMagnitudes(reinterpret_cast<const double*>(out), reinterpret_cast<double*>(levels),
                             n * laneCount<V>);
        BackChain<V> back(amps);
        back.sagAndResonance(out, levels, n);
        back.finish();
    }
}

} // namespace Vantor
