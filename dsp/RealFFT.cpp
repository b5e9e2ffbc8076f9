#include "dsp/RealFFT.h"

#include "core/platform/AlignedMemory.h"

#include <fftw3.h>

#include <cassert>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

namespace Vantor
{

namespace
{
constexpr std::size_t bufferAlignment = 64;

[[maybe_unused]] bool isAligned(const void* p)
{
    return (reinterpret_cast<std::uintptr_t>(p) & (bufferAlignment - 1)) == 0;
}

// From the first call on, every planner call in the process, ours or another
// library user's (the host, other plug-ins), takes FFTW's own lock. A call
// already inside the planner when the lock comes is not covered, so it is
// asked for as soon as this library is loaded, before any instance exists;
// our planning asks again, should a static constructor elsewhere plan first.
void guardPlanner()
{
    static const bool guarded = (fftwf_make_planner_thread_safe(), true);
    (void)guarded;
}

[[maybe_unused]] const bool plannerGuardedAtLoad = (guardPlanner(), true);
} // namespace

struct RealFFT::Plans
{
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

namespace
{
// The process's plans, one pair per size, never freed: instances share them
// and a plan may run on an audio thread while another instance is prepared.
// Held from a pointer that static destruction leaves alone, so they stay
// reachable (and usable by instances destroyed late) until the very end.
const RealFFT::Plans& plansFor(int n)
{
    static std::mutex* const planner = new std::mutex;
    static std::map<int, RealFFT::Plans>* const made = new std::map<int, RealFFT::Plans>;
    const std::lock_guard<std::mutex> lock(*planner);
    guardPlanner();
    RealFFT::Plans& p = (*made)[n];
    if (p.forward == nullptr || p.inverse == nullptr)
    {
        // Planning with FFTW_ESTIMATE reads no data, but the buffers' alignment
        // and placement (separate input and output) must be those of the
        // transforms the plans will run.
        const RealFFT::Buffer real(n), spectrum(RealFFT::spectrumStride(n));
        auto* complex = reinterpret_cast<fftwf_complex*>(spectrum.data());
        if (p.forward == nullptr)
            p.forward = fftwf_plan_dft_r2c_1d(n, real.data(), complex, FFTW_ESTIMATE);
        if (p.inverse == nullptr)
            p.inverse = fftwf_plan_dft_c2r_1d(n, complex, real.data(), FFTW_ESTIMATE);
        if (p.forward == nullptr || p.inverse == nullptr)
            throw std::bad_alloc();
    }
    return p;
}
} // namespace

RealFFT::Buffer::Buffer(int numFloats)
{
    if (numFloats < 1)
        return;
    const std::size_t bytes = Platform::roundToAlignment(std::size_t(numFloats) * sizeof(float));
    auto* p = static_cast<float*>(Platform::allocateAligned(bytes, bufferAlignment));
    if (p == nullptr)
        throw std::bad_alloc();
    std::memset(p, 0, bytes);
    storage.reset(p);
    count = numFloats;
}

void RealFFT::Buffer::Release::operator()(float* p) const noexcept
{
    Platform::freeAligned(p);
}

int RealFFT::spectrumStride(int n)
{
    constexpr int unit = int(bufferAlignment / sizeof(float));
    return (2 * (n / 2 + 1) + unit - 1) / unit * unit;
}

void RealFFT::setSize(int n)
{
    if (n < 2 || (n & (n - 1)) != 0)
    {
        plans = nullptr;
        size = 0;
        return;
    }
    if (n == size)
        return;
    plans = &plansFor(n);
    size = n;
}

void RealFFT::forward(const float* input, float* spectrum) const
{
    if (plans == nullptr)
        return;
    assert(isAligned(input) && isAligned(spectrum));
    // FFTW's new-array interface takes a non-const input, but an out-of-place
    // real-to-complex plan leaves it as it was.
    fftwf_execute_dft_r2c(plans->forward, const_cast<float*>(input), reinterpret_cast<fftwf_complex*>(spectrum));
}

void RealFFT::inverse(float* spectrum, float* output) const
{
    if (plans == nullptr)
        return;
    assert(isAligned(spectrum) && isAligned(output));
    fftwf_execute_dft_c2r(plans->inverse, reinterpret_cast<fftwf_complex*>(spectrum), output);
}

} // namespace Vantor
