#include "dsp/FilterParameterChangeSmoother.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace
{

using namespace Vantor;

// One-parameter low-pass whose corner follows the parameter; counts designs.
struct CornerFilter final : ParametricIIRFilter<double, 2, 1, TDFII, 0>
{
    int designs = 0;
    std::function<void()> onDesign;

    explicit CornerFilter(float rate, float start) : ParametricIIRFilter(rate)
    {
        parameters[0] = start;
        parametersChanged();
        designs = 0;
    }

    void parametersChanged() override
    {
        ++designs;
        const double w = 2.0 * 3.14159265358979 * (50.0 + 5000.0 * parameters[0]);
        analogDenominator[0] = 1.0;
        analogDenominator[1] = std::sqrt(2.0) / w;
        analogDenominator[2] = 1.0 / (w * w);
        analogNumerator[0] = 1.0;
        updateCoefficients();
        if (onDesign)
            onDesign();
    }
};

using Smoother = FilterParameterChangeSmoother<double, CornerFilter>;

// Runs samples until the glide ends; returns the number of glide steps.
int runUntilAtRest(Smoother& s, CornerFilter& f, int limit = 100000)
{
    const int before = f.designs;
    for (int i = 0; i < limit && s.isSmoothing(); ++i)
        s.processSample(0.1);
    return f.designs - before;
}

TEST(SmootherGlide, FreshSmootherIsAtRestWithTargetsAtTheParameters)
{
    auto* f = new CornerFilter(44100.0f, 0.3f);
    Smoother s(f, 44100.0f);
    EXPECT_FALSE(s.isSmoothing());
    EXPECT_EQ(s.getTarget(0), 0.3f);
    EXPECT_EQ(s.getUpdateInterval(), 1);
    s.processSample(1.0);
    EXPECT_EQ(f->designs, 0);
    EXPECT_EQ(s.getSampleCounter(), 0u); // at rest nothing is counted
}

TEST(SmootherGlide, StepCountsFollowTheExponentialApproach)
{
    struct Case
    {
        float from, to;
        int steps;
    };
    const Case cases[] = {{0.0f, 1.0f, 688}, {0.5f, 0.0f, 619}, {0.0f, 0.5f, 619}};
    for (const auto& c : cases)
    {
        auto* f = new CornerFilter(44100.0f, c.from);
        Smoother s(f, 44100.0f);
        s.setTarget(0, c.to);
        EXPECT_TRUE(s.isSmoothing());
        EXPECT_EQ(runUntilAtRest(s, *f), c.steps) << c.from << " -> " << c.to;
        // Ends within the tolerance, at the last computed value, not on the target.
        const double remaining = (c.to - c.from) * std::pow(0.99, c.steps);
        EXPECT_NEAR(f->getParameter(0), c.to - remaining, 1e-5);
        EXPECT_LE(std::abs(f->getParameter(0) - c.to), 0.001f);
        EXPECT_NE(f->getParameter(0), c.to);
    }
}

TEST(SmootherGlide, TargetEqualToCurrentEndsAtFirstStepWithOneRedesign)
{
    auto* f = new CornerFilter(44100.0f, 0.4f);
    Smoother s(f, 44100.0f);
    s.setTarget(0, 0.4f);
    EXPECT_EQ(runUntilAtRest(s, *f), 1);
}

TEST(SmootherGlide, StepsComeEveryIntervalAndTheCounterKeepsItsPhase)
{
    auto* f = new CornerFilter(88200.0f, 0.0f);
    Smoother s(f, 44100.0f);
    EXPECT_EQ(s.getUpdateInterval(), 2);

    s.setTarget(0, 1.0f);
    s.processSample(0.0); // counter 0: step
    EXPECT_EQ(f->designs, 1);
    s.processSample(0.0); // counter 1: none
    EXPECT_EQ(f->designs, 1);
    s.processSample(0.0); // counter 2: step
    EXPECT_EQ(f->designs, 2);

    runUntilAtRest(s, *f);
    ASSERT_EQ(s.getSampleCounter() % 2, 1u); // the last step came at an even count

    // A new glide keeps the phase: no step at the odd count, one at the next even count.
    const int designs = f->designs;
    s.setTarget(0, 0.0f);
    s.processSample(0.0);
    EXPECT_EQ(f->designs, designs);
    s.processSample(0.0);
    EXPECT_EQ(f->designs, designs + 1);
}

TEST(SmootherGlide, ResetClearsFilterStateButLetsTheGlideContinue)
{
    auto* f = new CornerFilter(44100.0f, 0.0f);
    Smoother s(f, 44100.0f);
    s.setTarget(0, 1.0f);
    for (int i = 0; i < 10; ++i)
        s.processSample(1.0);
    s.reset();
    EXPECT_TRUE(s.isSmoothing());

    // After the reset the output is that of a fresh filter designed with the
    // parameter the next step computes.
    const float next = (1.0f - 0.01f) * f->getParameter(0) + 0.01f * 1.0f;
    CornerFilter fresh(44100.0f, next);
    EXPECT_EQ(s.processSample(1.0), fresh.processSample(1.0));
    EXPECT_EQ(f->getParameter(0), next);
    EXPECT_EQ(s.getTarget(0), 1.0f);
    EXPECT_TRUE(s.isSmoothing());
}

TEST(SmootherGlide, SampleRateChangeSetsIntervalAndForwardsToTheFilter)
{
    struct Case
    {
        float rate;
        int interval;
    };
    const Case cases[] = {{44100.0f, 1},  {48000.0f, 1}, {88200.0f, 2},  {96000.0f, 2}, {192000.0f, 4},
                          {384000.0f, 8}, {22050.0f, 1}, {-48000.0f, 1}, {NAN, 1},      {INFINITY, 65536}};
    auto* f = new CornerFilter(44100.0f, 0.5f);
    Smoother s(f, 44100.0f);
    for (const auto& c : cases)
    {
        s.setSampleRate(c.rate);
        EXPECT_EQ(s.getUpdateInterval(), c.interval) << c.rate;
    }
    s.setSampleRate(88200.0f);
    EXPECT_EQ(s.getSampleRate(), 88200.0f);
    EXPECT_EQ(f->getSampleRate(), 88200.0f);

    std::vector<double> viaSmoother(16), direct(16);
    s.getImpulseResponse(viaSmoother.data(), 16, 48000.0f);
    f->getImpulseResponse(direct.data(), 16, 48000.0f);
    EXPECT_EQ(viaSmoother, direct);
}

// The block form runs the filter's block form between glide steps; the steps
// must fall on the same samples as with processSample, so the two give the
// same output to the bit, whatever the block sizes and the update interval.
TEST(SmootherGlide, BlocksEqualSamplesThroughGlides)
{
    for (float rate : {44100.0f, 88200.0f, 352800.0f})
    {
        auto* a = new CornerFilter(rate, 0.0f);
        auto* b = new CornerFilter(rate, 0.0f);
        Smoother bySample(a, rate), byBlock(b, rate);
        std::vector<double> x(20000), expected(x.size()), y(x.size());
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = std::sin(0.05 * i) + 0.3 * std::sin(1.3 * i);

        // Targets change at fixed samples, mid-block, in both smoothers alike.
        auto targetAt = [](size_t i) { return i == 0 ? 1.0f : i == 3000 ? 0.2f : i == 11111 ? 0.6f : -1.0f; };
        for (size_t i = 0; i < x.size(); ++i)
        {
            if (targetAt(i) >= 0.0f)
                bySample.setTarget(0, targetAt(i));
            expected[i] = bySample.processSample(x[i]);
        }
        size_t start = 0;
        for (size_t block = 1; start < x.size(); block = block * 7 % 523 + 1)
        {
            size_t n = std::min(block, x.size() - start);
            for (size_t i = start; i < start + n; ++i)
                if (targetAt(i) >= 0.0f)
                {
                    n = std::max<size_t>(i - start, 1); // end the block before a target change
                    break;
                }
            if (targetAt(start) >= 0.0f)
                byBlock.setTarget(0, targetAt(start));
            byBlock.processBlock(x.data() + start, y.data() + start, static_cast<int>(n));
            start += n;
        }
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ(y[i], expected[i]) << rate << " sample " << i;
        EXPECT_EQ(byBlock.getSampleCounter(), bySample.getSampleCounter()) << rate;
        EXPECT_EQ(a->designs, b->designs) << rate;
        EXPECT_FALSE(byBlock.isSmoothing());
    }
}

// An owner that runs the filter inside its own per-sample loop: the filter's
// kernel in locals, the glide advanced before each sample, the coefficients
// reloaded after each redesign.
void ownLoop(Smoother& s, const double* x, double* y, int n)
{
    auto& filter = s.getFilter();
    auto kernel = filter.beginKernel();
    auto cursor = s.beginGlide();
    for (int i = 0; i < n; ++i)
    {
        if (s.advanceGlide(cursor))
            filter.loadCoefficients(kernel);
        y[i] = kernel.process(x[i]);
    }
    filter.endKernel(kernel);
    s.endGlide(cursor);
}

TEST(SmootherGlide, OwnersLoopEqualsSamplesThroughGlides)
{
    for (float rate : {44100.0f, 176400.0f, 352800.0f})
    {
        auto* a = new CornerFilter(rate, 0.0f);
        auto* b = new CornerFilter(rate, 0.0f);
        Smoother bySample(a, rate), byOwner(b, rate);
        std::vector<double> x(30000), expected(x.size()), y(x.size());
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = std::sin(0.05 * i) + 0.3 * std::sin(1.3 * i);

        // Targets change between blocks, with and without a glide running, so
        // blocks start at every phase of the step interval.
        size_t start = 0;
        int block = 0;
        for (size_t n = 1; start < x.size(); n = n * 7 % 389 + 1, ++block)
        {
            n = std::min(n, x.size() - start);
            if (block % 9 == 0)
            {
                const float target = static_cast<float>(block % 4) * 0.3f;
                bySample.setTarget(0, target);
                byOwner.setTarget(0, target);
            }
            for (size_t i = start; i < start + n; ++i)
                expected[i] = bySample.processSample(x[i]);
            ownLoop(byOwner, x.data() + start, y.data() + start, static_cast<int>(n));
            start += n;
        }
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ(y[i], expected[i]) << rate << " sample " << i;
        EXPECT_EQ(byOwner.getSampleCounter(), bySample.getSampleCounter()) << rate;
        EXPECT_EQ(a->designs, b->designs) << rate;
        EXPECT_GT(a->designs, 100) << rate;
    }
}

TEST(SmootherGlide, TargetThatIsNotFiniteStopsTheGlideWithoutHarm)
{
    for (float bad : {NAN, INFINITY, -INFINITY})
    {
        auto* f = new CornerFilter(44100.0f, 0.3f);
        Smoother s(f, 44100.0f);
        s.setTarget(0, bad);
        runUntilAtRest(s, *f);
        EXPECT_EQ(f->getParameter(0), 0.3f) << bad;
        EXPECT_TRUE(std::isfinite(s.processSample(1.0)));

        // A later target is reached from where the filter stood.
        s.setTarget(0, 0.8f);
        runUntilAtRest(s, *f);
        EXPECT_LE(std::abs(f->getParameter(0) - 0.8f), 0.001f) << bad;
    }
}

TEST(SmootherConcurrency, TargetSetDuringTheFinalStepIsNotLost)
{
    auto* f = new CornerFilter(44100.0f, 0.0f);
    Smoother s(f, 44100.0f);
    s.setTarget(0, 0.5f);

    // The control thread stores a new target while the audio thread is inside
    // the step that reaches the old one (after it has read the targets).
    bool fired = false;
    f->onDesign = [&]
    {
        if (!fired && std::abs(f->getParameter(0) - 0.5f) <= 0.001f)
        {
            fired = true;
            s.setTarget(0, 0.9f);
        }
    };
    runUntilAtRest(s, *f);
    EXPECT_TRUE(fired);
    EXPECT_LE(std::abs(f->getParameter(0) - 0.9f), 0.001f);
}

TEST(SmootherConcurrency, LastTargetFromAnotherThreadIsReached)
{
    for (int round = 0; round < 20; ++round)
    {
        auto* f = new CornerFilter(44100.0f, 0.0f);
        Smoother s(f, 44100.0f);
        std::atomic<bool> done{false};
        const float last = 0.05f * static_cast<float>(round);

        std::thread control(
            [&]
            {
                for (int i = 0; i < 2000; ++i)
                    s.setTarget(0, (i % 2) ? 1.0f : 0.0f);
                s.setTarget(0, last);
                done.store(true);
            });
        while (!done.load())
            s.processSample(0.0);
        control.join();

        runUntilAtRest(s, *f);
        EXPECT_FALSE(s.isSmoothing());
        EXPECT_LE(std::abs(f->getParameter(0) - last), 0.001f) << round;
    }
}

} // namespace
