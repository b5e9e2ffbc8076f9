#pragma once

#include "core/PointersArray.h"
#include "core/String.h"
#include "framework/ParametricComponent.h"

namespace Vantor
{

// One part of a generic parameter's normalised range (inputStart .. inputEnd),
// mapped onto a plain range with a curve, and the text of its values.
template <typename T>
class ParameterRangeSlice
{
public:
    ParameterRangeSlice(T sliceStart, T sliceEnd, bool sliceClosedAtEnd, const ParameterRange& sliceRange)
        : inputStart(sliceStart), inputEnd(sliceEnd), closedAtEnd(sliceClosedAtEnd), range(sliceRange)
    {
    }
    ParameterRangeSlice(const ParameterRangeSlice&) = default;
    ParameterRangeSlice& operator=(const ParameterRangeSlice&) = default;
    virtual ~ParameterRangeSlice() = default;

    // Same normalised part and the same plain range (all five fields); floats
    // compare as floats, so a NaN never matches. Texts are not compared.
    virtual bool operator==(const ParameterRangeSlice& other) const;
    virtual bool operator!=(const ParameterRangeSlice& other) const { return !(*this == other); }

    virtual String toText(T value) const = 0;
    virtual String toTextWithUnit(T value) const { return toText(value); }

    // True when the slice holds the normalised value: inside [start, end), or
    // equal to the end of a slice closed at its end.
    bool holdsValue(T value) const noexcept
    {
        return (closedAtEnd && value == inputEnd) || (inputStart <= value && value < inputEnd);
    }
    // True when the slice holds the plain value: strictly inside the range,
    // or on an end the range includes.
    bool holdsPlainValue(T plain) const noexcept
    {
        return (range.flagA && plain == range.min) || (range.flagB && plain == range.max) ||
               (range.min < plain && plain < range.max);
    }
    // The plain value of a normalised one through the inverse curve.
    T toPlain(T value) const;
    // The normalised value of a plain one the slice holds: its ends clamp,
    // the inside goes through the curve.
    T fromPlain(T plain) const;

    T inputStart;
    T inputEnd;
    bool closedAtEnd;
    ParameterRange range;
};

// A slice whose text is its plain value printed with a printf format for one
// double, with a unit after it.
template <typename T>
class NumericParameterRangeSlice : public ParameterRangeSlice<T>
{
public:
    NumericParameterRangeSlice(T sliceStart, T sliceEnd, bool sliceClosedAtEnd, const ParameterRange& sliceRange,
                               const String& sliceUnit, const String& sliceFormat)
        : ParameterRangeSlice<T>(sliceStart, sliceEnd, sliceClosedAtEnd, sliceRange),
          unit(sliceUnit),
          format(sliceFormat)
    {
    }

    // The plain value by the library's number printing: the format inside
    // 1e-6 < |plain| < 1e6, "%e" outside, "0" for an exact zero.
    String toText(T value) const override;
    // The text, a blank and the unit, blanks trimmed at both ends.
    String toTextWithUnit(T value) const override;

    String unit;
    String format;
};

// A slice whose text is a fixed label, whatever the value.
template <typename T>
class LabeledParameterRangeSlice : public ParameterRangeSlice<T>
{
public:
    LabeledParameterRangeSlice(T sliceStart, T sliceEnd, bool sliceClosedAtEnd, const ParameterRange& sliceRange,
                               const String& sliceLabel)
        : ParameterRangeSlice<T>(sliceStart, sliceEnd, sliceClosedAtEnd, sliceRange), label(sliceLabel)
    {
    }

    String toText(T) const override { return label; }

    String label;
};

// A free-standing parameter description that shows a normalised value as text
// and reads typed text back, through slices of its normalised range.
template <typename T>
class GenericParameter
{
public:
    // One numeric slice over the whole normalised range (closed at 1) with the
    // given plain range, unit and printf format; value and default both
    // defaultValue.
    GenericParameter(const String& parameterName, T defaultValue, const ParameterRange& range,
                     const String& parameterUnit, const char* format);
    // As the copy assignment.
    GenericParameter(const GenericParameter& other);
    // Copies name, unit and the labels mode; value and default both become the
    // other's default (not its current value); the slices are replaced by
    // copies of the other's numeric and labelled slices.
    GenericParameter& operator=(const GenericParameter& other);
    virtual ~GenericParameter();

    virtual T getPlainValue() const { return convertToPlain(value); }
    virtual String getText() const { return convertToText(value); }
    // The value's text by the slice at that index, whether or not the slice
    // holds the value; the empty String for an index outside the slices.
    virtual String getSliceText(int sliceIndex) const;
    // Typed text (the unit may follow) to a plain value that a slice holds;
    // false, out unchanged, for anything else.
    virtual bool parseText(const String& text, T& out) const;
    // Typed text to a normalised value; numbers beyond the plain ends clamp to
    // 0 or 1. In labels mode the text is matched against the slices' labels.
    // False, out unchanged, when the text is no number (no label), or when no
    // slice holds the number although it lies within the plain ends.
    virtual bool parseTextWithUnit(const String& text, T& out) const;
    virtual String getTextWithUnit() const { return convertToTextWithUnit(value); }
    virtual void setValue(T newValue) { value = newValue; }
    virtual T convertToPlain(T normalised) const;
    virtual String convertToText(T normalised) const;
    virtual String convertToTextWithUnit(T normalised) const;

    String name;
    T value;
    T defaultValue;
    String unit;
    OwnedPointersArray<ParameterRangeSlice<T>, ObjectAllocator> slices;
    bool labelsOnly;

private:
    // The first slice holding the normalised value; a value no slice holds
    // (outside the slices, NaN) falls to the nearest slice and is clamped into
    // it. Null without slices.
    const ParameterRangeSlice<T>* sliceForValue(T& normalised) const;
    // The first slice holding the plain value, or null.
    const ParameterRangeSlice<T>* sliceForPlainValue(T plain) const;
    // Trimmed, lower-cased, with the unit cut off its end and trimmed again.
    String prepareText(const String& text) const;
    void copySlicesFrom(const GenericParameter& other);
};

// The editor's ready-made mapper: one linear numeric slice from minimum to
// maximum printed with a number of decimals and a unit; default 0.5.
class ParameterTextToValueMapper : public GenericParameter<float>
{
public:
    ParameterTextToValueMapper(float minimum, float maximum, int decimals, const String& unit);
    // The form with a step between the range and the decimals; the text needs
    // no step, so it is not kept.
    ParameterTextToValueMapper(float minimum, float maximum, float step, int decimals, const String& unit);
};

extern template class ParameterRangeSlice<float>;
extern template class NumericParameterRangeSlice<float>;
extern template class LabeledParameterRangeSlice<float>;
extern template class GenericParameter<float>;

} // namespace Vantor
