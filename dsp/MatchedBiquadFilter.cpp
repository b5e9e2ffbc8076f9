/*
 * Designs a biquad's coefficients from its type, sample rate, frequency, Q and gain, and hands
 * them to the audio thread. computeCoefficients writes them under a version counter: the count is
 * odd while a write is under way, and each finished design lands in one of two slots in turn.
 * takeCoefficients, called at each block start by process, processPair and processTwoPairs, copies
 * the latest complete slot into blockCoefficients, which the dispatched kernels then use.
 */
#include "dsp/MatchedBiquadFilter.h"

#include "dsp/KernelDispatch.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Vantor
{

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr double shelfConstant = 0.20264236728467555; // 2 / π²

bool isPositive(float v)
{
    return std::isfinite(v) && v > 0.0f;
}

// A zero-crossing shelf pole or zero from x; x = 4 gives sqrt(9) = 3 and -4 / 8 = -0.5, and x = 0
// gives 0.
double shelfPole(double x)
{
    return -x / (1.0 + x + std::sqrt(1.0 + 2.0 * x));
}
} // namespace

void MatchedBiquadFilter::computeCoefficients()
{
    const int type = this->type;
    const float sampleRate = this->sampleRate, frequency = this->frequency, q = this->q, gain = this->gain;
    // An unknown type, or a non-positive or non-finite parameter below, returns and leaves the
    // previous coefficients in place.
    if (type < lowPass || type > lowShelf)
        return;
    const float ratio = frequency / sampleRate;
    // The ratio is checked as well, since a valid rate and frequency can still divide to zero or
    // infinity.
    if (!isPositive(sampleRate) || !isPositive(frequency) || !isPositive(ratio) || !isPositive(q))
        return;
    if ((type == peaking || type == highShelf || type == lowShelf) && !isPositive(gain))
        return;

    // The frequency ratio is clamped to 0.7 before the angular frequency is taken.
    const double r = ratio < 0.7f ? ratio : 0.7f;
    const double w = twoPi * r;
    const double g = gain;
    const double qd = q;

    double na1, na2, nb0, nb1, nb2;
    if (type == highShelf || type == lowShelf)
    {
        const double alpha = shelfConstant * (1.0 + 1.0 / (g * w * w)) - 0.5;
        const double beta = shelfConstant * (1.0 + g / (w * w)) - 0.5;
        na2 = 0.0;
        nb2 = 0.0;
        double zero;
        if (type == highShelf)
        {
            na1 = shelfPole(alpha);
            zero = shelfPole(beta);
            nb0 = (1.0 + na1) / (1.0 + zero);
        }
        else
        {
            na1 = shelfPole(beta);
            zero = shelfPole(alpha);
            nb0 = (1.0 + na1) * g / (1.0 + zero);
        }
        nb1 = nb0 * zero;
    }
    else
    {
        // Damping from Q; for peaking it is divided by sqrt(gain), so the poles move with the
        // boost or cut.
        const double zeta = type == peaking ? 1.0 / static_cast<double>(2.0f * q * std::sqrt(gain)) : 1.0 / (2.0 * qd);
        const double e = std::exp(-zeta * w);
        // A damping above 1 (Q below 0.5) gives two real poles, so cosh replaces cos.
        const double c =
            zeta <= 1.0 ? std::cos(w * std::sqrt(1.0 - zeta * zeta)) : std::cosh(w * std::sqrt(zeta * zeta - 1.0));
        na1 = -2.0 * e * c;
        na2 = std::exp(-2.0 * zeta * w);

        // A0 and A1 are the denominator's squared magnitude at DC and at Nyquist; phi0 and phi1
        // are cos² and sin² of half the angle.
        const double A0 = (1.0 + na1 + na2) * (1.0 + na1 + na2);
        const double A1 = (1.0 - na1 + na2) * (1.0 - na1 + na2);
        const double A2 = -4.0 * na2;
        const double s = std::sin(w / 2.0);
        const double phi1 = s * s;
        const double phi0 = 1.0 - phi1;
        const double phi2 = 4.0 * phi0 * phi1;
        const double R1 = A0 * phi0 + A1 * phi1 + A2 * phi2;
        const double R2 = (A1 - A0) + 4.0 * (phi0 - phi1) * A2;

        switch (type)
        {
            case lowPass:
            {
                const double B1 = (R1 * qd * qd - A0 * phi0) / phi1;
                nb0 = (std::sqrt(A0) + std::sqrt(B1)) / 2.0;
                // nb0 + nb1 equals sqrt(A0), the denominator's magnitude at DC, which sets the DC
                // gain to 1 when 1 + a1 + a2 is positive.
                nb1 = std::sqrt(A0) - nb0;
                nb2 = 0.0;
                break;
            }
            case highPass:
                nb0 = std::sqrt(R1) * qd / (4.0 * phi1);
                // b = b0·(1, -2, 1) puts a double zero at DC.
                nb1 = -2.0 * nb0;
                nb2 = nb0;
                break;
            case bandPass:
            {
                const double B2 = (R1 - R2 * phi1) / (4.0 * phi1 * phi1);
                const double B1 = R2 + 4.0 * (phi1 - phi0) * B2;
                nb1 = -std::sqrt(B1) / 2.0;
                nb0 = (std::sqrt(nb1 * nb1 + B2) - nb1) / 2.0;
                // The three taps sum to zero, which puts a zero at DC.
                nb2 = -nb0 - nb1;
                break;
            }
            default: // peaking
            {
                const double G2 = g * g;
                const double B2 = (R1 * G2 - R2 * G2 * phi1 - A0) / (4.0 * phi1 * phi1);
                const double B1 = R2 * G2 + A0 + 4.0 * (phi1 - phi0) * B2;
                const double W = (std::sqrt(A0) + std::sqrt(B1)) / 2.0;
                nb0 = (std::sqrt(W * W + B2) + W) / 2.0;
                nb1 = (std::sqrt(A0) - std::sqrt(B1)) / 2.0;
                nb2 = -B2 / (4.0 * nb0);
                break;
            }
        }
    }

    // The output gain is folded into the numerator, so the kernels apply no separate scale.
    const double scale = outputGain.load();
    const unsigned version = coefficientVersion.load();
    // Odd while the fields and slot below are written.
    coefficientVersion = version + 1u;
    std::atomic_thread_fence(std::memory_order_release);
    a1 = na1;
    a2 = na2;
    b0 = nb0 * scale;
    b1 = nb1 * scale;
    b2 = nb2 * scale;
    // Version v writes slot ((v/2) + 1) mod 2, the slot a reader picks for v + 2: from 0 it writes
    // slot 1 and ends at 2.
    RelaxedAtomic<double>* slot = publishedCoefficients[((version >> 1) + 1u) & 1u];
    slot[0] = b0.load();
    slot[1] = b1.load();
    slot[2] = b2.load();
    slot[3] = na1;
    slot[4] = na2;
    std::atomic_thread_fence(std::memory_order_release);
    coefficientVersion = version + 2u;
}

void MatchedBiquadFilter::takeCoefficients()
{
    // The last complete version: the one before a rewrite under way.
    const unsigned complete = coefficientVersion.load() & ~1u;
    // Unchanged since the last block: nothing to copy.
    if (complete == takenVersion)
        return;
    std::atomic_thread_fence(std::memory_order_acquire);
    double c[5];
    // Version 0 means no design has finished, so the fields are copied as they stand.
    if (complete == 0u)
    {
        // No design yet: the fields hold what the owner set there.
        c[0] = b0;
        c[1] = b1;
        c[2] = b2;
        c[3] = a1;
        c[4] = a2;
    }
    else
    {
        const RelaxedAtomic<double>* slot = publishedCoefficients[(complete >> 1) & 1u];
        for (int k = 0; k < 5; ++k)
            c[k] = slot[k];
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    // Unsigned difference: the count may wrap.
    if (coefficientVersion.load() - complete >= 3u)
        return;
    std::copy(c, c + 5, blockCoefficients);
    takenVersion = complete;
}

// The coefficients for the block are taken here: the kernels run only their own code.
void MatchedBiquadFilter::process(const float* input, float* output, int count)
{
    // The copy happens before the kernel, so one block always runs with one set of coefficients.
    takeCoefficients();
    VANTOR_KERNEL(runMatchedBiquad)(*this, input, output, count);
}

void MatchedBiquadFilter::processPair(MatchedBiquadFilter& first, MatchedBiquadFilter& second, const float* input,
                                      float* output, int count)
{
    first.takeCoefficients();
    second.takeCoefficients();
    VANTOR_KERNEL(runMatchedBiquadPair)(first, second, input, output, count);
}

void MatchedBiquadFilter::processTwoPairs(MatchedBiquadFilter& firstA, MatchedBiquadFilter& secondA,
                                          MatchedBiquadFilter& firstB, MatchedBiquadFilter& secondB,
                                          const float* inputA, const float* inputB, float* outputA, float* outputB,
                                          int count)
{
    firstA.takeCoefficients();
    secondA.takeCoefficients();
    firstB.takeCoefficients();
    secondB.takeCoefficients();
    VANTOR_KERNEL(runMatchedBiquadTwoPairs)(firstA, secondA, firstB, secondB, inputA, inputB, outputA, outputB, count);
}

} // namespace Vantor
