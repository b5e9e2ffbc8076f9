/*
 * Tests the free curve functions and the parameter and metadata records of ParametricComponent.
 * The curve tests check applyCurve in three ways: against tabulated values, against
 * double-precision reference formulas, and against exact single-precision formulas. They also
 * check that applyInverseCurve undoes each kind, and that unknown kinds and degenerate segments
 * return the input. The record tests build components directly and read the public parameter and
 * metadata fields after each setter. They cover generic construction, redefinition, lookup by name
 * and by index, OR-ed flags, plain-value mapping through a range, and metadata replacement.
 * CountingComponent overrides the two virtual value setters, so the tests can see which calls
 * resetToDefaults routes through dispatch.
 */
#include "framework/ParametricComponent.h"

#include "FrameworkTestText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using Vantor::ParameterRange;
using Vantor::ParametricComponent;
using Vantor::String;
using Vantor::Variant;

namespace
{

using framework_test::range;
using framework_test::text;

// K1 and K2 of the curve definitions, in double, as the reference.
double k1(double t, double a)
{
    // Maps 0 to 0 and 1 to 1. With a = 9 and t = 0.1 it gives 0.9 / (8 * 0.1 + 1) = 0.9 / 1.8 =
    // 0.5, which is kind 1's tabulated value at x 0.1.
    return a * t / ((a - 1.0) * t + 1.0);
}
double k2(double t, double a)
{
    // Inverse of k1 for the same a. With a = 9 and t = 0.5 it gives 0.5 / (9 - 8 * 0.5) = 0.1,
    // which is kind 2's tabulated value at x 0.5.
    return t / (a - (a - 1.0) * t);
}

// ---------------------------------------------------------------------------
// Curves

struct CurveCase
{
    float x;
    // Indexed by kind - 1, so expected[0] belongs to kind 1.
    double expected[6]; // kinds 1 to 6
};

TEST(Curves, MatchTheTabulatedValuesOfEveryKindWithTheFrameworkConstants)
{
    // Each row gives the six results of kinds 1 to 6 at one x, with a = 9 and b = 0.1. The values
    // are rounded to six decimals, so the 1e-6 tolerance leaves room for that rounding.
    const CurveCase cases[] = {
        {0.1f, {0.5, 0.012195, 0.346154, 0.013514, 0.5, 0.02}},
        {0.25f, {0.75, 0.035714, 0.45, 0.05, 0.583333, 0.05}},
        {0.5f, {0.9, 0.1, 0.5, 0.5, 0.722222, 0.1}},
        {0.75f, {0.964286, 0.25, 0.55, 0.95, 0.861111, 0.55}},
        {0.9f, {0.987805, 0.5, 0.653846, 0.986486, 0.944444, 0.82}},
    };
    for (const CurveCase& c : cases)
        for (int kind = 1; kind <= 6; ++kind)
            EXPECT_NEAR(Vantor::applyCurve(c.x, kind, 9.0f, 0.1f), c.expected[kind - 1], 1.0e-6)
                << "x " << c.x << " kind " << kind;
}

TEST(Curves, FollowTheirDefinitionsAcrossTheWholeRange)
{
    const double a = 9.0;
    // Covers 101 points, from 0 to 1 inclusive in steps of 0.01, so both end points are checked.
    for (int i = 0; i <= 100; ++i)
    {
        const double x = i / 100.0;
        const float xf = static_cast<float>(x);
        // Kind 0 is the identity. The 1e-7 tolerance only has to absorb the error of rounding x to
        // float.
        EXPECT_NEAR(Vantor::applyCurve(xf, 0, 9.0f, 0.1f), x, 1.0e-7);
        EXPECT_NEAR(Vantor::applyCurve(xf, 1, 9.0f, 0.1f), k1(x, a), 2.0e-6);
        EXPECT_NEAR(Vantor::applyCurve(xf, 2, 9.0f, 0.1f), k2(x, a), 2.0e-6);
        // Kind 3 applies k1 to the lower half and k2 to the upper half, each squeezed into half
        // the output range. At x = 0.25: 0.5 * k1(0.5) = 0.5 * 0.9 = 0.45, which matches the
        // table.
        const double steepEnds = x < 0.5 ? 0.5 * k1(2 * x, a) : 0.5 * (1 + k2(2 * x - 1, a));
        // Kind 4 swaps the two halves. At x = 0.25: 0.5 * k2(0.5) = 0.5 * 0.1 = 0.05, which
        // matches the table.
        const double steepMiddle = x < 0.5 ? 0.5 * k2(2 * x, a) : 0.5 * (1 + k1(2 * x - 1, a));
        EXPECT_NEAR(Vantor::applyCurve(xf, 3, 9.0f, 0.1f), steepEnds, 2.0e-6) << x;
        EXPECT_NEAR(Vantor::applyCurve(xf, 4, 9.0f, 0.1f), steepMiddle, 2.0e-6) << x;
        // Kind 5 passes through (0.1, 0.5), kind 6 through (0.5, 0.1).
        const double segmentsLow = x <= 0.1 ? 5.0 * x : 0.5 + (x - 0.1) * 0.5 / 0.9;
        // Both kinds are two straight segments. At x = 0.25, kind 5 gives 0.5 + 0.15 * 0.5 / 0.9 =
        // 0.583333. At x = 0.75, kind 6 gives 0.1 + 0.25 * 1.8 = 0.55.
        const double segmentsHigh = x <= 0.5 ? 0.2 * x : 0.1 + (x - 0.5) * 0.9 / 0.5;
        EXPECT_NEAR(Vantor::applyCurve(xf, 5, 9.0f, 0.1f), segmentsLow, 2.0e-6) << x;
        EXPECT_NEAR(Vantor::applyCurve(xf, 6, 9.0f, 0.1f), segmentsHigh, 2.0e-6) << x;
    }
}

// Gain laws, MIDI values and documents depend on the last bit: every kind is
// computed in single precision in the order its formula is written.
TEST(Curves, AreSinglePrecisionInTheWrittenOrder)
{
    // Here c is the second knee coordinate used by kinds 5 and 6. Kind 5 bends at (b, c) and kind
    // 6 at (c, b).
    const float a = 9.0f, b = 0.1f, c = 0.5f;
    auto k1 = [a](float t) { return a * t / ((a - 1.0f) * t + 1.0f); };
    auto k2 = [a](float t) { return t / (a - (a - 1.0f) * t); };
    // Every comparison in this loop is EXPECT_EQ on floats. Any change in the order of operations
    // or in the precision, even one that is mathematically equal, can change the last bit and fail
    // the test.
    for (int i = 0; i <= 1000; ++i)
    {
        const float x = static_cast<float>(i) / 1000.0f;
        SCOPED_TRACE(x);
        EXPECT_EQ(Vantor::applyCurve(x, 1, a, b), k1(x));
        EXPECT_EQ(Vantor::applyCurve(x, 2, a, b), k2(x));
        EXPECT_EQ(Vantor::applyCurve(x, 3, a, b), x < 0.5f ? 0.5f * k1(2.0f * x) : 0.5f * (1.0f + k2(2.0f * x - 1.0f)));
        EXPECT_EQ(Vantor::applyCurve(x, 4, a, b), x < 0.5f ? 0.5f * k2(2.0f * x) : 0.5f * (1.0f + k1(2.0f * x - 1.0f)));
        // Kind 5's second segment runs from (b, c) to (1, 1), written as ((c - 1) x + b - c) / (b
        // - 1) rather than in point-slope form.
        EXPECT_EQ(Vantor::applyCurve(x, 5, a, b), x <= b ? c * x / b : ((c - 1.0f) * x + b - c) / (b - 1.0f));
        // Kind 6 divides x by c before multiplying by b, and its slope (b - 1) / (c - 1) is formed
        // before it multiplies (x - c).
        EXPECT_EQ(Vantor::applyCurve(x, 6, a, b), x <= c ? x / c * b : (b - 1.0f) / (c - 1.0f) * (x - c) + b);
    }
}

TEST(Curves, InverseUndoesTheForwardCurveOfTheSameKind)
{
    // Kinds -1 and 7 are unknown, so they act as the identity in both directions and must
    // round-trip as well.
    for (int kind = -1; kind <= 7; ++kind)
        for (int i = 0; i <= 200; ++i)
        {
            const float x = static_cast<float>(i) / 200.0f;
            const float shaped = Vantor::applyCurve(x, kind, 9.0f, 0.1f);
            // The tolerance is 2e-6 because the value passes through two single-precision
            // evaluations, the forward curve and then the inverse.
            EXPECT_NEAR(Vantor::applyInverseCurve(shaped, kind, 9.0f, 0.1f), x, 2.0e-6)
                << "kind " << kind << " x " << x;
        }
}

TEST(Curves, InverseKindsAreTheForwardKindsExchangedInPairs)
{
    // Inverse kind 1 is forward kind 2: k2(0.5) = 0.1.
    EXPECT_NEAR(Vantor::applyInverseCurve(0.5f, 1, 9.0f, 0.1f), 0.1, 1.0e-7);
    EXPECT_NEAR(Vantor::applyInverseCurve(0.1f, 2, 9.0f, 0.1f), 0.5, 1.0e-7);
    // Inverse kind 5 is forward kind 6: 0.5 lies on kind 6's knee, where it maps to b = 0.1.
    EXPECT_NEAR(Vantor::applyInverseCurve(0.5f, 5, 9.0f, 0.1f), 0.1, 1.0e-7);
    EXPECT_NEAR(Vantor::applyInverseCurve(0.1f, 6, 9.0f, 0.1f), 0.5, 1.0e-7);
    // 7 - kind maps 3 to 4 and 4 to 3, so each S-shaped kind inverts through the other one with
    // bit-exact equality.
    for (int kind : {3, 4})
        for (float x : {0.1f, 0.3f, 0.7f})
            EXPECT_EQ(Vantor::applyInverseCurve(x, kind, 9.0f, 0.1f), Vantor::applyCurve(x, 7 - kind, 9.0f, 0.1f));
}

TEST(Curves, UnknownKindsAndDegenerateSegmentsReturnTheInput)
{
    // 1.7 lies outside the unit range. It shows that the identity cases return the input as it is,
    // without clamping.
    for (float x : {0.0f, 0.3f, 1.0f, 1.7f})
    {
        EXPECT_EQ(Vantor::applyCurve(x, 7, 9.0f, 0.1f), x);
        EXPECT_EQ(Vantor::applyCurve(x, -1, 9.0f, 0.1f), x);
        EXPECT_EQ(Vantor::applyInverseCurve(x, 7, 9.0f, 0.1f), x);
        EXPECT_EQ(Vantor::applyInverseCurve(x, -1, 9.0f, 0.1f), x);
        for (int kind : {5, 6})
        {
            // With b = 0 or b = 1, one of the two segments of kinds 5 and 6 has zero width, so
            // each of these calls must return the input unchanged.
            EXPECT_EQ(Vantor::applyCurve(x, kind, 9.0f, 0.0f), x); // b = 0
            EXPECT_EQ(Vantor::applyCurve(x, kind, 9.0f, 1.0f), x); // b = 1
            // With a = 0, which is below one, the knee c takes a's value 0. This degenerates the
            // other segment, and the call again returns the input.
            EXPECT_EQ(Vantor::applyCurve(x, kind, 0.0f, 0.1f), x); // c = a = 0
        }
    }
}

TEST(Curves, SegmentKneeFollowsAWhenItIsBelowOne)
{
    // a = 0.2, b = 0.4: kind 5 runs through (0.4, 0.2).
    EXPECT_NEAR(Vantor::applyCurve(0.2f, 5, 0.2f, 0.4f), 0.1, 1.0e-7);
    // The knee itself: with a = 0.2 below one, the knee height is 0.2 instead of 0.5.
    EXPECT_NEAR(Vantor::applyCurve(0.4f, 5, 0.2f, 0.4f), 0.2, 1.0e-7);
    // On the upper segment from (0.4, 0.2) to (1, 1): 0.2 + 0.3 * 0.8 / 0.6 = 0.6.
    EXPECT_NEAR(Vantor::applyCurve(0.7f, 5, 0.2f, 0.4f), 0.6, 1.0e-6);
    // a = 1 is not below one: the knee stays at 0.5.
    EXPECT_NEAR(Vantor::applyCurve(0.1f, 5, 1.0f, 0.1f), 0.5, 1.0e-7);
}

// ---------------------------------------------------------------------------
// Records

TEST(ParametricComponentRecords, ConstructorMakesGenericParametersWithTheUnitRange)
{
    // Three parameters, each created with 0.25 as both value and default.
    ParametricComponent component(3, 0.25f);
    ASSERT_EQ(component.getNumParameters(), 3);
    const char* names[] = {"Parameter 0", "Parameter 1", "Parameter 2"};
    for (int i = 0; i < 3; ++i)
    {
        const ParametricComponent::Parameter& p = *component.parameters[i];
        EXPECT_EQ(text(p.name), names[i]);
        EXPECT_EQ(p.value.load(), 0.25f);
        EXPECT_EQ(p.defaultValue, 0.25f);
        EXPECT_EQ(p.range.min, 0.0f);
        EXPECT_EQ(p.range.max, 1.0f);
        EXPECT_EQ(p.range.curve, 0);
        EXPECT_TRUE(p.range.flagA);
        EXPECT_TRUE(p.range.flagB);
        EXPECT_EQ(p.flags, 0u);
    }
    // The constructor creates parameters only and adds no metadata entries.
    EXPECT_EQ(component.metadata.count, 0);

    // A count of zero or below gives an empty list rather than failing.
    EXPECT_EQ(ParametricComponent(0, 0.5f).getNumParameters(), 0);
    EXPECT_EQ(ParametricComponent(-1, 0.5f).getNumParameters(), 0);
    // Generic names use the plain decimal index, without padding, so index 11 becomes "Parameter
    // 11".
    EXPECT_EQ(text(ParametricComponent(12, 0.5f).parameters[11]->name), "Parameter 11");
}

TEST(ParametricComponentRecords, DefineParameterReplacesAnExistingRecordOnly)
{
    ParametricComponent component(3, 0.25f);
    // Flags are set first so the test can show that redefining a record resets them to 0.
    component.setParameterFlags(2, 4);
    // Redefinition replaces the name, value, default and range. The value and the default both
    // take the given 0.7.
    component.defineParameter(2, "Drive", 0.7f, range(20.0f, 500.0f, 1));
    const ParametricComponent::Parameter& p = *component.parameters[2];
    EXPECT_EQ(text(p.name), "Drive");
    EXPECT_EQ(p.value.load(), 0.7f);
    EXPECT_EQ(p.defaultValue, 0.7f);
    EXPECT_EQ(p.range.min, 20.0f);
    EXPECT_EQ(p.range.max, 500.0f);
    EXPECT_EQ(p.range.curve, 1);
    EXPECT_EQ(p.flags, 0u);

    // Index 3 equals the count and -1 lies below zero. defineParameter ignores both, so it can
    // never grow the list.
    component.defineParameter(3, "Beyond", 0.1f, range(0, 1, 0));
    component.defineParameter(-1, "Before", 0.1f, range(0, 1, 0));
    EXPECT_EQ(component.getNumParameters(), 3);
    EXPECT_EQ(component.indexOfParameter("Beyond"), -1);
    EXPECT_EQ(component.indexOfParameter("Before"), -1);

    ParametricComponent empty(0, 0.5f);
    // With no records at all, index 0 is already out of range.
    empty.defineParameter(0, "X", 0.1f, range(0, 1, 0));
    EXPECT_EQ(empty.getNumParameters(), 0);
}

// Two parameters named "Twin" (1 and 2): every name form acts on index 1.
class TwinNames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Index 0 keeps its generic name, while indices 1 and 2 share "Twin". This makes the
        // lowest-match rule visible.
        component.defineParameter(1, "Twin", 0.5f, range(0, 1, 0));
        component.defineParameter(2, "Twin", 0.5f, range(0, 1, 0));
    }

    // Asserts that the record at index still holds exactly what SetUp gave it.
    void expectUntouched(int index)
    {
        const ParametricComponent::Parameter& p = *component.parameters[index];
        EXPECT_EQ(p.value.load(), 0.5f);
        EXPECT_EQ(p.defaultValue, 0.5f);
        EXPECT_EQ(p.range.max, 1.0f);
        EXPECT_EQ(p.flags, 0u);
    }

    // Three parameters with value and default 0.5 and the unit range.
    ParametricComponent component{3, 0.5f};
};

TEST_F(TwinNames, NameFormsActOnTheLowestIndexOnly)
{
    EXPECT_EQ(component.indexOfParameter("Twin"), 1);
    component.setParameterValue(String("Twin"), 0.1f);
    component.setParameterDefault(String("Twin"), 0.2f);
    component.setParameterRange(String("Twin"), range(0.0f, 10.0f, 0));
    component.setParameterFlags(String("Twin"), 2);
    const ParametricComponent::Parameter& p = *component.parameters[1];
    EXPECT_EQ(p.value.load(), 0.1f);
    EXPECT_EQ(p.defaultValue, 0.2f);
    EXPECT_EQ(p.range.max, 10.0f);
    EXPECT_EQ(p.flags, 2u);
    // The range set just above is linear from 0 to 10, so the plain value 5 normalises to 0.5. The
    // plain setter therefore reads the range after it has been replaced.
    component.setParameterPlainValue(String("Twin"), 5.0f);
    EXPECT_EQ(p.value.load(), 0.5f);
    expectUntouched(2);
}

TEST_F(TwinNames, NameFormsWithAnUnknownOrNullNameChangeNothing)
{
    // Lookup by parameter name is case-sensitive, so "twin" matches nothing. A null String and an
    // empty String also find no record.
    for (const String& name : {String("twin"), String("Nothing"), String(), String("")})
    {
        EXPECT_EQ(component.indexOfParameter(name), -1);
        component.setParameterValue(name, 0.1f);
        component.setParameterDefault(name, 0.2f);
        component.setParameterRange(name, range(0.0f, 10.0f, 0));
        component.setParameterPlainValue(name, 0.9f);
        component.setParameterFlags(name, 6);
    }
    for (int i = 0; i < 3; ++i)
        expectUntouched(i);
}

TEST_F(TwinNames, IndexFormsOutsideTheListChangeNothing)
{
    // Covers one index below the list, one equal to its size and one far beyond it.
    for (int index : {-1, 3, 1000})
    {
        component.setParameterValue(index, 0.1f);
        component.setParameterDefault(index, 0.2f);
        component.setParameterRange(index, range(0.0f, 10.0f, 0));
        component.setParameterPlainValue(index, 0.9f);
        component.setParameterFlags(index, 6);
    }
    for (int i = 0; i < 3; ++i)
        expectUntouched(i);
}

TEST(ParametricComponentRecords, FlagSettersOnlyOrBitsIn)
{
    ParametricComponent component(1, 0.5f);
    // 2 | 4 gives 6. Passing 0 adds no bits, and this setter has no way to clear a bit.
    component.setParameterFlags(0, 2);
    component.setParameterFlags(0, 4);
    EXPECT_EQ(component.parameters[0]->flags, 6u);
    component.setParameterFlags(0, 0);
    EXPECT_EQ(component.parameters[0]->flags, 6u);

    component.addMetadata("Routing", "Mono");
    // Metadata flags follow the same OR-only rule as parameter flags.
    component.setMetadataFlags("Routing", 2);
    component.setMetadataFlags("Routing", 4);
    EXPECT_EQ(component.findMetadata("Routing")->flags, 6u);
}

// ---------------------------------------------------------------------------
// Plain values

TEST(ParametricComponentPlainValues, LinearRangeMapsAndClampsAtBothEnds)
{
    ParametricComponent component(1, 0.5f);
    // Curve kind 0 makes the mapping a straight line between 20 and 500.
    component.setParameterRange(0, range(20.0f, 500.0f, 0));
    const struct
    {
        float plain;
        float normalised;
    } cases[] = {{20.0f, 0.0f}, {500.0f, 1.0f}, {260.0f, 0.5f}, {600.0f, 1.0f}, {10.0f, 0.0f}, {140.0f, 0.25f}};
    for (const auto& c : cases)
    {
        component.setParameterPlainValue(0, c.plain);
        EXPECT_EQ(component.parameters[0]->value.load(), c.normalised) << c.plain;
        // Converting back gives the clamped plain value, so 600 returns as 500 and 10 as 20.
        EXPECT_FLOAT_EQ(ParametricComponent::plainFromNormalised(component.parameters[0]->range, c.normalised),
                        std::fmin(std::fmax(c.plain, 20.0f), 500.0f));
    }
}

TEST(ParametricComponentPlainValues, CurvedRangeGoesThroughTheCurveBothWays)
{
    ParametricComponent component(1, 0.5f);
    component.setParameterRange(0, range(0.0f, 1.0f, 1));
    component.setParameterPlainValue(0, 0.1f);
    // Normalising runs the plain value through the forward curve of the range's kind. Converting
    // back runs the inverse curve.
    EXPECT_NEAR(component.parameters[0]->value.load(), 0.5f, 1.0e-7f); // K1(0.1)
    EXPECT_NEAR(ParametricComponent::plainFromNormalised(component.parameters[0]->range, 0.5f), 0.1f, 1.0e-7f);

    // The test against max comes first: an inverted range gives 1 at max.
    EXPECT_EQ(ParametricComponent::normalisedFromPlain(range(5.0f, 1.0f, 0), 1.0f), 1.0f);
    // 0.5 lies below both ends of the inverted range 5 to 1, and it normalises to 0.
    EXPECT_EQ(ParametricComponent::normalisedFromPlain(range(5.0f, 1.0f, 0), 0.5f), 0.0f);
}

// ---------------------------------------------------------------------------
// Metadata, defaults

TEST(ParametricComponentMetadata, AddMetadataTwiceLeavesOneFreshEntry)
{
    ParametricComponent component(0, 0.5f);
    component.addMetadata("Routing", "Mono");
    component.setMetadataFlags("Routing", 4);
    component.setMetadataValue("Routing", "Stereo");
    // A second addMetadata for an existing name replaces the entry. The value and the default both
    // take the new value, and the flags go back to 0.
    component.addMetadata("Routing", "Mono/Stereo");
    EXPECT_EQ(component.metadata.count, 1);
    const ParametricComponent::Metadata* entry = component.findMetadata("Routing");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(text(entry->name), "Routing");
    EXPECT_EQ(text(entry->value.getString()), "Mono/Stereo");
    EXPECT_EQ(text(entry->defaultValue.getString()), "Mono/Stereo");
    EXPECT_EQ(entry->flags, 0u);
}

TEST(ParametricComponentMetadata, SettersNeverCreateEntries)
{
    ParametricComponent component(0, 0.5f);
    component.addMetadata("Routing", "Mono");
    // Setters for a name that has no entry, or for a null name, are ignored. They never add an
    // entry.
    component.setMetadataValue("Other", "x");
    component.setMetadataDefault("Other", "x");
    component.setMetadataFlags("Other", 4);
    component.setMetadataValue(String(), "x");
    EXPECT_EQ(component.metadata.count, 1);
    EXPECT_EQ(component.findMetadata("Other"), nullptr);

    component.setMetadataValue("Routing", "Stereo");
    // A default can hold a different Variant type from the value. Here it is an int while the
    // value is a string.
    component.setMetadataDefault("Routing", 3);
    EXPECT_EQ(text(component.findMetadata("Routing")->value.getString()), "Stereo");
    EXPECT_EQ(component.findMetadata("Routing")->defaultValue.getInt(), 3);
}

// Counts the setter calls that resetToDefaults makes through the virtual table.
class CountingComponent : public ParametricComponent
{
public:
    // Three parameters with value and default 0.5, as in the base-class tests.
    CountingComponent() : ParametricComponent(3, 0.5f) {}

    // Records "p" plus the index, then forwards to the base class so the value still changes.
    void setParameterValue(int index, float value) override
    {
        calls.push_back("p" + std::to_string(index));
        ParametricComponent::setParameterValue(index, value);
    }
    using ParametricComponent::setParameterValue;
    // Records "m" plus the entry name before forwarding.
    void setMetadataValue(const String& name, const Variant& value) override
    {
        calls.push_back("m" + text(name));
        ParametricComponent::setMetadataValue(name, value);
    }

    std::vector<std::string> calls;
};

TEST(ParametricComponentDefaults, ResetRestoresValuesAndNotifiesOnlyWhenAsked)
{
    CountingComponent component;
    component.addMetadata("Routing", "Mono");
    // The qualified calls skip virtual dispatch, so this setup stays out of calls.
    component.ParametricComponent::setParameterValue(1, 0.9f);
    component.ParametricComponent::setMetadataValue("Routing", "Stereo");

    // With false, values and metadata return to their defaults without going through the
    // overridable setters.
    component.resetToDefaults(false);
    EXPECT_TRUE(component.calls.empty());
    EXPECT_EQ(component.parameters[1]->value.load(), 0.5f);
    EXPECT_EQ(text(component.findMetadata("Routing")->value.getString()), "Mono");

    component.resetToDefaults(true);
    // With true, each parameter is reset through the virtual setter in index order, and the
    // metadata entries are reset after all parameters.
    EXPECT_EQ(component.calls, (std::vector<std::string>{"p0", "p1", "p2", "mRouting"}));
}

TEST(ParametricComponentDefaults, StoreAsDefaultsTakesTheCurrentValues)
{
    CountingComponent component;
    component.addMetadata("Routing", "Mono");
    component.ParametricComponent::setParameterValue(2, 0.125f);
    component.ParametricComponent::setMetadataValue("Routing", "Stereo");
    // storeAsDefaults copies the current values into the defaults and calls no setter.
    component.storeAsDefaults();
    EXPECT_TRUE(component.calls.empty());
    EXPECT_EQ(component.parameters[2]->defaultValue, 0.125f);
    EXPECT_EQ(text(component.findMetadata("Routing")->defaultValue.getString()), "Stereo");

    component.ParametricComponent::setParameterValue(2, 0.75f);
    // Resetting after a later change brings back 0.125, which shows the default really was
    // replaced.
    component.resetToDefaults(false);
    EXPECT_EQ(component.parameters[2]->value.load(), 0.125f);
}

} // namespace
