#pragma once

#include "amp/preamp/SloPreamp.h"
#include "dsp/PerSampleBlock.h"

#include <cassert>
#include <optional>
#include <type_traits>

namespace Vantor
{

// The stations one preamplifier runs in pairs (see runSkewed): stages 1 and 2,
// whose recurrences are independent within an iteration, as the two lanes of
// one vector. Two preamplifiers side by side already fill both lanes.
template <typename V>
struct SloPreampChainPairs
{
};

template <>
struct SloPreampChainPairs<double>
{
    static constexpr int pairedStations[][2] = {{1, 3}};
};

// The whole preamplifier as one chain of stations for the skewed block loop:
// every filter, stage and glide in plain values for the block, written back
// at its end. V = double runs one preamplifier; V = DoublePair runs two side
// by side (two channels), lane k preamplifier k, each to the bit as alone.
template <typename V, bool modeB>
struct SloPreamp::Chain : SloPreampChainPairs<V>
{
    static constexpr int lanes = laneCount<V>;
    static constexpr int stations = 11;

    using Filter1 = IIRFilter<double, 2, TDFII, 0>;
    using Filter2 = ParametricIIRFilter<double, 5, 1, TDFII, 0>;
    using Filter3 = IIRFilter<double, 3, TDFII, 0>;
    using Filter4 = IIRFilter<double, 4, TDFII, 0>;
    using ToneStack = ParametricIIRFilter<double, 3, 4, TDFII, 0>;
    using Cathode = std::conditional_t<lanes == 1, SloCathodeStageWork, SloCathodeStagePair>;
    using Plain = std::conditional_t<lanes == 1, SloPlainStageWork, SloPlainStagePair>;
    struct NoPair
    {
    };
    using StagePair = std::conditional_t<lanes == 1, SloCathodeStagePair, NoPair>;

    static constexpr SloCathodeStage SloPreamp::*stage4 = modeB ? &SloPreamp::stage4B : &SloPreamp::stage4A;

    SloPreamp* preamp[lanes];
    typename Filter1::template KernelOf<V> f1;
    Cathode s1;
    typename Filter2::template KernelOf<V> f2;
    GainSmoother::GlideCursor glide2[lanes];
    Cathode s2;
    typename Filter3::template KernelOf<V> f3;
    Plain s3;
    typename Filter4::template KernelOf<V> f4;
    Cathode s4;
    Plain s5;
    typename ToneStack::template KernelOf<V> tone;
    ToneStackSmoother::GlideCursor glideTone[lanes];
    // One preamplifier: stages 1 and 2 in the steady part of the block, made
    // when the loop enters it (a block shorter than the chain never does).
    std::optional<StagePair> s12;

    // The preamplifiers of the lanes, in lane order.
    explicit Chain(SloPreamp* const (&preamps)[lanes])
        : f1(Filter1::template beginLanes<V>([&](int k) -> Filter1& { return preamps[k]->filter1; })),
          s1(cathode(preamps, &SloPreamp::stage1)),
          f2(Filter2::template beginLanes<V>([&](int k) -> Filter2& { return preamps[k]->gainControl.getFilter(); })),
          s2(cathode(preamps, &SloPreamp::stage2)),
          f3(Filter3::template beginLanes<V>([&](int k) -> Filter3& { return preamps[k]->filter3; })),
          s3(plain(preamps, &SloPreamp::stage3)),
          f4(Filter4::template beginLanes<V>([&](int k) -> Filter4& { return preamps[k]->filter4; })),
          s4(cathode(preamps, stage4)),
          s5(plain(preamps, &SloPreamp::stage5)),
          tone(ToneStack::template beginLanes<V>([&](int k) -> ToneStack&
                                                 { return preamps[k]->toneStack.getFilter(); }))
    {
        for (int lane = 0; lane < lanes; ++lane)
        {
            SloPreamp& p = *preamps[lane];
            preamp[lane] = &p;
            glide2[lane] = p.gainControl.beginGlide();
            glideTone[lane] = p.toneStack.beginGlide();
            // The stations below take each stage's plate voltage as these say.
            assert(p.stage1.hasLoadLine && p.stage2.hasLoadLine && !(p.*stage4).hasLoadLine);
        }
    }

    void finish()
    {
        for (int lane = 0; lane < lanes; ++lane)
        {
            SloPreamp& p = *preamp[lane];
            p.filter1.endIn(f1, lane);
            p.gainControl.getFilter().endIn(f2, lane);
            p.gainControl.endGlide(glide2[lane]);
            p.filter3.endIn(f3, lane);
            p.filter4.endIn(f4, lane);
            p.toneStack.getFilter().endIn(tone, lane);
            p.toneStack.endGlide(glideTone[lane]);
        }
        keep(s1, &SloPreamp::stage1);
        keep(s2, &SloPreamp::stage2);
        keep(s3, &SloPreamp::stage3);
        // The mode not in use keeps its state.
        keep(s4, stage4);
        keep(s5, &SloPreamp::stage5);
    }

    void enterPairs()
    {
        if constexpr (lanes == 1)
            s12.emplace(s1, s2);
    }

    void leavePairs()
    {
        if constexpr (lanes == 1)
            s12->give(s1, s2);
    }

    template <int first>
    VANTOR_KERNEL_INLINE DoublePair pairedStation(DoublePair x)
    {
        static_assert(first == 1, "stages 1 and 2");
        return s12->template processWith<true>(x);
    }

    template <int k>
    VANTOR_KERNEL_INLINE V station(V x)
    {
        if constexpr (k == 0)
            return f1.process(x);
        else if constexpr (k == 1)
            return s1.template processWith<true>(x);
        else if constexpr (k == 2)
        {
            for (int lane = 0; lane < lanes; ++lane)
                if (preamp[lane]->gainControl.advanceGlide(glide2[lane]))
                    preamp[lane]->gainControl.getFilter().reloadIn(f2, lane);
            return f2.process(x);
        }
        else if constexpr (k == 3)
            return s2.template processWith<true>(x);
        else if constexpr (k == 4)
            return f3.process(x);
        else if constexpr (k == 5)
            return s3.process(x);
        else if constexpr (k == 6)
            return f4.process(x);
        // Stage 4 in two stations, the cathode node and then the plate
        // curve with the coupling: as one it would be the loop's longest
        // station by far, and an iteration would fill the processor's
        // window, so that the next could not start beside it.
        else if constexpr (k == 7)
            return s4.cathodeHalf(x);
        else if constexpr (k == 8)
            return s4.plateHalf(x) * stage4OutputScale;
        else if constexpr (k == 9)
            return s5.process(x);
        else
        {
            for (int lane = 0; lane < lanes; ++lane)
                if (preamp[lane]->toneStack.advanceGlide(glideTone[lane]))
                    preamp[lane]->toneStack.getFilter().reloadIn(tone, lane);
            return tone.process(x) * outputScale;
        }
    }

private:
    // A working copy of one stage, or the stages of both lanes side by side.
    static Cathode cathode(SloPreamp* const (&p)[lanes], SloCathodeStage SloPreamp::*stage)
    {
        if constexpr (lanes == 1)
            return Cathode(p[0]->*stage);
        else
            return Cathode(p[0]->*stage, p[1]->*stage);
    }

    static Plain plain(SloPreamp* const (&p)[lanes], SloPlainStage SloPreamp::*stage)
    {
        if constexpr (lanes == 1)
            return Plain(p[0]->*stage);
        else
            return Plain(p[0]->*stage, p[1]->*stage);
    }

    template <typename Stage, typename Member>
    void keep(const Stage& working, Member SloPreamp::*stage)
    {
        if constexpr (lanes == 1)
            (preamp[0]->*stage).record = working.record;
        else
            working.give(preamp[0]->*stage, preamp[1]->*stage);
    }
};

} // namespace Vantor
