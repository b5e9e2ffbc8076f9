#pragma once

#include "core/AlignedBuffer.h"
#include "dsp/KernelDispatch.h"
#include "dsp/OouraFFTProcessor.h"

#include <memory>

namespace Vantor
{

// The spectrum of one block: real and imaginary parts in two 16-byte-aligned
// float arrays of `size` values each.
struct SplitComplexBuffer
{
    AlignedBuffer<float> real;
    AlignedBuffer<float> imag;
    int size = 0;

    // Keeps the first min(old, new) values and zero-fills added ones; the same
    // count changes nothing.
    void resize(int newSize);
    void clear();
};

// acc += a·b for count complex values held as split arrays; four values per
// vector step (eight in the x86-64-v3 build) when all six arrays are 16-byte
// aligned, one at a time otherwise and for the rest. Same per-element
// arithmetic in every path.
void complexMultiplyAccumulate(float* accReal, float* accImag, const float* aReal, const float* aImag,
                               const float* bReal, const float* bImag, int count);

// Its kernel (FFTConvolverKernels.cpp).
VANTOR_KERNEL_ENTRIES(void complexMultiplyAccumulate(float* accReal, float* accImag, const float* aReal,
                                                     const float* aImag, const float* bReal, const float* bImag,
                                                     int count);)

template <typename T, int N>
class FFTConvolver;

// Uniformly partitioned FFT convolution of one mono signal with one impulse
// response, with no added latency: every output sample depends only on input
// up to the same instant, whatever the call sizes. Not thread-safe; the cabinet
// processor rebuilds idle convolvers on its control thread and hands them over.
template <>
class FFTConvolver<float, 1>
{
public:
    // A unit impulse of 64 samples with partition size 64: passes the signal.
    FFTConvolver();
    virtual ~FFTConvolver() = default;
    FFTConvolver(const FFTConvolver&) = delete;
    FFTConvolver& operator=(const FFTConvolver&) = delete;

    // Rebuilds for this response and block size; all previous state is
    // discarded. The partition size is the block size rounded up to a power of
    // two (a block size below 1 counts as 1). Trailing samples whose magnitude
    // is below |threshold| are dropped while more than 64 remain. An empty or
    // missing response convolves to silence. The response may be this
    // convolver's own kept response.
    void init(const float* impulseResponse, int length, int blockSize, float threshold);

    // Convolves count samples; input and output may be the same buffer; any
    // count (also above the partition size). Allocates nothing.
    void process(const float* input, float* output, int count);

    int getPartitionSize() const { return partitionSize; }
    int getSegmentCount() const { return segmentCount; }
    const float* getImpulseResponse() const { return keptResponse.get(); }
    int getImpulseResponseLength() const { return keptLength; }

    // Forgets the tail of the last completed block.
    void clearOverlap();
    // Forgets every past input (history, partial block and overlap), keeping
    // the response: silence in gives silence out. Allocates nothing.
    void reset();

    static constexpr int largestBlockSize = 1 << 20;

    // The partition size init gives a block size: the smallest power of two
    // at or above it, within 1 .. largestBlockSize.
    static int partitionSizeFor(int blockSize);

private:
    void setUpSegments();

    std::unique_ptr<float[]> keptResponse;
    int keptLength = 0;
    int partitionSize = 0;
    int fftSize = 0;
    int segmentCount = 0;
    int binCount = 0;
    int currentIndex = 0;
    int fillPosition = 0;
    std::unique_ptr<SplitComplexBuffer[]> history;
    std::unique_ptr<SplitComplexBuffer[]> responseSpectra;
    AlignedBuffer<float> transformBuffer;
    OouraFFTProcessor fft;
    SplitComplexBuffer preSum;
    SplitComplexBuffer blockSpectrum;
    AlignedBuffer<float> overlap;
    AlignedBuffer<float> inputBuffer;
};

} // namespace Vantor
