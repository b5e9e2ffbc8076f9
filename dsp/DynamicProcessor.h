#pragma once

#include "dsp/EnvelopeDetector.h"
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

    void processBlock(const T* input, T* output, int numSamples) override
    {
        runPerSample(*this, input, output, numSamples);
    }

    T processSample(T x) override
    {
        const T low = kneeLow.load();
        const T level = T(20) * std::log10(std::abs(x));
        this->step(low > level ? low : level);

        const T e = this->gain;
        T gainDb;
        if (knee.load() > T(0) && low < e && e < kneeHigh.load())
            gainDb = (e - low) * kneeFactor.load() * (low - e);
        else
            gainDb = (T(1) - ratio.load()) * (this->thresholdDb.load() - e);

        return x * std::pow(T(10), gainDb * T(0.05));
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
