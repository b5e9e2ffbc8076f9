// Which build of the kernels runs: the x86-64-v3 one exactly where the
// processor and the system run it (read here from CPUID and XGETBV, feature by
// feature, apart from the dispatcher's own reading) and QUARNET_DISPATCH does
// not ask for the baseline; CTest runs these tests both ways. And, in the
// built libraries, that each build runs only its own code: the x86-64-v3
// objects share no function or data with the baseline ones (which the linker
// would hand to both builds' callers), call none of our other code, and run
// nothing at start; and no code but the dispatch asks which build runs.

#include "dsp/KernelDispatch.h"
#include "KernelDispatchTestKernels.h"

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
#include <vector>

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

#if defined(QUARNET_NM) && defined(QUARNET_READELF) && defined(QUARNET_X86_64_V3_KERNELS) &&                           \
    defined(QUARNET_OTHER_LIBRARIES)

// One object of a static library, as nm lists it.
struct ObjectSymbols
{
    std::string name; // "library.a[member.o]"
    bool x86_64_v3 = false;
    std::map<std::string, char> defined; // global and weak symbols, by nm's type, and COMDAT groups ('G')
    std::set<std::string> undefined;
    std::set<std::string> localCode;
};

struct Libraries
{
    std::vector<ObjectSymbols> objects;
    std::string error;
};

std::vector<std::string> split(const std::string& list)
{
    std::vector<std::string> items;
    std::istringstream in(list);
    for (std::string item; std::getline(in, item, '|');)
        if (!item.empty())
            items.push_back(item);
    return items;
}

bool isMangled(const std::string& symbol)
{
    return symbol.compare(0, 2, "_Z") == 0;
}

std::string readable(const std::string& symbol)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status),
                                                     &std::free);
    return status == 0 && name != nullptr ? std::string(name.get()) : symbol;
}

bool isCode(char type)
{
    return type == 'T' || type == 'W' || type == 'i';
}

// nm's POSIX listing ("library[member]: name type value size") of every
// object of the libraries (the x86-64-v3 kernels and all the others), and
// readelf's of their COMDAT groups.
void readLibrary(const std::string& path, bool x86_64_v3, Libraries& libraries)
{
    const std::string command = std::string(QUARNET_NM) + " -A -P '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        libraries.error += "cannot run " + command + "\n";
        return;
    }
    std::map<std::string, size_t> index;
    std::string line;
    for (int c; (c = std::fgetc(pipe)) != EOF;)
    {
        if (c != '\n')
        {
            line += static_cast<char>(c);
            continue;
        }
        std::istringstream words(line);
        std::string object, symbol, type;
        words >> object >> symbol >> type;
        line.clear();
        if (object.empty() || object.back() != ':' || type.size() != 1)
            continue;
        object.pop_back();
        auto found = index.find(object);
        if (found == index.end())
        {
            found = index.emplace(object, libraries.objects.size()).first;
            libraries.objects.push_back(ObjectSymbols{object, x86_64_v3, {}, {}, {}});
        }
        ObjectSymbols& o = libraries.objects[found->second];
        const char t = type[0];
        if (t == 'U' || t == 'w' || t == 'v')
            o.undefined.insert(symbol);
        else if (t == 't')
            o.localCode.insert(symbol);
        else if ((t >= 'A' && t <= 'Z') || t == 'u')
            o.defined.emplace(symbol, t);
    }
    int status = pclose(pipe);
    if (status != 0)
        libraries.error += command + " ended with status " + std::to_string(status) + "\n";

    // The COMDAT groups each object holds: the linker keeps one group of a
    // name ("File: library(member)", then "COMDAT group section [n] `.group'
    // [name] contains ..."; other groups merge nothing).
    const std::string groups = std::string(QUARNET_READELF) + " -g -W '" + path + "' 2>&1";
    pipe = popen(groups.c_str(), "r");
    if (pipe == nullptr)
    {
        libraries.error += "cannot run " + groups + "\n";
        return;
    }
    ObjectSymbols* current = nullptr;
    for (int c; (c = std::fgetc(pipe)) != EOF;)
    {
        if (c != '\n')
        {
            line += static_cast<char>(c);
            continue;
        }
        if (line.compare(0, 6, "File: ") == 0)
        {
            std::string object = line.substr(6);
            const size_t open = object.rfind('(');
            if (open != std::string::npos && object.back() == ')')
                object = object.substr(0, open) + "[" + object.substr(open + 1, object.size() - open - 2) + "]";
            const auto found = index.find(object);
            current = found == index.end() ? nullptr : &libraries.objects[found->second];
        }
        else if (const size_t at = line.find("`.group' [");
                 current != nullptr && at != std::string::npos && line.compare(0, 6, "COMDAT") == 0)
        {
            const size_t from = at + 10, to = line.find(']', from);
            if (to != std::string::npos)
                current->defined.emplace(line.substr(from, to - from), 'G');
        }
        line.clear();
    }
    status = pclose(pipe);
    if (status != 0)
        libraries.error += groups + " ended with status " + std::to_string(status) + "\n";
}

const Libraries& libraries()
{
    static const Libraries read = []
    {
        Libraries l;
        for (const std::string& path : split(QUARNET_X86_64_V3_KERNELS))
            readLibrary(path, true, l);
        for (const std::string& path : split(QUARNET_OTHER_LIBRARIES))
            readLibrary(path, false, l);
        return l;
    }();
    return read;
}

// Where each global or weak symbol is defined, outside the x86-64-v3 build.
std::map<std::string, const ObjectSymbols*> baselineDefinitions()
{
    std::map<std::string, const ObjectSymbols*> where;
    for (const ObjectSymbols& o : libraries().objects)
        if (!o.x86_64_v3)
            for (const auto& [symbol, type] : o.defined)
                where.emplace(symbol, &o);
    return where;
}

class KernelBuilds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(libraries().error.empty()) << libraries().error;
        for (const ObjectSymbols& o : libraries().objects)
            if (o.x86_64_v3)
                ++x86_64_v3Objects;
        ASSERT_GT(x86_64_v3Objects, 0) << "no x86-64-v3 kernels in " << QUARNET_X86_64_V3_KERNELS;
    }

    int x86_64_v3Objects = 0;
};

// A C++ function or datum both builds define is one symbol to the linker,
// which keeps one copy for every caller: the x86-64-v3 kernel would run a
// baseline step, or the baseline path an x86-64-v3 one (a crash without AVX2).
TEST_F(KernelBuilds, TheX86_64_v3BuildSharesNothingWithTheBaselineBuild)
{
    const auto baseline = baselineDefinitions();
    for (const ObjectSymbols& o : libraries().objects)
    {
        if (!o.x86_64_v3)
            continue;
        for (const auto& [symbol, type] : o.defined)
        {
            // Unmangled ones are the compiler's and the run-time's own.
            if (!isMangled(symbol))
                continue;
            const auto other = baseline.find(symbol);
            EXPECT_TRUE(other == baseline.end())
                << o.name << " (x86-64-v3) and " << other->second->name << " both define " << readable(symbol)
                << (type == 'G'    ? ", a COMDAT group"
                    : isCode(type) ? ", a function"
                                   : ", data")
                << ": the linker keeps one of them for both builds";
        }
    }
}

// All a kernel's x86-64-v3 build runs is its own: it calls the system's
// libraries (C, C++ run-time, the sanitizers') and reads our data, but no
// function of our other objects: those are built for the baseline. (A virtual
// call goes through no symbol: the smoothed filters redesign themselves so
// during a glide, in their own baseline code.)
TEST_F(KernelBuilds, TheX86_64_v3BuildCallsNoBaselineCode)
{
    const auto baseline = baselineDefinitions();
    for (const ObjectSymbols& o : libraries().objects)
    {
        if (!o.x86_64_v3)
            continue;
        for (const std::string& symbol : o.undefined)
        {
            const auto other = baseline.find(symbol);
            if (isMangled(symbol) && other != baseline.end() && isCode(other->second->defined.at(symbol)))
                ADD_FAILURE() << o.name << " (x86-64-v3) calls " << readable(symbol) << ", built for the baseline in "
                              << other->second->name
                              << ": a kernel runs only what its own source or an inline function of a header holds";
        }
    }
}

// Whatever an x86-64-v3 object runs at start would run on every processor.
TEST_F(KernelBuilds, TheX86_64_v3BuildRunsNothingAtStart)
{
    for (const ObjectSymbols& o : libraries().objects)
    {
        if (!o.x86_64_v3)
            continue;
        for (const std::string& symbol : o.localCode)
            EXPECT_NE(symbol.rfind("_GLOBAL__sub_I", 0), 0u)
                << o.name << " (x86-64-v3) initialises something at start (" << symbol << ")";
    }
}

// The choice of build is made in one place: no code of the libraries but the
// dispatch's own asks for it, so no caller runs anything of its own by the
// processor's features (as the half-band stages once picked their vectors).
TEST_F(KernelBuilds, NoCodeButTheDispatchAsksWhichBuildRuns)
{
    std::string decision;
    const ObjectSymbols* dispatcher = nullptr;
    for (const ObjectSymbols& o : libraries().objects)
        for (const auto& [symbol, type] : o.defined)
            if (readable(symbol) == "Vantor::useX86_64_v3Kernels()")
            {
                decision = symbol;
                dispatcher = &o;
            }
    ASSERT_NE(dispatcher, nullptr) << "Vantor::useX86_64_v3Kernels() is defined in no library";

    for (const ObjectSymbols& o : libraries().objects)
        EXPECT_EQ(o.undefined.count(decision), 0u)
            << o.name << " asks which kernel build runs (" << readable(decision)
            << "): only the dispatch chooses; run the build's own code through VANTOR_KERNEL";
}

#endif

} // namespace
