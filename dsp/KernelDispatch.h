#pragma once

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
// runs the chosen build's entry.
//
// Each build runs only its own code: the build gives its copies of the inline
// functions and templates it compiles names of their own, so that the linker
// never hands one build's copy to the other's callers, whatever the compiler
// inlined. So everything a kernel runs is in its source file or inline in a
// header (where a header declares explicit instantiations extern, it leaves
// them out where VANTOR_KERNEL_BUILD is defined, so that the kernel compiles
// its own copies); what lives in another source file its caller does before or
// after it (only a virtual call, which is resolved at run time, reaches other
// code).
// The per-sample steps are marked VANTOR_KERNEL_INLINE all the same: forced
// inline, so that a loop's state stays in its locals, however large the loop
// grows. tests/dsp/KernelDispatchTest.cpp reads the built libraries and fails
// where an x86-64-v3 build shares or calls code of the baseline one.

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
#define VANTOR_KERNEL(entry) ::Vantor::chosenKernel(&::Vantor::baseline::entry, &::Vantor::x86_64_v3::entry)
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
// Only the dispatch asks (the tests check): the code that runs a kernel never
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

template <typename Constant, typename Body, typename... Args>
void runWithConstantOf(Body& body, Args... args)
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
#if defined(__AVX__)
inline constexpr int vectorBytes = 32;
#else
inline constexpr int vectorBytes = 16;
#endif
} // namespace VANTOR_KERNEL_BUILD
#endif

} // namespace Vantor
