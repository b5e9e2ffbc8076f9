#pragma once

// Levels in dB and gains from dB for the per-sample loops (the power
// amplifier's sag): 20 log10 |x| and 10^(dB / 20) in plain arithmetic and
// bit operations, no call and no branch, so that a loop over a block
// vectorises and its values stay in registers. Each is within a few units in
// the last place of the exact value (tests/dsp/DecibelsTest.cpp holds the
// bounds against libm), and gives the same bits on every build, whatever the
// instruction set: only add, subtract, multiply and divide, each rounded once
// (no fused multiply-add), and integer operations on the bits.

#include "dsp/DoublePair.h"
#include "dsp/KernelDispatch.h"

#include <cstdint>
#include <cstring>
#include <limits>

// The loops below hold quads (see DoubleQuad) only in inline functions: the
// ABI note on passing an AVX vector without AVX does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace Vantor
{

namespace DecibelBits
{

// The bits of a double or of each lane of a pair or quad, and back.
using PairBits = unsigned long long __attribute__((vector_size(16)));
using QuadBits = unsigned long long __attribute__((vector_size(32)));

VANTOR_KERNEL_INLINE std::uint64_t bitsOf(double x) noexcept
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

VANTOR_KERNEL_INLINE PairBits bitsOf(DoublePair x) noexcept
{
    return reinterpret_cast<PairBits>(x);
}

VANTOR_KERNEL_INLINE QuadBits bitsOf(DoubleQuad x) noexcept
{
    return reinterpret_cast<QuadBits>(x);
}

VANTOR_KERNEL_INLINE double valueOf(std::uint64_t b) noexcept
{
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

VANTOR_KERNEL_INLINE DoublePair valueOf(PairBits b) noexcept
{
    return reinterpret_cast<DoublePair>(b);
}

VANTOR_KERNEL_INLINE DoubleQuad valueOf(QuadBits b) noexcept
{
    return reinterpret_cast<DoubleQuad>(b);
}

// A constant in every lane of V.
template <typename V>
VANTOR_KERNEL_INLINE V all(double c) noexcept
{
    if constexpr (laneCount<V> == 1)
        return c;
    else if constexpr (laneCount<V> == 2)
        return V{c, c};
    else
        return V{c, c, c, c};
}

// 2^52 + 2^51: adding it to |t| < 2^51 rounds t to the nearest integer, which
// then sits in the low bits of the sum (two's complement).
constexpr double roundingShift = 6755399441055744.0;

} // namespace DecibelBits

// 20 log10 |x| in dB, for a double or each lane of a pair: -inf for zero,
// +inf for an infinity, NaN for a NaN, as libm's log10 gives; a subnormal
// magnitude gives a level far below -6000 dB. |x| = 2^k m with m in
// [sqrt(1/2), sqrt(2)); ln m = 2 atanh(f) with f = (m - 1) / (m + 1),
// |f| <= 0.1716, by its series to f^19 (the rest is below 1e-16 of the sum).
template <typename V>
VANTOR_KERNEL_INLINE V decibelsOfMagnitude(V x) noexcept
{
    using namespace DecibelBits;
    const auto magnitudeBits = bitsOf(x) & 0x7fffffffffffffffu;
    const V magnitude = valueOf(magnitudeBits);
    // Moves sqrt(1/2) to the bottom of a binade, so that the exponent field
    // is k and the mantissa field, put back under sqrt(1/2)'s exponent, is m.
    constexpr std::uint64_t sqrtHalf = 0x3fe6a09e667f3bcdu;
    const auto shifted = magnitudeBits + (0x3ff0000000000000u - sqrtHalf);
    // k as a double without an integer conversion (none is packed before
    // AVX-512): the exponent field under 2^52's exponent is 2^52 + field.
    const V field = valueOf((shifted >> 52) | 0x4330000000000000u) - 4503599627370496.0;
    const V k = field - 1023.0;
    const V m = valueOf((shifted & 0x000fffffffffffffu) + sqrtHalf);
    const V f = (m - 1.0) / (m + 1.0);
    const V s = f * f;
    V series = all<V>(1.0 / 19.0);
    series = series * s + 1.0 / 17.0;
    series = series * s + 1.0 / 15.0;
    series = series * s + 1.0 / 13.0;
    series = series * s + 1.0 / 11.0;
    series = series * s + 1.0 / 9.0;
    series = series * s + 1.0 / 7.0;
    series = series * s + 1.0 / 5.0;
    series = series * s + 1.0 / 3.0;
    const V lnM = (f + f) + (f + f) * (s * series);
    // 20 log10(2) and 20 / ln(10).
    constexpr double decibelsPerOctave = 6.0205999132796239042747778944899;
    constexpr double decibelsPerNeper = 8.6858896380650365530225783783321;
    const V level = k * decibelsPerOctave + lnM * decibelsPerNeper;
    // Zero gives -inf; an infinity stays one, a NaN a NaN.
    const V finite = choose(magnitude <= std::numeric_limits<double>::max(), level, magnitude);
    return choose(magnitude == 0.0, all<V>(-std::numeric_limits<double>::infinity()), finite);
}

// 10^(dB / 20), for a double or each lane of a pair: exactly 1 for 0 dB, 0
// below 2^-1022 (about -6153 dB), +inf from 2^1023 (about 6159 dB) up, NaN
// for a NaN. 10^(dB / 20) = 2^t = 2^n 2^r with n the integer nearest t and
// |r| <= 1/2; 2^r = e^(r ln 2) by its series to the 12th power (the rest is
// below 2.5e-16).
template <typename V>
VANTOR_KERNEL_INLINE V gainOfDecibels(V dB) noexcept
{
    using namespace DecibelBits;
    // log2(10) / 20.
    constexpr double octavesPerDecibel = 0.16609640474436811739351597147447;
    const V t = dB * octavesPerDecibel;
    // Within the normal range of 2^n; outside it the ends below decide (a
    // NaN takes the lower bound here).
    const V clamped = choose(t > -1022.0, choose(t < 1023.0, t, all<V>(1023.0)), all<V>(-1022.0));
    const V shiftedSum = clamped + roundingShift;
    const V n = shiftedSum - roundingShift;
    const V r = clamped - n;
    // (ln 2)^j / j!
    constexpr double c[] = {1.0,
                            0.69314718055994530941723212145818,
                            0.24022650695910071233355126316333,
                            0.055504108664821579953142263768622,
                            0.0096181291076284771619790715736589,
                            0.0013333558146428443423412221987996,
                            0.00015403530393381609954437097332742,
                            1.5252733804059840280025439012009e-05,
                            1.3215486790144309488403758228288e-06,
                            1.0178086009239699727490007597745e-07,
                            7.0549116208011233298753921815507e-09,
                            4.4455382718708114975964085588881e-10,
                            2.5678435993488205141994802391831e-11};
    // Written out: a loop here stays a loop where the function is inlined for
    // a block's last samples.
    V p = all<V>(c[12]);
    p = p * r + c[11];
    p = p * r + c[10];
    p = p * r + c[9];
    p = p * r + c[8];
    p = p * r + c[7];
    p = p * r + c[6];
    p = p * r + c[5];
    p = p * r + c[4];
    p = p * r + c[3];
    p = p * r + c[2];
    p = p * r + c[1];
    p = p * r + c[0];
    // 2^n from the integer in the sum's low bits, put into the exponent field.
    const V scale = valueOf((bitsOf(shiftedSum) + 1023u) << 52);
    const V gain = p * scale;
    const V ends = choose(t < -1022.0, V(), choose(t > 1023.0, all<V>(std::numeric_limits<double>::infinity()), t));
    return choose((t >= -1022.0) & (t <= 1023.0), gain, ends);
}

namespace DecibelBits
{

// The last 1 to 3 values of a block in a quad, zeros after them, and back: a
// short block (one oversampled call at block 1 holds two samples) costs one
// quad's operations rather than a value's at a time, with the same bits in
// each lane (the lanes are independent).
VANTOR_KERNEL_INLINE DoubleQuad quadOfFirst(const double* x, int count) noexcept
{
    DoubleQuad quad{};
    quad[0] = x[0];
    if (count > 1)
        quad[1] = x[1];
    if (count > 2)
        quad[2] = x[2];
    return quad;
}

VANTOR_KERNEL_INLINE void storeFirst(DoubleQuad quad, double* x, int count) noexcept
{
    x[0] = quad[0];
    if (count > 1)
        x[1] = quad[1];
    if (count > 2)
        x[2] = quad[2];
}

} // namespace DecibelBits

// levels[j] = decibelsOfMagnitude(x[j]) for j < count, four lanes at a time
// (the lanes are independent: the widest vector serves), the last one to
// three in one quad of their own.
VANTOR_KERNEL_INLINE void decibelsOfMagnitudes(const double* x, double* levels, int count) noexcept
{
    using namespace DecibelBits;
    int j = 0;
    for (; j + 4 <= count; j += 4)
    {
        DoubleQuad quad;
        std::memcpy(&quad, x + j, sizeof quad);
        quad = decibelsOfMagnitude(quad);
        std::memcpy(levels + j, &quad, sizeof quad);
    }
    if (j < count)
        storeFirst(decibelsOfMagnitude(quadOfFirst(x + j, count - j)), levels + j, count - j);
}

// samples[j] *= gainOfDecibels(dB[j]) for j < count, four lanes at a time,
// the last one to three in one quad of their own.
VANTOR_KERNEL_INLINE void applyDecibels(double* samples, const double* dB, int count) noexcept
{
    using namespace DecibelBits;
    int j = 0;
    for (; j + 4 <= count; j += 4)
    {
        DoubleQuad quad, gains;
        std::memcpy(&quad, samples + j, sizeof quad);
        std::memcpy(&gains, dB + j, sizeof gains);
        quad *= gainOfDecibels(gains);
        std::memcpy(samples + j, &quad, sizeof quad);
    }
    if (j < count)
    {
        const int rest = count - j;
        storeFirst(quadOfFirst(samples + j, rest) * gainOfDecibels(quadOfFirst(dB + j, rest)), samples + j, rest);
    }
}

} // namespace Vantor

#pragma GCC diagnostic pop
