/*
 * Checks ParameterBinder, which maps source parameters to targets by index and, separately, by
 * name, with a forward map and a reverse map for each kind. bind writes the source's forward entry
 * and the target's reverse entry. unbind removes the source's forward entry and the target's
 * reverse entry without checking that they belong together, so the reverse map can keep stale
 * entries after rebinding. Lookups take a fallback for keys that are not bound, and the counts
 * report forward entries only.
 */
#include "framework/ParameterBinder.h"

#include "FrameworkTestText.h"

#include <gtest/gtest.h>

#include <string>

using Vantor::ParameterBinder;
using Vantor::String;

namespace
{

using framework_test::text;

TEST(ParameterBinderIndex, NewBinderHasNoBindings)
{
    ParameterBinder binder;
    for (int key : {-3, 0, 1, 2, 100})
    {
        EXPECT_FALSE(binder.hasTarget(key));
        EXPECT_FALSE(binder.hasSource(key));
        // Unbound keys return whatever fallback is passed in.
        EXPECT_EQ(binder.getTarget(key, 42), 42);
        EXPECT_EQ(binder.getSource(key, 43), 43);
    }
    EXPECT_EQ(binder.getNumIndexBindings(), 0);
    EXPECT_EQ(binder.getNumNameBindings(), 0);
}

TEST(ParameterBinderIndex, BindRecordsBothDirections)
{
    ParameterBinder binder;
    binder.bind(2, 1);
    EXPECT_TRUE(binder.hasTarget(2));
    EXPECT_TRUE(binder.hasSource(1));
    EXPECT_FALSE(binder.hasTarget(1));
    EXPECT_FALSE(binder.hasSource(2));
    EXPECT_EQ(binder.getTarget(2), 1);
    EXPECT_EQ(binder.getTarget(2, 9), 1);
    EXPECT_EQ(binder.getSource(1), 2);
    EXPECT_EQ(binder.getNumIndexBindings(), 1);
}

TEST(ParameterBinderIndex, RebindingASourceLeavesTheOldReverseEntry)
{
    ParameterBinder binder;
    binder.bind(2, 1);
    // Rebinding overwrites the forward entry and adds a reverse entry for 5, but the reverse entry
    // for 1 still names source 2, and the count stays 1.
    binder.bind(2, 5);
    EXPECT_EQ(binder.getTarget(2), 5);
    EXPECT_EQ(binder.getSource(5), 2);
    EXPECT_EQ(binder.getSource(1), 2);
    EXPECT_EQ(binder.getNumIndexBindings(), 1);
}

TEST(ParameterBinderIndex, SecondSourceOfATargetWinsTheReverseMap)
{
    ParameterBinder binder;
    binder.bind(2, 1);
    // The reverse map holds one source per target, so the later bind replaces it while both
    // forward entries stay.
    binder.bind(3, 1);
    EXPECT_EQ(binder.getSource(1), 3);
    EXPECT_EQ(binder.getTarget(2), 1);
    EXPECT_EQ(binder.getTarget(3), 1);
    EXPECT_EQ(binder.getNumIndexBindings(), 2);
}

TEST(ParameterBinderIndex, UnbindRemovesTheTwoKeysIndependently)
{
    ParameterBinder binder;
    binder.bind(2, 1);
    binder.unbind(2, 1);
    EXPECT_FALSE(binder.hasTarget(2));
    EXPECT_FALSE(binder.hasSource(1));
    EXPECT_EQ(binder.getNumIndexBindings(), 0);

    binder.bind(2, 1);
    // The forward entry of 2 goes even though it pointed at 1, not 7. The reverse entry of 1 stays
    // because only 7's reverse key is removed, and 7 had none.
    binder.unbind(2, 7);
    EXPECT_FALSE(binder.hasTarget(2));
    EXPECT_TRUE(binder.hasSource(1));
    EXPECT_EQ(binder.getSource(1), 2);

    binder.unbind(40, 41); // nothing bound: nothing changes
    EXPECT_TRUE(binder.hasSource(1));
}

TEST(ParameterBinderIndex, NegativeIndicesAreKeysOfTheirOwn)
{
    ParameterBinder binder;
    // Negative values are ordinary keys, so -4 and 4 never collide.
    binder.bind(-4, -7);
    binder.bind(4, 7);
    EXPECT_EQ(binder.getTarget(-4), -7);
    EXPECT_EQ(binder.getTarget(4), 7);
    EXPECT_EQ(binder.getSource(-7), -4);
    EXPECT_EQ(binder.getSource(7), 4);
    EXPECT_EQ(binder.getNumIndexBindings(), 2);
}

TEST(ParameterBinderIndex, ProductMappingOfProcessorToChainParameters)
{
    // The processor's parameters 2..36 drive the chain's 1..35; 0, 1 and 37 are its own.
    ParameterBinder binder;
    // Source i maps to target i - 1, for example 2 to 1 and 36 to 35, giving 35 bindings.
    for (int i = 2; i <= 36; ++i)
        binder.bind(i, i - 1);
    EXPECT_EQ(binder.getNumIndexBindings(), 35);
    for (int i : {0, 1, 37})
        EXPECT_FALSE(binder.hasTarget(i));
    for (int i = 2; i <= 36; ++i)
    {
        ASSERT_TRUE(binder.hasTarget(i));
        EXPECT_EQ(binder.getTarget(i), i - 1);
        EXPECT_EQ(binder.getSource(i - 1), i);
    }
}

TEST(ParameterBinderName, NameBindingsWorkAloneAndApartFromIndices)
{
    ParameterBinder binder;
    const String fallback("none");
    // The name fallback comes back by reference: the returned address is the fallback object
    // itself.
    EXPECT_EQ(&binder.getTarget(String("Gain"), fallback), &fallback);

    binder.bind(String("Gain"), String("Drive"));
    binder.bind(3, 4);
    EXPECT_EQ(binder.getNumNameBindings(), 1);
    EXPECT_EQ(binder.getNumIndexBindings(), 1);
    EXPECT_TRUE(binder.hasTarget(String("Gain")));
    EXPECT_FALSE(binder.hasTarget(String("gain"))); // byte for byte
    EXPECT_TRUE(binder.hasSource(String("Drive")));
    EXPECT_EQ(text(binder.getTarget(String("Gain"))), "Drive");
    EXPECT_EQ(text(binder.getTarget(String("Gain"), fallback)), "Drive");
    EXPECT_EQ(text(binder.getSource(String("Drive"))), "Gain");
    EXPECT_EQ(text(binder.getSource(String("Other"), fallback)), "none");
    // An empty name is a key like any other, and it was never bound.
    EXPECT_FALSE(binder.hasTarget(String()));

    binder.bind(String("Gain"), String("Level"));
    EXPECT_EQ(text(binder.getTarget(String("Gain"))), "Level");
    // Rebinding Gain to Level leaves the stale reverse entry for Drive, just as with indices.
    EXPECT_EQ(text(binder.getSource(String("Drive"))), "Gain");
    binder.unbind(String("Gain"), String("Drive"));
    // unbind removes Gain's forward entry and Drive's reverse entry, while Level's reverse entry
    // and the index binding stay.
    EXPECT_EQ(binder.getNumNameBindings(), 0);
    EXPECT_TRUE(binder.hasSource(String("Level")));
    EXPECT_EQ(binder.getNumIndexBindings(), 1);
}

} // namespace
