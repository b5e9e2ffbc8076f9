// A kernel that reports the instruction set its build was compiled for.

#include "KernelDispatchTestKernels.h"

namespace Vantor::VANTOR_KERNEL_BUILD
{

KernelBuildFeatures kernelBuildFeatures()
{
    KernelBuildFeatures features{false, false};
#if defined(__AVX2__)
    features.avx2 = true;
#endif
#if defined(__FMA__)
    features.fusedMultiplyAdd = true;
#endif
    return features;
}

} // namespace Vantor::VANTOR_KERNEL_BUILD
