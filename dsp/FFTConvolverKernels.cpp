// The convolver's multiply-accumulate, built once per instruction set (see
// dsp/KernelDispatch.h).

#include "dsp/FFTConvolver.h"

#include <cstdint>
#include <cstring>

namespace Vantor::VANTOR_KERNEL_BUILD
{

namespace
{

bool isAligned16(const void* p)
{
    return (reinterpret_cast<std::uintptr_t>(p) & 15u) == 0;
}

// acc += a·b over `count` complex values, W at a time where all six arrays
// are 16-byte aligned: a vector of the build's widest, four in the baseline
// build, eight in the x86-64-v3 one (each lane the scalar arithmetic, so the
// same results).
template <int W>
VANTOR_KERNEL_INLINE void multiplyAccumulate(float* accReal, float* accImag, const float* aReal, const float* aImag,
                                             const float* bReal, const float* bImag, int count)
{
    typedef float Lanes __attribute__((vector_size(W * sizeof(float)), aligned(16)));
    int i = 0;
    if (isAligned16(accReal) && isAligned16(accImag) && isAligned16(aReal) && isAligned16(aImag) &&
        isAligned16(bReal) && isAligned16(bImag))
    {
        for (; i + W <= count; i += W)
        {
            Lanes ar, ai, br, bi, cr, ci;
            std::memcpy(&ar, aReal + i, sizeof(Lanes));
            std::memcpy(&ai, aImag + i, sizeof(Lanes));
            std::memcpy(&br, bReal + i, sizeof(Lanes));
            std::memcpy(&bi, bImag + i, sizeof(Lanes));
            std::memcpy(&cr, accReal + i, sizeof(Lanes));
            std::memcpy(&ci, accImag + i, sizeof(Lanes));
            cr += ar * br - ai * bi;
            ci += ar * bi + ai * br;
            std::memcpy(accReal + i, &cr, sizeof(Lanes));
            std::memcpy(accImag + i, &ci, sizeof(Lanes));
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

} // namespace Vantor::VANTOR_KERNEL_BUILD
