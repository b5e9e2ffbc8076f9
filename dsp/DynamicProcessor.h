#pragma once

#include "dsp/EnvelopeDetector.h"

#include <cmath>

namespace Vantor
{

// Sample-by-sample gain computer shared by the dynamics stages: a threshold,
// an attack and a release detector, and one smoothed state that rises through
// the attack detector and falls through the release detector.
template <typename T>
class BaseDynamicProcessor
{
public:
    BaseDynamicProcessor (T thresholdDb, T attackMs, T releaseMs, float sampleRate)
        : threshold (decibelsToGain (thresholdDb)),
          thresholdDb (thresholdDb),
          attackDetector (sampleRate, attackMs),
          releaseDetector (sampleRate, releaseMs)
    {
    }

    virtual void setAttack (T ms) { attackDetector.setTime (ms); }
    virtual T getAttack() const { return attackDetector.getTime(); }
    virtual void setRelease (T ms) { releaseDetector.setTime (ms); }
    virtual T getRelease() const { return releaseDetector.getTime(); }

    virtual void setAttackAndRelease (T attackMs, T releaseMs)
    {
        setAttack (attackMs);
        setRelease (releaseMs);
    }

    virtual void setThreshold (T dB)
    {
        thresholdDb = dB;
        threshold = decibelsToGain (dB);
    }

    virtual T getThreshold() const { return thresholdDb; }

    virtual void setSampleRate (float rate)
    {
        attackDetector.setSampleRate (rate);
        releaseDetector.setSampleRate (rate);
    }

    virtual void reset()
    {
        gain = T (0);
        attackDetector.reset();
        releaseDetector.reset();
    }

    virtual ~BaseDynamicProcessor() = default;

    // Subclasses replace this with a loop over their own rule (no virtual call per sample).
    virtual void processBlock (const T* input, T* output, int numSamples) { runBlock (*this, input, output, numSamples); }

    virtual T processSample (T input)
    {
        step (input);
        return gain;
    }

    T getGain() const { return gain; }
    T getLinearThreshold() const { return threshold; }
    T getAttackCoefficient() const { return attackDetector.getCoefficient(); }
    T getReleaseCoefficient() const { return releaseDetector.getCoefficient(); }

    static T decibelsToGain (T dB) { return std::pow (T (10), dB * T (0.05)); }

protected:
    // Moves the smoothed state toward x: through the attack detector when x is
    // above it, otherwise through the release detector.
    void step (T x)
    {
        if (x > gain)
            attackDetector.EnvelopeDetector<T>::processSample (x, gain);
        else
            releaseDetector.EnvelopeDetector<T>::processSample (x, gain);
    }

    template <typename Self>
    static void runBlock (Self& self, const T* input, T* output, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
            output[i] = self.Self::processSample (input[i]);
    }

    T threshold;
    T thresholdDb;
    EnvelopeDetector<T> attackDetector;
    EnvelopeDetector<T> releaseDetector;
    T gain = T (0); // gate: linear gain 0..1; compressor: smoothed level in dB
};

// Noise gate: the gain glides toward 1 while the magnitude is above the
// threshold and toward 0 otherwise (no hold, no hysteresis).
template <typename T>
class Gate final : public BaseDynamicProcessor<T>
{
public:
    using BaseDynamicProcessor<T>::BaseDynamicProcessor;

    void processBlock (const T* input, T* output, int numSamples) override { this->runBlock (*this, input, output, numSamples); }

    T processSample (T x) override
    {
        // A sample exactly at the threshold closes the gate.
        const T target = (std::abs (x) - this->threshold > T (0)) ? T (1) : T (0);
        this->step (target);
        return this->gain * x;
    }
};

template <typename T>
class Compressor : public BaseDynamicProcessor<T>
{
public:
    using BaseDynamicProcessor<T>::BaseDynamicProcessor;
    T processSample (T input) override = 0;
};

// Level-dependent gain with a soft knee in dB. The smoothed state is the
// detected level in dB; below the lower knee bound the level is not followed.
template <typename T>
class SoftKneeCompressor final : public Compressor<T>
{
public:
    SoftKneeCompressor (T thresholdDb, T attackMs, T releaseMs, float sampleRate, T ratio, T kneeDb)
        : Compressor<T> (thresholdDb, attackMs, releaseMs, sampleRate), ratio (ratio)
    {
        setKnee (kneeDb);
    }

    void setThreshold (T dB) override
    {
        this->thresholdDb = dB;
        this->threshold = this->decibelsToGain (dB);
        kneeLow = dB - knee * T (0.5);
        kneeHigh = knee * T (0.5) + dB;
    }

    void processBlock (const T* input, T* output, int numSamples) override { this->runBlock (*this, input, output, numSamples); }

    T processSample (T x) override
    {
        const T level = T (20) * std::log10 (std::abs (x));
        this->step (kneeLow > level ? kneeLow : level);

        const T e = this->gain;
        T gainDb;
        if (knee > T (0) && kneeLow < e && e < kneeHigh)
            gainDb = (e - kneeLow) * kneeFactor * (kneeLow - e);
        else
            gainDb = (T (1) - ratio) * (this->thresholdDb - e);

        return x * std::pow (T (10), gainDb * T (0.05));
    }

    virtual void setRatio (T newRatio)
    {
        ratio = newRatio;
        kneeFactor = (T (1) - ratio) / (knee + knee);
    }

    virtual void setKnee (T width)
    {
        knee = width;
        kneeLow = this->thresholdDb - width * T (0.5);
        kneeHigh = width * T (0.5) + this->thresholdDb;
        kneeFactor = (T (1) - ratio) / (width + width);
    }

    virtual T getKnee() const { return knee; }

    T getRatio() const { return ratio; }
    T getKneeLow() const { return kneeLow; }
    T getKneeHigh() const { return kneeHigh; }
    T getKneeFactor() const { return kneeFactor; }

private:
    T ratio;
    T knee = T (0);
    T kneeLow = T (0);
    T kneeHigh = T (0);
    T kneeFactor = T (0);
};

extern template class BaseDynamicProcessor<double>;
extern template class Gate<double>;
extern template class Compressor<double>;
extern template class SoftKneeCompressor<double>;

} // namespace Vantor
