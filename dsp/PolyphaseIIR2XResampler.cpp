/*
 * Designs the elliptic half-band allpass coefficients of a 2x stage and runs up- and down-samplers
 * built from them. A prototype gives a section count n, then 2n coefficients are computed and
 * dealt alternately to branches A and B. The resampler stores them as interleaved {A, B} pairs,
 * sizes four per-channel state arrays the same way and estimates the group delay from the
 * branches. The process methods only check their counts before handing coefficients and the
 * caller's state to the dispatched section kernels.
 */
#include "dsp/PolyphaseIIR2XResampler.h"

#include "dsp/KernelDispatch.h"
#include "dsp/Polynomial.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <utility>

namespace Vantor
{

namespace
{

constexpr double pi = 3.14159265358979323846;

// q^exponent by repeated squaring over the bits of the exponent.
double integerPower(double q, unsigned exponent)
{
    // For example, exponent 5 (binary 101): result takes base q, then base q^4, giving q^5.
    double result = 1.0;
    double base = q;
    while (exponent != 0)
    {
        if ((exponent & 1u) != 0)
            result *= base;
        base *= base;
        exponent >>= 1;
    }
    return result;
}

// Modulus k and nome q of the elliptic half-band design for a transition band.
void computeModulusAndNome(double transitionBand, double& k, double& q)
{
    const double t = std::tan((1.0 - 2.0 * transitionBand) * pi / 4.0);
    k = t * t;
    const double r = std::pow(1.0 - k * k, 0.25);
    const double e = (1.0 - r) * 0.5 / (r + 1.0);
    const double e4 = (e * e) * (e * e);
    q = ((((e4 * 150.0 + 15.0) * e4 + 2.0) * e4 + 1.0) * e);
}

} // namespace

int computePolyphaseIIRSectionCount(double transitionBand, double attenuation, int coefficientCount)
{
    // Written negated so that a NaN transition band is refused too.
    if (!(transitionBand > 0.0 && transitionBand < 0.5))
        return 0;
    if (coefficientCount < 0 || coefficientCount > maxPolyphaseIIRSections)
        return 0;
    // An explicit count skips the attenuation and the whole order estimate.
    if (coefficientCount > 0)
        return coefficientCount;
    if (!(attenuation > 0.0) || !std::isfinite(attenuation))
        return 0;

    double k = 0.0, q = 0.0;
    computeModulusAndNome(transitionBand, k, q);

    const double p = std::pow(10.0, -attenuation / 10.0);
    const double a = p / (1.0 - p);
    const double exactOrder = std::log(a * a * 0.0625) / std::log(q);

    // The order must stay a sane integer before it is truncated.
    if (!(exactOrder <= 4.0 * maxPolyphaseIIRSections + 1.0))
        return 0;

    // A tiny attenuation gives an order of 1 or less: the smallest design meets it.
    int order = exactOrder > 1.0 ? static_cast<int>(exactOrder) : 1;
    // The order is forced odd: an exact order of 9.7 truncates to 9 and stays, while 10.2
    // truncates to 10 and becomes 11.
    if (order % 2 == 0)
        ++order;
    if (order == 1)
        return 2;

    // For example, order 11: m = 5 rounds up to 6, and n = 3 rounds up to 4 sections per branch;
    // designPolyphaseIIRBranches then uses order 4n + 1 = 17.
    int m = (order - 1) / 2;
    m += m % 2;
    int n = m / 2;
    n += n % 2;
    return std::min(n, maxPolyphaseIIRSections);
}

double computePolyphaseIIRCoefficient(int index, double k, double q, int order)
{
    const double c = index + 1;
    const double n = order;

    // Both series converge very fast for a nome below 1; the iteration cap
    // only keeps nonsense arguments from looping forever.
    constexpr unsigned maxTerms = 10000;

    double s1 = 0.0;
    for (unsigned j = 0; j < maxTerms; ++j)
    {
        const double sign = (j % 2 == 0) ? 1.0 : -1.0;
        const double term = sign * integerPower(q, j * (j + 1)) * std::sin((2.0 * j + 1.0) * c * pi / n);
        s1 += term;
        // Stops once a term is no larger than 1e-100 or is NaN, since the un-negated test is false
        // for both.
        if (!(std::abs(term) > 1e-100))
            break;
    }

    double s2 = 0.0;
    for (unsigned j = 1; j < maxTerms; ++j)
    {
        const double sign = (j % 2 == 0) ? 1.0 : -1.0;
        const double term = sign * integerPower(q, j * j) * std::cos(2.0 * j * c * pi / n);
        s2 += term;
        if (!(std::abs(term) > 1e-100))
            break;
    }

    const double num = std::pow(q, 0.25) * s1;
    const double den = s2 + 0.5;
    const double w = num / den;
    const double w2 = w * w;
    const double x = std::sqrt((1.0 - w2 / k) * (1.0 - w2 * k)) / (1.0 + w2);
    return (1.0 - x) / (1.0 + x);
}

PolyphaseIIRBranches designPolyphaseIIRBranches(double transitionBand, double attenuation, int coefficientCount)
{
    PolyphaseIIRBranches result;
    const int n = computePolyphaseIIRSectionCount(transitionBand, attenuation, coefficientCount);
    if (n < 1)
        return result;

    double k = 0.0, q = 0.0;
    computeModulusAndNome(transitionBand, k, q);
    // The order comes from the section count actually used, so an explicit coefficientCount gets
    // its matching order too.
    const int order = 4 * n + 1;

    std::vector<double> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    for (int i = 0; i < 2 * n; ++i)
    {
        const double coefficient = computePolyphaseIIRCoefficient(i, k, q, order);
        // One non-finite coefficient returns the empty result, whose isValid() is false.
        if (!std::isfinite(coefficient))
            return result; // refused: never hand out a NaN design
        // Indices alternate branches: for n = 3, indices 0, 2 and 4 fill A[0..2], and 1, 3 and 5
        // fill B[0..2].
        if (i % 2 == 0)
            a[static_cast<size_t>(i / 2)] = coefficient;
        else
            b[static_cast<size_t>((i - 1) / 2)] = coefficient;
    }

    result.branchA = std::move(a);
    result.branchB = std::move(b);
    return result;
}

float computePolyphaseIIRGroupDelay(const double* branchA, const double* branchB, int sectionCount)
{
    // Each section is the allpass (a + z^-2) / (1 + a z^-2); na/da and nb/db gather the products
    // of each branch's numerators and denominators, starting from one.
    Polynomial<double> na = Polynomial<double>::one(), da = na, nb = na, db = na;
    for (int s = 0; s < sectionCount; ++s)
    {
        const double numeratorA[] = {branchA[s], 0.0, 1.0};
        const double denominatorA[] = {1.0, 0.0, branchA[s]};
        const double numeratorB[] = {branchB[s], 0.0, 1.0};
        const double denominatorB[] = {1.0, 0.0, branchB[s]};
        na = na * Polynomial<double>(numeratorA, 2);
        da = da * Polynomial<double>(denominatorA, 2);
        nb = nb * Polynomial<double>(numeratorB, 2);
        db = db * Polynomial<double>(denominatorB, 2);
    }

    const double delayTerm[] = {0.0, 1.0};
    // A + z^-1 B over one denominator is (na db + z^-1 nb da) / (da db); the overall 1/2 is left
    // out because it does not move the phase.
    const Polynomial<double> numerator = na * db + Polynomial<double>(delayTerm, 1) * nb * da;
    const Polynomial<double> denominator = da * db;
    const double scale = denominator[0];

    // The phase at one low frequency, 1e-4 cycles per sample, divided by omega approximates the
    // delay near DC.
    const double omega = 2.0 * pi * 1e-4;
    auto evaluate = [omega, scale](const Polynomial<double>& p)
    {
        std::complex<double> sum(0.0, 0.0);
        for (int i = 0; i <= p.getDegree(); ++i)
            sum += (p[i] / scale) * std::polar(1.0, -omega * i);
        return sum;
    };

    const std::complex<double> h = evaluate(numerator) / evaluate(denominator);
    return static_cast<float>(-std::atan2(h.imag(), h.real()) / omega);
}

template <typename T>
BasePolyphaseIIR2XResampler<T>::BasePolyphaseIIR2XResampler(const T* branchA, const T* branchB, int n)
    : coefficientCount(n)
{
    // Section s's A and B coefficients sit at 2s and 2s + 1, the pair layout the kernels load as
    // one vector.
    coefficients.resize(2 * n);
    for (int s = 0; s < n; ++s)
    {
        coefficients.data[2 * s] = branchA[s];
        coefficients.data[2 * s + 1] = branchB[s];
    }
    for (auto* state : {&inputState0, &outputState0, &inputState1, &outputState1})
        state->resize(2 * n);

    // The delay estimate takes doubles, so the branches are copied whatever T is.
    std::vector<double> a(branchA, branchA + n), b(branchB, branchB + n);
    groupDelay = computePolyphaseIIRGroupDelay(a.data(), b.data(), n);
}

template <typename T, int N>
void PolyphaseIIR2XResampler<T, N>::clearBuffers()
{
    // Zeroes only the four state arrays; the size check keeps memset off an empty buffer.
    for (auto* state : {&this->inputState0, &this->outputState0, &this->inputState1, &this->outputState1})
        if (state->size > 0)
            std::memset(static_cast<void*>(state->data), 0, sizeof(T) * static_cast<size_t>(state->size));
}

template <typename T, int N>
void PolyphaseIIR2XResampler<T, N>::clearCoefficients()
{
    if (this->coefficients.size > 0)
        std::memset(static_cast<void*>(this->coefficients.data), 0,
                    sizeof(T) * static_cast<size_t>(this->coefficients.size));
}

template <typename T, int N>
void PolyphaseIIR2XUpsampler<T, N>::process(const T* input, T* output, int numSamples, T* inputState, T* outputState)
{
    const int n = this->coefficientCount;
    // An empty call or a refused zero-section design leaves output and state untouched.
    if (numSamples < 1 || n < 1)
        return;

    VANTOR_KERNEL(upsampleHalfBand)(n, this->coefficients.data, inputState, outputState, numSamples, input, output);
}

template <typename T, int N>
void PolyphaseIIR2XDownsampler<T, N>::process(T* input, T* output, int numSamples, T* inputState, T* outputState)
{
    const int n = this->coefficientCount;
    // Only whole pairs are processed: numSamples 7 gives 3 pairs and 3 outputs, and numSamples 1
    // returns at once.
    const int numPairs = numSamples / 2;
    if (numPairs < 1 || n < 1)
        return;

    // input is passed both as the feed and as the work space between section groups, which is why
    // it is not const.
    VANTOR_KERNEL(downsampleHalfBand)(n, this->coefficients.data, inputState, outputState, numPairs, input, output);
}

template class BasePolyphaseIIR2XResampler<double>;
template class PolyphaseIIR2XResampler<double, 1>;
template class PolyphaseIIR2XUpsampler<double, 1>;
template class PolyphaseIIR2XDownsampler<double, 1>;

} // namespace Vantor
