#pragma once

#include "dsp/Decibels.h"
#include "dsp/DoublePair.h"
#include "dsp/EnvelopeDetector.h"
#include "dsp/KernelDispatch.h"
#include "dsp/PerSampleBlock.h"

#include <cmath>

namespace Vantor
{

// Sample-by-sample gain computer shared by the dynamics stages: a threshold,
// an attack and a release detector, and one smoothed state that rises through
// the attack detector and falls through the release detector. The settings are
// relaxed atomics: owners call the setters from the thread that delivers
// parameter changes while the audio thread processes.
template <typename T>
class BaseDynamicProcessor
{
public:
    BaseDynamicProcessor(T thresholdDb, T attackMs, T releaseMs, float sampleRate)
        : threshold(decibelsToGain(thresholdDb)),
          thresholdDb(thresholdDb),
          attackDetector(sampleRate, attackMs),
          releaseDetector(sampleRate, releaseMs)
    {
    }

    virtual void setAttack(T ms) { attackDetector.setTime(ms); }
    virtual T getAttack() const { return attackDetector.getTime(); }
    virtual void setRelease(T ms) { releaseDetector.setTime(ms); }
    virtual T getRelease() const { return releaseDetector.getTime(); }

    virtual void setAttackAndRelease(T attackMs, T releaseMs)
    {
        setAttack(attackMs);
        setRelease(releaseMs);
    }

    virtual void setThreshold(T dB)
    {
        thresholdDb = dB;
        threshold = decibelsToGain(dB);
    }

    virtual T getThreshold() const { return thresholdDb.load(); }

    virtual void setSampleRate(float rate)
    {
        attackDetector.setSampleRate(rate);
        releaseDetector.setSampleRate(rate);
    }

    virtual void reset()
    {
        gain = T(0);
        attackDetector.reset();
        releaseDetector.reset();
    }

    virtual ~BaseDynamicProcessor() = default;

    // Subclasses replace this with a loop over their own rule (no virtual call per sample).
    virtual void processBlock(const T* input, T* output, int numSamples)
    {
        runPerSample(*this, input, output, numSamples);
    }

    virtual T processSample(T input)
    {
        step(input);
        return gain;
    }

    T getGain() const { return gain; }
    T getLinearThreshold() const { return threshold.load(); }
    T getAttackCoefficient() const { return attackDetector.getCoefficient(); }
    T getReleaseCoefficient() const { return releaseDetector.getCoefficient(); }

    static T decibelsToGain(T dB) { return std::pow(T(10), dB * T(0.05)); }

protected:
    // Moves the smoothed state toward x: through the attack detector when x is
    // above it, otherwise through the release detector.
    void step(T x)
    {
        if (x > gain)
            attackDetector.EnvelopeDetector<T>::processSample(x, gain);
        else
            releaseDetector.EnvelopeDetector<T>::processSample(x, gain);
    }

    RelaxedAtomic<T> threshold;
    RelaxedAtomic<T> thresholdDb;
    EnvelopeDetector<T> attackDetector;
    EnvelopeDetector<T> releaseDetector;
    T gain = T(0); // gate: linear gain 0..1; compressor: smoothed level in dB
};

// Noise gate: the gain glides toward 1 while the magnitude is above the
// threshold and toward 0 otherwise (no hold, no hysteresis).
template <typename T>
class Gate final : public BaseDynamicProcessor<T>
{
public:
    using BaseDynamicProcessor<T>::BaseDynamicProcessor;

    void processBlock(const T* input, T* output, int numSamples) override
    {
        runPerSample(*this, input, output, numSamples);
    }

    // The noise gate's name for processBlock.
    void process(const T* input, T* output, int numSamples) { runPerSample(*this, input, output, numSamples); }

    T processSample(T x) override
    {
        // A sample exactly at the threshold closes the gate.
        const T target = (std::abs(x) - this->threshold.load() > T(0)) ? T(1) : T(0);
        this->step(target);
        return this->gain * x;
    }
};

template <typename T>
class Compressor : public BaseDynamicProcessor<T>
{
public:
    using BaseDynamicProcessor<T>::BaseDynamicProcessor;
    T processSample(T input) override = 0;
};

// Level-dependent gain with a soft knee in dB. The smoothed state is the
// detected level in dB; below the lower knee bound the level is not followed.
template <typename T>
class SoftKneeCompressor final : public Compressor<T>
{
public:
    SoftKneeCompressor(T thresholdDb, T attackMs, T releaseMs, float sampleRate, T ratio, T kneeDb)
        : Compressor<T>(thresholdDb, attackMs, releaseMs, sampleRate), ratio(ratio)
    {
        setKnee(kneeDb);
    }

    void setThreshold(T dB) override
    {
        this->thresholdDb = dB;
        this->threshold = this->decibelsToGain(dB);
        const T width = knee.load();
        kneeLow = dB - width * T(0.5);
        kneeHigh = width * T(0.5) + dB;
    }

    // The rule with its settings and the detected level in plain values, for a
    // block loop or an owner's own per-sample loop: settings read once by
    // beginBlock, the level handed back by endBlock. Where the attack and
    // release coefficients are equal one update serves both branches, which
    // keeps the output of the rule as written to the bit. The logarithm and
    // the power of ten are dsp/Decibels.h's, with no call and no branch, and
    // 0 dB gives a gain of exactly 1 (every finite level at a ratio of 1).
    //
    // A sample is levelOf, then gainOf (the detector and the gain in dB),
    // then apply (the power of ten). process runs the three in turn; a block
    // loop can run each over a whole block in a loop of its own (the first
    // and the last four lanes at a time), so that its per-sample work in between holds
    // no call (a call moves every value the loop keeps in registers out and
    // back for each sample).
    template <typename V>
    struct StepOf
    {
        V thresholdDb;
        V ratio;
        V knee;
        V kneeLow;
        V kneeHigh;
        V kneeFactor;
        V attack;
        V release;
        V level;

        // The detector's input for x, in dB.
        static VANTOR_KERNEL_INLINE T levelOf(T x) noexcept { return decibelsOfMagnitude(x); }

        VANTOR_KERNEL_INLINE V process(V x) noexcept { return process(x, levelOf(x)); }

        // process(x) with levelOf(x) already taken.
        VANTOR_KERNEL_INLINE V process(V x, V l) noexcept { return apply(x, gainOf(l)); }

        // Moves the detected level toward the input level l (dB) and gives
        // the gain in dB at the new level e: 0 at or below the lower knee
        // bound, (ratio - 1) (e - kneeLow)^2 / (2 knee) inside the knee,
        // (1 - ratio) (thresholdDb - e) from the upper bound on. The curve is
        // continuous: the knee starts at 0 dB with no slope and meets the
        // straight part at the upper bound. (Quiet passages hold the level
        // at the lower bound, so a step there would boost them or not by the
        // level's last bits.) In lanes (V a pair), each lane
        // takes the branch its own values choose; a NaN level takes the
        // straight part and gives a NaN.
        VANTOR_KERNEL_INLINE V gainOf(V l) noexcept
        {
            const V target = choose(kneeLow > l, kneeLow, l);
            const auto followsAttack = (attack == release) | (target > level);
            level += (target - level) * choose(followsAttack, attack, release);

            const V e = level;
            const auto below = e <= kneeLow;
            const auto inKnee = (knee > T(0)) & (kneeLow < e) & (e < kneeHigh);
            if (allLanes(inKnee))
                return (e - kneeLow) * kneeFactor * (kneeLow - e);
            if (allLanes(below))
                return V();
            const V straight = (T(1) - ratio) * (thresholdDb - e);
            if (!anyLane(inKnee | below))
                return straight;
            return choose(below, V(), choose(inKnee, (e - kneeLow) * kneeFactor * (kneeLow - e), straight));
        }

        // x with the gain gainDb (from gainOf) applied.
        static VANTOR_KERNEL_INLINE V apply(V x, V gainDb) noexcept
        {
            return x * gainOfDecibels(gainDb);
        }
    };
    using Step = StepOf<T>;

    // The rule in two lanes (two compressors side by side), from two blocks' steps.
    static StepOf<DoublePair> pairOf(const Step& first, const Step& second) noexcept
    {
        return StepOf<DoublePair>{laneValues(first.thresholdDb, second.thresholdDb),
                                  laneValues(first.ratio, second.ratio),
                                  laneValues(first.knee, second.knee),
                                  laneValues(first.kneeLow, second.kneeLow),
                                  laneValues(first.kneeHigh, second.kneeHigh),
                                  laneValues(first.kneeFactor, second.kneeFactor),
                                  laneValues(first.attack, second.attack),
                                  laneValues(first.release, second.release),
                                  laneValues(first.level, second.level)};
    }

    Step beginBlock() const noexcept
    {
        return Step{this->thresholdDb.load(),
                    ratio.load(),
                    knee.load(),
                    kneeLow.load(),
                    kneeHigh.load(),
                    kneeFactor.load(),
                    this->attackDetector.getCoefficient(),
                    this->releaseDetector.getCoefficient(),
                    this->gain};
    }

    void endBlock(const Step& step) noexcept { this->gain = step.level; }

    void processBlock(const T* input, T* output, int numSamples) override
    {
        Step step = beginBlock();
        for (int i = 0; i < numSamples; ++i)
            output[i] = step.process(input[i]);
        endBlock(step);
    }

    T processSample(T x) override
    {
        Step step = beginBlock();
        const T y = step.process(x);
        endBlock(step);
        return y;
    }

    virtual void setRatio(T newRatio)
    {
        ratio = newRatio;
        const T width = knee.load();
        kneeFactor = (T(1) - newRatio) / (width + width);
    }

    virtual void setKnee(T width)
    {
        knee = width;
        const T dB = this->thresholdDb.load();
        kneeLow = dB - width * T(0.5);
        kneeHigh = width * T(0.5) + dB;
        kneeFactor = (T(1) - ratio.load()) / (width + width);
    }

    virtual T getKnee() const { return knee.load(); }

    T getRatio() const { return ratio.load(); }
    T getKneeLow() const { return kneeLow.load(); }
    T getKneeHigh() const { return kneeHigh.load(); }
    T getKneeFactor() const { return kneeFactor.load(); }

private:
    RelaxedAtomic<T> ratio;
    RelaxedAtomic<T> knee{T(0)};
    RelaxedAtomic<T> kneeLow{T(0)};
    RelaxedAtomic<T> kneeHigh{T(0)};
    RelaxedAtomic<T> kneeFactor{T(0)};
};

extern template class BaseDynamicProcessor<double>;
extern template class Gate<double>;
extern template class Compressor<double>;
extern template class SoftKneeCompressor<double>;

} // namespace Vantor
