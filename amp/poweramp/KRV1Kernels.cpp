// The power amplifier's block loop, built once per instruction set (see
// dsp/KernelDispatch.h).

#include "amp/poweramp/KRV1Chains.h"

// The sag's quads (dsp/Decibels.h) only ever live in inline functions: no
// call passes one, so the ABI note does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

VANTOR_KERNEL_BUILD_BEGIN

void runPowerAmplifier(KRV1& amp, const double* input, double* output, int numSamples)
{
    KRV1* const self[] = {&amp};
    SkewedLoop::NoStations nothing;
    KRV1::runBlock<double>(self, nothing, input, output, numSamples);
}

VANTOR_KERNEL_BUILD_END
