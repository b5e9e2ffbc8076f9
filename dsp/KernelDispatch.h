#pragma once

#include <type_traits>
#include <utility>

// The hot loops (valve stages, the power amplifier, the FFT, convolution, the
// half-band stages and the filter cascades) are built twice: for the baseline
// x86-64 and for x86-64-v3 (AVX2). The choice is made once per process by the
// processor's features. The v3 builds use no fused multiply-add, like the rest
// of the code, so both give the same output to the bit.
//
// QUARNET_DISPATCH=baseline in the environment keeps every kernel on its
// baseline build, as on a processor without AVX2 (the tests run both ways).
//
// Every kernel is a lambda marked VANTOR_KERNEL_BODY (so that it is inlined
// into each build) handed to runDispatched, which runs it in the build the
// processor takes and passes it that build (BaselineBuild or X86_64_v3Build,
// whose widest vector a body may size its own by) and the arguments given
// after the body; where one of several kernels is picked by a count known only
// at run time, the count too, as a constant. A body that captures nothing and
// takes what it needs as arguments gets them in registers, which matters for
// a kernel called many times a block. State the loop keeps in registers
// belongs inside the lambda, as locals of the build that runs it.
// The per-sample steps a kernel runs are marked VANTOR_KERNEL_INLINE: forced
// inline, so that each build has its own copy (a call would run the baseline
// one) and the loop's state stays in its locals, however large the loop grows.
// tests/dsp/KernelDispatchTest.cpp reads the built libraries and fails on a
// kernel's x86-64-v3 build that calls such a step.

#if defined(__GNUC__) || defined(__clang__)
#define VANTOR_KERNEL_INLINE inline __attribute__((always_inline))
#else
#define VANTOR_KERNEL_INLINE inline
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VANTOR_HAS_X86_64_V3_KERNELS 1
// Without FMA: GCC 12's vectoriser fuses complex multiplications into
// vfmaddsub even with contraction off, which would change the rounding.
#define VANTOR_KERNEL_X86_64_V3 __attribute__((target("arch=x86-64-v3,no-fma")))
#define VANTOR_KERNEL_BODY __attribute__((always_inline))
#else
#define VANTOR_HAS_X86_64_V3_KERNELS 0
#define VANTOR_KERNEL_X86_64_V3
#define VANTOR_KERNEL_BODY
#endif

namespace Vantor
{

// True where the processor (and the operating system) run x86-64-v3 code and
// QUARNET_DISPATCH does not ask for the baseline. Decided at the first call.
bool useX86_64_v3Kernels() noexcept;

// The two builds, as a kernel body sees them.
struct BaselineBuild
{
    static constexpr int vectorBytes = 16; // SSE2
};

struct X86_64_v3Build
{
    static constexpr int vectorBytes = 32; // AVX
};

// The two builds of a kernel body: body(build, args...), or body(build,
// Constant(), args...) for a kernel picked by a value (see the second
// runDispatched).
template <typename Constant, typename Body, typename... Args>
void runBaselineBuild(Body& body, Args... args)
{
    if constexpr (std::is_void_v<Constant>)
        body(BaselineBuild{}, args...);
    else
        body(BaselineBuild{}, Constant(), args...);
}

template <typename Constant, typename Body, typename... Args>
VANTOR_KERNEL_X86_64_V3 void runX86_64_v3Build(Body& body, Args... args)
{
    if constexpr (std::is_void_v<Constant>)
        body(X86_64_v3Build{}, args...);
    else
        body(X86_64_v3Build{}, Constant(), args...);
}

// Runs body(build, args...) in the build the processor takes.
template <typename Body, typename... Args>
inline void runDispatched(Body&& body, Args... args)
{
    if (VANTOR_HAS_X86_64_V3_KERNELS && useX86_64_v3Kernels())
        runX86_64_v3Build<void>(body, args...);
    else
        runBaselineBuild<void>(body, args...);
}

template <typename Body, int First, typename... Args, int... Offsets>
constexpr auto kernelsOf(std::integer_sequence<int, Offsets...>)
{
    using Kernel = void (*)(Body&, Args...);
    struct Table
    {
        Kernel baseline[sizeof...(Offsets)];
        Kernel x86_64_v3[sizeof...(Offsets)];
    };
    return Table{{&runBaselineBuild<std::integral_constant<int, First + Offsets>, Body, Args...>...},
                 {&runX86_64_v3Build<std::integral_constant<int, First + Offsets>, Body, Args...>...}};
}

// One of several kernels, picked by a value known only at run time: runs
// body(build, std::integral_constant<int, value>(), args...) in the build the
// processor takes, for a value within First..Last (nothing for one outside).
// Each value has a kernel of its own, built with the value as a constant; one
// indexed call picks both the kernel and its build. The arguments go by value
// (a pointer where the kernel changes one), in registers, so a body that
// captures nothing costs the call no more than a plain function's.
template <int First, int Last, typename Body, typename... Args>
inline void runDispatched(int value, Body&& body, Args... args)
{
    using B = std::remove_reference_t<Body>;
    static constexpr auto kernels = kernelsOf<B, First, Args...>(std::make_integer_sequence<int, Last - First + 1>());
    if (value < First || value > Last)
        return;
    const auto& build = VANTOR_HAS_X86_64_V3_KERNELS && useX86_64_v3Kernels() ? kernels.x86_64_v3 : kernels.baseline;
    build[value - First](body, args...);
}

} // namespace Vantor
