/*
 * Checks the Variant value type: constructors and typed accessors, the equality rules, member
 * lookup and replacement in objects, deep copies, assignment from a Variant's own payload,
 * swapping and the all-zero layout. objectOf and arrayOf build objects and arrays with members in
 * order and allow repeated names. Equality is stricter than plain value comparison: a null
 * Variant, a null String or a NaN equals nothing, and that rule reaches into object members and
 * NamedVariant names.
 */
#include "core/Variant.h"

#include "core/VariantBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

using namespace Vantor;
using QuarnetTest::arrayOf;
using QuarnetTest::objectOf;

TEST(VariantValues, ConstructorsSetTypeAndPayload)
{
    EXPECT_EQ(Variant().getType(), Variant::Type::Null);
    EXPECT_EQ(Variant(true).getType(), Variant::Type::Bool);
    EXPECT_TRUE(Variant(true).getBool());
    EXPECT_EQ(Variant(std::int32_t(-7)).getInt(), -7);
    EXPECT_EQ(Variant(0.25).getDouble(), 0.25);
    EXPECT_EQ(Variant(String("abc")).getType(), Variant::Type::String);
    EXPECT_STREQ(Variant(String("abc")).getString().getBytes(), "abc");
    // A literal becomes a text, not a Bool.
    EXPECT_EQ(Variant("Mono").getType(), Variant::Type::String);
    EXPECT_EQ(Variant::createObject().getType(), Variant::Type::Object);
    EXPECT_EQ(Variant::createArray().getType(), Variant::Type::Array);
    EXPECT_EQ(Variant::null.getType(), Variant::Type::Null);
}

TEST(VariantValues, AccessorsOfAnotherTypeGiveDefaults)
{
    const Variant text("x");
    // Accessors of another type fall back to false, 0, 0.0 or a null pointer instead of
    // converting.
    EXPECT_FALSE(text.getBool());
    EXPECT_EQ(text.getInt(), 0);
    EXPECT_EQ(text.getDouble(), 0.0);
    EXPECT_EQ(text.getObject(), nullptr);
    EXPECT_EQ(text.getArray(), nullptr);
    EXPECT_TRUE(Variant(1.0).getString().isNull());
    // getMember on a non-object returns a reference to the shared Variant::null, checked by
    // address.
    EXPECT_EQ(&text.getMember(String("a")), &Variant::null);
}

TEST(VariantValues, ATextSharesItsHolder)
{
    const String text("shared");
    const Variant value(text);
    // A String payload keeps the same holder, and copying the Variant keeps it too, so the text is
    // shared rather than duplicated.
    EXPECT_EQ(value.getString().getHolder(), text.getHolder());
    const Variant copy(value);
    EXPECT_EQ(copy.getString().getHolder(), text.getHolder());
}

TEST(VariantEquality, FollowsTypeAndValueRules)
{
    struct Case
    {
        Variant left;
        Variant right;
        bool equal;
        const char* what;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each case names itself in what, printed on failure. Objects compare members in order, so the
    // same members in another order differ, and objects with a null member differ because null
    // values never match.
    const Case cases[] = {
        {Variant(), Variant(), false, "null equals nothing"},
        {Variant(0.0), Variant(-0.0), true, "0.0 equals -0.0"},
        {Variant(nan), Variant(nan), false, "NaN equals nothing"},
        {Variant(std::int32_t(1)), Variant(1.0), false, "Int and Double differ"},
        {Variant(true), Variant(true), true, "bools"},
        {Variant(true), Variant(false), false, "bools differ"},
        {Variant("a"), Variant("a"), true, "texts"},
        {Variant("a"), Variant("A"), false, "texts are case-sensitive"},
        {Variant(String()), Variant("a"), false, "null text on the left"},
        {Variant("a"), Variant(String()), false, "null text on the right"},
        {Variant(String()), Variant(String()), false, "two null texts"},
        {objectOf({{"a", 1}, {"b", 2}}), objectOf({{"a", 1}, {"b", 2}}), true, "equal objects"},
        {objectOf({{"a", 1}, {"b", 2}}), objectOf({{"b", 2}, {"a", 1}}), false, "member order matters"},
        {objectOf({{"a", 1}}), objectOf({{"a", 1}, {"b", 2}}), false, "member count"},
        {objectOf({{"a", Variant()}}), objectOf({{"a", Variant()}}), false, "null member values"},
        {arrayOf({1, "x", 2.5}), arrayOf({1, "x", 2.5}), true, "equal arrays"},
        {arrayOf({1, 2}), arrayOf({2, 1}), false, "element order"},
        {Variant::createArray(), Variant::createArray(), true, "empty arrays"},
        {Variant::createObject(), Variant::createObject(), true, "empty objects"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.left == c.right, c.equal) << c.what;

    const Variant nullVariant;
    // Even the same null Variant compared with itself is unequal.
    EXPECT_FALSE(nullVariant == nullVariant) << "a null Variant is unequal to itself";
    const Variant object = objectOf({{"a", Variant()}});
    // While two separately built objects with a null member differ, the same object compared with
    // itself is equal.
    EXPECT_TRUE(object == object) << "an object is equal to itself";
}

TEST(VariantObjects, SetMemberReplacesTheFirstOrAppends)
{
    Variant object = Variant::createObject();
    Variant::MemberList& members = *object.getObject();
    members.add(NamedVariant(String("a"), 1));
    members.add(NamedVariant(String("b"), 2));
    members.add(NamedVariant(String("a"), 3));

    // Only the first member named a is replaced; the later duplicate keeps 3 and the size stays 3.
    object.setMember(String("a"), Variant("new"));
    ASSERT_EQ(object.getSize(), 3);
    EXPECT_EQ(members[0].value, Variant("new"));
    EXPECT_EQ(members[2].value, Variant(std::int32_t(3)));

    // A name not yet present is appended at the end.
    object.setMember(String("c"), Variant(4.0));
    ASSERT_EQ(object.getSize(), 4);
    EXPECT_STREQ(members[3].name.getBytes(), "c");
    EXPECT_EQ(object.getMember(String("c")), Variant(4.0));
    EXPECT_EQ(object.getMember(String("a")), Variant("new"));
    EXPECT_EQ(&object.getMember(String("missing")), &Variant::null);
}

TEST(VariantObjects, SetMemberNeverMatchesANullName)
{
    Variant object = Variant::createObject();
    // A member with a null name is never matched, so setting a null name appends a second member
    // instead of replacing the first.
    object.getObject()->add(NamedVariant(String(), 1));
    object.setMember(String(), Variant(std::int32_t(2)));
    EXPECT_EQ(object.getSize(), 2);
}

TEST(VariantCopies, AreDeepAndKeepTheListCapacity)
{
    Variant inner = arrayOf({1, 2});
    Variant original = objectOf({{"list", inner}, {"name", "x"}, {"n", 1.5}});
    // The capacity is recorded to check that the copy gets the same list capacity, not just the
    // same size.
    const int capacity = static_cast<int>(original.getObject()->getCapacity());

    Variant copy(original);
    EXPECT_TRUE(copy == original);
    // The copy has its own member list, so it is deep.
    EXPECT_NE(copy.getObject(), original.getObject());
    EXPECT_EQ(copy.getObject()->getSize(), 3);
    EXPECT_EQ(static_cast<int>(copy.getObject()->getCapacity()), capacity);

    // Changing the copy leaves the original alone.
    copy.getObject()->operator[](0).value.append(Variant(std::int32_t(3)));
    // Appending to the copy's nested array grows it to 3 while the original's stays at 2, so
    // nested arrays are copied too.
    EXPECT_EQ(copy.getMember(String("list")).getSize(), 3);
    EXPECT_EQ(original.getMember(String("list")).getSize(), 2);
}

TEST(VariantCopies, AssignmentToItselfOrFromItsOwnPayloadIsSafe)
{
    Variant object = objectOf({{"a", arrayOf({1, 2})}, {"b", "text"}});
    const Variant expected(object);
    Variant& alias = object;
    // Self-assignment through a reference leaves the value intact.
    object = alias;
    EXPECT_TRUE(object == expected);

    // A member assigned to its own parent: the parent becomes that member.
    object = object.getMember(String("a"));
    // The result equals the member's array, so its value survives replacing the parent that held
    // it.
    EXPECT_TRUE(object == arrayOf({1, 2}));

    Variant array = arrayOf({"x", arrayOf({"y"})});
    // The same holds for an array element assigned to its own array.
    array = array.getElement(1);
    EXPECT_TRUE(array == arrayOf({"y"}));
}

TEST(VariantCopies, AssignmentReplacesThePayloadOfAnyType)
{
    // Each assignment changes the type as well as the value: object, text, number, array, then
    // null.
    Variant value = objectOf({{"a", 1}});
    value = Variant("text");
    EXPECT_EQ(value, Variant("text"));
    value = Variant(2.0);
    EXPECT_EQ(value.getDouble(), 2.0);
    value = arrayOf({1});
    EXPECT_EQ(value.getSize(), 1);
    value = Variant();
    EXPECT_TRUE(value.isNull());
}

TEST(VariantValues, SwapExchangesWithoutCopying)
{
    Variant a = arrayOf({1});
    Variant b("b");
    // The list pointer is kept to show that swapWith moves the payload itself: b ends up holding
    // the very same list.
    const Variant::ElementList* list = a.getArray();
    a.swapWith(b);
    EXPECT_EQ(a, Variant("b"));
    EXPECT_EQ(b.getArray(), list);
}

TEST(VariantValues, AllZeroBytesAreANullVariant)
{
    // A Variant made of zeroed bytes reads as Null, and a zeroed NamedVariant has a null name and
    // a null value.
    alignas(Variant) unsigned char bytes[sizeof(Variant)];
    std::memset(bytes, 0, sizeof(bytes));
    const Variant* zero = reinterpret_cast<const Variant*>(bytes);
    EXPECT_TRUE(zero->isNull());

    alignas(NamedVariant) unsigned char memberBytes[sizeof(NamedVariant)];
    std::memset(memberBytes, 0, sizeof(memberBytes));
    const NamedVariant* member = reinterpret_cast<const NamedVariant*>(memberBytes);
    EXPECT_TRUE(member->name.isNull());
    EXPECT_TRUE(member->value.isNull());
}

TEST(NamedVariantEquality, NeedsNamesWithText)
{
    EXPECT_TRUE(NamedVariant(String("a"), 1) == NamedVariant(String("a"), 1));
    EXPECT_FALSE(NamedVariant(String("a"), 1) == NamedVariant(String("b"), 1));
    // Names must be non-null to match: two null names with equal values still differ.
    EXPECT_FALSE(NamedVariant(String(), 1) == NamedVariant(String(), 1));
    EXPECT_FALSE(NamedVariant(String("a"), 1) == NamedVariant(String("a"), 2));
}

} // namespace
