#pragma once

#include "core/RelaxedAtomic.h"
#include "dsp/PerSampleBlock.h"

#include <cmath>

namespace Vantor
{

// One-pole envelope follower: each sample moves the state toward the input by
// coefficient = 1 - exp(-1000 / (rate * ms)), so a step is covered to 1 - 1/e
// in the time constant.
//
// The fields are relaxed atomics: owners change the time from the thread that
// delivers parameter changes while the audio thread runs the detector, and
// meters read the state from the editor.
template <typename T>
class EnvelopeDetector
{
public:
    EnvelopeDetector(float sampleRate, T timeMs)
        : sampleRate(sampleRate), timeMs(timeMs), coefficient(computeCoefficient(sampleRate, timeMs))
    {
    }

    virtual ~EnvelopeDetector() = default;

    // The block forms run this class's own rule per sample; PeakDetector
    // replaces them with its own so that no virtual call is made per sample.
    virtual void processBlock(const T* input, T* output, int numSamples)
    {
        runPerSample(*this, input, output, numSamples);
    }

    // Advances a state held by the caller instead of the detector's own.
    virtual void processSample(T input, T& externalState)
    {
        externalState += (input - externalState) * coefficient.load();
    }

    virtual T processSample(T input)
    {
        const T current = state.load();
        const T next = (input - current) * coefficient.load() + current;
        state.store(next);
        return next;
    }

    virtual T processAbsolute(T input) { return processSample(std::abs(input)); }

    virtual void trackAbsolute(const T* input, int numSamples) { runTrack<EnvelopeDetector>(*this, input, numSamples); }

    virtual void processAbsoluteBlock(const T* input, T* output, int numSamples)
    {
        runAbsoluteBlock<EnvelopeDetector>(*this, input, output, numSamples);
    }

    // The meters' name for trackAbsolute: only the state advances.
    void processBlockAbsolute(const T* samples, int numSamples) { trackAbsolute(samples, numSamples); }

    void setSampleRate(float rate)
    {
        sampleRate = rate;
        coefficient = computeCoefficient(rate, timeMs.load());
    }

    void setTime(T ms)
    {
        timeMs = ms;
        coefficient = computeCoefficient(sampleRate.load(), ms);
    }

    float getSampleRate() const { return sampleRate.load(); }
    T getTime() const { return timeMs.load(); }
    T getCoefficient() const { return coefficient.load(); }
    T getState() const { return state.load(); }
    void reset() { state = T(0); }
    // A meter that shows another's level takes it over directly.
    void setState(T level) { state = level; }

    // The one-pole coefficient in the precision of T (the rate widened first).
    static T computeCoefficient(float rate, T ms) { return T(1) - std::exp(T(-1000) / (T(rate) * ms)); }

protected:
    template <typename Self>
    static void runTrack(Self& self, const T* input, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
            self.Self::processSample(std::abs(input[i]));
    }

    template <typename Self>
    static void runAbsoluteBlock(Self& self, const T* input, T* output, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
            output[i] = self.Self::processSample(std::abs(input[i]));
    }

    RelaxedAtomic<float> sampleRate;
    RelaxedAtomic<T> timeMs;
    RelaxedAtomic<T> coefficient;
    RelaxedAtomic<T> state{T(0)};
};

// Peak follower: a larger input replaces the state at once, a smaller one lets
// it decay with the one-pole rule (instant attack, exponential release).
template <typename T>
class PeakDetector final : public EnvelopeDetector<T>
{
public:
    using EnvelopeDetector<T>::EnvelopeDetector;

    void processBlock(const T* input, T* output, int numSamples) override
    {
        runPerSample(*this, input, output, numSamples);
    }

    void processSample(T input, T& externalState) override { externalState = peakStep(input, externalState); }

    T processSample(T input) override
    {
        const T next = peakStep(input, this->state.load());
        this->state.store(next);
        return next;
    }

    T processAbsolute(T input) override { return processSample(std::abs(input)); }

    void trackAbsolute(const T* input, int numSamples) override { this->runTrack(*this, input, numSamples); }

    void processAbsoluteBlock(const T* input, T* output, int numSamples) override
    {
        this->runAbsoluteBlock(*this, input, output, numSamples);
    }

    // The rule, for callers that run several meters side by side with their
    // states in locals: a larger input replaces the state, a smaller one
    // lets it decay toward the input.
    static T peakStep(T input, T current, T coefficient)
    {
        if (input > current)
            return input;
        return (input - current) * coefficient + current;
    }

private:
    T peakStep(T input, T current) const { return peakStep(input, current, this->coefficient.load()); }
};

extern template class EnvelopeDetector<float>;
extern template class EnvelopeDetector<double>;
extern template class PeakDetector<float>;
extern template class PeakDetector<double>;

} // namespace Vantor
