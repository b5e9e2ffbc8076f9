// The amplifier chain's audio side while other threads work on it: one
// changes every parameter (stage settings, model selectors, statuses and the
// oversampling factor), one loads the simulators' responses anew. Output
// stays finite and every block runs at one factor. Also run under
// ThreadSanitizer, where any data race fails the run.

#include "amp/chain/Rova.h"
#include "amp/gate/NoiseGate.h"
#include "amp/head/RovaAmplifier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "support/AllocationCounter.h"
#include "support/Waiting.h"

using namespace Vantor;

namespace
{

#ifdef QUARNET_SANITIZED_BUILD
constexpr int numBlocks = 600;
#else
constexpr int numBlocks = 4000;
#endif

// Stops and joins a thread also when an assertion leaves the test early.
struct StoppedThread
{
    std::atomic<bool>& stop;
    std::thread thread;
    ~StoppedThread()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
};

bool finite(const std::vector<float>& x, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(x[size_t(i)]))
            return false;
    return true;
}

} // namespace

TEST(RovaThreads, EveryParameterAndResponseLoadsChangeWhileBlocksRun)
{
    NoiseGate gate("Noise Gate", 44100.0f);
    Rova chain("Kelm Audio ROVA", 44100.0f);
    for (AudioProcessor* p : std::initializer_list<AudioProcessor*>{&gate, &chain})
    {
        p->setSampleRate(48000.0f);
        p->setBlockSize(128);
    }

    std::atomic<bool> stop{false};
    std::atomic<int> parameterRounds{0};
    StoppedThread parameters{stop, std::thread(
                                       [&]
                                       {
                                           std::mt19937 generator(1);
                                           std::uniform_real_distribution<float> u(0.0f, 1.0f);
                                           for (int k = 0; !stop.load(); ++k)
                                           {
                                               // Every index the processor drives, the factor included;
                                               // the chain stays on.
                                               const int index = 1 + k % 35;
                                               chain.setParameter(index, u(generator));
                                               if (k % 5 == 0)
                                                   chain.setParameter(22, float(k / 5 % 3) * 0.5f);
                                               if (k % 11 == 0)
                                               {
                                                   gate.setParameter(1, u(generator));
                                                   gate.setParameter(0, k % 22 == 0 ? 1.0f : 0.0f);
                                               }
                                               if (index == 35)
                                                   ++parameterRounds;
                                           }
                                       })};
    std::atomic<int> loads{0};
    StoppedThread responses{stop, std::thread(
                                      [&]
                                      {
                                          while (!stop.load())
                                          {
                                              chain.getImpedanceCurveSimulator().loadBuiltInImpulseResponses(48000.0f);
                                              chain.getEqCurveSimulator().loadBuiltInImpulseResponses(48000.0f);
                                              chain.getCabinetSimulator().loadBuiltInImpulseResponses(48000.0f);
                                              ++loads;
                                          }
                                      })};

    std::mt19937 generator(2);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> x(128), left(128), right(128);
    int block = 0;
    // One block and its checks.
    const auto runBlock = [&]() -> ::testing::AssertionResult
    {
        for (float& v : x)
            v = u(generator);
        gate.process(x.data(), x.data(), 128);
        if (block % 2 == 0)
            chain.process(x.data(), left.data(), 128);
        else
            chain.processMonoToStereo(x.data(), left.data(), right.data(), 128);
        // The head runs at the factor the block ran at: the audio side alone
        // changes both.
        if (chain.getHead().getSampleRate() != 48000.0f * float(chain.getOversampler().getOversamplingFactor()))
            return ::testing::AssertionFailure()
                   << "head at " << chain.getHead().getSampleRate() << " in block " << block;
        if (!finite(left, 128) || (block % 2 == 1 && !finite(right, 128)))
            return ::testing::AssertionFailure() << "no finite output in block " << block;
        ++block;
        return ::testing::AssertionSuccess();
    };
    while (block < numBlocks)
        ASSERT_TRUE(runBlock());
    // Blocks go on until both other threads have done a whole round while
    // they ran: with every core busy the loads may take longer than the
    // blocks above.
    bool blocksFine = true;
    EXPECT_TRUE(quarnet_test::waitUntil([&] { return !blocksFine || (parameterRounds.load() > 0 && loads.load() > 0); },
                                        [&] { blocksFine = static_cast<bool>(runBlock()); }))
        << parameterRounds.load() << " parameter rounds, " << loads.load() << " response loads";
    EXPECT_TRUE(blocksFine) << "a block failed its checks: " << block;
    stop = true;
}

TEST(RovaThreads, FactorChangesFromAnotherThreadNeverSplitABlock)
{
    Rova chain("Kelm Audio ROVA", 44100.0f);
    chain.setSampleRate(44100.0f);
    chain.setBlockSize(64);
    std::atomic<bool> stop{false};
    StoppedThread control{stop, std::thread(
                                    [&]
                                    {
                                        for (int k = 0; !stop.load(); ++k)
                                            chain.setParameter(22, float(k % 3) * 0.5f);
                                    })};
    std::vector<float> x(64, 0.1f), y(64);
    int changes = 0;
    int previous = chain.getOversampler().getOversamplingFactor();
    for (int block = 0; block < numBlocks; ++block)
    {
        chain.process(x.data(), y.data(), 64);
        const int factor = chain.getOversampler().getOversamplingFactor();
        ASSERT_TRUE(factor == 2 || factor == 4 || factor == 8);
        ASSERT_EQ(chain.getHead().getSampleRate(), 44100.0f * float(factor));
        changes += factor != previous ? 1 : 0;
        previous = factor;
        ASSERT_TRUE(finite(y, 64));
    }
    stop = true;
    EXPECT_GT(changes, 0);
}
