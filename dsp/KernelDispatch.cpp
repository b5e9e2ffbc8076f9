#include "dsp/KernelDispatch.h"

#include <cstdlib>
#include <cstring>

#if VANTOR_HAS_X86_64_V3_KERNELS
#include <cpuid.h>
#endif

namespace Vantor
{

namespace
{

#if VANTOR_HAS_X86_64_V3_KERNELS
// Off x86 there is no other build to choose, and so nothing to ask for.
bool baselineRequested()
{
    const char* value = std::getenv("QUARNET_DISPATCH");
    return value != nullptr && std::strcmp(value, "baseline") == 0;
}

bool has(unsigned reg, int bit)
{
    return ((reg >> bit) & 1u) != 0u;
}

// From CPUID and the register state the operating system saves (XCR0), so
// that both compilers check the same list: x86-64-v2 (SSE3, SSSE3, SSE4.1,
// SSE4.2, POPCNT, CMPXCHG16B, LAHF) and AVX, AVX2, BMI1, BMI2, F16C, FMA,
// LZCNT, MOVBE, XSAVE.
bool detect()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0)
        return false;
    const unsigned c1 = c;
    const bool osSavesAvx = has(c1, 27) && []
    {
        unsigned lo = 0, hi = 0;
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        return (lo & 6u) == 6u; // SSE and AVX state
    }();
    const bool avx = has(c1, 28) && osSavesAvx;

    unsigned b7 = 0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) != 0)
        b7 = b;
    unsigned c81 = 0;
    if (__get_cpuid(0x80000001u, &a, &b, &c, &d) != 0)
        c81 = c;
    const bool v2 = has(c1, 0) && has(c1, 9) && has(c1, 13) && has(c1, 19) && has(c1, 20) && has(c1, 23) && has(c81, 0);
    return v2 && avx && has(c1, 12) && has(c1, 22) && has(c1, 26) && has(c1, 29) && has(b7, 3) && has(b7, 5) &&
           has(b7, 8) && has(c81, 5);
}
#endif

} // namespace

bool useX86_64_v3Kernels() noexcept
{
#if VANTOR_HAS_X86_64_V3_KERNELS
    static const bool chosen = detect() && !baselineRequested();
    return chosen;
#else
    return false;
#endif
}

AnyKernelEntry chosenKernelEntry(AnyKernelEntry baseline, AnyKernelEntry x86_64_v3) noexcept
{
    return useX86_64_v3Kernels() ? x86_64_v3 : baseline;
}

} // namespace Vantor
