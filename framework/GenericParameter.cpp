/*
 * Converts a parameter's normalised value to its plain value and its text, and reads typed text
 * back, through slices that each own one part of the normalised range with their own plain range
 * and curve. Value-to-text calls pick a slice with sliceForValue, which clamps the value into it,
 * and then use that slice's toPlain and text. Text-to-value calls clean the text with prepareText
 * and look for a slice holding the plain number; a normalised result is mapped back with
 * fromPlain. Copies rebuild each slice as its own concrete kind. ParameterTextToValueMapper is the
 * one-slice linear case built from a minimum, a maximum and a count of decimals.
 */
#include "framework/GenericParameter.h"

#include "core/CharPointer.h"
#include "core/StringBuilder.h"

#include <cmath>

namespace Vantor
{

namespace
{

constexpr std::uint32_t blank = 32;

// Blanks off both ends, then the library's lower-casing.
String trimmedLowerCase(const String& text)
{
    // Used for typed text and for labels alike, so label matching in parseTextWithUnit ignores
    // case and outer blanks.
    return text.trim(blank).toLowerCase();
}

} // namespace

// ---------------------------------------------------------------------------

template <typename T>
bool ParameterRangeSlice<T>::operator==(const ParameterRangeSlice& other) const
{
    return inputStart == other.inputStart && inputEnd == other.inputEnd && closedAtEnd == other.closedAtEnd &&
           range.min == other.range.min && range.max == other.range.max && range.curve == other.range.curve &&
           range.flagA == other.range.flagA && range.flagB == other.range.flagB;
}

template <typename T>
T ParameterRangeSlice<T>::toPlain(T value) const
{
    // The value's place inside the slice as a fraction: slice 0.5..1 and value 0.75 give 0.5.
    const T proportion = (value - inputStart) / (inputEnd - inputStart);
    const T shaped =
        static_cast<T>(applyInverseCurve(static_cast<float>(proportion), range.curve, curveShapeA, curveShapeB));
    // The curved fraction is scaled onto the plain range: a shaped 0.5 over 20..100 gives 60.
    return shaped * static_cast<T>(range.max - range.min) + static_cast<T>(range.min);
}

template <typename T>
T ParameterRangeSlice<T>::fromPlain(T plain) const
{
    T proportion;
    // The ends clamp before the curve, so values on or beyond the plain range never reach it; in
    // slice 0.5..1, a plain value above max returns 1.
    if (plain <= static_cast<T>(range.min))
        proportion = 0;
    else if (plain >= static_cast<T>(range.max))
        proportion = 1;
    else
        proportion = static_cast<T>(applyCurve(static_cast<float>((plain - range.min) / (range.max - range.min)),
                                               range.curve, curveShapeA, curveShapeB));
    // Back onto the slice's part of the normalised range: proportion 0.5 in slice 0.5..1 gives
    // 0.75.
    return inputStart + proportion * (inputEnd - inputStart);
}

// ---------------------------------------------------------------------------

template <typename T>
String NumericParameterRangeSlice<T>::toText(T value) const
{
    // A null format pointer falls back to "%f"; the printed number is the plain value, not the
    // normalised one.
    const char* const printFormat = format.getBytes();
    return String(CharPointer<0>::fromDouble(static_cast<double>(this->toPlain(value)),
                                             printFormat != nullptr ? printFormat : "%f"));
}

// The trim drops the trailing blank left by an empty unit, so "0.50 " becomes "0.50".
template <typename T>
String NumericParameterRangeSlice<T>::toTextWithUnit(T value) const
{
    // concatenate, not +, so a null unit adds nothing.
    return toText(value).concatenate(String(" ")).concatenate(unit).trim(blank);
}

// ---------------------------------------------------------------------------

template <typename T>
GenericParameter<T>::GenericParameter(const String& parameterName, T initialDefault, const ParameterRange& range,
                                      const String& parameterUnit, const char* format)
    : name(parameterName), value(initialDefault), defaultValue(initialDefault), unit(parameterUnit), labelsOnly(false)
{
    // Closed at its end, so the normalised value 1 falls inside this slice rather than outside
    // every slice.
    slices.add(new NumericParameterRangeSlice<T>(0, 1, true, range, parameterUnit, String(format)));
}

template <typename T>
GenericParameter<T>::GenericParameter(const GenericParameter& other)
    : name(other.name),
      value(other.defaultValue),
      defaultValue(other.defaultValue),
      unit(other.unit),
      labelsOnly(other.labelsOnly)
{
    copySlicesFrom(other);
}

template <typename T>
GenericParameter<T>& GenericParameter<T>::operator=(const GenericParameter& other)
{
    // Needed because slices.clear() would otherwise empty other's slices before they are copied,
    // leaving none.
    if (&other == this)
        return *this;
    name = other.name;
    unit = other.unit;
    labelsOnly = other.labelsOnly;
    value = other.defaultValue;
    defaultValue = other.defaultValue;
    // The old slices go first, so afterwards only copies of other's slices remain.
    slices.clear();
    copySlicesFrom(other);
    return *this;
}

template <typename T>
GenericParameter<T>::~GenericParameter() = default;

template <typename T>
void GenericParameter<T>::copySlicesFrom(const GenericParameter& other)
{
    // dynamic_cast picks the concrete kind to copy; a slice of any other kind is skipped, so the
    // copy can hold fewer slices than other.
    for (const ParameterRangeSlice<T>* slice : other.slices)
    {
        if (auto* numeric = dynamic_cast<const NumericParameterRangeSlice<T>*>(slice))
            slices.add(new NumericParameterRangeSlice<T>(*numeric));
        else if (auto* labelled = dynamic_cast<const LabeledParameterRangeSlice<T>*>(slice))
            slices.add(new LabeledParameterRangeSlice<T>(*labelled));
    }
}

template <typename T>
const ParameterRangeSlice<T>* GenericParameter<T>::sliceForValue(T& normalised) const
{
    const int count = slices.getSize();
    // With no slice there is nothing to clamp into; the callers then return 0 or the empty String.
    if (count == 0)
        return nullptr;
    // The first holder wins: with [0, 0.5) and [0.5, 1] closed, 0.5 lands in the second, as the
    // first is open at its end.
    for (const ParameterRangeSlice<T>* slice : slices)
        if (slice->holdsValue(normalised))
            return slice;

    // Outside every slice: the last slice starting at or below the value, or
    // the first one (also for NaN), with the value clamped into it.
    const ParameterRangeSlice<T>* nearest = slices[0];
    // Walks down to index 1 for the last slice starting at or below the value; slices[0] is the
    // default, so index 0 needs no check. With slices starting at 0 and 0.5, 1.2 picks the second
    // and clamps to its end 1, while -0.3 finds none and clamps to 0 in the first.
    for (int i = count - 1; i > 0; --i)
    {
        if (slices[i]->inputStart <= normalised)
        {
            nearest = slices[i];
            break;
        }
    }
    // NaN fails every comparison, so it is tested first and set to the slice's start. In a gap,
    // such as 0.5 between [0, 0.4) and [0.6, 1], the first slice is picked and 0.5 clamps to 0.4.
    if (std::isnan(normalised) || normalised < nearest->inputStart)
        normalised = nearest->inputStart;
    else if (normalised > nearest->inputEnd)
        normalised = nearest->inputEnd;
    return nearest;
}

template <typename T>
const ParameterRangeSlice<T>* GenericParameter<T>::sliceForPlainValue(T plain) const
{
    // Matches by plain range rather than by normalised part, so when plain ranges overlap, the
    // earliest slice is returned.
    for (const ParameterRangeSlice<T>* slice : slices)
        if (slice->holdsPlainValue(plain))
            return slice;
    return nullptr;
}

template <typename T>
String GenericParameter<T>::getSliceText(int sliceIndex) const
{
    if (sliceIndex < 0 || sliceIndex >= slices.getSize())
        return String::empty;
    return slices[sliceIndex]->toTextWithUnit(value);
}

template <typename T>
String GenericParameter<T>::prepareText(const String& text) const
{
    String prepared = trimmedLowerCase(text);
    const String lowerUnit = unit.toLowerCase();
    // " 440 Hz " with unit "Hz" becomes "440 hz", which ends with "hz", is cut at index 4 to "440
    // " and is trimmed to "440".
    if (prepared.endsWith(lowerUnit))
    {
        // The first occurrence, as typed text rarely holds the unit twice; an
        // empty unit is never found and cuts nothing.
        const std::int64_t unitStart = prepared.indexOf(lowerUnit);
        if (unitStart >= 0)
            prepared = prepared.substring(0, unitStart);
        prepared = prepared.trim(blank);
    }
    return prepared;
}

template <typename T>
bool GenericParameter<T>::parseText(const String& text, T& out) const
{
    const String prepared = prepareText(text);
    if (!String::isNumber(prepared.getBytes()))
        return false;
    const T plain = static_cast<T>(prepared.toDouble());
    if (sliceForPlainValue(plain) == nullptr)
        return false;
    // Unlike parseTextWithUnit, out receives the plain number itself, not a normalised value.
    out = plain;
    return true;
}

template <typename T>
bool GenericParameter<T>::parseTextWithUnit(const String& text, T& out) const
{
    const String prepared = prepareText(text);
    if (labelsOnly)
    {
        for (const ParameterRangeSlice<T>* slice : slices)
        {
            auto* labelled = dynamic_cast<const LabeledParameterRangeSlice<T>*>(slice);
            if (labelled != nullptr && trimmedLowerCase(labelled->label).equals(prepared))
            {
                // A label gives the midpoint of its slice: slice 0.25..0.5 yields 0.375, which
                // holdsValue accepts.
                out = slice->inputStart + static_cast<T>(0.5) * (slice->inputEnd - slice->inputStart);
                return true;
            }
        }
        return false;
    }

    if (!String::isNumber(prepared.getBytes()))
        return false;
    const T plain = static_cast<T>(prepared.toDouble());
    if (const ParameterRangeSlice<T>* slice = sliceForPlainValue(plain))
    {
        out = slice->fromPlain(plain);
        return true;
    }
    if (slices.getSize() == 0)
        return false;
    // Only numbers that no slice holds get here; the first slice's min and the last slice's max
    // serve as the plain ends. With one slice over 20..20000, "25000" gives 1 and "5" gives 0.
    if (plain < static_cast<T>(slices[0]->range.min))
    {
        out = 0;
        return true;
    }
    if (plain > static_cast<T>(slices[slices.getSize() - 1]->range.max))
    {
        out = 1;
        return true;
    }
    // Within the plain ends but in no slice (a gap, an excluded end): no
    // value to give, so not reported as read.
    return false;
}

template <typename T>
T GenericParameter<T>::convertToPlain(T normalised) const
{
    // sliceForValue clamps this by-value copy, so toPlain sees a value inside the slice, while the
    // caller's argument is left as given.
    const ParameterRangeSlice<T>* slice = sliceForValue(normalised);
    if (slice == nullptr)
        return 0;
    return slice->toPlain(normalised);
}

template <typename T>
String GenericParameter<T>::convertToText(T normalised) const
{
    const ParameterRangeSlice<T>* slice = sliceForValue(normalised);
    return slice != nullptr ? slice->toText(normalised) : String::empty;
}

template <typename T>
String GenericParameter<T>::convertToTextWithUnit(T normalised) const
{
    const ParameterRangeSlice<T>* slice = sliceForValue(normalised);
    return slice != nullptr ? slice->toTextWithUnit(normalised) : String::empty;
}

// ---------------------------------------------------------------------------

namespace
{

// "%." then the decimals printed with "%i", then "f": 2 gives "%.2f".
String fixedDecimalsFormat(int decimals)
{
    char digits[16];
    NumberText::formatInteger(digits, sizeof(digits), decimals, "%i");
    StringBuilder format;
    format.append("%.");
    format.append(digits);
    format.append("f");
    return format.toString();
}

ParameterRange linearRange(float minimum, float maximum)
{
    // Curve 0 with both ends included, so holdsPlainValue accepts the minimum and the maximum
    // themselves.
    ParameterRange range;
    range.min = minimum;
    range.max = maximum;
    range.curve = 0;
    range.flagA = true;
    range.flagB = true;
    return range;
}

} // namespace

// The default 0.5 is a normalised value. The temporary format String lasts to the end of the full
// expression, which covers the base constructor that builds its own String from the pointer.
ParameterTextToValueMapper::ParameterTextToValueMapper(float minimum, float maximum, int decimals,
                                                       const String& mapperUnit)
    : GenericParameter<float>(String("ParameterTextToValueMapper"), 0.5f, linearRange(minimum, maximum), mapperUnit,
                              fixedDecimalsFormat(decimals).getBytes())
{
}

ParameterTextToValueMapper::ParameterTextToValueMapper(float minimum, float maximum, float /*step*/, int decimals,
                                                       const String& mapperUnit)
    : ParameterTextToValueMapper(minimum, maximum, decimals, mapperUnit)
{
}

// Only float is instantiated here; the header's extern declarations make other files use these
// instances.
template class ParameterRangeSlice<float>;
template class NumericParameterRangeSlice<float>;
template class LabeledParameterRangeSlice<float>;
template class GenericParameter<float>;

} // namespace Vantor
