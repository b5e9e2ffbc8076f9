/*
 * Tests how generic parameters turn normalised values into text and typed text back into values,
 * both normalised and plain. Most tests use either the level mapper (-24..24 dB, one decimal) or a
 * SlicedParameter, whose slice list is emptied and rebuilt per test so that each slice's input
 * span, closed end and plain range are chosen exactly. Each case feeds one value or text and
 * compares the result, so a failure names its input. The last sections check slice equality and
 * what assignment and copy construction carry over from the source.
 */
#include "framework/GenericParameter.h"

#include "core/CommaLocale.h"
#include "framework/FrameworkTestText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using Vantor::GenericParameter;
using Vantor::LabeledParameterRangeSlice;
using Vantor::NumericParameterRangeSlice;
using Vantor::ParameterRange;
using Vantor::ParameterRangeSlice;
using Vantor::ParameterTextToValueMapper;
using Vantor::String;

namespace
{

using framework_test::text;

// Builds the range through the shared helper, then stores includesMin in flagA and includesMax in
// flagB. Both default to true, so the common call rangeOf(min, max) sets both flags. The equality
// test below shows that either flag alone makes two slices unequal.
ParameterRange rangeOf(float min, float max, int curve = 0, bool includesMin = true, bool includesMax = true)
{
    ParameterRange range = framework_test::range(min, max, curve);
    range.flagA = includesMin;
    range.flagB = includesMax;
    return range;
}

// The level knobs' mapper: -24..24 dB, one decimal.
ParameterTextToValueMapper levelMapper()
{
    // Normalised values map linearly onto the plain range, plain = -24 + 48 t, so 0.75 gives -24 +
    // 36 = 12 dB. One decimal becomes the slice format "%.1f".
    return ParameterTextToValueMapper(-24.0f, 24.0f, 1, String("dB"));
}

// A generic parameter whose slices are replaced by the given layout.
class SlicedParameter : public GenericParameter<float>
{
public:
    // The clear drops whatever slices the base constructor made, so the list holds only the slices
    // a test adds, in the order it adds them.
    SlicedParameter() : GenericParameter<float>(String("Sliced"), 0.0f, rangeOf(0.0f, 1.0f), String(""), "%.1f")
    {
        slices.clear();
    }

    void addNumeric(float start, float end, bool closed, const ParameterRange& range, const char* format = "%.1f")
    {
        // The slice gets the parameter's unit member, set from the constructor's empty String.
        // closed decides whether the slice holds its own end value: a value at the end of an open
        // slice goes on to the next one.
        slices.add(new NumericParameterRangeSlice<float>(start, end, closed, range, unit, String(format)));
    }

    void addLabel(float start, float end, bool closed, const ParameterRange& range, const char* label)
    {
        // A labelled slice prints its label whatever the value inside its span.
        slices.add(new LabeledParameterRangeSlice<float>(start, end, closed, range, String(label)));
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Values to text

TEST(ParameterTextToValueMapperText, LevelKnobTextsOfNormalisedValues)
{
    const ParameterTextToValueMapper mapper = levelMapper();
    struct Case
    {
        float normalised;
        const char* withUnit;
        const char* withoutUnit;
    };
    // Each case traces plain = -24 + 48 t; for example 0.25 gives -24 + 12 = -12.0.
    const Case cases[] = {
        {0.75f, "12.0 dB", "12.0"},  {0.5f, "0 dB", "0"}, // an exact zero prints as 0, not 0.0
        {0.0f, "-24.0 dB", "-24.0"}, {1.0f, "24.0 dB", "24.0"}, {0.25f, "-12.0 dB", "-12.0"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(text(mapper.convertToTextWithUnit(c.normalised)), c.withUnit) << c.normalised;
        EXPECT_EQ(text(mapper.convertToText(c.normalised)), c.withoutUnit) << c.normalised;
    }
    EXPECT_FLOAT_EQ(mapper.convertToPlain(1.0f), 24.0f);
    EXPECT_FLOAT_EQ(mapper.convertToPlain(0.0f), -24.0f);
    // 0.625 of the 48 dB span is 30, and -24 + 30 = 6.
    EXPECT_FLOAT_EQ(mapper.convertToPlain(0.625f), 6.0f);
}

TEST(ParameterTextToValueMapperText, ConstructionDefaultsAndCurrentValue)
{
    ParameterTextToValueMapper mapper = levelMapper();
    // Without setValue, both value and default sit at 0.5, the middle of the range, which is 0 dB.
    EXPECT_EQ(text(mapper.name), "ParameterTextToValueMapper");
    EXPECT_EQ(mapper.value, 0.5f);
    EXPECT_EQ(mapper.defaultValue, 0.5f);
    EXPECT_FALSE(mapper.labelsOnly);
    ASSERT_EQ(mapper.slices.getSize(), 1);
    auto* slice = dynamic_cast<NumericParameterRangeSlice<float>*>(mapper.slices[0]);
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(text(slice->format), "%.1f");
    EXPECT_EQ(slice->inputStart, 0.0f);
    EXPECT_EQ(slice->inputEnd, 1.0f);
    EXPECT_TRUE(slice->closedAtEnd);

    // The default value's text is checked before setValue changes anything, so it shows the
    // construction state.
    EXPECT_EQ(text(mapper.getTextWithUnit()), "0 dB");
    mapper.setValue(0.75f);
    EXPECT_EQ(text(mapper.getText()), "12.0");
    EXPECT_EQ(text(mapper.getTextWithUnit()), "12.0 dB");
    EXPECT_FLOAT_EQ(mapper.getPlainValue(), 12.0f);
    // getSliceText(0) includes the unit, like getTextWithUnit.
    EXPECT_EQ(text(mapper.getSliceText(0)), "12.0 dB");
}

TEST(ParameterTextToValueMapperText, EmptyUnitLeavesNoTrailingBlank)
{
    const ParameterTextToValueMapper mapper(0.0f, 1.0f, 2, String(""));
    EXPECT_EQ(text(mapper.convertToTextWithUnit(0.25f)), "0.25");
    EXPECT_EQ(text(mapper.convertToTextWithUnit(1.0f)), "1.00");
    // A null unit behaves like an empty one: no blank is added after the number.
    const ParameterTextToValueMapper nullUnit(0.0f, 1.0f, 2, String());
    EXPECT_EQ(text(nullUnit.convertToTextWithUnit(0.25f)), "0.25");
}

TEST(ParameterTextToValueMapperText, DecimalsMakeTheFormat)
{
    for (int decimals : {0, 1, 3})
    {
        const ParameterTextToValueMapper mapper(0.0f, 10.0f, decimals, String("ms"));
        auto* slice = dynamic_cast<NumericParameterRangeSlice<float>*>(mapper.slices[0]);
        ASSERT_NE(slice, nullptr);
        // The decimals count becomes the slice's printf format "%.Nf".
        EXPECT_EQ(text(slice->format), "%." + std::to_string(decimals) + "f");
    }
    // 0.25 of 0..10 is 2.5; with zero decimals it prints as "2", and with three decimals as
    // "2.500".
    EXPECT_EQ(text(ParameterTextToValueMapper(0.0f, 10.0f, 0, String("ms")).convertToTextWithUnit(0.25f)), "2 ms");
    EXPECT_EQ(text(ParameterTextToValueMapper(0.0f, 10.0f, 3, String("ms")).convertToTextWithUnit(0.25f)), "2.500 ms");
}

TEST(ParameterTextToValueMapperText, FormWithStepMatchesTheOtherForm)
{
    const ParameterTextToValueMapper plain = levelMapper();
    // The form that takes 0.5 as a step yields the same name, default, slice and texts, and parses
    // the same way.
    const ParameterTextToValueMapper stepped(-24.0f, 24.0f, 0.5f, 1, String("dB"));
    EXPECT_EQ(text(stepped.name), text(plain.name));
    EXPECT_EQ(stepped.defaultValue, plain.defaultValue);
    ASSERT_EQ(stepped.slices.getSize(), 1);
    EXPECT_TRUE(*stepped.slices[0] == *plain.slices[0]);
    for (float v : {0.0f, 0.3f, 0.5f, 0.75f, 1.0f})
        EXPECT_EQ(text(stepped.convertToTextWithUnit(v)), text(plain.convertToTextWithUnit(v)));
    float out = -1.0f;
    // 12 dB reads back as (12 + 24) / 48 = 0.75.
    EXPECT_TRUE(stepped.parseTextWithUnit(String("12 dB"), out));
    EXPECT_FLOAT_EQ(out, 0.75f);
}

TEST(ParameterTextToValueMapperText, OutsideMagnitudesUseExponentForm)
{
    const ParameterTextToValueMapper mapper(0.0f, 2000000.0f, 1, String("Hz"));
    // The plain value 2,000,000 prints in exponent form while 500,000 still prints in fixed form,
    // so the switch lies somewhere in between.
    EXPECT_EQ(text(mapper.convertToTextWithUnit(1.0f)), "2.000000e+06 Hz");
    EXPECT_EQ(text(mapper.convertToTextWithUnit(0.25f)), "500000.0 Hz");
}

TEST(ParameterTextToValueMapperText, CurvedSliceUsesTheInverseCurve)
{
    // Curve kind 1 with the framework's shape 9: the inverse is
    // t / (9 - 8t), so 0.5 maps to 0.1 and 0.9 to 0.5.
    const GenericParameter<float> parameter(String("Curved"), 0.5f, rangeOf(0.0f, 100.0f, 1), String("%"), "%.2f");
    EXPECT_NEAR(parameter.convertToPlain(0.5f), 10.0f, 1e-4f);
    EXPECT_NEAR(parameter.convertToPlain(0.9f), 50.0f, 1e-4f);
    EXPECT_EQ(text(parameter.convertToTextWithUnit(0.5f)), "10.00 %");
    // getText uses the current value 0.5, which the inverse curve turns into 10, and prints it
    // without the unit.
    EXPECT_EQ(text(parameter.getText()), "10.00");
}

TEST(ParameterTextToValueMapperText, ValuesNoSliceHoldsStayInsideTheRange)
{
    const ParameterTextToValueMapper mapper = levelMapper();
    // Normalised values outside 0..1 are clamped: 1.5 gives the top, -0.5 and NaN give the bottom,
    // and infinity prints as the top text.
    EXPECT_FLOAT_EQ(mapper.convertToPlain(1.5f), 24.0f);
    EXPECT_FLOAT_EQ(mapper.convertToPlain(-0.5f), -24.0f);
    EXPECT_FLOAT_EQ(mapper.convertToPlain(std::numeric_limits<float>::quiet_NaN()), -24.0f);
    EXPECT_EQ(text(mapper.convertToTextWithUnit(std::numeric_limits<float>::infinity())), "24.0 dB");
    // Slice indices past either end give empty text rather than failing.
    EXPECT_EQ(text(mapper.getSliceText(1)), "");
    EXPECT_EQ(text(mapper.getSliceText(-1)), "");
}

TEST(ParameterTextToValueMapperText, TextIgnoresTheProcessLocale)
{
    // comma is active only for this scope. When isActive is false the test is skipped with the
    // helper's message; otherwise the texts must still use a point and must parse back.
    QuarnetTest::CommaLocale comma;
    if (!comma.isActive())
        GTEST_SKIP() << QuarnetTest::CommaLocale::unavailableMessage();
    const ParameterTextToValueMapper mapper = levelMapper();
    EXPECT_EQ(text(mapper.convertToTextWithUnit(0.75f)), "12.0 dB");
    float out = -1.0f;
    EXPECT_TRUE(mapper.parseTextWithUnit(String("12.0 dB"), out));
    EXPECT_FLOAT_EQ(out, 0.75f);
}

// ---------------------------------------------------------------------------
// Typed text to values

TEST(ParameterTextToValueMapperParsing, TypedLevelsToNormalisedValues)
{
    const ParameterTextToValueMapper mapper = levelMapper();
    struct Case
    {
        const char* typed;
        float expected;
    };
    // The unit may be missing, may be joined to the number, and is matched ignoring case and
    // surrounding blanks. Plain values outside the range clamp: -30 gives 0 and 30 gives 1. -6
    // gives 18/48 = 0.375, and 1e1 gives 34/48 ≈ 0.708333.
    const Case cases[] = {
        {"12 dB", 0.75f},
        {"12dB", 0.75f},
        {"  12 DB  ", 0.75f},
        {"12", 0.75f},
        {"12.0 dB", 0.75f},
        {"-30", 0.0f},
        {"30 db", 1.0f},
        {"-24 dB", 0.0f},
        {"24", 1.0f},
        {"0", 0.5f},
        {"-6 dB", 0.375f},
        {"1e1 dB", 0.708333f},
        // The unit is cut at its first occurrence.
        {"12 dB dB", 0.75f},
    };
    for (const Case& c : cases)
    {
        float out = -1.0f;
        EXPECT_TRUE(mapper.parseTextWithUnit(String(c.typed), out)) << c.typed;
        EXPECT_NEAR(out, c.expected, 1e-6f) << c.typed;
    }
}

TEST(ParameterTextToValueMapperParsing, TextThatIsNoNumberLeavesTheOutputAlone)
{
    const ParameterTextToValueMapper mapper = levelMapper();
    // These are refused: a bare unit, text before or after the unit, a split unit, a decimal
    // comma, the words nan and inf, hex, and an exponent too large for float. On each failure out
    // must keep its sentinel 0.125 for both parse forms.
    for (const char* typed :
         {"loud", "", "   ", "dB", "db12db", "12 dBs", "12 d B", "1,5", "nan", "inf", "0x10", "1e999"})
    {
        float out = 0.125f;
        EXPECT_FALSE(mapper.parseTextWithUnit(String(typed), out)) << typed;
        EXPECT_EQ(out, 0.125f) << typed;
        EXPECT_FALSE(mapper.parseText(String(typed), out)) << typed;
        EXPECT_EQ(out, 0.125f) << typed;
    }
    float out = 0.125f;
    // A null String is refused the same way as an empty one.
    EXPECT_FALSE(mapper.parseTextWithUnit(String(), out));
    EXPECT_EQ(out, 0.125f);
}

TEST(ParameterTextToValueMapperParsing, PlainParsingRefusesValuesOutsideTheRange)
{
    const ParameterTextToValueMapper mapper = levelMapper();
    float out = 0.0f;
    // parseText returns the plain value instead of a normalised one and still accepts the unit.
    EXPECT_TRUE(mapper.parseText(String("12 dB"), out));
    EXPECT_EQ(out, 12.0f);
    EXPECT_TRUE(mapper.parseText(String("-24"), out));
    EXPECT_EQ(out, -24.0f);
    EXPECT_TRUE(mapper.parseText(String("24 db"), out));
    EXPECT_EQ(out, 24.0f);

    out = 7.0f;
    // Unlike parseTextWithUnit, which clamps, parseText refuses plain values outside -24..24 and
    // leaves out at 7.
    EXPECT_FALSE(mapper.parseText(String("30"), out));
    EXPECT_FALSE(mapper.parseText(String("-24.5"), out));
    EXPECT_EQ(out, 7.0f);
}

TEST(ParameterTextToValueMapperParsing, EmptyUnitReadsPlainNumbers)
{
    const ParameterTextToValueMapper mapper(0.0f, 1.0f, 2, String(""));
    float out = -1.0f;
    // With an empty unit, blanks around a number are still trimmed.
    EXPECT_TRUE(mapper.parseTextWithUnit(String("  0.5  "), out));
    EXPECT_EQ(out, 0.5f);
    EXPECT_TRUE(mapper.parseTextWithUnit(String("2"), out));
    // 2 lies above the 0..1 range and clamps to the normalised end 1.
    EXPECT_EQ(out, 1.0f);
    // Any unit text is refused when the mapper's unit is empty.
    EXPECT_FALSE(mapper.parseTextWithUnit(String("0.5 dB"), out));
}

TEST(ParameterTextToValueMapperParsing, CurvedSliceUsesTheForwardCurve)
{
    // Curve kind 1: 9x / (8x + 1), so the plain 10 of 0..100 reads as 0.5.
    const GenericParameter<float> parameter(String("Curved"), 0.5f, rangeOf(0.0f, 100.0f, 1), String("%"), "%.2f");
    float out = -1.0f;
    EXPECT_TRUE(parameter.parseTextWithUnit(String("10 %"), out));
    // Forward curve: 9 * 0.1 / (0.8 + 1) = 0.5 for 10%, and 9 * 0.5 / (4 + 1) = 0.9 for 50%.
    EXPECT_NEAR(out, 0.5f, 1e-6f);
    EXPECT_TRUE(parameter.parseTextWithUnit(String("50%"), out));
    EXPECT_NEAR(out, 0.9f, 1e-6f);
    EXPECT_TRUE(parameter.parseTextWithUnit(String("100"), out));
    // The top of the range reads as exactly 1.0.
    EXPECT_EQ(out, 1.0f);
}

// ---------------------------------------------------------------------------
// Several slices

TEST(GenericParameterSlices, ValueGoesToTheFirstSliceHoldingIt)
{
    SlicedParameter parameter;
    // Layout: "Off" on [0, 0.1), plain 1..5 on [0.1, 0.5), and plain 5..20 on [0.5, 1] closed.
    parameter.addLabel(0.0f, 0.1f, false, rangeOf(0.0f, 0.0f), "Off");
    parameter.addNumeric(0.1f, 0.5f, false, rangeOf(1.0f, 5.0f));
    parameter.addNumeric(0.5f, 1.0f, true, rangeOf(5.0f, 20.0f));

    EXPECT_EQ(text(parameter.convertToText(0.0f)), "Off");
    EXPECT_EQ(text(parameter.convertToTextWithUnit(0.05f)), "Off");
    EXPECT_EQ(text(parameter.convertToText(0.1f)), "1.0");
    // 0.3 is halfway through the second slice's span: (0.3 - 0.1) / 0.4 = 0.5, which gives 1 + 4 *
    // 0.5 = 3.0.
    EXPECT_EQ(text(parameter.convertToText(0.3f)), "3.0");
    // 0.5 is the end of the open second slice: the third one holds it.
    EXPECT_EQ(text(parameter.convertToText(0.5f)), "5.0");
    // (0.75 - 0.5) / 0.5 = 0.5 in the third slice, which gives 5 + 15 * 0.5 = 12.5.
    EXPECT_EQ(text(parameter.convertToText(0.75f)), "12.5");
    EXPECT_EQ(text(parameter.convertToText(1.0f)), "20.0");
    EXPECT_FLOAT_EQ(parameter.convertToPlain(0.75f), 12.5f);

    parameter.setValue(0.75f);
    // A labelled slice returns its label even for a value outside its span.
    EXPECT_EQ(text(parameter.getSliceText(0)), "Off");
    // A slice that does not hold the value still prints it by its own range.
    EXPECT_EQ(text(parameter.getSliceText(1)), "7.5");
}

TEST(GenericParameterSlices, PlainEndsGoToTheSliceThatIncludesThem)
{
    SlicedParameter parameter;
    // The first range leaves flagB false, so its plain end 5 is not in it, and "5" goes to the
    // second slice at 0.5.
    parameter.addNumeric(0.0f, 0.5f, false, rangeOf(0.0f, 5.0f, 0, true, false));
    parameter.addNumeric(0.5f, 1.0f, true, rangeOf(5.0f, 10.0f, 0, true, true));
    float out = -1.0f;
    EXPECT_TRUE(parameter.parseTextWithUnit(String("5"), out));
    EXPECT_EQ(out, 0.5f);
    EXPECT_TRUE(parameter.parseTextWithUnit(String("2.5"), out));
    EXPECT_EQ(out, 0.25f);
    EXPECT_TRUE(parameter.parseTextWithUnit(String("0"), out));
    EXPECT_EQ(out, 0.0f);
    EXPECT_TRUE(parameter.parseTextWithUnit(String("7.5"), out));
    // 7.5 is halfway through 5..10, so it maps to 0.5 + 0.5 * 0.5 = 0.75.
    EXPECT_EQ(out, 0.75f);
}

TEST(GenericParameterSlices, NumbersBetweenSlicesAreNotReportedAsRead)
{
    SlicedParameter parameter;
    // This leaves a gap: the span 0.4..0.6 and the plain values from 4, whose flagB is false, up
    // to just under 6 belong to no slice.
    parameter.addNumeric(0.0f, 0.4f, false, rangeOf(0.0f, 4.0f, 0, true, false));
    parameter.addNumeric(0.6f, 1.0f, true, rangeOf(6.0f, 10.0f));
    for (const char* typed : {"5", "4"})
    {
        float out = 0.125f;
        EXPECT_FALSE(parameter.parseTextWithUnit(String(typed), out)) << typed;
        EXPECT_EQ(out, 0.125f) << typed;
        EXPECT_FALSE(parameter.parseText(String(typed), out)) << typed;
        EXPECT_EQ(out, 0.125f) << typed;
    }
    float out = 0.125f;
    // Numbers below or above every slice still clamp to the normalised ends; only numbers inside
    // the gap are refused.
    EXPECT_TRUE(parameter.parseTextWithUnit(String("-1"), out));
    EXPECT_EQ(out, 0.0f);
    EXPECT_TRUE(parameter.parseTextWithUnit(String("11"), out));
    EXPECT_EQ(out, 1.0f);
    // A normalised value in the gap is shown by the slice below it, at its end.
    EXPECT_EQ(text(parameter.convertToText(0.5f)), "4.0");
}

TEST(GenericParameterSlices, LabelsModeMatchesLabelsOnly)
{
    SlicedParameter parameter;
    // The label has blanks around it, yet the typed text still matches it after trimming and
    // ignoring case.
    parameter.addLabel(0.0f, 0.2f, false, rangeOf(0.0f, 0.0f), " Off ");
    parameter.addNumeric(0.2f, 0.6f, false, rangeOf(1.0f, 5.0f));
    parameter.addLabel(0.6f, 1.0f, true, rangeOf(1.0f, 1.0f), "Max");
    parameter.labelsOnly = true;

    float out = -1.0f;
    EXPECT_TRUE(parameter.parseTextWithUnit(String("off"), out));
    // A label reads as the middle of its slice's span: (0 + 0.2) / 2 = 0.1, and "Max" gives (0.6 +
    // 1) / 2 = 0.8.
    EXPECT_FLOAT_EQ(out, 0.1f);
    EXPECT_TRUE(parameter.parseTextWithUnit(String("  MAX"), out));
    EXPECT_FLOAT_EQ(out, 0.8f);

    out = 0.125f;
    // In labels mode numbers are refused, even one inside a numeric slice, and so is an unknown
    // label.
    EXPECT_FALSE(parameter.parseTextWithUnit(String("3"), out));
    EXPECT_FALSE(parameter.parseTextWithUnit(String("Mid"), out));
    EXPECT_EQ(out, 0.125f);

    parameter.labelsOnly = false;
    EXPECT_FALSE(parameter.parseTextWithUnit(String("off"), out));
    EXPECT_TRUE(parameter.parseTextWithUnit(String("3"), out));
    // With labels mode off, labels are no longer read; 3 in 1..5 lies halfway, so it maps to 0.2 +
    // 0.4 * 0.5 = 0.4.
    EXPECT_FLOAT_EQ(out, 0.4f);
}

TEST(GenericParameterSlices, SliceEqualityComparesRangesNotTexts)
{
    const NumericParameterRangeSlice<float> a(0.0f, 1.0f, true, rangeOf(-24.0f, 24.0f), String("dB"), String("%.1f"));
    const NumericParameterRangeSlice<float> otherText(0.0f, 1.0f, true, rangeOf(-24.0f, 24.0f), String("Hz"),
                                                      String("%.3f"));
    const LabeledParameterRangeSlice<float> labelled(0.0f, 1.0f, true, rangeOf(-24.0f, 24.0f), String("Off"));
    // Equality compares input span, closed end and range only; unit, format, label and slice kind
    // do not count.
    EXPECT_TRUE(a == otherText);
    EXPECT_TRUE(a == labelled);
    EXPECT_FALSE(a != otherText);

    // Each entry changes one part of the range: min, max, curve, flagA or flagB.
    const ParameterRange changes[] = {rangeOf(-23.0f, 24.0f), rangeOf(-24.0f, 23.0f), rangeOf(-24.0f, 24.0f, 2),
                                      rangeOf(-24.0f, 24.0f, 0, false, true), rangeOf(-24.0f, 24.0f, 0, true, false)};
    for (const ParameterRange& changed : changes)
    {
        const NumericParameterRangeSlice<float> b(0.0f, 1.0f, true, changed, String("dB"), String("%.1f"));
        EXPECT_FALSE(a == b);
        EXPECT_TRUE(a != b);
    }
    EXPECT_FALSE(a == NumericParameterRangeSlice<float>(0.0f, 1.0f, false, rangeOf(-24.0f, 24.0f), String(), String()));
    EXPECT_FALSE(a == NumericParameterRangeSlice<float>(0.1f, 1.0f, true, rangeOf(-24.0f, 24.0f), String(), String()));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const NumericParameterRangeSlice<float> withNaN(0.0f, 1.0f, true, rangeOf(nan, 24.0f), String(), String());
    // A NaN bound makes a slice unequal even to itself, because float comparisons with NaN are
    // false.
    EXPECT_FALSE(withNaN == withNaN);
}

// ---------------------------------------------------------------------------
// Copies

namespace
{

// A slice of a kind the copies do not know.
class OtherSlice : public ParameterRangeSlice<float>
{
public:
    // Covers 0.5..1 closed and always prints "other", which makes it easy to spot in the results.
    OtherSlice() : ParameterRangeSlice<float>(0.5f, 1.0f, true, rangeOf(0.0f, 1.0f)) {}
    String toText(float) const override { return String("other"); }
};

} // namespace

TEST(GenericParameterCopies, AssignmentTakesTheSourceDefaultNotItsValue)
{
    ParameterTextToValueMapper source = levelMapper();
    source.setValue(0.9f);
    ParameterTextToValueMapper copy(0.0f, 1.0f, 2, String("%"));
    copy.setValue(0.1f);
    copy = source;
    // The copy's value is the source's default 0.5, not the source's current 0.9.
    EXPECT_EQ(copy.value, 0.5f);
    EXPECT_EQ(copy.defaultValue, 0.5f);
    EXPECT_EQ(text(copy.unit), "dB");
    EXPECT_EQ(text(copy.name), "ParameterTextToValueMapper");
    ASSERT_EQ(copy.slices.getSize(), 1);
    // The slices are separate objects but equal to the source's.
    EXPECT_NE(copy.slices[0], source.slices[0]);
    EXPECT_TRUE(*copy.slices[0] == *source.slices[0]);
    EXPECT_EQ(text(copy.convertToTextWithUnit(0.75f)), "12.0 dB");

    // Copy construction follows the same rule: default taken, current value dropped.
    const GenericParameter<float> constructed(source);
    EXPECT_EQ(constructed.value, 0.5f);
    EXPECT_EQ(text(constructed.convertToTextWithUnit(0.75f)), "12.0 dB");
}

TEST(GenericParameterCopies, SelfAssignmentChangesNothing)
{
    ParameterTextToValueMapper mapper = levelMapper();
    mapper.setValue(0.9f);
    ParameterRangeSlice<float>* const slice = mapper.slices[0];
    const ParameterTextToValueMapper& same = mapper;
    mapper = same;
    // Self-assignment keeps the current value 0.9, unlike assignment from another object.
    EXPECT_EQ(mapper.value, 0.9f);
    ASSERT_EQ(mapper.slices.getSize(), 1);
    // The same slice object stays in place rather than being replaced by a copy.
    EXPECT_EQ(mapper.slices[0], slice);
}

TEST(GenericParameterCopies, CopiesNumericAndLabelledSlicesOnly)
{
    SlicedParameter source;
    source.addLabel(0.0f, 0.25f, false, rangeOf(0.0f, 0.0f), "Off");
    source.slices.add(new OtherSlice());
    source.addNumeric(0.25f, 1.0f, true, rangeOf(1.0f, 4.0f), "%.2f");
    source.labelsOnly = true;

    SlicedParameter copy;
    // The unknown OtherSlice is left out of the copy, so the numeric slice moves from index 2 to
    // index 1.
    copy = source;
    EXPECT_TRUE(copy.labelsOnly);
    ASSERT_EQ(copy.slices.getSize(), 2);
    auto* label = dynamic_cast<LabeledParameterRangeSlice<float>*>(copy.slices[0]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(text(label->label), "Off");
    auto* numeric = dynamic_cast<NumericParameterRangeSlice<float>*>(copy.slices[1]);
    ASSERT_NE(numeric, nullptr);
    EXPECT_EQ(text(numeric->format), "%.2f");
    EXPECT_TRUE(*numeric == *source.slices[2]);
    // The source still owns its own slices.
    EXPECT_EQ(source.slices.getSize(), 3);
    // In the source, 0.75 misses the label span [0, 0.25) and is then held by OtherSlice at
    // 0.5..1, which comes before the numeric slice.
    EXPECT_EQ(text(source.convertToText(0.75f)), "other");
    // In the copy, 0.625 falls in the numeric slice: (0.625 - 0.25) / 0.75 = 0.5, which gives 1 +
    // 3 * 0.5 = 2.50.
    EXPECT_EQ(text(copy.convertToText(0.625f)), "2.50");
}
