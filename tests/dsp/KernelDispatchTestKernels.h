#pragma once

#include "dsp/KernelDispatch.h"

namespace Vantor
{

// What a kernel build was compiled for, as the compiler saw it.
struct KernelBuildFeatures
{
    bool avx2;
    bool fusedMultiplyAdd;
};

// A kernel of the tests' own (KernelDispatchTestKernels.cpp), built like
// every other by quarnet_add_kernels.
VANTOR_KERNEL_ENTRIES(KernelBuildFeatures kernelBuildFeatures();)

} // namespace Vantor
