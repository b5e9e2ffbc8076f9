#pragma once

#include "core/AlignedBuffer.h"
#include "dsp/IIRFilter.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>

namespace Vantor
{

// Lets the parameters of a parametric IIR filter glide to new values: while
// any parameter is away from its target, every updateInterval samples each
// parameter covers a fixed fraction of the remaining distance and the filter
// redesigns once.
//
// setTarget runs on the thread that delivers parameter changes, processing on
// the audio thread. The audio thread clears the glide flag before it reads the
// targets of a step and raises it again when they are not reached, so a target
// set at any moment is always taken up by a later step and the glide ends at it.
template <typename T, typename F>
class FilterParameterChangeSmoother final : public BaseIIRFilter<T>
{
public:
    static constexpr int numParameters = F::numParameters;

    FilterParameterChangeSmoother(F* filterToOwn, float sampleRate) : BaseIIRFilter<T>(sampleRate), filter(filterToOwn)
    {
        updateInterval = computeUpdateInterval(filter->getSampleRate());
        targets.resize(numParameters);
        for (int i = 0; i < numParameters; ++i)
            targets.data[i] = filter->parameters[i];
    }

    float getSampleRate() const override { return filter->getSampleRate(); }

    void setSampleRate(float rate) override
    {
        filter->setSampleRate(rate);
        updateInterval = computeUpdateInterval(filter->getSampleRate());
    }

    // Clears the filter's state; an active glide goes on.
    void reset() override { filter->reset(); }

    // The samples between glide steps, and a whole block when no glide runs,
    // go through the filter's block form in one call. The steps fall on the
    // same samples as in processSample, so the output is the same to the bit;
    // a target set by another thread during the block is taken up at the next
    // block instead of the next sample.
    void processBlock(const T* input, T* output, int numSamples) override
    {
        int done = 0;
        while (done < numSamples)
        {
            if (!smoothing.load(std::memory_order_relaxed))
            {
                filter->processBlock(input + done, output + done, numSamples - done);
                return;
            }
            const std::uint64_t interval = static_cast<std::uint64_t>(updateInterval);
            const std::uint64_t phase = sampleCounter % interval;
            if (phase == 0)
            {
                glideStep();
                if (!smoothing.load(std::memory_order_relaxed))
                {
                    // The glide ended on this sample: it still counts, the rest runs plain.
                    ++sampleCounter;
                    continue;
                }
            }
            const std::uint64_t untilNextStep = interval - phase;
            const int run = untilNextStep < static_cast<std::uint64_t>(numSamples - done)
                                ? static_cast<int>(untilNextStep)
                                : numSamples - done;
            sampleCounter += static_cast<std::uint64_t>(run);
            filter->processBlock(input + done, output + done, run);
            done += run;
        }
    }

    T processSample(T x) override
    {
        if (smoothing.load(std::memory_order_relaxed))
        {
            if (sampleCounter % static_cast<std::uint64_t>(updateInterval) == 0)
                glideStep();
            ++sampleCounter;
        }
        return filter->processSample(x);
    }

    // The glide bookkeeping of processBlock for an owner that runs the filter
    // inside its own per-sample loop (IIRFilter::Kernel): taken at the block's
    // start, advanced before every sample the filter takes, handed back at the
    // end. Steps fall on the same samples as in processBlock, so the output is
    // the same to the bit, and as there a target set by another thread while no
    // glide runs is taken up at the next block.
    struct GlideCursor
    {
        std::uint64_t counter;
        std::uint64_t phase; // counter modulo the update interval
        std::uint64_t interval;
        bool gliding;
    };

    GlideCursor beginGlide() const
    {
        const std::uint64_t interval = static_cast<std::uint64_t>(updateInterval);
        const bool gliding = smoothing.load(std::memory_order_relaxed);
        // The phase only matters to a glide; the division would cost every
        // block its latency.
        return GlideCursor{sampleCounter, gliding ? sampleCounter % interval : 0, interval, gliding};
    }

    // True when the filter was redesigned for this sample: the owner then
    // reloads its coefficients (IIRFilter::loadCoefficients).
    VANTOR_KERNEL_INLINE bool advanceGlide(GlideCursor& cursor)
    {
        if (!cursor.gliding)
            return false;
        bool redesigned = false;
        if (cursor.phase == 0)
        {
            glideStep();
            cursor.gliding = smoothing.load(std::memory_order_relaxed);
            redesigned = true;
        }
        // The sample that ends a glide still counts.
        ++cursor.counter;
        cursor.phase = cursor.phase + 1 == cursor.interval ? 0 : cursor.phase + 1;
        return redesigned;
    }

    void endGlide(const GlideCursor& cursor) { sampleCounter = cursor.counter; }

    void getImpulseResponse(T* output, int numSamples, float rate) override
    {
        filter->getImpulseResponse(output, numSamples, rate);
    }

    // Starts or extends a glide of one parameter (index 0 .. numParameters - 1).
    void setTarget(int index, float value)
    {
        __atomic_store(targets.data + index, &value, __ATOMIC_RELAXED);
        smoothing.store(true, std::memory_order_release);
    }

    float getTarget(int index) const
    {
        float value;
        __atomic_load(targets.data + index, &value, __ATOMIC_RELAXED);
        return value;
    }

    bool isSmoothing() const { return smoothing.load(std::memory_order_relaxed); }
    int getUpdateInterval() const { return updateInterval; }
    std::uint64_t getSampleCounter() const { return sampleCounter; }
    F& getFilter() { return *filter; }

    static constexpr float tolerance = 0.001f;
    static constexpr float smoothingFactor = 0.01f;

private:
    // One step per 44100 Hz of rate keeps the glide time about the same at
    // every rate; a rate that is not a sane positive number gives 1.
    static int computeUpdateInterval(float rate)
    {
        const float steps = rate / 44100.0f;
        if (!(steps >= 1.0f))
            return 1;
        if (steps >= 65536.0f)
            return 65536;
        return static_cast<int>(steps);
    }

    void glideStep()
    {
        // Cleared before the targets are read: a target stored after this
        // raises the flag again and is taken up by the next step.
        if (!smoothing.exchange(false, std::memory_order_acquire))
            return;

        bool arrived = true;
        for (int i = 0; i < numParameters; ++i)
        {
            const float target = getTarget(i);
            const float v = (1.0f - smoothingFactor) * filter->parameters[i] + smoothingFactor * target;
            filter->setParameter(i, v, false);
            if (arrived && std::abs(v - target) > tolerance)
                arrived = false;
        }
        filter->parametersChanged();

        if (!arrived)
            smoothing.store(true, std::memory_order_relaxed);
    }

    std::unique_ptr<F> filter;
    std::atomic<bool> smoothing{false};
    std::uint64_t sampleCounter = 0;
    int updateInterval = 1;
    AlignedBuffer<float> targets;
};

} // namespace Vantor
