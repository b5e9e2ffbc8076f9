#pragma once

#include <cmath>

namespace Vantor
{

// One-pole envelope follower: each sample moves the state toward the input by
// coefficient = 1 - exp(-1000 / (rate * ms)), so a step is covered to 1 - 1/e
// in the time constant.
template <typename T>
class EnvelopeDetector
{
public:
    EnvelopeDetector (float sampleRate, T timeMs)
        : sampleRate (sampleRate), timeMs (timeMs), coefficient (computeCoefficient (sampleRate, timeMs))
    {
    }

    virtual ~EnvelopeDetector() = default;

    // The block forms run this class's own rule per sample; PeakDetector
    // replaces them with its own so that no virtual call is made per sample.
    virtual void processBlock (const T* input, T* output, int numSamples)
    {
        runBlock<EnvelopeDetector> (*this, input, output, numSamples);
    }

    // Advances a state held by the caller instead of the detector's own.
    virtual void processSample (T input, T& externalState) { externalState += (input - externalState) * coefficient; }

    virtual T processSample (T input)
    {
        state = (input - state) * coefficient + state;
        return state;
    }

    virtual T processAbsolute (T input) { return processSample (std::abs (input)); }

    virtual void trackAbsolute (const T* input, int numSamples) { runTrack<EnvelopeDetector> (*this, input, numSamples); }

    virtual void processAbsoluteBlock (const T* input, T* output, int numSamples)
    {
        runAbsoluteBlock<EnvelopeDetector> (*this, input, output, numSamples);
    }

    void setSampleRate (float rate)
    {
        sampleRate = rate;
        coefficient = computeCoefficient (sampleRate, timeMs);
    }

    void setTime (T ms)
    {
        timeMs = ms;
        coefficient = computeCoefficient (sampleRate, timeMs);
    }

    float getSampleRate() const { return sampleRate; }
    T getTime() const { return timeMs; }
    T getCoefficient() const { return coefficient; }
    T getState() const { return state; }
    void reset() { state = T (0); }

    // The one-pole coefficient in the precision of T (the rate widened first).
    static T computeCoefficient (float rate, T ms) { return T (1) - std::exp (T (-1000) / (T (rate) * ms)); }

protected:
    template <typename Self>
    static void runBlock (Self& self, const T* input, T* output, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
            output[i] = self.Self::processSample (input[i]);
    }

    template <typename Self>
    static void runTrack (Self& self, const T* input, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
            self.Self::processSample (std::abs (input[i]));
    }

    template <typename Self>
    static void runAbsoluteBlock (Self& self, const T* input, T* output, int numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
            output[i] = self.Self::processSample (std::abs (input[i]));
    }

    float sampleRate;
    T timeMs;
    T coefficient;
    T state = T (0);
};

// Peak follower: a larger input replaces the state at once, a smaller one lets
// it decay with the one-pole rule (instant attack, exponential release).
template <typename T>
class PeakDetector final : public EnvelopeDetector<T>
{
public:
    using EnvelopeDetector<T>::EnvelopeDetector;

    void processBlock (const T* input, T* output, int numSamples) override
    {
        this->runBlock (*this, input, output, numSamples);
    }

    void processSample (T input, T& externalState) override
    {
        if (input > externalState)
            externalState = input;
        else
            externalState = (input - externalState) * this->coefficient + externalState;
    }

    T processSample (T input) override
    {
        processSample (input, this->state);
        return this->state;
    }

    T processAbsolute (T input) override { return processSample (std::abs (input)); }

    void trackAbsolute (const T* input, int numSamples) override { this->runTrack (*this, input, numSamples); }

    void processAbsoluteBlock (const T* input, T* output, int numSamples) override
    {
        this->runAbsoluteBlock (*this, input, output, numSamples);
    }
};

extern template class EnvelopeDetector<float>;
extern template class EnvelopeDetector<double>;
extern template class PeakDetector<float>;
extern template class PeakDetector<double>;

} // namespace Vantor
