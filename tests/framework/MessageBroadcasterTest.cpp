/*
 * Checks that a MessageBroadcaster keeps each listener once, in the order it was added, and that
 * copies of an Event share one reference-counted payload. The listener test reads the registered
 * set through listenersOf. The event tests hand a newly allocated CountingPayload to an Event,
 * then watch its reference count and a counter owned by the test as copies, assignments and scopes
 * come and go.
 */
#include "framework/MessageBroadcaster.h"
#include "framework/Event.h"

#include <gtest/gtest.h>

#include <vector>

using Vantor::Event;
using Vantor::MessageBroadcaster;
using Vantor::MessageListener;

namespace
{

// Copies the broadcaster's listener set into a vector in the set's iteration order, so EXPECT_EQ
// against a vector literal checks order as well as membership.
std::vector<MessageListener*> listenersOf(const MessageBroadcaster& broadcaster)
{
    const auto& set = broadcaster.getListeners();
    return std::vector<MessageListener*>(set.begin(), set.end());
}

// Counts how often a payload's last reference went.
struct CountingPayload : Event::Payload
{
    explicit CountingPayload(int& deletionsCounter) : deletions(deletionsCounter) {}
    // Each destruction bumps the test's counter, which is held by reference, so the counter must
    // outlive the payload; the tests declare it first.
    ~CountingPayload() override { ++deletions; }
    int& deletions;
};

} // namespace

TEST(MessageBroadcaster, KeepsEachListenerOnceInRegistrationOrder)
{
    MessageBroadcaster broadcaster;
    MessageListener a, b, c;
    EXPECT_TRUE(listenersOf(broadcaster).empty());

    broadcaster.addMessageListener(&a);
    // Adding a listener that is already registered leaves a single entry, so one remove empties
    // the set.
    broadcaster.addMessageListener(&a);
    EXPECT_EQ(listenersOf(broadcaster), (std::vector<MessageListener*>{&a}));
    broadcaster.removeMessageListener(&a);
    EXPECT_TRUE(listenersOf(broadcaster).empty());

    broadcaster.addMessageListener(&a);
    broadcaster.addMessageListener(&b);
    broadcaster.addMessageListener(&c);
    broadcaster.removeMessageListener(&b);
    EXPECT_EQ(listenersOf(broadcaster), (std::vector<MessageListener*>{&a, &c}));

    broadcaster.removeMessageListener(&b); // not registered: nothing happens
    EXPECT_EQ(listenersOf(broadcaster), (std::vector<MessageListener*>{&a, &c}));
}

TEST(Event, CopiesShareThePayloadUntilTheLastOneGoes)
{
    int deletions = 0;
    auto* payload = new CountingPayload(deletions);
    {
        // The Event takes the raw payload from new and holds its first reference; the test never
        // deletes the payload itself.
        Event event("Test", payload);
        EXPECT_EQ(payload->getReferenceCount(), 1u);
        {
            const Event copy(event);
            EXPECT_EQ(copy.getPayload(), payload);
            EXPECT_EQ(payload->getReferenceCount(), 2u);
            EXPECT_STREQ(copy.getName().getBytes(), "Test");
        }
        EXPECT_EQ(payload->getReferenceCount(), 1u);
        EXPECT_EQ(deletions, 0);
    }
    // Leaving the outer scope drops the last reference, which deletes the payload exactly once.
    EXPECT_EQ(deletions, 1);
}

TEST(Event, AssignmentReleasesTheOldPayloadAndSurvivesSelfAssignment)
{
    int firstDeletions = 0;
    int secondDeletions = 0;
    Event first("First", new CountingPayload(firstDeletions));
    {
        Event second("Second", new CountingPayload(secondDeletions));
        const Event& sameEvent = first;
        // Self-assignment must not release the payload it keeps: a zero deletion count afterwards
        // shows the count never fell to zero.
        first = sameEvent;
        EXPECT_EQ(firstDeletions, 0);
        EXPECT_STREQ(first.getName().getBytes(), "First");
        // Assigning another event drops first's own payload, whose only reference it held, and
        // shares second's payload.
        first = second;
        EXPECT_EQ(firstDeletions, 1);
        EXPECT_STREQ(first.getName().getBytes(), "Second");
    }
    EXPECT_EQ(secondDeletions, 0) << "first still holds the second payload";
    // An event made with a name only has no payload, so assigning it releases the last reference
    // to the second payload.
    first = Event("Empty");
    EXPECT_EQ(secondDeletions, 1);
    EXPECT_EQ(first.getPayload(), nullptr);
}
