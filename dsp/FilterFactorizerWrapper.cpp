/*
 * Splits a filter's analog transfer function into a cascade of first- and second-order sections
 * and runs it, crossfading when a rebuild moves the roots far or changes how zeros pair with
 * poles. A Laguerre root finder, restarting from points of a shared atomic generator, deflates
 * copies of the numerator and denominator. The roots are sorted by magnitude and zeros are paired
 * with poles. Each real pole or conjugate pole pair becomes one section, whose gain is normalised
 * before it is discretised bilinearly. Sections come from fixed pools: a new cascade is built in
 * otherSections while currentSections runs, then the two arrays are swapped, so otherSections
 * holds the old cascade that processFading blends out. Each process call first takes any new
 * prototype, then runs the fade, a wavefront kernel over a plan copied from the sections, or the
 * sections block by block.
 */
#include "dsp/FilterFactorizerWrapper.h"

#include "dsp/KernelDispatch.h"

#include "dsp/VectorOperations.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <utility>

namespace Vantor
{

// ---- restart points --------------------------------------------------------

namespace
{
// Shared by every caller. The update below goes through compare-exchange, so concurrent callers
// each advance the state to a distinct value.
std::atomic<std::uint32_t> randomState{1u};
} // namespace

// Returns a value in 0 .. 32767, taken from bits 16 to 30 of the new state; the restart in
// findPolynomialRoots maps it onto [-1, 1].
int nextRootFinderRandom()
{
    // Linear congruential generator with the classic 15-bit output.
    std::uint32_t s = randomState.load(std::memory_order_relaxed);
    std::uint32_t next;
    // compare_exchange_weak reloads s when another thread advanced the state first, or when it
    // fails spuriously, so the step is retried from the fresh value.
    do
        next = s * 214013u + 2531011u;
    while (!randomState.compare_exchange_weak(s, next, std::memory_order_relaxed));
    return static_cast<int>((next >> 16) & 0x7fffu);
}

// Makes the restart points repeatable. The store is relaxed, so it orders nothing else.
void seedRootFinderRandom(unsigned seed)
{
    randomState.store(seed, std::memory_order_relaxed);
}

// ---- root finder -----------------------------------------------------------

namespace
{
using Complex = std::complex<float>;

// Squared modulus, used for comparisons so that no square root is taken.
float norm2(Complex z)
{
    return z.real() * z.real() + z.imag() * z.imag();
}

Complex multiply(Complex a, Complex b)
{
    // Plain product: no special handling of infinities, same as a hand-written one.
    return Complex(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real());
}

// Quotient through the conjugate: a·conj(b) / |b|².
Complex divide(Complex a, Complex b)
{
    const float d = norm2(b);
    return Complex((a.real() * b.real() + a.imag() * b.imag()) / d, (a.imag() * b.real() - a.real() * b.imag()) / d);
}

// p(z) with coefficients c[lo .. hi] (c[lo] the constant term).
Complex evaluate(const float* c, int lo, int hi, Complex z)
{
    // Horner's rule from c[hi] down. For example, with c = {1, 2, 3}, lo 0, hi 2 and z = 1: 3
    // becomes 3·1 + 2 = 5, which becomes 5·1 + 1 = 6.
    Complex p(c[hi], 0.0f);
    for (int i = hi - 1; i >= lo; --i)
        p = multiply(p, z) + Complex(c[i], 0.0f);
    return p;
}

// Starting relative perturbation for the stopping test. It grows by √2 each step and returns to
// this value on every restart.
constexpr float initialEpsilon = 5.9604645e-14f;
} // namespace

// Finds the roots of c[0] + c[1]·z + … + c[degree]·z^degree and writes them as (re, im) pairs, so
// roots needs room for 2·degree floats. It returns the degree left after trailing zero
// coefficients are dropped: 0 for degree 0, and -1 for a negative degree or an exhausted step
// budget. c is deflated in place, so callers pass a copy.
int findPolynomialRoots(float* c, float* roots, int degree)
{
    if (degree < 1)
        return degree < 0 ? -1 : 0;
    // At most 1000 Laguerre steps per degree over the whole search; restarts do not refill the
    // budget.
    int budget = degree * 1000;
    int n = degree;
    // Zero leading coefficients lower the true degree. For example, degree 4 with c[4] = c[3] = 0
    // searches a quadratic.
    while (n > 0 && c[n] == 0.0f)
        --n;

    int lo = 0;
    int found = 0;
    // Each zero constant term is a root at the origin. lo skips that coefficient instead of
    // shifting the array, so the remaining polynomial is c[lo .. n].
    while (lo < n && c[lo] == 0.0f)
    {
        roots[2 * found] = 0.0f;
        roots[2 * found + 1] = 0.0f;
        ++found;
        ++lo;
    }
    // m is the degree used in Laguerre's formula. It drops by 1 or 2 at each deflation.
    float m = static_cast<float>(n - lo);

    // Degrees above two go through the iterative search; the last one or two roots come from the
    // closed forms below.
    while (n - lo > 2)
    {
        // Cauchy bound: every root has modulus below r = 1 + max|c[i]/c[n]|. An iterate with |z|²
        // above 4·r², that is beyond twice that radius, is abandoned.
        float bound = 0.0f;
        for (int i = lo; i < n; ++i)
            bound = std::max(bound, std::fabs(c[i]) / std::fabs(c[n]));
        const float r = 1.0f + bound;
        const float limit = 4.0f * r * r;

        // The first search starts at the origin; only restarts use the random points.
        float x = 0.0f, y = 0.0f;
        float eps = initialEpsilon;
        int iterations = 0;
        auto restart = [&]
        {
            // A restart lands on the real axis at a point in [-1, 1]: 0 maps to -1 and 32767 maps
            // to 1.
            x = 2.0f * static_cast<float>(nextRootFinderRandom()) / 32767.0f - 1.0f;
            y = 0.0f;
            eps = initialEpsilon;
            iterations = 0;
        };

        for (;;)
        {
            const Complex z(x, y);
            // One Horner pass yields p(z), p'(z) as d1, and p''(z)/2 as d2.
            Complex p(c[n], 0.0f), d1(0.0f, 0.0f), d2(0.0f, 0.0f);
            for (int i = n - 1; i >= lo; --i)
            {
                d2 = multiply(d2, z) + d1;
                d1 = multiply(d1, z) + p;
                p = multiply(p, z) + Complex(c[i], 0.0f);
            }
            // Stopping test: if scaling x by (1 + eps) changes p by at least |p|, then p(z) is
            // down at rounding level and z is taken as a root.
            const Complex perturbed = evaluate(c, lo, n, Complex((1.0f + eps) * x, y));
            if (norm2(perturbed - p) >= norm2(p))
                break;

            // The budget is checked only after the convergence test, so a search that has just
            // converged still keeps its root.
            if (budget <= 0)
                return -1;
            // After 1000 steps from one start without converging, the search starts afresh with
            // eps reset.
            if (iterations >= 1000)
            {
                restart();
                continue;
            }
            eps = eps * 1.4142135f;
            ++iterations;

            // Laguerre step with the true second derivative (2·d2).
            const Complex second = Complex(2.0f, 0.0f) * d2;
            // Laguerre in G-H form: s = (m−1)·((m−1)·p'² − m·p·p''), and the step is m·p / (p' ±
            // √s).
            const Complex s = Complex(m - 1.0f, 0.0f) *
                              (Complex(m - 1.0f, 0.0f) * multiply(d1, d1) - Complex(m, 0.0f) * multiply(p, second));
            const Complex q = std::sqrt(s);
            const float alignment = d1.real() * q.real() + d1.imag() * q.imag();
            // The sign that makes |p' ± √s| larger is chosen; it gives the smaller step and avoids
            // cancellation.
            const Complex den = alignment >= 0.0f ? d1 + q : d1 - q;
            if (norm2(den) > 0.0f)
            {
                const Complex next = z - divide(Complex(m, 0.0f) * p, den);
                x = next.real();
                y = next.imag();
                --budget;
                // A step beyond twice the root bound, or to a non-finite point, triggers a restart
                // instead of continuing from there.
                if (norm2(next) > limit || !std::isfinite(x) || !std::isfinite(y))
                    restart();
            }
            else
            {
                // A zero denominator gives no step, so the only way on is a restart.
                restart();
            }
        }

        // The root counts as real when y² ≤ eps^1.5·x². Otherwise its conjugate is recorded with
        // it, since the coefficients are real.
        if (y * y <= std::sqrt(eps) * eps * x * x)
        {
            roots[2 * found] = x;
            roots[2 * found + 1] = 0.0f;
            ++found;
            // Synthetic division by (z − x) in place. The quotient ends up in c[lo + 1 .. n] and
            // the remainder in c[lo], which lo then skips.
            for (int i = n - 1; i >= lo; --i)
                c[i] += x * c[i + 1];
            lo += 1;
            m -= 1.0f;
        }
        else
        {
            roots[2 * found] = x;
            roots[2 * found + 1] = y;
            roots[2 * found + 2] = x;
            roots[2 * found + 3] = -y;
            found += 2;
            // Division by the real quadratic z² − 2x·z + (x² + y²), using the same layout. The
            // quotient moves up to c[lo + 2 .. n], the two lowest entries take the remainder, and
            // lo advances by 2.
            const float a = 2.0f * x;
            const float b = -(x * x + y * y);
            for (int i = n - 1; i >= lo; --i)
                c[i] += a * c[i + 1] + (i + 2 <= n ? b * c[i + 2] : 0.0f);
            lo += 2;
            m -= 2.0f;
        }
    }

    // One root left: it solves c[n−1] + c[n]·z = 0.
    if (n - lo == 1)
    {
        roots[2 * found] = -c[n - 1] / c[n];
        roots[2 * found + 1] = 0.0f;
    }
    else if (n - lo == 2)
    {
        // Quadratic formula on the last three coefficients. A negative discriminant gives the
        // conjugate pair with the negative imaginary part first.
        const float a = c[n], b = c[n - 1], c0 = c[n - 2];
        const float d = b * b - 4.0f * a * c0;
        if (d < 0.0f)
        {
            const float re = -b / (2.0f * a);
            const float im = std::sqrt(-d) / (2.0f * a);
            roots[2 * found] = re;
            roots[2 * found + 1] = -im;
            roots[2 * found + 2] = re;
            roots[2 * found + 3] = im;
        }
        else
        {
            const float sd = std::sqrt(d);
            roots[2 * found] = (-b + sd) / (2.0f * a);
            roots[2 * found + 1] = 0.0f;
            roots[2 * found + 2] = (-b - sd) / (2.0f * a);
            roots[2 * found + 3] = 0.0f;
        }
    }
    // n counts every root written, including those at the origin.
    return n;
}

// Bubble sort of (re, im) pairs by modulus. It stops after a pass with no swap, and equal moduli
// keep their order.
void sortRootsByMagnitude(float* roots, int count, bool ascending)
{
    auto magnitude = [roots](int i)
    { return std::sqrt(roots[2 * i] * roots[2 * i] + roots[2 * i + 1] * roots[2 * i + 1]); };
    bool swapped = true;
    while (swapped)
    {
        swapped = false;
        for (int i = 0; i + 1 < count; ++i)
        {
            const bool outOfOrder = ascending ? magnitude(i) > magnitude(i + 1) : magnitude(i) < magnitude(i + 1);
            if (outOfOrder)
            {
                std::swap(roots[2 * i], roots[2 * i + 2]);
                std::swap(roots[2 * i + 1], roots[2 * i + 3]);
                swapped = true;
            }
        }
    }
}

// Expands the product of (s − r) over count complex roots into count + 1 coefficients, with the
// constant term at index 0 and real and imaginary parts in separate arrays. For example, roots 1
// and 2 give 2, −3, 1.
void polynomialFromRoots(float* real, float* imag, const float* roots, int count)
{
    real[0] = 1.0f;
    imag[0] = 0.0f;
    for (int k = 1; k <= count; ++k)
    {
        real[k] = 0.0f;
        imag[k] = 0.0f;
    }
    // Multiply by (s − r) one root at a time: new[k] = old[k − 1] − r·old[k],
    // from the top down so that old values are read before they are replaced.
    for (int j = 0; j < count; ++j)
    {
        const float rr = roots[2 * j], ri = roots[2 * j + 1];
        for (int k = j + 1; k >= 1; --k)
        {
            const float nr = real[k - 1] - (rr * real[k] - ri * imag[k]);
            const float ni = imag[k - 1] - (rr * imag[k] + ri * real[k]);
            real[k] = nr;
            imag[k] = ni;
        }
        // The constant term has no lower coefficient to take over, so it only becomes −r·old[0].
        const float nr = -(rr * real[0] - ri * imag[0]);
        const float ni = -(rr * imag[0] + ri * real[0]);
        real[0] = nr;
        imag[0] = ni;
    }
}

// Returns the index of a non-real root whose real part equals root[0] and whose imaginary part is
// exactly −root[1], or -1 if there is none. If several match, the last one wins. The comparison is
// exact, so it matches conjugates written as exact negations, as the root finder writes them.
int findConjugateRoot(const float* root, const float* roots, int count)
{
    int found = -1;
    for (int j = 0; j < count; ++j)
        if (roots[2 * j + 1] != 0.0f && roots[2 * j] == root[0] && roots[2 * j + 1] == -root[1])
            found = j;
    return found;
}

// ---- the factoriser ---------------------------------------------------------

using Factorizer = FilterFactorizerWrapper<float, IIRFilter<float, 4, TDFII, 0>, 4>;

namespace
{
bool isRealRoot(const float* roots, int i)
{
    return roots[2 * i + 1] == 0.0f;
}

// Degree after trailing zero coefficients; 0 for a constant or all-zero polynomial.
int highestNonZero(const float* c, int degree)
{
    int d = degree;
    while (d > 0 && c[d] == 0.0f)
        --d;
    return d;
}

// Fade length in whole samples, rounded up and held to 1 .. 2^24; a non-finite value gives 1.
int fadeLengthFor(double samples)
{
    if (!std::isfinite(samples))
        return 1;
    return static_cast<int>(std::clamp(std::ceil(samples), 1.0, double(1 << 24)));
}
} // namespace

// The filter's sample rate fixes a 10 ms fade, for example 441 samples at 44.1 kHz. The first
// cascade is built at once, with no fade, because factorize does not count as a refactorisation.
Factorizer::FilterFactorizerWrapper(std::unique_ptr<Filter> f, float threshold)
    : filter(std::move(f)), sampleRate(filter->getSampleRate()), changeThreshold(threshold), prototype(Coefficients{})
{
    // A unit gain for the spare section until installGainSection sets its level.
    gainSection.digitalNumerator[0] = 1.0f;
    fadeLength = fadeLengthFor(static_cast<double>(sampleRate) * 10.0 / 1000.0);
    std::fill(pairing, pairing + maximumOrder, -1);
    std::fill(previousPairing, previousPairing + maximumOrder, -1);
    factorize();
}

void Factorizer::factorize()
{
    // The analog numerator and denominator, maximumOrder + 1 values each, both seed the prototype
    // and build the first cascade; refactorize later reads them back through get().
    Coefficients c;
    std::copy(filter->analogNumerator, filter->analogNumerator + maximumOrder + 1, c.numerator);
    std::copy(filter->analogDenominator, filter->analogDenominator + maximumOrder + 1, c.denominator);
    prototype.resetAll(c);
    // If no cascade can be built, the gain section stands in, with currentCount 0.
    if (!buildCascade(c, false))
    {
        currentCount = 0;
        installGainSection(c);
    }
}

void Factorizer::installGainSection(const Coefficients& c)
{
    // The DC gain, the ratio of the constant terms; for example 2 over 4 gives 0.5. A zero
    // denominator gives silence.
    gainSection.digitalNumerator[0] = c.denominator[0] != 0.0f ? c.numerator[0] / c.denominator[0] : 0.0f;
    currentSections[0] = &gainSection;
}

// A pool section is busy when the running cascade uses it, or when it is among the first `filled`
// sections of the cascade being built.
bool Factorizer::isInUse(const TBaseFilter<float>* s, int filled) const
{
    for (int i = 0; i < currentCount; ++i)
        if (currentSections[i] == s)
            return true;
    for (int i = 0; i < filled; ++i)
        if (otherSections[i] == s)
            return true;
    return false;
}

// Returns the first free pool entry of the requested order, or nullptr when that pool is
// exhausted; buildCascade then returns false before anything is swapped in.
TBaseFilter<float>* Factorizer::takeFreeSection(int order, int filled)
{
    if (order == 1)
    {
        for (auto& s : firstOrderPool)
            if (!isInUse(&s, filled))
                return &s;
    }
    else
    {
        for (auto& s : secondOrderPool)
            if (!isInUse(&s, filled))
                return &s;
    }
    return nullptr;
}

// Builds a new cascade in otherSections and swaps it in. It returns false, leaving currentSections
// as they were, when a root search fails, zeros outnumber poles, or a pool runs out.
bool Factorizer::buildCascade(const Coefficients& c, bool isRefactorisation)
{
    // The running sections' states are carried over from their own histories.
    dropPlan();
    // 1-2: roots of the working copies (the root finder deflates them).
    std::copy(c.numerator, c.numerator + maximumOrder + 1, numerator.coefficients);
    std::copy(c.denominator, c.denominator + maximumOrder + 1, denominator.coefficients);
    // Degrees after trailing zeros, which are also the numbers of roots the finder returns.
    const int zeroCount = highestNonZero(c.numerator, maximumOrder);
    const int poleCount = highestNonZero(c.denominator, maximumOrder);
    // Unused entries stay zero, so they compare as magnitude 0 below.
    float zeros[2 * maximumOrder] = {};
    float poles[2 * maximumOrder] = {};
    // A negative result means the step budget ran out; the build stops with the running cascade
    // unchanged.
    if (zeroCount >= 1 && findPolynomialRoots(numerator.coefficients, zeros, zeroCount) < 0)
        return false;
    if (poleCount >= 1 && findPolynomialRoots(denominator.coefficients, poles, poleCount) < 0)
        return false;
    // More zeros than poles would need improper sections.
    if (zeroCount > poleCount)
        return false;

    // 3-4: ascending magnitudes; a far move of any root asks for a crossfade.
    sortRootsByMagnitude(zeros, zeroCount, true);
    sortRootsByMagnitude(poles, poleCount, true);
    bool wantsFade = false;
    float largestChange = 0.0f;
    // All maximumOrder slots are compared, including unused ones, so a change of degree counts as
    // a root moving to or from magnitude 0.
    for (int i = 0; i < maximumOrder; ++i)
    {
        const float zm = std::sqrt(zeros[2 * i] * zeros[2 * i] + zeros[2 * i + 1] * zeros[2 * i + 1]);
        const float pm = std::sqrt(poles[2 * i] * poles[2 * i] + poles[2 * i + 1] * poles[2 * i + 1]);
        largestChange = std::max(largestChange, std::fabs(zm - numeratorRootMagnitudes[i]));
        largestChange = std::max(largestChange, std::fabs(pm - denominatorRootMagnitudes[i]));
        numeratorRootMagnitudes[i] = zm;
        denominatorRootMagnitudes[i] = pm;
    }
    // A build with isRefactorisation false, as from factorize, never fades.
    if (isRefactorisation && largestChange >= changeThreshold)
        wantsFade = true;

    // 5: pair each zero with a pole.
    std::copy(pairing, pairing + maximumOrder, previousPairing);
    std::fill(pairing, pairing + maximumOrder, -1);
    bool poleUsed[maximumOrder] = {};
    auto pair = [&](int zero, int pole)
    {
        pairing[zero] = pole;
        poleUsed[pole] = true;
    };
    auto firstFreePole = [&]
    {
        for (int d = 0; d < poleCount; ++d)
            if (!poleUsed[d])
                return d;
        return -1;
    };
    // Greedy pass in ascending magnitude. A real zero takes a real pole. A real zero facing a
    // complex pole waits for another real zero, so the two share the pole pair. A complex zero
    // pair takes a complex pole pair, or else two real poles.
    for (int i = 0; i < zeroCount; ++i)
    {
        if (pairing[i] != -1)
            continue;
        const int d = firstFreePole();
        if (d < 0)
            break;
        if (isRealRoot(zeros, i))
        {
            if (isRealRoot(poles, d))
                pair(i, d);
            else
                for (int j = i + 1; j < zeroCount; ++j)
                    if (pairing[j] == -1 && isRealRoot(zeros, j))
                    {
                        if (d + 1 < poleCount)
                        {
                            pair(i, d);
                            pair(j, d + 1);
                        }
                        break;
                    }
        }
        else if (i + 1 < zeroCount)
        {
            if (!isRealRoot(poles, d))
            {
                if (d + 1 < poleCount)
                {
                    pair(i, d);
                    pair(i + 1, d + 1);
                }
                continue;
            }
            int e = -1;
            for (int k = d + 1; k < poleCount; ++k)
                if (!poleUsed[k] && isRealRoot(poles, k))
                {
                    e = k;
                    break;
                }
            if (e >= 0)
            {
                pair(i, d);
                pair(i + 1, e);
                continue;
            }
            // With no second real pole free, the complex zeros take the first free complex pole
            // together with the pole after it.
            for (int k = 0; k + 1 < poleCount; ++k)
                if (!poleUsed[k] && !isRealRoot(poles, k))
                {
                    pair(i, k);
                    pair(i + 1, k + 1);
                    break;
                }
        }
    }
    // Zeros still unpaired by the rules above take whatever poles are free, in order.
    for (int i = 0; i < zeroCount; ++i)
        if (pairing[i] == -1)
        {
            const int d = firstFreePole();
            if (d >= 0)
                pair(i, d);
        }
    // std::equal runs over all maximumOrder entries, so unused -1 slots also match between builds.
    if (isRefactorisation && !std::equal(pairing, pairing + maximumOrder, previousPairing))
        wantsFade = true;

    // 6: one section per real pole or conjugate pole pair.
    SectionPlan plans[maximumOrder];
    int planCount = 0;
    bool poleTaken[maximumOrder] = {};
    // The zero paired with this pole, or -1; each pole is paired at most once.
    auto zeroOf = [&](int pole)
    {
        for (int i = 0; i < zeroCount; ++i)
            if (pairing[i] == pole)
                return i;
        return -1;
    };
    // Real coefficients of a section with up to two roots. A conjugate pair's imaginary parts
    // cancel, so only the real parts are kept, and entries above count are zero.
    auto realPolynomial = [](float* out, const float* roots, int count)
    {
        float re[3], im[3];
        polynomialFromRoots(re, im, roots, count);
        for (int k = 0; k < 3; ++k)
            out[k] = k <= count ? re[k] : 0.0f;
    };
    // Poles are visited in ascending magnitude, and each pole lands in exactly one section.
    for (int k = 0; k < poleCount && planCount < maximumOrder; ++k)
    {
        if (poleTaken[k])
            continue;
        SectionPlan& plan = plans[planCount];
        float sectionZeros[4] = {};
        int sectionZeroCount = 0;
        float sectionPoles[4] = {};
        int sectionPoleCount = 0;
        auto addZero = [&](int i)
        {
            sectionZeros[2 * sectionZeroCount] = zeros[2 * i];
            sectionZeros[2 * sectionZeroCount + 1] = zeros[2 * i + 1];
            ++sectionZeroCount;
        };
        auto addPole = [&](int i)
        {
            sectionPoles[2 * sectionPoleCount] = poles[2 * i];
            sectionPoles[2 * sectionPoleCount + 1] = poles[2 * i + 1];
            ++sectionPoleCount;
            poleTaken[i] = true;
        };

        const int z = zeroOf(k);
        addPole(k);
        // A complex pole takes pole k + 1 as its conjugate, relying on the sorted order to keep
        // the pair adjacent.
        if (!isRealRoot(poles, k) && k + 1 < poleCount)
        {
            // Complex pair: the zeros paired with either pole of the pair.
            addPole(k + 1);
            if (z >= 0)
                addZero(z);
            const int z2 = zeroOf(k + 1);
            if (z2 >= 0)
                addZero(z2);
        }
        else if (z >= 0 && isRealRoot(zeros, z))
        {
            addZero(z);
        }
        else if (z >= 0)
        {
            // A complex zero on a real pole: its conjugate comes along, over
            // the pole the conjugate was paired with.
            const int conjugate = findConjugateRoot(zeros + 2 * z, zeros, zeroCount);
            const int q = conjugate >= 0 ? pairing[conjugate] : -1;
            // The conjugate's pole joins only if it is a different pole not yet taken; otherwise
            // the section holds the real pole alone.
            if (q >= 0 && q != k && !poleTaken[q])
            {
                addZero(z);
                addZero(conjugate);
                addPole(q);
            }
        }
        // order is the number of poles, 1 or 2, and it picks the pool below.
        plan.order = sectionPoleCount;
        realPolynomial(plan.denominator, sectionPoles, sectionPoleCount);
        realPolynomial(plan.numerator, sectionZeros, sectionZeroCount);
        ++planCount;
    }

    // 7: section objects from the pools, not used by the running cascade.
    int filled = 0;
    for (int i = 0; i < planCount; ++i)
    {
        TBaseFilter<float>* section = takeFreeSection(plans[i].order, filled);
        if (section == nullptr)
            return false;
        // clear and reset come before the coefficients are written, so nothing of the section's
        // earlier use remains; states are carried over later, in step 9.
        section->clear();
        section->reset();
        // Analog coefficients go in first; step 8 rescales them and derives the digital ones from
        // them.
        std::copy(plans[i].numerator, plans[i].numerator + plans[i].order + 1, section->analogNumerator.get());
        std::copy(plans[i].denominator, plans[i].denominator + plans[i].order + 1, section->analogDenominator.get());
        otherSections[filled++] = section;
    }
    otherCount = filled;

    // 8: spread the overall gain over the sections, then discretise.
    if (otherCount > 0)
    {
        // pn and pd collect the product of the sections' leading numerator and denominator
        // coefficients, taken after each section's own gain is divided out.
        float pn = 1.0f, pd = 1.0f;
        for (int i = 0; i < otherCount; ++i)
        {
            TBaseFilter<float>& s = *otherSections[i];
            const float g = s.gain();
            // A gain figure that is zero or not finite would poison the
            // numerator; the overall gain below corrects the level anyway.
            if (g != 0.0f && std::isfinite(g))
                for (int k = 0; k <= s.order; ++k)
                    s.analogNumerator[k] /= g;
            // The highest nonzero numerator entry, searching down to order − 2 or 0, stands for
            // the leading coefficient; a zero numerator leaves pn unchanged.
            float lead = 0.0f;
            for (int k = s.order; k >= std::max(0, s.order - 2) && lead == 0.0f; --k)
                lead = s.analogNumerator[k];
            if (lead != 0.0f)
                pn *= lead;
            pd *= s.analogDenominator[s.order];
        }
        // g is the gain the cascade still lacks: the prototype's leading-coefficient ratio over
        // the cascade's. For example, 6 over 3 with a cascade ratio of 1 gives 2.
        const float g = (c.numerator[zeroCount] / pn) / (c.denominator[poleCount] / pd);
        // The gain is spread per pole. A section of order k is scaled by r^k, and the orders add
        // up to poleCount, so the scales multiply to |g|. For example, |g| = 16 over four poles
        // gives r = 2.
        const float r = std::pow(std::fabs(g), 1.0f / static_cast<float>(poleCount));
        const float rate = filter->getSampleRate();
        for (int i = 0; i < otherCount; ++i)
        {
            TBaseFilter<float>& s = *otherSections[i];
            const double scale = std::pow(static_cast<double>(r), s.order);
            for (int k = 0; k <= s.order; ++k)
            {
                s.analogNumerator[k] = static_cast<float>(s.analogNumerator[k] * scale);
                // Only the first section takes the sign, so the cascade's overall sign follows g.
                if (i == 0 && g < 0.0f)
                    s.analogNumerator[k] = -s.analogNumerator[k];
            }
            // Bilinear transform at the filter's current sample rate, of order 1 or 2 to match the
            // section.
            if (s.order == 1)
                designBilinear<float, 1>(s.analogDenominator.get(), s.analogNumerator.get(), rate,
                                         s.digitalDenominator.get(), s.digitalNumerator.get());
            else
                designBilinear<float, 2>(s.analogDenominator.get(), s.analogNumerator.get(), rate,
                                         s.digitalDenominator.get(), s.digitalNumerator.get());
        }
    }

    // 9: installation, carrying the running sections' states over.
    if (isRefactorisation)
    {
        // Running states are handed over by order, first match first: each new section takes the
        // history of the first unclaimed running section of the same order, so the new cascade
        // continues from those states instead of from silence.
        bool used[maximumOrder] = {};
        for (int i = 0; i < otherCount; ++i)
            for (int j = 0; j < currentCount; ++j)
                if (!used[j] && currentSections[j]->order == otherSections[i]->order)
                {
                    otherSections[i]->copyStateFrom(*currentSections[j]);
                    used[j] = true;
                    break;
                }
    }
    // After the swap, otherSections holds the old cascade, which processFading keeps running for
    // the blend.
    std::swap(currentSections, otherSections);
    std::swap(currentCount, otherCount);
    // A cascade with no sections, as when there are no poles, is replaced by the gain section.
    if (currentCount == 0)
        installGainSection(c);
    // The fade starts at 0, fully on the old cascade.
    if (wantsFade)
    {
        fading = true;
        fadePosition = 0.0f;
    }
    return true;
}

void Factorizer::refactorize()
{
    // A failed search keeps the running cascade.
    buildCascade(prototype.get(), true);
}

// With count 0, the single entry is the gain section; a null entry passes the sample through.
float Factorizer::runCascade(TBaseFilter<float>* const* sections, int count, float x)
{
    if (count == 0)
        return sections[0] != nullptr ? sections[0]->processSample(x) : x;
    for (int i = 0; i < count; ++i)
        x = sections[i]->processSample(x);
    return x;
}

// Copies every running section's coefficients and two-sample histories into plain structs for the
// wavefront kernel. It returns false, leaving no plan, when there are no sections or too many, or
// when any section is not of order 1 or 2 with a history of order 2.
bool Factorizer::makePlan()
{
    if (currentCount < 1 || currentCount > maximumOrder)
        return false;
    WavefrontSection sections[maximumOrder];
    unsigned orders = 0;
    for (int k = 0; k < currentCount; ++k)
    {
        const TBaseFilter<float>& f = *currentSections[k];
        if ((f.order != 1 && f.order != 2) || f.getHistoryOrder() != 2)
            return false;
        const float* b = f.digitalNumerator.get();
        const float* a = f.digitalDenominator.get();
        const float* xh = f.getInputHistory();
        const float* yh = f.getOutputHistory();
        WavefrontSection& w = sections[k];
        w.b0 = b[0];
        w.b1 = b[1];
        w.a1 = a[1];
        // A first-order section runs as a second-order one with b2 and a2 at zero.
        w.b2 = f.order == 2 ? b[2] : 0.0f;
        w.a2 = f.order == 2 ? a[2] : 0.0f;
        // Entries 1 and 2 of each history are the ones carried; dropPlan writes them back through
        // setHistory.
        w.x1 = xh[1];
        w.x2 = xh[2];
        w.y1 = yh[1];
        w.y2 = yh[2];
        if (f.order == 2)
            orders |= 1u << k;
    }
    std::copy(sections, sections + currentCount, plan);
    // The cascade's code: a leading 1, then the orders' bits.
    planCode = (1 << currentCount) | static_cast<int>(orders);
    return true;
}

// While a plan exists, its structs hold the states, so they are written back before the sections
// run on their own or are rebuilt. planCode 0 then makes the next wavefront run call makePlan.
void Factorizer::dropPlan()
{
    if (planCode == 0)
        return;
    for (int k = 0; k < currentCount; ++k)
    {
        const WavefrontSection& w = plan[k];
        currentSections[k]->setHistory(w.x1, w.x2, w.y1, w.y2);
    }
    planCode = 0;
}

template <bool Mixed>
bool Factorizer::runWavefront(const float* input, float* output, int count, float amount)
{
    // The plan is built lazily, on the first wavefront run after it was dropped. False is returned
    // only when no plan can be made.
    if (planCode == 0 && !makePlan())
        return false;
    VANTOR_KERNEL(runWavefrontCascade)(planCode, Mixed, plan, input, output, count, amount);
    return true;
}

// A rest ends with the states cleared before anything sounds. A new prototype is taken only when
// no fade is running, so a fade always finishes between the two cascades it started with.
void Factorizer::takePrototype()
{
    if (resting)
    {
        resetState();
        resting = false;
    }
    if (!fading && prototype.acquire())
        refactorize();
}

// Takes any new prototype at once and drops the fade, since nothing is heard while resting; the
// next takePrototype clears the states.
void Factorizer::rest()
{
    if (prototype.acquire())
        refactorize();
    // Nothing of the old cascade sounds: no fade to run.
    fading = false;
    fadePosition = 0.0f;
    resting = true;
}

// Fallback order: a running fade, then the wavefront kernel, then each section over the whole
// block in place, the first reading input and the rest reading output.
void Factorizer::processCascade(const float* input, float* output, int count)
{
    if (fading)
    {
        processFading(input, output, count);
        return;
    }
    if (runWavefront<false>(input, output, count, 0.0f))
        return;
    currentSections[0]->processBlock(input, output, count);
    for (int i = 1; i < currentCount; ++i)
        currentSections[i]->processBlock(output, output, count);
}

void Factorizer::process(const float* input, float* output, int count)
{
    if (count <= 0)
        return;
    // Prototype changes are taken only at block boundaries.
    takePrototype();
    processCascade(input, output, count);
}

void Factorizer::processMixed(const float* input, float* output, int count, float amount, float* scratch)
{
    if (count <= 0)
        return;
    takePrototype();
    // A fade never takes the wavefront path, because both cascades must run sample by sample.
    if (!fading && runWavefront<true>(input, output, count, amount))
        return;
    // A fade between cascades or a plain gain section: the cascade first,
    // then the blend.
    processCascade(input, scratch, count);
    // scratch must hold count samples; crossfade then combines the processed scratch with the
    // input by amount.
    crossfade(static_cast<double>(amount), scratch, input, output, count);
}

void Factorizer::processFading(const float* input, float* output, int count)
{
    // Both cascades run per sample through processSample, so the plan's states go back to the
    // sections first.
    dropPlan();
    // A linear blend from old to new over fadeLength samples; for example, 441 samples step by
    // about 0.00227 each.
    const float step = 1.0f / static_cast<float>(fadeLength);
    for (int i = 0; i < count; ++i)
    {
        const float x = input[i];
        const float yNew = runCascade(currentSections, currentCount, x);
        const float yOld = runCascade(otherSections, otherCount, x);
        const float g = fadePosition;
        output[i] = (1.0f - g) * yOld + g * yNew;
        // Clamped at 1, so a block that outlasts the fade keeps running the old cascade with
        // weight 0.
        fadePosition = std::min(1.0f, fadePosition + step);
    }
    // The fade ends only at the end of a block; the next block runs the new cascade alone.
    if (fadePosition >= 1.0f)
    {
        fading = false;
        fadePosition = 0.0f;
    }
}

void Factorizer::setSampleRate(float rate)
{
    // An invalid new rate, or no valid old rate to scale from, leaves everything as it was.
    if (!std::isfinite(rate) || rate <= 0.0f || !(sampleRate > 0.0f))
        return;
    // The fade keeps its duration: samples are converted to milliseconds and back at the new rate.
    // For example, 441 samples at 44.1 kHz become 960 at 96 kHz.
    fadeLength = fadeLengthFor(static_cast<double>(fadeLength) * 1000.0 / sampleRate * rate / 1000.0);
    sampleRate = rate;
}

void Factorizer::resetState()
{
    // Dropping the plan first means the next makePlan copies the cleared histories, not the old
    // ones.
    dropPlan();
    for (int i = 0; i < currentCount; ++i)
        currentSections[i]->reset();
}

} // namespace Vantor
