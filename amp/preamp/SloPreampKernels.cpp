// The preamplifier's block loop, built once per instruction set (see
// dsp/KernelDispatch.h).

#include "amp/preamp/SloPreampChain.h"

VANTOR_KERNEL_BUILD_BEGIN

namespace
{

// Builds a one-lane chain over this preamp; finish must follow runSkewed so the filters, glides
// and stage records keep the block's end state.
template <bool modeB>
VANTOR_KERNEL_INLINE void runChain(SloPreamp& preamp, const double* input, double* output, int numSamples)
{
    SloPreamp* const self[] = {&preamp};
    SloPreamp::Chain<double, modeB> chain(self);
    runSkewed(chain, input, output, numSamples);
    chain.finish();
}

} // namespace

void runSloPreamp(SloPreamp& preamp, bool modeB, const double* input, double* output, int numSamples)
{
    // The flag becomes a template argument, so each chain has its stage 4 fixed at compile time.
    if (modeB)
        runChain<true>(preamp, input, output, numSamples);
    else
        runChain<false>(preamp, input, output, numSamples);
}

VANTOR_KERNEL_BUILD_END
