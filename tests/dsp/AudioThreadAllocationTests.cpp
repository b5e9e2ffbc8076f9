// The audio-side calls of the convolver, the delay crossfader and the filter
// factoriser (including a re-factorisation) must not allocate. Counted by
// replacing the global allocation functions in the normal build; the
// sanitizer builds have their own allocators and skip these tests.

#include "dsp/FFTConvolver.h"
#include "dsp/FilterFactorizerWrapper.h"
#include "dsp/ProcessorCrossfader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QUARNET_SANITIZED_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUARNET_SANITIZED_BUILD 1
#endif

#ifndef QUARNET_SANITIZED_BUILD

namespace
{
std::atomic<bool> counting { false };
std::atomic<int> allocations { 0 };

void* countedAllocation (std::size_t size)
{
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

struct AllocationCounter
{
    AllocationCounter()
    {
        allocations = 0;
        counting = true;
    }
    ~AllocationCounter() { counting = false; }
    int count() const { return allocations.load(); }
};
} // namespace

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

using namespace Vantor;

TEST (AudioThreadAllocation, ConvolverProcessAllocatesNothing)
{
    std::vector<float> response (3000, 0.01f), audio (4096, 0.5f);
    FFTConvolver<float, 1> convolver;
    convolver.init (response.data(), 3000, 128, 0.0f);
    AllocationCounter counter;
    for (int call : { 1, 7, 128, 500, 2000 })
        convolver.process (audio.data(), audio.data(), call);
    EXPECT_EQ (0, counter.count());
}

TEST (AudioThreadAllocation, CrossfaderFadeAllocatesNothing)
{
    ProcessorCrossfader<DelayMixer<float>, float> fader (std::make_unique<DelayLine<float>> (44100, 44100.0f),
                                                         std::make_unique<DelayLine<float>> (44100, 44100.0f));
    fader.addCrossfadedParameter (0);
    fader.addCrossfadedParameter (1);
    fader.prepareScratch (256);
    std::vector<float> audio (256, 0.25f);
    AllocationCounter counter;
    fader.setParameter (0, 20.0f);
    fader.setParameter (0, 5000.0f); // beyond the buffer: held, never grown here
    for (int block = 0; block < 10; ++block)
        fader.process (audio.data(), audio.data(), 256);
    EXPECT_EQ (0, counter.count());
}

TEST (AudioThreadAllocation, RefactorisationAllocatesNothing)
{
    FilterFactorizerWrapper<float, IIRFilter<float, 4, TDFII, 0>, 4> f (
        std::make_unique<SpeakerResonanceFilter<float>> (44100.0f), 1000.0f);
    f.getFilter().setSampleRate (48000.0f);
    f.setSampleRate (48000.0f);
    FilterFactorizerWrapper<float, IIRFilter<float, 4, TDFII, 0>, 4>::Coefficients c;
    for (int k = 0; k <= 4; ++k)
    {
        c.numerator[k] = f.getFilter().analogNumerator[k];
        c.denominator[k] = f.getFilter().analogDenominator[k];
    }
    std::vector<float> audio (512, 0.25f);
    AllocationCounter counter;
    f.publishPrototype (c);
    f.process (audio.data(), audio.data(), 512);
    EXPECT_EQ (0, counter.count());
    EXPECT_EQ (3, f.getSectionCount());
}

#endif
