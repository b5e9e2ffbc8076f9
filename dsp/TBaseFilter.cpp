/*
 * Implements the coefficient arrays, transfer-function text, filter state and per-sample
 * processing for first- and second-order filters, and a root finder. TFilterCoefficients owns four
 * arrays of order + 1 coefficients (analog and digital numerator and denominator). TBaseFilter
 * adds input and output histories of historyOrder + 1 entries and runs processBlock through
 * processSample. The biquadratic and bilinear filters read the digital coefficients to filter and
 * to compute magnitude, and read the analog coefficients to compute the gain shown in the analog
 * text. Only float is instantiated.
 */
#include "dsp/TBaseFilter.h"

#include "core/StringBuilder.h"
#include "dsp/FilterFactorizerWrapper.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Vantor
{

namespace
{
// Value-initialised, so every entry starts at zero; a count below 1 gives a null array, which
// clear, reset and copyStateFrom guard against.
template <typename T>
std::unique_ptr<T[]> zeroArray(int count)
{
    return count < 1 ? nullptr : std::unique_ptr<T[]>(new T[size_t(count)]());
}

// Modulus of one root stored as an adjacent (re, im) pair; for example (3, 4) gives 5.
template <typename T>
T magnitudeOf(const T* root)
{
    return std::sqrt(root[0] * root[0] + root[1] * root[1]);
}
} // namespace

template <typename T>
TFilterCoefficients<T>::TFilterCoefficients(int o)
    : order(o),
      analogDenominator(zeroArray<T>(o + 1)),
      analogNumerator(zeroArray<T>(o + 1)),
      digitalDenominator(zeroArray<T>(o + 1)),
      digitalNumerator(zeroArray<T>(o + 1))
{
}

template <typename T>
void TFilterCoefficients<T>::clear()
{
    // Here order + 1 < 1 means zeroArray returned null for every array, so filling would write
    // through null pointers.
    if (order + 1 < 1)
        return;
    for (auto* a : {analogDenominator.get(), analogNumerator.get(), digitalDenominator.get(), digitalNumerator.get()})
        std::fill(a, a + order + 1, T(0));
}

namespace
{
// One side of a transfer function: the terms for k = 0 .. order joined by " + ".
template <typename T>
std::string polynomialLine(const T* c, int order, bool analog)
{
    std::string line;
    char number[64];
    // Term k is c[k], followed by *s or *s^k (analog) or *z^-k (digital) for k > 0, so order 2
    // analog reads c0 + c1*s + c2*s^2.
    for (int k = 0; k <= order; ++k)
    {
        if (k > 0)
            line += " + ";
        NumberText::formatDouble(number, sizeof(number), static_cast<double>(c[k]), "%f");
        line += number;
        if (k == 0)
            continue;
        if (analog && k == 1)
        {
            line += "*s";
            continue;
        }
        line += analog ? "*s^" : "*z^-";
        NumberText::formatInteger(number, sizeof(number), k, "%d");
        line += number;
    }
    return line;
}

String transferFunctionText(const char* title, const std::string& numeratorLine, const std::string& denominatorLine,
                            const String& gainText)
{
    const std::string titleText(title);
    // The indent is as wide as the title, so both polynomial lines start under the fraction bar;
    // the bar is as long as the longer line.
    const std::string indent(titleText.size(), ' ');
    const std::string bar(std::max(numeratorLine.size(), denominatorLine.size()), '-');
    StringBuilder text;
    text.append("\n");
    text.append((indent + numeratorLine + "\n").c_str());
    text.append((titleText + bar).c_str());
    // The digital text passes an empty String, so only the analog text carries a gain after the
    // bar.
    if (!gainText.isNull() && !gainText.isEmpty())
    {
        text.append(" Gain = ");
        text.append(gainText.getBytes());
    }
    text.append("\n");
    text.append((indent + denominatorLine + "\n").c_str());
    return text.toString();
}
} // namespace

template <typename T>
String TFilterCoefficients<T>::getDigitalTransferFunctionText()
{
    return transferFunctionText("Digital Filter TF = ", polynomialLine(digitalNumerator.get(), order, false),
                                polynomialLine(digitalDenominator.get(), order, false), String());
}

template <typename T>
String TFilterCoefficients<T>::getAnalogTransferFunctionText(const String& gainText)
{
    return transferFunctionText("Analog Filter TF = ", polynomialLine(analogNumerator.get(), order, true),
                                polynomialLine(analogDenominator.get(), order, true), gainText);
}

template <typename T>
String TFilterCoefficients<T>::getAnalogTransferFunctionText()
{
    return getAnalogTransferFunctionText(String());
}

template <typename T>
String TBaseFilter<T>::getAnalogTransferFunctionText()
{
    char number[64];
    // The gain from this filter's gain() is formatted and written after the bar.
    NumberText::formatDouble(number, sizeof(number), static_cast<double>(gain()), "%f");
    return TFilterCoefficients<T>::getAnalogTransferFunctionText(String(number));
}

template <typename T>
TBaseFilter<T>::TBaseFilter(int o, int history) : TFilterCoefficients<T>(o), historyOrder(history < 0 ? o : history)
{
    inputHistory = zeroArray<T>(historyOrder + 1);
    outputHistory = zeroArray<T>(historyOrder + 1);
}

template <typename T>
void TBaseFilter<T>::reset()
{
    if (historyOrder + 1 < 1)
        return;
    std::fill(inputHistory.get(), inputHistory.get() + historyOrder + 1, T(0));
    std::fill(outputHistory.get(), outputHistory.get() + historyOrder + 1, T(0));
}

template <typename T>
void TBaseFilter<T>::copyStateFrom(const TBaseFilter& other)
{
    // Self-copies are skipped, and so are sources whose history is shorter than this one; only
    // this filter's historyOrder + 1 entries are copied.
    if (&other == this || historyOrder + 1 < 1 || other.historyOrder < historyOrder)
        return;
    std::copy(other.inputHistory.get(), other.inputHistory.get() + historyOrder + 1, inputHistory.get());
    std::copy(other.outputHistory.get(), other.outputHistory.get() + historyOrder + 1, outputHistory.get());
}

template <typename T>
T TBaseFilter<T>::getMagnitude(float, bool)
{
    // Filters without their own magnitude formula report zero.
    return T(0);
}

template <typename T>
void TBaseFilter<T>::processBlock(const T* input, T* output, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
        output[i] = processSample(input[i]);
}

// ---- second order ----------------------------------------------------------

template <typename T>
T TBiquadraticFilter<T>::processSample(T x)
{
    const T* a = this->digitalDenominator.get();
    const T* b = this->digitalNumerator.get();
    const T* xh = this->inputHistory.get();
    const T* yh = this->outputHistory.get();
    const T y = ((xh[1] * b[1] + x * b[0]) + b[2] * xh[2]) - a[1] * yh[1] - a[2] * yh[2];
    this->pushHistory(x, y);
    return y;
}

template <typename T>
void TBiquadraticFilter<T>::processBlock(const T* input, T* output, int numSamples)
{
    runPerSample(*this, input, output, numSamples);
}

template <typename T>
T TBiquadraticFilter<T>::gain()
{
    const T* nb = this->analogNumerator.get();
    const T* na = this->analogDenominator.get();
    // With a constant numerator the gain is the ratio of constant terms, for example 2 / 4 = 0.5.
    if (nb[2] == T(0) && nb[1] == T(0))
        return nb[0] / na[0];
    // Numerator degree; the numerator and denominator roots are paired in order, and each factor
    // is their magnitude ratio with a floor of 1. For example, magnitudes 2 over 4 give max(1,
    // 0.5) = 1.
    const int d = nb[2] != T(0) ? 2 : 1;
    T zb[2 * 2] = {};
    T za[2 * 2] = {};
    computeRoots(nb, d, zb);
    computeRoots(na, this->order, za);
    const T g1 = std::max(T(1), magnitudeOf(zb) / magnitudeOf(za));
    const T g2 = d == 2 ? std::max(T(1), magnitudeOf(zb + 2) / magnitudeOf(za + 2)) : T(1);
    T g = g1 * g2;
    // A zero top numerator coefficient leaves the product unscaled.
    if (nb[this->order] != T(0))
        g = g * nb[this->order];
    return g;
}

template <typename T>
T TBiquadraticFilter<T>::getMagnitude(float omega, bool inDecibels)
{
    // Unlike processSample, these coefficients are normalised by a0 before use.
    const T a0 = this->digitalDenominator[0];
    const T a1 = this->digitalDenominator[1] / a0, a2 = this->digitalDenominator[2] / a0;
    const T b0 = this->digitalNumerator[0] / a0, b1 = this->digitalNumerator[1] / a0,
            b2 = this->digitalNumerator[2] / a0;
    const T s = std::sin(omega / 2.0f);
    const T phi = T(4) * s * s;
    // n and d are the squared magnitudes of numerator and denominator at omega, with phi = 4
    // sin²(omega/2). At omega = 0, phi = 0 and n = (b0 + b1 + b2)²; at omega = pi they reduce to
    // (b0 − b1 + b2)².
    const T n = (b0 + b1 + b2) * (b0 + b1 + b2) + phi * (phi * b0 * b2 - (b1 * (b0 + b2) + T(4) * b0 * b2));
    const T d = (T(1) + a1 + a2) * (T(1) + a1 + a2) + phi * (phi * a2 - (a1 * (T(1) + a2) + T(4) * a2));
    // n and d are power ratios, so 10·log10 gives decibels, and 10^(db/20) gives the linear
    // magnitude sqrt(n/d).
    const T db = T(10) * std::log10(n) - T(10) * std::log10(d);
    return inDecibels ? db : std::pow(T(10), T(0.05) * db);
}

// ---- first order -----------------------------------------------------------

template <typename T>
T TBilinearFilterExtended<T>::processSample(T x)
{
    const T* a = this->digitalDenominator.get();
    const T* b = this->digitalNumerator.get();
    const T* xh = this->inputHistory.get();
    const T* yh = this->outputHistory.get();
    // First-order difference equation, with coefficients used as stored and a[0] not read.
    const T y = (xh[1] * b[1] + x * b[0]) - a[1] * yh[1];
    // Entry 2 is carried along as in a second-order section.
    this->pushHistory(x, y);
    return y;
}

template <typename T>
void TBilinearFilterExtended<T>::processBlock(const T* input, T* output, int numSamples)
{
    runPerSample(*this, input, output, numSamples);
}

template <typename T>
T TBilinearFilterExtended<T>::gain()
{
    // Takes the largest-magnitude ratio of analog numerator to denominator coefficients, keeping
    // its sign. For example, numerator {1, 0} over denominator {1, 2} gives ratios 1 and 0, so the
    // gain is 1.
    T best = T(0);
    for (int k = 0; k <= this->order; ++k)
    {
        const T r = this->analogNumerator[k] / this->analogDenominator[k];
        if (std::fabs(r) > std::fabs(best))
            best = r;
    }
    return best;
}

template <typename T>
T TBilinearFilterExtended<T>::getMagnitude(float omega, bool inDecibels)
{
    const T a0 = this->digitalDenominator[0];
    const T a1 = this->digitalDenominator[1] / a0;
    const T b0 = this->digitalNumerator[0] / a0, b1 = this->digitalNumerator[1] / a0;
    const T c = std::cos(omega);
    // r is the squared magnitude at omega. The signed square root keeps a negative r, which can
    // come from rounding, from becoming NaN.
    const T r = (b1 * b1 + b0 * b0 + T(2) * b0 * b1 * c) / (a1 * a1 + T(1) + T(2) * a1 * c);
    const T m = (r >= T(0) ? T(1) : T(-1)) * std::sqrt(std::fabs(r));
    return inDecibels ? T(20) * std::log10(m) : m;
}

// ---- roots -----------------------------------------------------------------

template <typename T>
void computeRoots(const T* coefficients, int degree, T* roots)
{
    // A degree of zero or less leaves roots untouched; any larger degree first zeroes 2·degree
    // entries.
    if (degree <= 0)
        return;
    std::fill(roots, roots + 2 * degree, T(0));
    // Degrees above maximumRootDegree return all-zero roots.
    if (degree > maximumRootDegree)
        return;
    int effective = degree;
    // Trailing zero coefficients lower the degree. For example, {1, 2, 0} at degree 2 solves
    // degree 1 and leaves the second root pair at zero.
    while (effective > 0 && coefficients[effective] == T(0))
        --effective;
    if (effective == 0)
        return;
    // The solver works in float whatever T is.
    float work[maximumRootDegree + 1];
    float found[2 * maximumRootDegree] = {};
    for (int k = 0; k <= effective; ++k)
        work[k] = static_cast<float>(coefficients[k]);
    findPolynomialRoots(work, found, effective);
    for (int k = 0; k < 2 * effective; ++k)
        roots[k] = static_cast<T>(found[k]);
}

template class TFilterCoefficients<float>;
template class TBaseFilter<float>;
template class TBiquadraticFilter<float>;
template class TBilinearFilterExtended<float>;
template class TZeroOrderFilter<float>;
template void computeRoots<float>(const float*, int, float*);

} // namespace Vantor
