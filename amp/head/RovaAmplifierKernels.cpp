// The head's preamplifier and power amplifier in one loop, built once per
// instruction set (see dsp/KernelDispatch.h).

#include "amp/head/RovaAmplifier.h"
#include "amp/poweramp/KRV1Chains.h"
#include "amp/preamp/SloPreampChain.h"

// The sag's quads (dsp/Decibels.h) only ever live in inline functions: no
// call passes one, so the ABI note does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

VANTOR_KERNEL_BUILD_BEGIN

namespace
{

// The preamplifiers and power amplifiers of one head (V = double) or of two
// (V = DoublePair) over a block in place.
template <typename V, bool modeB>
VANTOR_KERNEL_INLINE void runHeads(RovaAmplifier* const (&heads)[laneCount<V>], V* samples, int numSamples)
{
    SloPreamp* preamps[laneCount<V>];
    KRV1* powerAmps[laneCount<V>];
    for (int lane = 0; lane < laneCount<V>; ++lane)
    {
        preamps[lane] = &heads[lane]->getPreamp();
        powerAmps[lane] = &heads[lane]->getPowerAmp();
    }
    SloPreamp::Chain<V, modeB> preampChain(preamps);
    KRV1::runBlock<V>(powerAmps, preampChain, samples, samples, numSamples);
    preampChain.finish();
}

} // namespace

void runPreampAndPowerAmp(RovaAmplifier& head, bool modeB, double* samples, int numSamples)
{
    RovaAmplifier* const self[] = {&head};
    if (modeB)
        runHeads<double, true>(self, samples, numSamples);
    else
        runHeads<double, false>(self, samples, numSamples);
}

void runPreampsAndPowerAmps(RovaAmplifier& a, RovaAmplifier& b, bool modeB, DoublePair* samples, int numSamples)
{
    RovaAmplifier* const heads[] = {&a, &b};
    if (modeB)
        runHeads<DoublePair, true>(heads, samples, numSamples);
    else
        runHeads<DoublePair, false>(heads, samples, numSamples);
}

VANTOR_KERNEL_BUILD_END
