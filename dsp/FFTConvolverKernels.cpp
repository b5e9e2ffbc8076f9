// The convolver's multiply-accumulate, built once per instruction set (see
// dsp/KernelDispatch.h).

#include "dsp/FFTConvolver.h"

#include <cstdint>

VANTOR_KERNEL_BUILD_BEGIN

namespace
{

bool isAligned16(const void* p)
{
    return (reinterpret_cast<std::uintptr_t>(p) & 15u) == 0;
}

// acc += a·b over `count` complex values, W at a time where all six arrays
// are 16-byte aligned: a vector of the build's widest, four in the baseline
// build, eight in the x86-64-v3 one (each lane the scalar arithmetic, so the
// same results). The vectors are read and written in place, one instruction
// each (GCC's generic tuning copies 32 bytes in 16-byte pieces through the
// stack, so a memcpy into a vector would cost more than the arithmetic).
template <int W>
VANTOR_KERNEL_INLINE void multiplyAccumulate(float* accReal, float* accImag, const float* aReal, const float* aImag,
                                             const float* bReal, const float* bImag, int count)
{
    typedef float Lanes __attribute__((vector_size(W * sizeof(float)), aligned(16), may_alias));
    int i = 0;
    if (isAligned16(accReal) && isAligned16(accImag) && isAligned16(aReal) && isAligned16(aImag) &&
        isAligned16(bReal) && isAligned16(bImag))
    {
        for (; i + W <= count; i += W)
        {
            const Lanes ar = *reinterpret_cast<const Lanes*>(aReal + i);
            const Lanes ai = *reinterpret_cast<const Lanes*>(aImag + i);
            const Lanes br = *reinterpret_cast<const Lanes*>(bReal + i);
            const Lanes bi = *reinterpret_cast<const Lanes*>(bImag + i);
            Lanes cr = *reinterpret_cast<const Lanes*>(accReal + i);
            Lanes ci = *reinterpret_cast<const Lanes*>(accImag + i);
            cr += ar * br - ai * bi;
            ci += ar * bi + ai * br;
            *reinterpret_cast<Lanes*>(accReal + i) = cr;
            *reinterpret_cast<Lanes*>(accImag + i) = ci;
        }
    }
    for (; i < count; ++i)
    {
        accReal[i] += aReal[i] * bReal[i] - aImag[i] * bImag[i];
        accImag[i] += aReal[i] * bImag[i] + aImag[i] * bReal[i];
    }
}

} // namespace

void complexMultiplyAccumulate(float* accReal, float* accImag, const float* aReal, const float* aImag,
                               const float* bReal, const float* bImag, int count)
{
    multiplyAccumulate<vectorBytes / int(sizeof(float))>(accReal, accImag, aReal, aImag, bReal, bImag, count);
}

VANTOR_KERNEL_BUILD_END
