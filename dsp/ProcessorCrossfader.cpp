#include "dsp/ProcessorCrossfader.h"

#include "framework/ParametricComponent.h"

#include <algorithm>
#include <cmath>

namespace Vantor
{

namespace
{
int nearestLength(double v)
{
    if (!std::isfinite(v))
        return 1;
    return static_cast<int>(std::lround(std::clamp(v, 1.0, double(1 << 24))));
}
} // namespace

using Crossfader = ProcessorCrossfader<DelayMixer<float>, float>;

Crossfader::ProcessorCrossfader(std::unique_ptr<DelayLine<float>> active, std::unique_ptr<DelayLine<float>> idle)
    : activeLine(std::move(active)), idleLine(std::move(idle)), lines{activeLine.get(), idleLine.get()}
{
    setFadeLength(nearestLength(static_cast<double>(activeLine->getSampleRate() * 10.0f / 1000.0f)));
}

void Crossfader::setFadeLength(int length)
{
    fadeLength = std::max(1, length);
    fadePosition = 0;
    fadeStep = 1.0f / static_cast<float>(fadeLength);
}

void Crossfader::addCrossfadedParameter(int index)
{
    for (const auto& r : registered)
        if (r->index == index)
            return;
    registered.push_back(std::make_unique<Registered>(index));
}

void Crossfader::prepareScratch(int samples)
{
    if (samples > scratch.size)
    {
        scratch.resize(0);
        scratch.resize(samples);
    }
}

void Crossfader::setParameter(int index, float value)
{
    if (crossfadingEnabled)
        for (const auto& r : registered)
            if (r->index == index)
            {
                // Whichever line takes the change, its buffer is ready before
                // the change can be seen.
                for (DelayLine<float>* line : lines)
                    line->reserve(line->delayForParameter(index, value));
                r->lastValue = value;
                r->published = true;
                r->change.publish(ParameterChange{index, value});
                changesPending.store(true, std::memory_order_release);
                return;
            }
    lines[0]->setParameter(index, value);
    lines[1]->setParameter(index, value);
}

void Crossfader::takeChanges()
{
    // Cleared before the look, and by an exchange, which sees every
    // publication whose flag it clears; one after it raises the flag again
    // and is taken at a later block.
    if (!changesPending.load(std::memory_order_relaxed) || !changesPending.exchange(false, std::memory_order_acq_rel))
        return;
    for (const auto& r : registered)
    {
        if (!r->change.acquire())
            continue;
        const ParameterChange c = r->change.get();
        const float current = activeLine->getParameter(c.index);
        if (current != c.value) // also when either is NaN
        {
            idleLine->setParameter(c.index, c.value, false);
            if (!fading && copyState)
                idleLine->copyStateFrom(*activeLine);
            fading = true;
        }
    }
}

void Crossfader::process(const float* input, float* output, int count)
{
    if (count <= 0)
        return;
    if (crossfadingEnabled && !fading && scratch.size > 0)
        takeChanges();
    if (!fading)
    {
        activeLine->process(input, output, count);
        return;
    }
    for (int pos = 0; pos < count;)
    {
        const int n = std::min(count - pos, scratch.size);
        processPiece(input + pos, output + pos, n);
        pos += n;
        if (!fading && pos < count)
        {
            activeLine->process(input + pos, output + pos, count - pos);
            break;
        }
    }
}

void Crossfader::processPiece(const float* input, float* output, int count)
{
    // Both lines hear the block's input, also when output is the input buffer.
    float* faded = scratch.data;
    idleLine->process(input, faded, count);
    activeLine->process(input, output, count);
    float v = static_cast<float>(fadePosition) * fadeStep;
    if (fadeCurveKind == 0)
    {
        // The linear curve's inverse is the position itself.
        for (int i = 0; i < count; ++i)
        {
            const float w = std::min(1.0f, v);
            v = w + fadeStep;
            output[i] = w * faded[i] + (1.0f - w) * output[i];
        }
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            const float x = std::min(1.0f, v);
            const float w = applyInverseCurve(x, fadeCurveKind, 9.0f, 0.1f);
            v = x + fadeStep;
            output[i] = w * faded[i] + (1.0f - w) * output[i];
        }
    }
    fadePosition += count;
    if (fadePosition >= fadeLength)
        finishFade();
}

void Crossfader::finishFade()
{
    // Bring the outgoing line into line with the incoming one before it idles.
    for (const auto& r : registered)
    {
        const float target = idleLine->getParameter(r->index);
        if (activeLine->getParameter(r->index) != target)
            activeLine->setParameter(r->index, target, false);
    }
    std::swap(activeLine, idleLine);
    idleLine->reset();
    fading = false;
    fadePosition = 0;
}

void Crossfader::resetState()
{
    activeLine->reset();
    idleLine->reset();
    fadePosition = 0;
}

void Crossfader::setSampleRate(float rate)
{
    const float oldRate = activeLine->getSampleRate();
    if (std::isfinite(rate) && rate > 0.0f && std::isfinite(oldRate) && oldRate > 0.0f)
        setFadeLength(
            nearestLength(static_cast<double>(static_cast<float>(fadeLength) * 1000.0f / oldRate * rate / 1000.0f)));
    activeLine->setSampleRate(rate);
    idleLine->setSampleRate(rate);
    // A change not yet taken (or taken again at a fade's end) sets its delay
    // at the new rate: its buffers must hold that many samples.
    for (const auto& r : registered)
        if (r->published)
            for (DelayLine<float>* line : lines)
                line->reserve(line->delayForParameter(r->index, r->lastValue));
}

} // namespace Vantor
