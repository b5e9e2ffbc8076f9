// JUCE's timers as the message thread's event loop serves them: a slow timer
// beside a fast one (an editor's refresh) may wait for the fast one's
// wake-up, but never runs before its period is over. A slow timer that ran
// with the fast one's wake-ups up to 40 ms early fired every 67 ms where it
// asked for 100. A message thread kept busy by the fast one's callback (as by
// an editor's painting) delays some calls of the slow one: the next call
// still waits its whole period from the delayed one (counted from when the
// timer thread had seen it due, it came as much early as the other was late).

#include "support/MessageLoopWaiting.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace
{

struct PacingCase
{
    int slowMs;
    int fastMs;
    // How long every other call of the fast timer keeps the message thread.
    int fastBusyMs = 0;
};

void PrintTo(const PacingCase& c, std::ostream* out)
{
    *out << c.slowMs << " ms beside " << c.fastMs << " ms";
    if (c.fastBusyMs > 0)
        *out << " busy " << c.fastBusyMs << " ms";
}

class CallbackTimer : public juce::Timer
{
public:
    explicit CallbackTimer(std::function<void()> f) : callback(std::move(f)) {}
    ~CallbackTimer() override { stopTimer(); }
    void timerCallback() override { callback(); }

private:
    std::function<void()> callback;
};

class TimerPacing : public testing::TestWithParam<PacingCase>
{
};

} // namespace

INSTANTIATE_TEST_SUITE_P(
    SlowBesideFast, TimerPacing,
    testing::Values(PacingCase{100, 16}, PacingCase{100, 33}, PacingCase{250, 16}, PacingCase{250, 33},
                    PacingCase{100, 16, 12}, PacingCase{250, 33, 25}),
    [](const testing::TestParamInfo<PacingCase>& info)
    {
        const PacingCase& c = info.param;
        return std::to_string(c.slowMs) + "msBeside" + std::to_string(c.fastMs) + "ms"
               + (c.fastBusyMs > 0 ? "Busy" + std::to_string(c.fastBusyMs) + "ms" : std::string());
    });

TEST_P(TimerPacing, NoCallComesSoonerThanTheTimersPeriod)
{
    const PacingCase pacing = GetParam();
    // The millisecond the counter rounds to, and a little more.
    const double toleranceMs = 3.0;
    const int gapsWanted = 8;

    int fastCalls = 0;
    std::vector<double> slowCalls;
    CallbackTimer fast(
        [&]
        {
            if (++fastCalls % 2 == 0 && pacing.fastBusyMs > 0)
                juce::Thread::sleep(pacing.fastBusyMs);
        });
    CallbackTimer slow([&] { slowCalls.push_back(juce::Time::getMillisecondCounterHiRes()); });
    fast.startTimer(pacing.fastMs);
    const double startedAt = juce::Time::getMillisecondCounterHiRes();
    slow.startTimer(pacing.slowMs);

    ASSERT_TRUE(quarnet_test::pumpUntil([&] { return slowCalls.size() > gapsWanted; },
                                        std::chrono::milliseconds(pacing.slowMs * gapsWanted * 4)))
        << slowCalls.size() << " calls of the slow timer";
    EXPECT_GT(fastCalls, gapsWanted);

    EXPECT_GE(slowCalls.front() - startedAt, pacing.slowMs - toleranceMs) << "the first call";
    double smallestGap = slowCalls[1] - slowCalls[0];
    for (size_t i = 1; i < slowCalls.size(); ++i)
        smallestGap = std::min(smallestGap, slowCalls[i] - slowCalls[i - 1]);
    EXPECT_GE(smallestGap, pacing.slowMs - toleranceMs)
        << "on average every " << (slowCalls.back() - slowCalls.front()) / double(slowCalls.size() - 1) << " ms";
}
