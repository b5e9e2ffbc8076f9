// The simulators on the audio thread: no allocation in any kernel, also
// across model, status and filter changes; parameter changes from another
// thread while blocks run; and what preparing one of each costs in heap and
// time (reported, the heap bounded).

#include "amp/simulators/CabinetSimulator.h"
#include "amp/simulators/EqCurveSimulator.h"
#include "amp/simulators/ImpedanceCurveSimulator.h"
#include "amp/simulators/SimulatorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <thread>

#include "support/AllocationCounter.h"

using namespace Vantor;
using namespace simulator_test;

// A control thread sweeps parameters 1 to 7 while this thread runs blocks, so settings change
// mid-block. The test checks only that every output sample stays finite, not any particular value.
TEST(SimulatorsOnTheAudioThread, ParameterChangesFromAnotherThreadKeepOutputFinite)
{
    CabinetSimulator cabinet(44100.0f);
    // The rate is set before the block size, the order the chain uses.
    cabinet.setSampleRate(48000.0f);
    cabinet.setBlockSize(128);
    std::atomic<bool> stop{false};
    std::thread control(
        [&]
        {
            // The loop runs until the main thread sets stop. Index 1 + k % 7 cycles through
            // parameters 1 to 7.
            for (int k = 0; !stop.load(); ++k)
            {
                // k % 101 runs 0 to 100, so the values run 0.00 to 1.00 in steps of 0.01, both
                // ends included.
                const float v = static_cast<float>(k % 101) / 100.0f;
                cabinet.setParameter(1 + k % 7, v);
                // Every 50th iteration the status changes. When k % 100 == 0 it is set to 0.2,
                // which is below half and so bypasses; otherwise it is set to 0.8. The processor
                // keeps switching between bypass and active while blocks run.
                if (k % 50 == 0)
                    cabinet.setParameter(0, k % 100 == 0 ? 0.2f : 0.8f);
            }
        });
    const auto x = noise(128, 8);
    std::vector<float> left(128), right(128), in(x);
    bool finite = true;
    // The loop stops early at the first non-finite sample.
    for (int block = 0; block < 3000 && finite; ++block)
    {
        cabinet.processMonoToStereo(in.data(), left.data(), right.data(), 128);
        for (int i = 0; i < 128; ++i)
            finite = finite && std::isfinite(left[size_t(i)]) && std::isfinite(right[size_t(i)]);
    }
    // Stop must be set before the join, or the control thread would loop forever and the join
    // would never return.
    stop = true;
    control.join();
    EXPECT_TRUE(finite);
}

#ifdef QUARNET_COUNTS_ALLOCATIONS

using quarnet_test::AllocationCounter;

// After preparation, nothing on the processing or parameter paths may touch the heap. This
// includes model, filter and status changes, calls of 1000 samples (longer than the 256-sample
// block size) and in-place calls.
TEST(SimulatorsOnTheAudioThread, KernelsAndParameterHooksAllocateNothing)
{
    auto cabinet = std::make_unique<CabinetSimulator>(44100.0f);
    auto impedance = std::make_unique<ImpedanceCurveSimulator>(44100.0f);
    auto eq = std::make_unique<EqCurveSimulator>(44100.0f);
    for (AudioProcessor* p : {static_cast<AudioProcessor*>(cabinet.get()),
                              static_cast<AudioProcessor*>(impedance.get()), static_cast<AudioProcessor*>(eq.get())})
    {
        // Rate and block size are set before the counter exists, so whatever they allocate is not
        // counted.
        p->setSampleRate(48000.0f);
        p->setBlockSize(256);
    }
    std::vector<float> a = noise(1000, 9), b = noise(1000, 10), c(1000), d(1000);
    std::vector<double> da(256, 0.25), db(256), dc(256);

    // Only allocations made from here on are counted.
    AllocationCounter counter;
    for (int round = 0; round < 6; ++round)
    {
        // Each round gives v values of 0, 0.2, 0.4, 0.6, 0.8 and 1.0, so each round selects
        // another model and other filter settings.
        const float v = static_cast<float>(round) / 5.0f;
        // Index 0 gets 1.0, which keeps the status active so the kernels really run.
        for (int index = 0; index < 8; ++index)
            cabinet->setParameter(index, index == 0 ? 1.0f : v);
        impedance->setParameter(1, v);
        eq->setParameter(1, v);
        // A call of 1000 samples exceeds the block size of 256, so it must run in pieces through
        // the existing scratch.
        for (int n : {1, 31, 256, 1000})
        {
            cabinet->process(a.data(), c.data(), n);
            cabinet->processMonoToStereo(a.data(), c.data(), d.data(), n);
            cabinet->processStereo(a.data(), b.data(), c.data(), d.data(), n);
            impedance->process(a.data(), c.data(), n);
            // Input and output are the same buffer.
            eq->process(c.data(), c.data(), n);
            // The left output aliases the input.
            eq->processMonoToStereo(a.data(), a.data(), d.data(), n);
        }
        // The chain's double entries convert through the prepared scratch.
        cabinet->processMonoToStereo(da.data(), db.data(), dc.data(), 256);
        impedance->process(da.data(), db.data(), 256);
        // The reset is inside the counted region, so it must not allocate either.
        cabinet->reset();
    }
    EXPECT_EQ(0, counter.count());
}

#endif

#if !defined(QUARNET_SANITIZED_BUILD) && !defined(_WIN32)

namespace
{
// Bytes in use on the glibc heap: uordblks counts allocated arena bytes and hblkhd counts bytes in
// separately mapped blocks.
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// All times are in milliseconds. The megabytes field excludes the growth of the shared store,
// which storeMegabytes reports separately.
struct Measurement
{
    double megabytes;
    double storeMegabytes;
    double construction;
    double rateChange;
    double blockSize;
    double total() const { return construction + rateChange + blockSize; }
};

// The function returns the time since start and moves start to now, so consecutive calls time
// consecutive phases.
double millisecondsSince(std::chrono::steady_clock::time_point& start)
{
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - start).count();
    start = now;
    return ms;
}

// One cabinet, one impedance-curve and one EQ-curve simulator built at the
// given rate (the chain builds them at 44.1 kHz) and prepared for 48 kHz,
// blocks of `block`.
struct Three
{
    std::unique_ptr<CabinetSimulator> cabinet;
    std::unique_ptr<ImpedanceCurveSimulator> impedance;
    std::unique_ptr<EqCurveSimulator> eq;

    Measurement prepare(float constructionRate, int block)
    {
        const std::size_t heapBefore = heapInUse();
        const std::size_t storeBefore = PreparedImpulseResponses::getStoredBytes();
        Measurement m{};
        auto start = std::chrono::steady_clock::now();
        cabinet = std::make_unique<CabinetSimulator>(constructionRate);
        impedance = std::make_unique<ImpedanceCurveSimulator>(constructionRate);
        eq = std::make_unique<EqCurveSimulator>(constructionRate);
        m.construction = millisecondsSince(start);
        const auto all = {static_cast<AudioProcessor*>(cabinet.get()), static_cast<AudioProcessor*>(impedance.get()),
                          static_cast<AudioProcessor*>(eq.get())};
        for (AudioProcessor* p : all)
            p->setSampleRate(48000.0f);
        m.rateChange = millisecondsSince(start);
        for (AudioProcessor* p : all)
            p->setBlockSize(block);
        m.blockSize = millisecondsSince(start);
        // One block each, so every processor has taken its response.
        std::vector<float> x(static_cast<size_t>(block), 0.1f), l(x.size()), r(x.size());
        // The value (model + 0.5) / 22 is the middle of cabinet model slot `model`. The same value
        // also steps the impedance and EQ selectors across their ranges, so the store gets filled.
        for (int model = 0; model < 22; ++model)
        {
            const float v = (static_cast<float>(model) + 0.5f) / 22.0f;
            cabinet->setParameter(1, v);
            impedance->setParameter(1, v);
            eq->setParameter(1, v);
            cabinet->processMonoToStereo(x.data(), l.data(), r.data(), block);
            impedance->process(x.data(), l.data(), block);
            eq->processMonoToStereo(x.data(), l.data(), r.data(), block);
        }
        const double store = static_cast<double>(PreparedImpulseResponses::getStoredBytes() - storeBefore);
        m.storeMegabytes = store / 1048576.0;
        // Store growth is subtracted from heap growth, leaving what this instance holds by itself.
        m.megabytes = (static_cast<double>(heapInUse() - heapBefore) - store) / 1048576.0;
        return m;
    }
};

void print(const char* what, int block, const Measurement& m)
{
    std::printf("%s, blocks of %d: heap held %.2f MB (+%.2f MB shared store); %.1f ms (construction %.1f, "
                "rate change %.1f, block size %.1f)\n",
                what, block, m.megabytes, m.storeMegabytes, m.total(), m.construction, m.rateChange, m.blockSize);
}
} // namespace

// Run alone (each CTest entry is its own process) the first measurement is
// that of a process's first instance, which fills the shared store.
TEST(SimulatorsPreparation, HeapAndTimeOfOneOfEachAt48k)
{
    // All four instances stay alive until the end, so no later measurement is offset by earlier
    // ones being freed.
    Three first, second, direct, large;
    // The cold run fills the shared store. The warm run should find its responses already there,
    // so its time and store growth show the shared case.
    const Measurement cold = first.prepare(44100.0f, 128);
    const Measurement warm = second.prepare(44100.0f, 128);
    const Measurement at48 = direct.prepare(48000.0f, 128);
    const Measurement blocks512 = large.prepare(44100.0f, 512);
    print("built at 44.1 kHz, first in the process", 128, cold);
    print("built at 44.1 kHz, another instance", 128, warm);
    print("built at 48 kHz", 128, at48);
    print("built at 44.1 kHz, another instance", 512, blocks512);
    // RecordProperty adds these values to the gtest report output.
    RecordProperty("heapMegabytes", std::to_string(warm.megabytes));
    RecordProperty("firstPreparationMilliseconds", std::to_string(cold.total()));
    // Each instance, whether cold, warm, built at 48 kHz or using larger blocks, must hold under
    // 12 MB of its own heap.
    for (const Measurement* m : {&cold, &warm, &at48, &blocks512})
        EXPECT_LT(m->megabytes, 12.0);
}

#endif
