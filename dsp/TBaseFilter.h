#pragma once

#include "core/String.h"
#include "dsp/PerSampleBlock.h"

#include <memory>

namespace Vantor
{

// Coefficients of one filter section: analog prototype (index = power of s)
// and digital design (index = power of z^-1), order + 1 entries each.
template <typename T>
class TFilterCoefficients
{
public:
    explicit TFilterCoefficients(int order);
    virtual ~TFilterCoefficients() = default;
    TFilterCoefficients(const TFilterCoefficients&) = delete;
    TFilterCoefficients& operator=(const TFilterCoefficients&) = delete;

    virtual void clear();
    // Three lines framed by line feeds: numerator, title with fraction bar,
    // denominator; coefficients printed like "%f" by the library's number text.
    virtual String getDigitalTransferFunctionText();
    // The gain text, when not empty, follows the fraction bar as " Gain = ...".
    virtual String getAnalogTransferFunctionText(const String& gainText);
    virtual String getAnalogTransferFunctionText();

    int order;
    std::unique_ptr<T[]> analogDenominator;
    std::unique_ptr<T[]> analogNumerator;
    std::unique_ptr<T[]> digitalDenominator;
    std::unique_ptr<T[]> digitalNumerator;
};

// A section with input and output histories (entry 1 the previous sample,
// entry 2 the one before). Processing reads the digital arrays; a[0] is
// taken as 1.
template <typename T>
class TBaseFilter : public TFilterCoefficients<T>
{
public:
    // A negative historyOrder means the same as order.
    TBaseFilter(int order, int historyOrder);

    using TFilterCoefficients<T>::getAnalogTransferFunctionText;
    // With the gain figure, printed like "%f", as the gain text.
    String getAnalogTransferFunctionText() override;

    virtual void reset();
    // Copies this section's history length from other; other must hold at
    // least as many entries (sections used together all hold three).
    virtual void copyStateFrom(const TBaseFilter& other);
    // The section's gain figure, which the factoriser divides out of each
    // section's analog numerator.
    virtual T gain() = 0;
    // Magnitude of the digital response at omega radians per sample.
    virtual T getMagnitude(float omega, bool inDecibels);
    virtual void processBlock(const T* input, T* output, int numSamples);
    virtual T processSample(T x) = 0;

    int getHistoryOrder() const { return historyOrder; }
    const T* getInputHistory() const { return inputHistory.get(); }
    const T* getOutputHistory() const { return outputHistory.get(); }
    // Entries 1 and 2 of both histories, for an owner that ran the section's
    // arithmetic in its own loop (historyOrder must be 2).
    void setHistory(T x1, T x2, T y1, T y2)
    {
        inputHistory[1] = x1;
        inputHistory[2] = x2;
        outputHistory[1] = y1;
        outputHistory[2] = y2;
    }

protected:
    // Shifts one sample into both three-entry histories.
    void pushHistory(T x, T y)
    {
        inputHistory[2] = inputHistory[1];
        inputHistory[1] = x;
        outputHistory[2] = outputHistory[1];
        outputHistory[1] = y;
    }

    std::unique_ptr<T[]> inputHistory;
    std::unique_ptr<T[]> outputHistory;
    int historyOrder;
};

// Second order, direct form I. gain() comes from the analog roots.
template <typename T>
class TBiquadraticFilter : public TBaseFilter<T>
{
public:
    TBiquadraticFilter() : TBaseFilter<T>(2, -1) {}
    T gain() override;
    T getMagnitude(float omega, bool inDecibels) override;
    void processBlock(const T* input, T* output, int numSamples) override;
    T processSample(T x) override;
};

template <typename T>
class TBilinearFilter : public TBaseFilter<T>
{
public:
    TBilinearFilter(int order, int historyOrder) : TBaseFilter<T>(order, historyOrder) {}
};

// First order with second-order-sized histories, so that its state can be
// exchanged with a second-order section. gain() is the largest ratio of
// analog numerator to denominator coefficients.
template <typename T>
class TBilinearFilterExtended : public TBilinearFilter<T>
{
public:
    TBilinearFilterExtended() : TBilinearFilter<T>(1, 2) {}
    T gain() override;
    T getMagnitude(float omega, bool inDecibels) override;
    void processBlock(const T* input, T* output, int numSamples) override;
    T processSample(T x) override;
};

// A plain gain: y = x·b[0].
template <typename T>
class TZeroOrderFilter : public TBaseFilter<T>
{
public:
    TZeroOrderFilter() : TBaseFilter<T>(0, -1) {}
    T gain() override { return this->digitalNumerator[0]; }
    void processBlock(const T* input, T* output, int numSamples) override
    {
        runPerSample(*this, input, output, numSamples);
    }
    T processSample(T x) override { return x * this->digitalNumerator[0]; }
};

// Roots of Σ c[k]·x^k (k = 0 .. degree) into roots[0 .. 2·degree − 1] as
// (re, im) pairs, from the polynomial root finder; entries it does not fill
// (above the effective degree, or left open by a failed search) are 0.
// Works in fixed storage for degrees up to maximumRootDegree; higher degrees
// give zeros.
template <typename T>
void computeRoots(const T* coefficients, int degree, T* roots);

constexpr int maximumRootDegree = 8;

extern template class TFilterCoefficients<float>;
extern template class TBaseFilter<float>;
extern template class TBiquadraticFilter<float>;
extern template class TBilinearFilterExtended<float>;
extern template class TZeroOrderFilter<float>;

} // namespace Vantor
