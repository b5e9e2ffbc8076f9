#pragma once

#include "amp/poweramp/KRV1.h"
#include "dsp/PerSampleBlock.h"

#include <algorithm>
#include <type_traits>

namespace Vantor
{

// The power amplifier in two chains of stations for the skewed block loop,
// with the filters, the push-pull pair, the compressor and the settings in
// plain values for the block: first the network and the pair, then, once the
// sag has scaled the samples of the piece, the resonance. The sag runs in
// loops of its own between the two: the logarithms of the compressor's input
// levels, the detector with the gains in dB, the powers of ten (the first and
// the last four lanes at a time, dsp/Decibels.h). A call inside
// a chain would move every value of the chain out of the registers and back
// for each sample. V = double runs one power amplifier; V = DoublePair two
// side by side (two channels), lane k power amplifier k, each to the bit as
// alone.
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
    static constexpr int stations = 1;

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

    // The sag over n samples in place, given the compressor's input level of
    // each (dB), which it overwrites with the gains in dB. The powers of ten
    // run over the lanes of all samples in one loop, four lanes at a time.
    VANTOR_KERNEL_INLINE void sag(V* samples, V* levels, int n)
    {
        for (int i = 0; i < n; ++i)
            levels[i] = sagStep.gainOf(levels[i]);
        applyDecibels(reinterpret_cast<double*>(samples), reinterpret_cast<const double*>(levels), n * lanes);
    }

    template <int k>
    VANTOR_KERNEL_INLINE V station(V x)
    {
        static_assert(k == 0, "the resonance");
        return (keep * x + mix * speaker.process(x)) * output;
    }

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
        back.sag(out, levels, n);
        runSkewed(back, out, out, n);
        back.finish();
    }
}

} // namespace Vantor
