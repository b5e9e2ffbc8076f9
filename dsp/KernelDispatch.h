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
// processor takes and passes it that build (BaselineBuild or X86_64_v3Build),
// whose widest vector a body may size its own by. Where one of several
// kernels is picked by a count known only at run time (pickKernel), the pick
// comes first and the picked one is dispatched. State the loop keeps in
// registers belongs inside the lambda, as locals of the build that runs it.
// The per-sample steps a kernel runs are marked VANTOR_KERNEL_INLINE: forced
// inline, so that each build has its own copy (a call would run the baseline
// one) and the loop's state stays in its locals, however large the loop grows.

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

template <typename Body>
void runBaselineBuild(Body&& body)
{
    body(BaselineBuild{});
}

template <typename Body>
VANTOR_KERNEL_X86_64_V3 void runX86_64_v3Build(Body&& body)
{
    body(X86_64_v3Build{});
}

// Runs body(build) in the build the processor takes.
template <typename Body>
inline void runDispatched(Body&& body)
{
    if (VANTOR_HAS_X86_64_V3_KERNELS && useX86_64_v3Kernels())
        runX86_64_v3Build(body);
    else
        runBaselineBuild(body);
}

template <int First, typename Pick, int... Offsets>
VANTOR_KERNEL_INLINE void pickKernelIn(int value, Pick& pick, std::integer_sequence<int, Offsets...>)
{
    (void)((value == First + Offsets && (pick(std::integral_constant<int, First + Offsets>()), true)) || ...);
}

// Runs pick(std::integral_constant<int, value>()) for a value within
// First..Last (and nothing for one outside): each value gets a kernel of its
// own, built with the value as a constant.
template <int First, int Last, typename Pick>
VANTOR_KERNEL_INLINE void pickKernel(int value, Pick&& pick)
{
    pickKernelIn<First>(value, pick, std::make_integer_sequence<int, Last - First + 1>());
}

} // namespace Vantor
