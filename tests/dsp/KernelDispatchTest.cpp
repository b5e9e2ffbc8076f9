// Which build of the kernels runs: the x86-64-v3 one exactly where the
// processor and the system run it (read here from CPUID and XGETBV, feature by
// feature, apart from the dispatcher's own reading) and QUARNET_DISPATCH does
// not ask for the baseline; CTest runs these tests both ways. And, in the
// libraries, every kernel's x86-64-v3 build: there, in AVX code, and leaving
// no step of its loop to the baseline build's code (a step left out of line
// runs its baseline copy, whichever build calls it).

#include "dsp/KernelDispatch.h"

#include <gtest/gtest.h>

#include <cxxabi.h>
#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>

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

TEST(KernelDispatch, AKernelBodyRunsInTheChosenBuild)
{
    int runs = 0;
    bool inX86_64_v3 = false;
    Vantor::runDispatched(
        [&](auto build)
        {
            ++runs;
            inX86_64_v3 = std::is_same_v<decltype(build), Vantor::X86_64_v3Build>;
        });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(inX86_64_v3, expectsX86_64_v3()) << why();
}

#if defined(QUARNET_OBJDUMP) && defined(QUARNET_DSP_LIBRARY) && defined(QUARNET_AMP_LIBRARY)

// The x86-64-v3 build of a kernel, over all its parts (a function the
// compiler split or cloned has several).
struct KernelCode
{
    int vexInstructions = 0;
    int wideInstructions = 0; // on 256-bit registers
    std::set<std::string> calls;
};

// What the libraries hold: every function compiled into them (all of it in
// the baseline build, but for the kernels' x86-64-v3 builds) and those builds.
struct Libraries
{
    std::set<std::string> functions;
    std::map<std::string, KernelCode> kernels;
};

const std::string x86_64_v3Build = "_ZN6Vantor17runX86_64_v3Build";

bool startsWith(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

// A symbol without the compiler's clone or part suffix (".isra.0", ".cold").
std::string functionOf(const std::string& symbol)
{
    return symbol.substr(0, symbol.find('.'));
}

// The callee a relocation names ("symbol-0x4"): its function, or a place in
// a section of the object (".text+0x19c") where the callee has no symbol.
std::string calleeOf(const std::string& target)
{
    if (startsWith(target, "."))
        return target;
    return functionOf(target.substr(0, target.find_first_of("+-")));
}

std::string readable(const std::string& symbol)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status),
                                                     &std::free);
    return status == 0 && name != nullptr ? std::string(name.get()) : symbol;
}

// From objdump's disassembly of the libraries' objects, with the relocations
// that name the called functions.
Libraries readLibraries(std::string& error)
{
    const std::string command = std::string(QUARNET_OBJDUMP) + " -d -r --no-show-raw-insn '" + QUARNET_DSP_LIBRARY +
                                "' '" + QUARNET_AMP_LIBRARY + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        error = "cannot run " + command;
        return {};
    }
    Libraries libraries;
    KernelCode* current = nullptr;
    std::string currentFunction;
    bool callPending = false;
    std::string line;
    for (int c; (c = std::fgetc(pipe)) != EOF;)
    {
        if (c != '\n')
        {
            line += static_cast<char>(c);
            continue;
        }
        // "0000000000000000 <symbol>:" starts a function.
        const size_t open = line.find(" <");
        if (!line.empty() && line[0] != ' ' && line[0] != '\t' && open != std::string::npos && line.size() > 2 &&
            line.compare(line.size() - 2, 2, ">:") == 0)
        {
            currentFunction = functionOf(line.substr(open + 2, line.size() - open - 4));
            libraries.functions.insert(currentFunction);
            current = startsWith(currentFunction, x86_64_v3Build) ? &libraries.kernels[currentFunction] : nullptr;
            callPending = false;
        }
        else if (current != nullptr)
        {
            std::istringstream words(line);
            std::string address, first;
            words >> address >> first;
            if (first.compare(0, 2, "R_") == 0)
            {
                // The relocation of the call before it names the callee.
                std::string target;
                words >> target;
                if (callPending && functionOf(target) != currentFunction)
                    current->calls.insert(calleeOf(target));
                callPending = false;
            }
            else if (!address.empty() && address.back() == ':')
            {
                std::string mnemonic = first;
                while (mnemonic == "notrack" || mnemonic == "bnd")
                    words >> mnemonic;
                std::string operands;
                std::getline(words, operands);
                if (!mnemonic.empty() && mnemonic[0] == 'v')
                    ++current->vexInstructions;
                if (operands.find("%ymm") != std::string::npos)
                    ++current->wideInstructions;
                const bool isCall = startsWith(mnemonic, "call");
                const bool isJump = startsWith(mnemonic, "jmp");
                callPending = false;
                if (operands.find('*') != std::string::npos)
                {
                    // Through a register or memory: a call, or a jump table's jump.
                    if (isCall)
                        current->calls.insert("(an indirect call)");
                }
                else if (isCall || isJump)
                {
                    // "call 1f4 <symbol+0x1f4>": the function itself where a
                    // relocation follows, another one where none does.
                    const size_t from = operands.find('<'), to = operands.find_first_of("+>", from);
                    const std::string target = from == std::string::npos
                                                   ? std::string()
                                                   : functionOf(operands.substr(from + 1, to - from - 1));
                    if (target == currentFunction || target.empty())
                        callPending = true;
                    else
                        current->calls.insert(target);
                }
            }
        }
        line.clear();
    }
    const int status = pclose(pipe);
    if (status != 0)
        error = command + " ended with status " + std::to_string(status);
    return libraries;
}

// The kernels, by a part of their symbols (the function that dispatches them).
struct Kernel
{
    const char* name;
    const char* symbolPart;
    bool usesWideVectors; // some of its x86-64-v3 code works on 256-bit registers
};

const Kernel kernels[] = {
    {"the preamplifier's block loop", "9SloPreamp12processChain", false},
    {"the preamplifier and power amplifier in one loop", "13RovaAmplifier20runPreampAndPowerAmp", false},
    {"the power amplifier's block loop, speaker resonance included", "4KRV113processActive", false},
    {"the forward FFT", "17OouraFFTProcessor16forwardTransform", false},
    {"the inverse FFT", "17OouraFFTProcessor16inverseTransform", false},
    {"the convolver's multiply-accumulate", "25complexMultiplyAccumulate", true},
    {"the half-band stages' section groups (four lanes among them)", "8runGroup", true},
    {"the cabinet's high- and low-pass sections", "19MatchedBiquadFilter11processPair", false},
    {"the factorised filter cascades", "23FilterFactorizerWrapper", false},
};

// What a kernel's x86-64-v3 build may leave to the baseline build's code:
// setting up its chain of stages and handing their state back, once per
// block. (Besides these, a smoothed filter redesigns itself during a glide
// through a virtual call, which this reading cannot follow.)
const char* const perBlockCalls[] = {
    "::Chain(",
    "::FrontChain(",
    "::BackChain(",
    "::finish()",
    "SloCathodeStagePair::take(",
    "SloCathodeStagePair::give(",
    "MatchedBiquadFilter::takeCoefficients()",
};

bool isPerBlockCall(const std::string& callee)
{
    const std::string name = readable(callee);
    for (const char* part : perBlockCalls)
        if (name.find(part) != std::string::npos)
            return true;
    return false;
}

TEST(KernelDispatch, EveryKernelHasAnX86_64_v3BuildThatRunsNoBaselineCode)
{
    std::string error;
    const Libraries libraries = readLibraries(error);
    ASSERT_TRUE(error.empty()) << error;

    for (const Kernel& kernel : kernels)
    {
        int found = 0, wide = 0;
        for (const auto& [symbol, code] : libraries.kernels)
        {
            if (symbol.find(kernel.symbolPart) == std::string::npos)
                continue;
            ++found;
            wide += code.wideInstructions;
        }
        EXPECT_GT(found, 0) << kernel.name << ": no x86-64-v3 build (" << kernel.symbolPart << ") in the libraries";
        EXPECT_TRUE(!kernel.usesWideVectors || wide > 0)
            << kernel.name << ": no x86-64-v3 build works on 256-bit vectors";
    }

    for (const auto& [symbol, code] : libraries.kernels)
    {
        EXPECT_GT(code.vexInstructions, 0) << readable(symbol) << " holds no AVX code";
        for (const std::string& callee : code.calls)
        {
            const bool ours = startsWith(callee, ".") || libraries.functions.count(callee) != 0;
            EXPECT_TRUE(!ours || isPerBlockCall(callee))
                << readable(symbol) << " calls " << readable(callee)
                << ", built for the baseline: a step the kernel runs should be VANTOR_KERNEL_INLINE";
        }
    }
    std::printf("%zu kernels in x86-64-v3 builds\n", libraries.kernels.size());
}

#endif

} // namespace
