// Every factory program at every factor and block size stays within -60 dB
// (relative to the reference's RMS) of the reference outputs rendered before
// the speed work (tests/amp/ReferenceOutput.h; tests/amp/reference/). CTest
// runs it on the processor's own kernels and on the baseline build, and runs
// the block-128 rendering under emulated CPUs and with link-time optimisation.

#include "amp/ReferenceOutput.h"

#include <gtest/gtest.h>

#include <iterator>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUARNET_REFERENCE_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUARNET_REFERENCE_UNDER_SANITIZER 1
#endif
#endif

TEST(ReferenceOutput, EveryFactoryProgramFactorAndBlockSizeStaysWithinTheBound)
{
#ifdef QUARNET_REFERENCE_UNDER_SANITIZER
    // Under the sanitizers, a memory check of an unoptimised build, every
    // size would take ten minutes on two cores: block 128 runs the same code;
    // the optimised build holds every size to the bound.
    const std::vector<int> blocks{128};
#else
    const std::vector<int> blocks(std::begin(reference_output::blockSizes), std::end(reference_output::blockSizes));
#endif
    const std::vector<reference_output::Comparison> results =
        reference_output::compareWithReferences(QUARNET_FACTORY_BANK, QUARNET_REFERENCE_OUTPUT, blocks);
    ASSERT_EQ(results.size(), 33u * blocks.size());
    for (const reference_output::Comparison& r : results)
    {
        std::printf("%-40s %8.1f dB RMS %8.1f dB largest\n", r.title.c_str(), r.difference.rmsDb,
                    r.difference.peakDb);
        EXPECT_TRUE(r.difference.withinBound()) << r.title;
    }
}
