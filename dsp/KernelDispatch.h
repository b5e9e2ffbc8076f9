#pragma once

#include <atomic>
#include <type_traits>
#include <utility>

// The hot loops (valve stages, the power amplifier, the FFT, convolution, the
// half-band stages and the filter cascades) are kernels, each in a source file
// of its own named ...Kernels.cpp, which the build compiles twice
// (quarnet_add_kernels, cmake/QuarnetBuild.cmake): for the baseline x86-64,
// its entry points in namespace Vantor::baseline, and for x86-64-v3 (AVX2), in
// Vantor::x86_64_v3. VANTOR_KERNEL_BUILD names the namespace of the build being
// compiled. The v3 build uses no fused multiply-add, like the rest of the
// code, so both give the same output to the bit. The choice is made once per
// process by the processor's features; QUARNET_DISPATCH=baseline in the
// environment keeps every kernel on its baseline build, as on a processor
// without AVX2 (the tests run both ways).
//
// A header declares a kernel's entry points for both builds with
// VANTOR_KERNEL_ENTRIES (plain functions, each with a name of its own); the
// code that runs the kernel calls VANTOR_KERNEL(entry)(arguments...), which
// runs the chosen build's entry. Each entry is resolved once, at its first
// call; after that a call costs one indirect call.
//
// A kernel's source includes its headers first, then holds its own code
// between VANTOR_KERNEL_BUILD_BEGIN and VANTOR_KERNEL_BUILD_END: the build's
// namespace and, in the x86-64-v3 build, a target-attribute region (as SIMD
// libraries build per-target code), so that only the functions defined there
// are compiled for x86-64-v3. Everything outside the region, the inline
// functions and templates of the headers among it, is compiled for the
// baseline in every object, so whichever copy the linker keeps of it runs on
// any x86-64, with or without link-time optimisation. The compiler still
// inlines baseline code into the region's functions (a subset of their
// instruction set), where it is compiled for x86-64-v3 like the rest of the
// loop. The per-sample steps are marked VANTOR_KERNEL_INLINE all the same:
// forced inline, so that a loop's state stays in its locals, however large
// the loop grows.

#if defined(__GNUC__) || defined(__clang__)
#define VANTOR_KERNEL_INLINE inline __attribute__((always_inline))
// A lambda whose body is a kernel's loop: inlined into whatever runs it.
#define VANTOR_KERNEL_BODY __attribute__((always_inline))
#else
#define VANTOR_KERNEL_INLINE inline
#define VANTOR_KERNEL_BODY
#endif

// Set by the build where it compiles the x86-64-v3 kernels.
#ifndef VANTOR_HAS_X86_64_V3_KERNELS
#define VANTOR_HAS_X86_64_V3_KERNELS 0
#endif

// The x86-64-v3 instruction set (x86-64-v2's, then AVX, AVX2, BMI1, BMI2,
// F16C, LZCNT, MOVBE, XSAVE) without FMA: GCC 12's vectoriser fuses complex
// multiplications into vfmaddsub even with contraction off, which would
// change the rounding. The architecture and tuning stay the baseline's, so
// that the compiler may inline baseline code into the region.
#define VANTOR_X86_64_V3_TARGET "sse3,ssse3,sse4.1,sse4.2,popcnt,cx16,sahf,avx,avx2,bmi,bmi2,f16c,lzcnt,movbe,xsave"

#define VANTOR_PRAGMA(tokens) _Pragma(#tokens)
#if defined(__clang__)
#define VANTOR_TARGET_REGION_BEGIN(features)                                                                             \
    VANTOR_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define VANTOR_TARGET_REGION_END VANTOR_PRAGMA(clang attribute pop)
#else
#define VANTOR_TARGET_REGION_BEGIN(features) VANTOR_PRAGMA(GCC push_options) VANTOR_PRAGMA(GCC target(features))
#define VANTOR_TARGET_REGION_END VANTOR_PRAGMA(GCC pop_options)
#endif

// Set by the build in the x86-64-v3 build of the kernels.
#if defined(VANTOR_KERNEL_BUILD_X86_64_V3)
#define VANTOR_KERNEL_TARGET __attribute__((target(VANTOR_X86_64_V3_TARGET)))
#define VANTOR_KERNEL_TARGET_BEGIN VANTOR_TARGET_REGION_BEGIN(VANTOR_X86_64_V3_TARGET)
#define VANTOR_KERNEL_TARGET_END VANTOR_TARGET_REGION_END
#else
#define VANTOR_KERNEL_TARGET
#define VANTOR_KERNEL_TARGET_BEGIN
#define VANTOR_KERNEL_TARGET_END
#endif

// Around a kernel's own code, after its includes. The namespace closes before
// the target region ends: GCC 14 drops the tokens that follow a
// _Pragma("GCC pop_options") in the same macro expansion (the closing brace).
#define VANTOR_KERNEL_BUILD_BEGIN                                                                                      \
    namespace Vantor::VANTOR_KERNEL_BUILD                                                                              \
    {                                                                                                                  \
    VANTOR_KERNEL_TARGET_BEGIN
#define VANTOR_KERNEL_BUILD_END                                                                                        \
    }                                                                                                                  \
    VANTOR_KERNEL_TARGET_END

#if VANTOR_HAS_X86_64_V3_KERNELS
#define VANTOR_KERNEL_ENTRIES(...)                                                                                     \
    namespace baseline                                                                                                 \
    {                                                                                                                  \
    __VA_ARGS__                                                                                                        \
    }                                                                                                                  \
    namespace x86_64_v3                                                                                                \
    {                                                                                                                  \
    __VA_ARGS__                                                                                                        \
    }
#define VANTOR_KERNEL(entry)                                                                                           \
    ::Vantor::KernelEntry<&::Vantor::baseline::entry, &::Vantor::x86_64_v3::entry>::chosen.load(                       \
        std::memory_order_relaxed)
#else
#define VANTOR_KERNEL_ENTRIES(...)                                                                                     \
    namespace baseline                                                                                                 \
    {                                                                                                                  \
    __VA_ARGS__                                                                                                        \
    }
#define VANTOR_KERNEL(entry) (&::Vantor::baseline::entry)
#endif

namespace Vantor
{

// True where the processor (and the operating system) run x86-64-v3 code and
// QUARNET_DISPATCH does not ask for the baseline. Decided at the first call.
// Only the dispatch asks: the code that runs a kernel never
// chooses anything by the processor itself, it calls VANTOR_KERNEL.
bool useX86_64_v3Kernels() noexcept;

// Of the two builds' entry points, the one that runs. Out of line, so that the
// choice is made in one place.
using AnyKernelEntry = void (*)();
AnyKernelEntry chosenKernelEntry(AnyKernelEntry baseline, AnyKernelEntry x86_64_v3) noexcept;

template <typename Entry>
Entry* chosenKernel(Entry* baseline, Entry* x86_64_v3) noexcept
{
    return reinterpret_cast<Entry*>(
        chosenKernelEntry(reinterpret_cast<AnyKernelEntry>(baseline), reinterpret_cast<AnyKernelEntry>(x86_64_v3)));
}

// An entry point's chosen build, resolved once: `chosen` starts at a resolver
// with the entry's signature (constant-initialised, so it is right before any
// other initialisation runs), which stores the chosen build's entry there and
// runs it. Every later call loads the entry and calls it. Threads that
// resolve at once store the same value.
template <auto Baseline, auto X86_64_v3>
struct KernelEntry;

template <typename Result, typename... Args, Result (*Baseline)(Args...), Result (*X86_64_v3)(Args...)>
struct KernelEntry<Baseline, X86_64_v3>
{
    using Entry = Result (*)(Args...);

    static Result resolve(Args... args)
    {
        const Entry entry = chosenKernel(Baseline, X86_64_v3);
        chosen.store(entry, std::memory_order_relaxed);
        return entry(std::forward<Args>(args)...);
    }

    static inline std::atomic<Entry> chosen{&resolve};
};

// The loop of one constant: compiled for the build of the kernel that runs
// it, so that its body, forced inline, is compiled for that build too.
template <typename Constant, typename Body, typename... Args>
VANTOR_KERNEL_TARGET void runWithConstantOf(Body& body, Args... args)
{
    body(Constant(), args...);
}

template <int First, typename Body, typename... Args, int... Offsets>
constexpr auto loopsFor(std::integer_sequence<int, Offsets...>)
{
    using Loop = void (*)(Body&, Args...);
    struct Table
    {
        Loop loop[sizeof...(Offsets)];
    };
    return Table{{&runWithConstantOf<std::integral_constant<int, First + Offsets>, Body, Args...>...}};
}

// Inside a kernel: one of several loops, picked by a value known only at run
// time. Runs body(std::integral_constant<int, value>(), args...) for a value
// within First..Last (nothing for one outside): each value has a loop of its
// own, built with the value as a constant, and one indexed call picks it. The
// arguments go by value (a pointer where the loop changes one), in registers,
// so a body that captures nothing costs the call no more than a plain
// function's.
template <int First, int Last, typename Body, typename... Args>
VANTOR_KERNEL_INLINE void runWithConstant(int value, Body&& body, Args... args)
{
    using B = std::remove_reference_t<Body>;
    static constexpr auto loops = loopsFor<First, B, Args...>(std::make_integer_sequence<int, Last - First + 1>());
    if (value < First || value > Last)
        return;
    loops.loop[value - First](body, args...);
}

#ifdef VANTOR_KERNEL_BUILD
namespace VANTOR_KERNEL_BUILD
{
// The widest vector of the build being compiled, in bytes: AVX's 32 in the
// x86-64-v3 build, SSE2's 16 in the baseline one. A kernel may size its own
// vectors by it.
#if defined(VANTOR_KERNEL_BUILD_X86_64_V3)
inline constexpr int vectorBytes = 32;
#else
inline constexpr int vectorBytes = 16;
#endif
} // namespace VANTOR_KERNEL_BUILD
#endif

} // namespace Vantor
