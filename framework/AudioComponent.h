#pragma once

#include "core/OperationResult.h"
#include "core/RelaxedAtomic.h"

namespace Vantor
{

// Root of every processor: holds the sample rate and the block size and runs a
// fixed validate, store, update, notify sequence when either changes.
class AudioComponent
{
public:
    explicit AudioComponent(float initialSampleRate) : sampleRate(initialSampleRate) {}
    virtual ~AudioComponent() = default;

    AudioComponent(const AudioComponent&) = delete;
    AudioComponent& operator=(const AudioComponent&) = delete;

    virtual void setSampleRate(float rate);
    virtual void setBlockSize(int size);
    virtual void reset() { resetState(); }
    virtual void release() { releaseState(); }

    virtual OperationResult validateSampleRate(float rate);
    virtual OperationResult validateBlockSize(int size);

    float getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

protected:
    virtual void sampleRateChanged(float /*oldRate*/, float /*newRate*/) {}
    virtual void updateSampleRate(float /*newRate*/) {}
    virtual void blockSizeChanged(int /*oldSize*/, int /*newSize*/) {}
    virtual void updateBlockSize(int /*newSize*/) {}
    virtual void resetState() {}
    virtual void releaseState() {}

    // Written by the host's threads when the device changes, read by the audio
    // thread's kernels.
    RelaxedAtomic<float> sampleRate;
    RelaxedAtomic<int> blockSize{0};
};

} // namespace Vantor
