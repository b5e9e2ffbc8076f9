#pragma once

#include "dsp/KernelDispatch.h"

#include <cstddef>
#include <memory>

namespace Vantor
{

// Real-input FFT of one power-of-two size. Spectrum layouts for size n, bins
// k = 0 .. n/2:
//  - split: real[k] = Σ x[j]·cos(2πjk/n), imag[k] = −Σ x[j]·sin(2πjk/n) (the usual
//    DFT with kernel e^(−2πijk/n)); imag[0] and imag[n/2] are 0.
//  - packed: n + 2 values, (cos sum, +sin sum) per bin; packed[1] = packed[n+1] = 0,
//    packed[n] holds the Nyquist value.
// The inverse takes the split layout and includes the 1/n normalisation.
class BaseFFTProcessor
{
public:
    virtual ~BaseFFTProcessor() = default;
    virtual void setSize(size_t n) = 0;
    virtual void forward(const double* input, double* real, double* imag) = 0;
    virtual void forward(const double* input, double* packed) = 0;
    virtual void forward(double* data) = 0;
    virtual void forward(const float* input, float* real, float* imag) = 0;
    virtual void forward(const float* input, float* packed) = 0;
    virtual void forward(float* data) = 0;
    virtual void inverse(double* output, const double* real, const double* imag) = 0;
    virtual void inverse(float* output, const float* real, const float* imag) = 0;
};

// Ooura's real DFT (radix-4 complex transform of n/2 points with real-to-complex
// post-processing), computed in double precision in the processor's own work
// buffer; float forms convert on the way in and out. Tables are built only when
// the size changes, so transforms never allocate. One thread at a time.
class OouraFFTProcessor : public BaseFFTProcessor
{
public:
    OouraFFTProcessor() = default;
    ~OouraFFTProcessor() override = default;
    OouraFFTProcessor(const OouraFFTProcessor&) = delete;
    OouraFFTProcessor& operator=(const OouraFFTProcessor&) = delete;

    // n must be a power of two of at least 2; any other size leaves the
    // processor empty (size 0), and transforms of an empty processor do nothing.
    void setSize(size_t n) override;
    size_t getSize() const { return size; }
    float getInverseScale() const { return inverseScale; }

    void forward(const double* input, double* real, double* imag) override;
    void forward(const double* input, double* packed) override;
    void forward(double* data) override;
    void forward(const float* input, float* real, float* imag) override;
    void forward(const float* input, float* packed) override;
    void forward(float* data) override;
    void inverse(double* output, const double* real, const double* imag) override;
    void inverse(float* output, const float* real, const float* imag) override;

private:
    template <typename T>
    void forwardSplit(const T* input, T* real, T* imag);
    template <typename T>
    void forwardPacked(const T* input, T* packed);
    template <typename T>
    void inverseSplit(T* output, const T* real, const T* imag);

    void forwardTransform();
    void inverseTransform();
    void forwardStages();
    void inverseStages();

    void makeTwiddleTable(int nw);
    void makeCosineTable(int nc);
    static void bitReverse(int n, int* ip, double* a);
    static void complexForward(int n, double* a, const double* w);
    static void complexBackward(int n, double* a, const double* w);
    static void firstStage(int n, double* a, const double* w);
    static void middleStage(int n, int l, double* a, const double* w);
    static void realForwardPost(int n, double* a, int nc, const double* c);
    static void realBackwardPre(int n, double* a, int nc, const double* c);

    size_t size = 0;
    std::unique_ptr<int[]> bitReversalTable;
    std::unique_ptr<double[]> trigTable;
    std::unique_ptr<double[]> workBuffer;
    float inverseScale = 0.0f;
};

// The transform's kernels (OouraFFTProcessorKernels.cpp), over the n values of
// a in place with the processor's bit-reversal table ip and trigonometric
// table w: the real forward transform, the real inverse (without the 1/n
// scale), and the permutation of n values into bit-reversed order (ip as
// working space) that the tables are made with.
VANTOR_KERNEL_ENTRIES(void realForwardTransform(int n, double* a, int* ip, const double* w);
                      void realInverseTransform(int n, double* a, int* ip, const double* w);
                      void bitReverseOrder(int n, int* ip, double* a);)

} // namespace Vantor
