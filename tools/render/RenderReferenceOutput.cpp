// The amplifier chains' reference outputs (tests/amp/ReferenceOutput.h):
//
//     quarnet_reference_output write <bank file> <folder>
//
// renders every factory program at every factor into the folder;
//
//     quarnet_reference_output check <bank file> <folder> [x86-64-v3|baseline]
//
// renders them again and prints each case's difference from its reference
// (dB relative to the reference's RMS); exit status 1 when a case is beyond
// the bound or has no reference, or when the kernels that ran are not the
// build named. The tests run it under an emulated CPU
// without AVX and in a build with link-time optimisation.

#include "amp/ReferenceOutput.h"
#include "dsp/KernelDispatch.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5 || (std::strcmp(argv[1], "write") != 0 && std::strcmp(argv[1], "check") != 0))
    {
        std::fprintf(stderr, "usage: %s write|check <bank file> <folder> [x86-64-v3|baseline]\n", argv[0]);
        return 2;
    }
    const std::string bank = argv[2], folder = argv[3];
    if (std::strcmp(argv[1], "write") == 0)
    {
        const std::vector<reference_output::Case> cases = reference_output::casesOf(bank);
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
    const std::vector<reference_output::Comparison> results = reference_output::compareWithReferences(bank, folder);
    int beyond = 0;
    for (const reference_output::Comparison& r : results)
    {
        const bool ok = r.db <= reference_output::boundDb;
        beyond += ok ? 0 : 1;
        std::printf("%-32s %8.1f dB%s\n", r.title.c_str(), r.db, ok ? "" : "  BEYOND THE BOUND");
    }
    std::printf("%zu cases, %d beyond %.0f dB\n", results.size(), beyond, reference_output::boundDb);
    return results.empty() || beyond > 0 ? 1 : 0;
}
