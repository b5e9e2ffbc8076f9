// A kernel that reports the instruction set its build was compiled for.

#include "KernelDispatchTestKernels.h"

#if defined(VANTOR_KERNEL_BUILD_X86_64_V3)
#include <immintrin.h>
#endif

VANTOR_KERNEL_BUILD_BEGIN

KernelBuildFeatures kernelBuildFeatures()
{
    KernelBuildFeatures features{false, false};
#if defined(VANTOR_KERNEL_BUILD_X86_64_V3)
    // An AVX2 instruction: it compiles only inside the build's target region,
    // and runs only where the processor has AVX2.
    volatile int one = 1;
    const __m256i lanes = _mm256_add_epi32(_mm256_set1_epi32(one), _mm256_set1_epi32(one));
    features.avx2 = _mm256_extract_epi32(lanes, 7) == 2;
#endif
#if defined(__FMA__)
    features.fusedMultiplyAdd = true;
#endif
    return features;
}

VANTOR_KERNEL_BUILD_END
