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

TEST(SimulatorsOnTheAudioThread, ParameterChangesFromAnotherThreadKeepOutputFinite)
{
    CabinetSimulator cabinet(44100.0f);
    cabinet.setSampleRate(48000.0f);
    cabinet.setBlockSize(128);
    std::atomic<bool> stop{false};
    std::thread control(
        [&]
        {
            for (int k = 0; !stop.load(); ++k)
            {
                const float v = static_cast<float>(k % 101) / 100.0f;
                cabinet.setParameter(1 + k % 7, v);
                if (k % 50 == 0)
                    cabinet.setParameter(0, k % 100 == 0 ? 0.2f : 0.8f);
            }
        });
    const auto x = noise(128, 8);
    std::vector<float> left(128), right(128), in(x);
    bool finite = true;
    for (int block = 0; block < 3000 && finite; ++block)
    {
        cabinet.processMonoToStereo(in.data(), left.data(), right.data(), 128);
        for (int i = 0; i < 128; ++i)
            finite = finite && std::isfinite(left[size_t(i)]) && std::isfinite(right[size_t(i)]);
    }
    stop = true;
    control.join();
    EXPECT_TRUE(finite);
}

#ifdef QUARNET_COUNTS_ALLOCATIONS

using quarnet_test::AllocationCounter;

TEST(SimulatorsOnTheAudioThread, KernelsAndParameterHooksAllocateNothing)
{
    auto cabinet = std::make_unique<CabinetSimulator>(44100.0f);
    auto impedance = std::make_unique<ImpedanceCurveSimulator>(44100.0f);
    auto eq = std::make_unique<EqCurveSimulator>(44100.0f);
    for (AudioProcessor* p : {static_cast<AudioProcessor*>(cabinet.get()),
                              static_cast<AudioProcessor*>(impedance.get()), static_cast<AudioProcessor*>(eq.get())})
    {
        p->setSampleRate(48000.0f);
        p->setBlockSize(256);
    }
    std::vector<float> a = noise(1000, 9), b = noise(1000, 10), c(1000), d(1000);
    std::vector<double> da(256, 0.25), db(256), dc(256);

    AllocationCounter counter;
    for (int round = 0; round < 6; ++round)
    {
        const float v = static_cast<float>(round) / 5.0f;
        for (int index = 0; index < 8; ++index)
            cabinet->setParameter(index, index == 0 ? 1.0f : v);
        impedance->setParameter(1, v);
        eq->setParameter(1, v);
        for (int n : {1, 31, 256, 1000})
        {
            cabinet->process(a.data(), c.data(), n);
            cabinet->processMonoToStereo(a.data(), c.data(), d.data(), n);
            cabinet->processStereo(a.data(), b.data(), c.data(), d.data(), n);
            impedance->process(a.data(), c.data(), n);
            eq->process(c.data(), c.data(), n);
            eq->processMonoToStereo(a.data(), a.data(), d.data(), n);
        }
        // The chain's double entries convert through the prepared scratch.
        cabinet->processMonoToStereo(da.data(), db.data(), dc.data(), 256);
        impedance->process(da.data(), db.data(), 256);
        cabinet->reset();
    }
    EXPECT_EQ(0, counter.count());
}

#endif

#if !defined(QUARNET_SANITIZED_BUILD)

namespace
{
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

struct Measurement
{
    double megabytes;
    double storeMegabytes;
    double milliseconds;
};

// One cabinet, one impedance-curve and one EQ-curve simulator built as the
// chain builds them (at 44.1 kHz) and prepared for 48 kHz, blocks of `block`.
Measurement prepareThree(std::unique_ptr<CabinetSimulator>& cabinet,
                         std::unique_ptr<ImpedanceCurveSimulator>& impedance, std::unique_ptr<EqCurveSimulator>& eq,
                         float constructionRate, int block)
{
    const std::size_t heapBefore = heapInUse();
    const std::size_t storeBefore = PreparedImpulseResponses::getStoredBytes();
    const auto start = std::chrono::steady_clock::now();
    cabinet = std::make_unique<CabinetSimulator>(constructionRate);
    impedance = std::make_unique<ImpedanceCurveSimulator>(constructionRate);
    eq = std::make_unique<EqCurveSimulator>(constructionRate);
    for (AudioProcessor* p : {static_cast<AudioProcessor*>(cabinet.get()),
                              static_cast<AudioProcessor*>(impedance.get()), static_cast<AudioProcessor*>(eq.get())})
    {
        p->setSampleRate(48000.0f);
        p->setBlockSize(block);
    }
    const auto end = std::chrono::steady_clock::now();
    // One block each, so every processor has taken its response.
    std::vector<float> x(static_cast<size_t>(block), 0.1f), l(x.size()), r(x.size());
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
    const double held = static_cast<double>(heapInUse() - heapBefore) - store;
    return {held / 1048576.0, store / 1048576.0, std::chrono::duration<double, std::milli>(end - start).count()};
}
} // namespace

TEST(SimulatorsPreparation, HeapAndTimeOfOneOfEachAt48k)
{
    for (int block : {128, 512})
    {
        std::unique_ptr<CabinetSimulator> cabinet;
        std::unique_ptr<ImpedanceCurveSimulator> impedance;
        std::unique_ptr<EqCurveSimulator> eq;
        // The first preparation in a process fills the shared store; the
        // second finds it filled (another instance of the plug-in).
        const Measurement first = prepareThree(cabinet, impedance, eq, 44100.0f, block);
        std::unique_ptr<CabinetSimulator> cabinet2;
        std::unique_ptr<ImpedanceCurveSimulator> impedance2;
        std::unique_ptr<EqCurveSimulator> eq2;
        const Measurement second = prepareThree(cabinet2, impedance2, eq2, 44100.0f, block);
        std::unique_ptr<CabinetSimulator> cabinet3;
        std::unique_ptr<ImpedanceCurveSimulator> impedance3;
        std::unique_ptr<EqCurveSimulator> eq3;
        const Measurement direct = prepareThree(cabinet3, impedance3, eq3, 48000.0f, block);
        std::printf("block %d: heap held %.2f MB (shared store +%.2f MB); preparation %.1f ms in a fresh process, "
                    "%.1f ms for a second instance, %.1f ms when built at 48 kHz\n",
                    block, second.megabytes, first.storeMegabytes, first.milliseconds, second.milliseconds,
                    direct.milliseconds);
        RecordProperty("heapMegabytes" + std::to_string(block), std::to_string(second.megabytes));
        RecordProperty("firstPreparationMilliseconds" + std::to_string(block), std::to_string(first.milliseconds));
        EXPECT_LT(first.megabytes, 12.0);
        EXPECT_LT(second.megabytes, 12.0);
    }
}

#endif
