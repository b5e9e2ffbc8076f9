/*
 * Both setters skip an unchanged value or one the validator refuses; the base validators accept
 * every value, so without overrides each new rate or size is stored, updated and reported.
 */
#include "framework/AudioComponent.h"

namespace Vantor
{

void AudioComponent::setSampleRate(float rate)
{
    if (rate == sampleRate.load())
        return;
    if (!validateSampleRate(rate).success)
        return;
    // Read before the store so sampleRateChanged gets the old rate.
    const float oldRate = sampleRate;
    sampleRate = rate;
    updateSampleRate(rate);
    sampleRateChanged(oldRate, rate);
}

void AudioComponent::setBlockSize(int size)
{
    if (size == blockSize.load())
        return;
    if (!validateBlockSize(size).success)
        return;
    const int oldSize = blockSize;
    blockSize = size;
    updateBlockSize(size);
    blockSizeChanged(oldSize, size);
}

OperationResult AudioComponent::validateSampleRate(float)
{
    return OperationResult::ok();
}

OperationResult AudioComponent::validateBlockSize(int)
{
    return OperationResult::ok();
}

} // namespace Vantor
