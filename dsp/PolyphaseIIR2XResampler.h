#pragma once

#include "core/AlignedBuffer.h"
#include "dsp/KernelDispatch.h"

#include <vector>

namespace Vantor
{

// Design record of one 2x half-band stage.
template <typename T>
struct PolyphaseIIRPrototype
{
    T transitionBand = T(0);  // normalised transition bandwidth, inside (0, 0.5)
    T attenuation = T(0);     // stop-band attenuation in dB; read only when coefficientCount is 0
    int coefficientCount = 0; // allpass sections per branch; 0 derives it from the attenuation

    bool operator==(const PolyphaseIIRPrototype& other) const
    {
        return transitionBand == other.transitionBand && attenuation == other.attenuation &&
               coefficientCount == other.coefficientCount;
    }
};

// Largest number of allpass sections per branch a design may ask for. Far
// above any useful half-band filter; it keeps a huge attenuation from turning
// into an absurd allocation or an overflowing order.
constexpr int maxPolyphaseIIRSections = 64;

// Sections per branch for a prototype, or 0 when the prototype is refused:
// a transition band outside (0, 0.5), a negative or too large count, or a
// derived count without a positive finite attenuation.
int computePolyphaseIIRSectionCount(double transitionBand, double attenuation, int coefficientCount);

// One allpass coefficient of the elliptic half-band design of the given order
// (k and q are the design's modulus and nome).
double computePolyphaseIIRCoefficient(int index, double k, double q, int order);

// The two branches of one designed stage; empty when the prototype is refused.
struct PolyphaseIIRBranches
{
    std::vector<double> branchA;
    std::vector<double> branchB;

    int getSectionCount() const { return static_cast<int>(branchA.size()); }
    bool isValid() const { return !branchA.empty(); }
};

PolyphaseIIRBranches designPolyphaseIIRBranches(double transitionBand, double attenuation, int coefficientCount);

template <typename T>
PolyphaseIIRBranches designPolyphaseIIRBranches(const PolyphaseIIRPrototype<T>& prototype)
{
    return designPolyphaseIIRBranches(static_cast<double>(prototype.transitionBand),
                                      static_cast<double>(prototype.attenuation), prototype.coefficientCount);
}

// Delay, in samples of the higher rate, of the half-band filter
// H(z) = (A(z^2) + z^-1 B(z^2)) / 2 near DC.
float computePolyphaseIIRGroupDelay(const double* branchA, const double* branchB, int sectionCount);

// The section loops of the up- and down-sampler's process
// (PolyphaseIIR2XResamplerKernels.cpp) over n sections in the pair layout
// below. Their vectors are the build's: two lanes hold branches A and B of one
// section (SSE2, the baseline build); in the x86-64-v3 build four lanes hold
// two sections where a group of sections is large enough and the call long
// enough (AVX). Both give identical results; the wider one is faster over
// long calls, the narrower one over short ones.
VANTOR_KERNEL_ENTRIES(void upsampleHalfBand(int n, const double* coefficients, double* inputState, double* outputState,
                                            int numSamples, const double* input, double* output);
                      void downsampleHalfBand(int n, const double* coefficients, double* inputState,
                                              double* outputState, int numPairs, double* input, double* output);)

// Stage data shared by the up- and down-sampler. Coefficients and states are
// stored as pairs {branch A, branch B} per section so that both branches run
// as the two lanes of one vector.
template <typename T>
class BasePolyphaseIIR2XResampler
{
public:
    float getGroupDelay() const { return groupDelay; }
    int getCoefficientCount() const { return coefficientCount; }
    const T* getCoefficients() const { return coefficients.data; }

    // Per-channel section state (channel 0: mono path and left, 1: right).
    T* getInputState(int channel) { return channel == 0 ? inputState0.data : inputState1.data; }
    T* getOutputState(int channel) { return channel == 0 ? outputState0.data : outputState1.data; }

protected:
    BasePolyphaseIIR2XResampler(const T* branchA, const T* branchB, int n);

    float groupDelay = 0.0f;
    int coefficientCount;
    AlignedBuffer<T> coefficients;
    AlignedBuffer<T> inputState0, outputState0, inputState1, outputState1;
};

template <typename T, int N>
class PolyphaseIIR2XResampler : public BasePolyphaseIIR2XResampler<T>
{
public:
    virtual void clearBuffers();
    virtual void clearCoefficients();
    virtual void setBlockSize(int) {}
    virtual ~PolyphaseIIR2XResampler() = default;

protected:
    using BasePolyphaseIIR2XResampler<T>::BasePolyphaseIIR2XResampler;
};

// Doubles the rate: L input samples become 2L output samples.
template <typename T, int N>
class PolyphaseIIR2XUpsampler final : public PolyphaseIIR2XResampler<T, N>
{
public:
    PolyphaseIIR2XUpsampler(const T* branchA, const T* branchB, int n)
        : PolyphaseIIR2XResampler<T, N>(branchA, branchB, n)
    {
    }

    // input and output must not overlap; output holds 2 * numSamples values.
    void process(const T* input, T* output, int numSamples, T* inputState, T* outputState);
};

// Halves the rate: 2M input samples (used as work space) become M output samples.
template <typename T, int N>
class PolyphaseIIR2XDownsampler final : public PolyphaseIIR2XResampler<T, N>
{
public:
    PolyphaseIIR2XDownsampler(const T* branchA, const T* branchB, int n)
        : PolyphaseIIR2XResampler<T, N>(branchA, branchB, n)
    {
    }

    // numSamples is even; the output may be the input buffer itself.
    void process(T* input, T* output, int numSamples, T* inputState, T* outputState);
};

extern template class BasePolyphaseIIR2XResampler<double>;
extern template class PolyphaseIIR2XResampler<double, 1>;
extern template class PolyphaseIIR2XUpsampler<double, 1>;
extern template class PolyphaseIIR2XDownsampler<double, 1>;

} // namespace Vantor
