// Which build of the kernels runs: the x86-64-v3 one exactly where the
// processor and the system run it (read here from CPUID and XGETBV, feature by
// feature, apart from the dispatcher's own reading) and QUARNET_DISPATCH does
// not ask for the baseline; CTest runs these tests both ways. That no AVX
// instruction runs outside the x86-64-v3 kernels, the reference-output tests
// check on an emulated processor without AVX.

#include "dsp/KernelDispatch.h"
#include "KernelDispatchTestKernels.h"

#include <gtest/gtest.h>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

bool baselineRequested()
{
    const char* value = std::getenv("QUARNET_DISPATCH");
    return value != nullptr && std::strcmp(value, "baseline") == 0;
}

#if defined(__x86_64__)
// The x86-64-v3 level (x86-64-v2's, then AVX, AVX2, BMI1, BMI2, F16C, FMA,
// LZCNT, MOVBE and XSAVE), as the processor manuals place each feature's bit,
// and the system's part: it enables XSAVE and saves the SSE and AVX registers.
enum Register
{
    eax,
    ebx,
    ecx,
    edx
};

struct Feature
{
    const char* name;
    unsigned leaf;
    Register reg;
    int bit;
};

const Feature x86_64_v3Features[] = {
    {"SSE3", 1, ecx, 0},
    {"SSSE3", 1, ecx, 9},
    {"FMA", 1, ecx, 12},
    {"CMPXCHG16B", 1, ecx, 13},
    {"SSE4.1", 1, ecx, 19},
    {"SSE4.2", 1, ecx, 20},
    {"MOVBE", 1, ecx, 22},
    {"POPCNT", 1, ecx, 23},
    {"XSAVE", 1, ecx, 26},
    {"OSXSAVE", 1, ecx, 27},
    {"AVX", 1, ecx, 28},
    {"F16C", 1, ecx, 29},
    {"BMI1", 7, ebx, 3},
    {"AVX2", 7, ebx, 5},
    {"BMI2", 7, ebx, 8},
    {"LAHF-SAHF", 0x80000001u, ecx, 0},
    {"LZCNT", 0x80000001u, ecx, 5},
};

bool processorHas(const Feature& feature)
{
    const unsigned range = feature.leaf & 0x80000000u;
    if (static_cast<unsigned>(__get_cpuid_max(range, nullptr)) < feature.leaf)
        return false;
    unsigned r[4] = {};
    __cpuid_count(feature.leaf, 0, r[eax], r[ebx], r[ecx], r[edx]);
    return ((r[feature.reg] >> feature.bit) & 1u) != 0u;
}

// The features of the x86-64-v3 level this processor and system lack,
// separated by spaces.
std::string missingX86_64_v3Features()
{
    std::string missing;
    for (const Feature& feature : x86_64_v3Features)
        if (!processorHas(feature))
            missing += std::string(" ") + feature.name;
    if (missing.empty())
    {
        unsigned low = 0, high = 0;
        __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        if ((low & 0x6u) != 0x6u)
            missing += " (the system's saving of the SSE and AVX registers)";
    }
    return missing;
}

bool processorHasAvx2()
{
    return processorHas(Feature{"AVX2", 7, ebx, 5});
}
#else
std::string missingX86_64_v3Features()
{
    return " (not an x86-64 processor)";
}

bool processorHasAvx2()
{
    return false;
}
#endif

bool expectsX86_64_v3()
{
    return missingX86_64_v3Features().empty() && !baselineRequested();
}

std::string why()
{
    const std::string missing = missingX86_64_v3Features();
    return (missing.empty() ? "this processor and system run x86-64-v3" : "lacking" + missing) +
           (baselineRequested() ? ", QUARNET_DISPATCH=baseline" : "");
}

TEST(KernelDispatch, TheX86_64_v3BuildIsChosenExactlyWhereTheProcessorAndSystemRunIt)
{
    std::printf("This processor %s AVX2; %s\n", processorHasAvx2() ? "has" : "lacks", why().c_str());
    EXPECT_EQ(Vantor::useX86_64_v3Kernels(), expectsX86_64_v3()) << why();
}

TEST(KernelDispatch, AKernelRunsInTheChosenBuild)
{
    const Vantor::KernelBuildFeatures features = VANTOR_KERNEL(kernelBuildFeatures)();
    EXPECT_EQ(features.avx2, expectsX86_64_v3()) << why();
    // Neither build fuses multiplications and additions: the bits stay the same.
    EXPECT_FALSE(features.fusedMultiplyAdd);
    EXPECT_FALSE(Vantor::baseline::kernelBuildFeatures().avx2);
}

#if VANTOR_HAS_X86_64_V3_KERNELS
// The choice is made at an entry's first call; every later call goes straight
// to the chosen build's function (one indirect call, nothing asked again).
TEST(KernelDispatch, AnEntryIsResolvedAtItsFirstCall)
{
    using Entry = Vantor::KernelEntry<&Vantor::baseline::kernelBuildFeatures, &Vantor::x86_64_v3::kernelBuildFeatures>;
    VANTOR_KERNEL(kernelBuildFeatures)();
    const auto chosen = Vantor::useX86_64_v3Kernels() ? &Vantor::x86_64_v3::kernelBuildFeatures
                                                      : &Vantor::baseline::kernelBuildFeatures;
    EXPECT_EQ(Entry::chosen.load(), chosen);
    const auto entry = VANTOR_KERNEL(kernelBuildFeatures);
    EXPECT_EQ(entry, chosen);
}
#endif

} // namespace
