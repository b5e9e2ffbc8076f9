// The amplifier chains' reference outputs (tests/amp/ReferenceOutput.h):
//
//     quarnet_reference_output write <bank file> <folder> [--every-block-size]
//
// renders every factory program at every factor into the folder;
//
//     quarnet_reference_output check <bank file> <folder> [x86-64-v3|baseline] [--every-block-size]
//
// renders them again and prints each case's difference from its reference
// (dB relative to the reference's RMS); exit status 1 when a case is beyond
// the bound or has no reference, or when the kernels that ran are not the
// build named. In blocks of 128, or of every size the amplifier tests use
// with --every-block-size. The tests run it under an emulated CPU
// without AVX and in a build with link-time optimisation.

#include "amp/ReferenceOutput.h"
#include "dsp/KernelDispatch.h"

#include <cstdio>
#include <cstring>
#include <iterator>

int main(int argc, char** argv)
{
    std::vector<int> blocks{reference_output::emulatedBlockSize};
    if (argc > 1 && std::strcmp(argv[argc - 1], "--every-block-size") == 0)
    {
        blocks.assign(std::begin(reference_output::blockSizes), std::end(reference_output::blockSizes));
        --argc;
    }
    if (argc < 4 || argc > 5 || (std::strcmp(argv[1], "write") != 0 && std::strcmp(argv[1], "check") != 0))
    {
        std::fprintf(stderr, "usage: %s write|check <bank file> <folder> [x86-64-v3|baseline] [--every-block-size]\n",
                     argv[0]);
        return 2;
    }
    const std::string bank = argv[2], folder = argv[3];
    if (std::strcmp(argv[1], "write") == 0)
    {
        const std::vector<reference_output::Case> cases = reference_output::casesOf(bank, blocks);
        for (const reference_output::Case& c : cases)
            if (!reference_output::writeReference(folder + "/" + c.fileName(), reference_output::render(c)))
            {
                std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), c.fileName().c_str());
                return 1;
            }
        std::printf("%zu reference outputs written\n", cases.size());
        return cases.empty() ? 1 : 0;
    }
    const char* kernels = Vantor::useX86_64_v3Kernels() ? "x86-64-v3" : "baseline";
    std::printf("Kernels: %s\n", kernels);
    if (argc == 5 && std::strcmp(argv[4], kernels) != 0)
    {
        std::fprintf(stderr, "the %s kernels ran, not the %s ones\n", kernels, argv[4]);
        return 1;
    }
    const std::vector<reference_output::Comparison> results =
        reference_output::compareWithReferences(bank, folder, blocks);
    int beyond = 0;
    for (const reference_output::Comparison& r : results)
    {
        const bool ok = r.difference.withinBound();
        beyond += ok ? 0 : 1;
        std::printf("%-40s %8.1f dB RMS %8.1f dB largest%s\n", r.title.c_str(), r.difference.rmsDb,
                    r.difference.peakDb, ok ? "" : "  BEYOND THE BOUND");
    }
    std::printf("%zu cases, %d beyond %.0f dB\n", results.size(), beyond, reference_output::boundDb);
    return results.empty() || beyond > 0 ? 1 : 0;
}
