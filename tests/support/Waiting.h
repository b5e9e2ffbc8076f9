#pragma once

// Waiting for what a test expects of another thread, another process or a
// file another process writes: the state is checked again and again until it
// holds, and the wait fails only when a deadline passes. Never a single read
// at once or after a fixed pause: with every core busy, or on a small
// machine, the other side may take far longer than it does on an idle one.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>

namespace quarnet_test
{

// How long a test waits for what it expects before it fails: generous for a
// two-core machine with every core busy (where a test process has been seen
// to get no timer tick for 20 s), and well inside each test's time limit, so
// that a failure names its wait rather than the limit.
constexpr std::chrono::milliseconds waitLimit{60000};

// Checks the condition, doing `inBetween` between checks, until it holds or
// the limit has passed. On failure the message says how long it waited; the
// caller adds what it last saw.
template <typename Condition, typename InBetween>
::testing::AssertionResult waitUntil(Condition&& condition, InBetween&& inBetween,
                                     std::chrono::milliseconds limit = waitLimit)
{
    const auto start = std::chrono::steady_clock::now();
    while (!condition())
    {
        if (std::chrono::steady_clock::now() - start > limit)
            return ::testing::AssertionFailure()
                   << "still not so after waiting " << std::chrono::duration<double>(limit).count() << " s: ";
        inBetween();
    }
    return ::testing::AssertionSuccess();
}

// The same for a state another thread or process brings about: sleeps a
// millisecond between checks.
template <typename Condition>
::testing::AssertionResult waitUntil(Condition&& condition, std::chrono::milliseconds limit = waitLimit)
{
    return waitUntil(
        std::forward<Condition>(condition), [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }, limit);
}

} // namespace quarnet_test
