#pragma once

// Waiting for what comes through JUCE's message loop on the test thread:
// timers (an editor's refresh), asynchronous messages, X input and window
// events. The loop runs between checks; a loaded machine may take far longer
// than one tick to deliver any of them, so a test waits for the state it
// expects instead of running the loop for a fixed time.

#include "support/Waiting.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <utility>

namespace quarnet_test
{

// Runs the message loop until the condition holds or the limit has passed.
template <typename Condition>
::testing::AssertionResult pumpUntil(Condition&& condition, std::chrono::milliseconds limit = waitLimit)
{
    return waitUntil(
        std::forward<Condition>(condition), [] { juce::MessageManager::getInstance()->runDispatchLoopUntil(5); },
        limit);
}

// Delivers every message already posted (asynchronous updates, clicks,
// command messages): the loop delivers them in order, so once a message of
// its own posted behind them has arrived, they have too. For checks that a
// message posted changes nothing, where there is no state to wait for.
inline ::testing::AssertionResult deliverPostedMessages()
{
    const auto arrived = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([arrived] { arrived->store(true); });
    ::testing::AssertionResult delivered = pumpUntil([&arrived] { return arrived->load(); });
    if (!delivered)
        delivered << "the messages posted before were not delivered";
    return delivered;
}

} // namespace quarnet_test
