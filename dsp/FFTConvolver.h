#pragma once

#include "dsp/KernelDispatch.h"
#include "dsp/RealFFT.h"

#include <cstdint>
#include <memory>

namespace Vantor
{

// The convolver's kernels (FFTConvolverKernels.cpp).
//  - accumulateSpectra: acc = Σ_s spectrum(s)·response(s) over `segments`
//    spectra of `stride` floats each, interleaved complex values, spectrum(s)
//    the one in slot (newest + s) mod segments of `history`. Each response is
//    held as two rows of `stride` floats: (re, re) and (−im, im) per bin, so
//    that a product is x·row0 + swap(x)·row1. count (a multiple of 8, at most
//    stride) floats are written.
//  - convolveHead: output[i] = pending[i] + Σ_{j<taps} reversedTaps[j]·window[i + j]
//    for i < count, and pending[i] = 0 once added (in the same pass: a
//    separate clearing of a few samples costs more than it does); taps a
//    multiple of 16. Each output's sum runs in the same order in every build,
//    so both builds give the same bits.
VANTOR_KERNEL_ENTRIES(void accumulateSpectra(float* acc, const float* history, const float* responses, int stride,
                                             int segments, int newest, int count);
                      void convolveHead(const float* window, const float* reversedTaps, int taps, float* pending,
                                        float* output, int count);)

template <typename T, int N>
class FFTConvolver;

// Convolution of one mono signal with one impulse response, with no added
// latency (every output sample depends only on input up to the same instant)
// and a cost per sample that does not depend on how the input is cut into
// calls. The response's first headLength samples are applied directly, per
// sample; the rest by partitions that grow along the response (the smallest
// headLength), each partition size a uniformly partitioned FFT convolution
// whose blocks complete just in time for the output they add to. The sizes
// are chosen for the response's length by an estimate of their cost. Not
// thread-safe; the cabinet processor rebuilds idle convolvers on its control
// thread and hands them over.
template <>
class FFTConvolver<float, 1>
{
public:
    // A unit impulse of 64 samples: passes the signal.
    FFTConvolver();
    virtual ~FFTConvolver() = default;
    FFTConvolver(const FFTConvolver&) = delete;
    FFTConvolver& operator=(const FFTConvolver&) = delete;

    // Rebuilds for this response; all previous state is discarded. Trailing
    // samples whose magnitude is below |threshold| are dropped while more than
    // 64 remain. An empty or missing response convolves to silence. The
    // response may be this convolver's own kept response.
    void init(const float* impulseResponse, int length, float threshold);

    // Convolves count samples; input and output may be the same buffer; any
    // count. Allocates nothing.
    void process(const float* input, float* output, int count);

    const float* getImpulseResponse() const { return keptResponse.get(); }
    int getImpulseResponseLength() const { return keptLength; }

    // Forgets every past input, keeping the response: silence in gives
    // silence out. Allocates nothing.
    void reset();

    // Response samples applied directly.
    static constexpr int headLength = 64;
    // Partition sizes are powers of two up to this one.
    static constexpr int largestPartitionSize = 4096;

    // One partition size's share of the response: `segments` blocks of `size`
    // samples from `offset` on.
    struct Layout
    {
        int size;
        int offset;
        int segments;
    };
    // The layouts for a response of `length` samples, in the order of their
    // offsets, written to `layouts` (room for maxStages); returns how many.
    static constexpr int maxStages = 8;
    static int planLayouts(int length, Layout* layouts);

    int getStageCount() const { return stageCount; }
    Layout getStageLayout(int index) const;

private:
    struct Stage
    {
        Layout layout{};
        int stride = 0;
        int newest = 0;
        RealFFT fft;
        RealFFT::Buffer responses;
        RealFFT::Buffer history;
    };

    void runCompletedStages();

    std::unique_ptr<float[]> keptResponse;
    int keptLength = 0;
    bool ready = false;
    RealFFT::Buffer reversedHead;
    Stage stages[maxStages];
    int stageCount = 0;
    // Input, written twice (at i and i + inputSize) so that any window of up
    // to inputSize samples ending at the newest one is contiguous.
    RealFFT::Buffer input;
    int inputSize = 0;
    // Output of completed partitions, added where it falls due, ring of
    // pendingSize samples indexed by time.
    RealFFT::Buffer pending;
    int pendingSize = 0;
    RealFFT::Buffer transform;
    RealFFT::Buffer sum;
    // Samples since the last reset; every ring and block size is a power of
    // two, so wrapping changes nothing.
    std::uint32_t clock = 0;
};

} // namespace Vantor
