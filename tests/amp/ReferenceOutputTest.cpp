// Every factory program at every factor stays within -60 dB (relative to the
// reference's RMS) of the reference outputs rendered before the speed work
// (tests/amp/ReferenceOutput.h; tests/amp/reference/). CTest runs it on the
// processor's own kernels and on the baseline build, and runs the same
// rendering under emulated CPUs and with link-time optimisation.

#include "amp/ReferenceOutput.h"

#include <gtest/gtest.h>

TEST(ReferenceOutput, EveryFactoryProgramAndFactorStaysWithinTheBound)
{
    const std::vector<reference_output::Comparison> results =
        reference_output::compareWithReferences(QUARNET_FACTORY_BANK, QUARNET_REFERENCE_OUTPUT);
    ASSERT_EQ(results.size(), 33u);
    for (const reference_output::Comparison& r : results)
    {
        std::printf("%-32s %8.1f dB\n", r.title.c_str(), r.db);
        EXPECT_LE(r.db, reference_output::boundDb) << r.title;
    }
}
