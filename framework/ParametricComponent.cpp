/*
 * Implements the store of indexed parameter records and named metadata that programs build on,
 * plus the curves that convert a parameter's plain value to and from its normalised 0..1 value.
 * Records live in an owned, index-ordered set and are found by a linear search on name, while
 * metadata lives in a hash map keyed by name. resetToDefaults can route values back through the
 * virtual setters so that subclasses can react. normalisedFromPlain applies applyCurve, and
 * plainFromNormalised applies the partner kind that inverseKind picks, both with the shared
 * constants curveShapeA and curveShapeB.
 */
#include "framework/ParametricComponent.h"

#include "core/StringBuilder.h"

namespace Vantor
{

namespace
{

// K1 rises steeply and flattens; K2 is its inverse.
float steepThenFlat(float t, float a)
{
    // With a = 9, t = 0.5 gives 4.5 / 5 = 0.9; a = 1 makes the curve the identity.
    return a * t / ((a - 1.0f) * t + 1.0f);
}

float flatThenSteep(float t, float a)
{
    // Undoes steepThenFlat: with a = 9, t = 0.9 gives 0.9 / (9 - 7.2) = 0.5.
    return t / (a - (a - 1.0f) * t);
}

// The knee of the two-segment kinds.
float segmentKnee(float a)
{
    // With the framework's a of 9 the knee height is 0.5; an a below 1 serves as the knee itself.
    return a >= 1.0f ? 0.5f : a;
}

// Each kind of the inverse is the forward function of its partner kind.
int inverseKind(int kind)
{
    // Kind 0 and any unknown kind map to 0, the linear kind, which agrees with applyCurve
    // returning x for unknown kinds.
    switch (kind)
    {
        case 1:
            return 2;
        case 2:
            return 1;
        case 3:
            return 4;
        case 4:
            return 3;
        case 5:
            return 6;
        case 6:
            return 5;
        default:
            return 0;
    }
}

// Walks the metadata in the map's own order, with write access to the values.
template <typename Fn>
void forEachMetadata(ParametricComponent::MetadataMap& map, Fn&& fn)
{
    // Reads the bucket storage directly, so entries are visited in bucket order, not insertion
    // order.
    for (int b = 0; b < map.getNumBuckets(); ++b)
        for (auto* entry = map.buckets.storage.data[b]; entry != nullptr; entry = entry->next)
            fn(entry->value);
}

String genericParameterName(int index)
{
    char digits[32];
    // Example: index 3 yields "Parameter 3"; a 32-byte buffer holds any int in decimal.
    NumberText::formatInteger(digits, sizeof(digits), index, "%d");
    StringBuilder text;
    text.append("Parameter ");
    text.append(digits);
    return text.toString();
}

} // namespace

float applyCurve(float x, int kind, float a, float b)
{
    switch (kind)
    {
        case 1:
            return steepThenFlat(x, a);
        case 2:
            return flatThenSteep(x, a);
        case 3:
            // Each half runs the base curve squeezed into 0..0.5 or 0.5..1. With a = 9, x = 0.25
            // gives 0.5 * 0.9 = 0.45, and kind 4 maps 0.45 back to 0.25.
            if (x < 0.5f)
                return 0.5f * steepThenFlat(2.0f * x, a);
            return 0.5f * (1.0f + flatThenSteep(2.0f * x - 1.0f, a));
        case 4:
            if (x < 0.5f)
                return 0.5f * flatThenSteep(2.0f * x, a);
            return 0.5f * (1.0f + steepThenFlat(2.0f * x - 1.0f, a));
        case 5:
        {
            // Through (0, 0), (b, c) and (1, 1).
            const float c = segmentKnee(a);
            // A zero knee, or a knee at either end, would divide by zero in the segments below, so
            // those cases stay linear.
            if (c == 0.0f || b == 0.0f || b == 1.0f)
                return x;
            // With a = 9 and b = 0.1 the knee is (0.1, 0.5): x = 0.05 gives 0.25, and the second
            // segment rises from 0.5 at x = 0.1 to 1 at x = 1.
            if (x <= b)
                return c * x / b;
            return ((c - 1.0f) * x + b - c) / (b - 1.0f);
        }
        case 6:
        {
            // Through (0, 0), (c, b) and (1, 1).
            const float c = segmentKnee(a);
            if (c == 0.0f || b == 0.0f || b == 1.0f)
                return x;
            // With the same constants the knee is (0.5, 0.1): x = 0.5 gives 0.1, and x = 1 gives
            // 0.1 + 1.8 * 0.5 = 1, so kind 6 undoes kind 5.
            if (x <= c)
                return x / c * b;
            return (b - 1.0f) / (c - 1.0f) * (x - c) + b;
        }
        default:
            return x;
    }
}

float applyInverseCurve(float x, int kind, float a, float b)
{
    return applyCurve(x, inverseKind(kind), a, b);
}

ParametricComponent::ParametricComponent(int numParameters, float defaultValue)
{
    // A default-constructed range is 0..1, linear, with both ends included.
    const ParameterRange unitRange;
    for (int i = 0; i < numParameters; ++i)
        parameters.append(new Parameter(genericParameterName(i), defaultValue, defaultValue, unitRange));
}

// The records are deep-copied one by one after the map, because the set holds owned pointers.
ParametricComponent::ParametricComponent(const ParametricComponent& other) : metadata(other.metadata)
{
    appendCopiesOf(other);
}

// The metadata map is destroyed first (declared last), then the set deletes the
// records from index 0 on.
ParametricComponent::~ParametricComponent() = default;

void ParametricComponent::appendCopiesOf(const ParametricComponent& other)
{
    for (int i = 0; i < other.parameters.getSize(); ++i)
        parameters.append(new Parameter(*other.parameters[i]));
}

void ParametricComponent::assignFrom(const ParametricComponent& other)
{
    // Without this guard, clear would delete the other's records before they could be copied.
    if (&other == this)
        return;
    parameters.clear();
    appendCopiesOf(other);
    metadata = other.metadata;
}

ParametricComponent::Metadata* ParametricComponent::findMetadata(const String& name) const
{
    auto* entry = metadata.findEntry(name);
    return entry != nullptr ? &entry->value : nullptr;
}

int ParametricComponent::indexOfParameter(const String& name) const
{
    // A null name never matches, not even a record whose own name is null.
    if (name.isNull())
        return -1;
    for (int i = 0; i < parameters.getSize(); ++i)
        if (parameters[i]->name.equals(name))
            return i;
    return -1;
}

void ParametricComponent::setParameterValue(const String& name, float value)
{
    const int index = indexOfParameter(name);
    if (index >= 0)
        parameters[index]->value = value;
}

void ParametricComponent::setParameterValue(int index, float value)
{
    if (isValidIndex(index))
        parameters[index]->value = value;
}

void ParametricComponent::setParameterDefault(const String& name, float value)
{
    const int index = indexOfParameter(name);
    if (index >= 0)
        parameters[index]->defaultValue = value;
}

void ParametricComponent::setParameterDefault(int index, float value)
{
    if (isValidIndex(index))
        parameters[index]->defaultValue = value;
}

void ParametricComponent::setParameterRange(const String& name, const ParameterRange& range)
{
    const int index = indexOfParameter(name);
    if (index >= 0)
        parameters[index]->range = range;
}

void ParametricComponent::setParameterRange(int index, const ParameterRange& range)
{
    if (isValidIndex(index))
        parameters[index]->range = range;
}

void ParametricComponent::setParameterPlainValue(const String& name, float plain)
{
    const int index = indexOfParameter(name);
    // Goes through the virtual index form, so an override of that form also sees calls made by
    // name.
    if (index >= 0)
        setParameterPlainValue(index, plain);
}

void ParametricComponent::setParameterPlainValue(int index, float plain)
{
    // Writes the record directly rather than through setParameterValue, so overrides of that
    // setter are not called here.
    if (isValidIndex(index))
        parameters[index]->value = normalisedFromPlain(parameters[index]->range, plain);
}

void ParametricComponent::setParameterFlags(const String& name, std::uint64_t flags)
{
    const int index = indexOfParameter(name);
    // Bits are only ever ORed in; no setter here clears one.
    if (index >= 0)
        parameters[index]->flags |= flags;
}

void ParametricComponent::setParameterFlags(int index, std::uint64_t flags)
{
    if (isValidIndex(index))
        parameters[index]->flags |= flags;
}

void ParametricComponent::setMetadataValue(const String& name, const Variant& value)
{
    if (Metadata* entry = findMetadata(name))
        entry->value = value;
}

void ParametricComponent::setMetadataDefault(const String& name, const Variant& value)
{
    if (Metadata* entry = findMetadata(name))
        entry->defaultValue = value;
}

void ParametricComponent::setMetadataFlags(const String& name, std::uint64_t flags)
{
    if (Metadata* entry = findMetadata(name))
        entry->flags |= flags;
}

void ParametricComponent::resetToDefaults(bool notify)
{
    for (int i = 0; i < parameters.getSize(); ++i)
        parameters[i]->value = parameters[i]->defaultValue;
    forEachMetadata(metadata, [](Metadata& entry) { entry.value = entry.defaultValue; });

    // All values are reset before any notification, so a subclass reacting in the pass below
    // already sees every default in place.
    if (!notify)
        return;
    for (int i = 0; i < parameters.getSize(); ++i)
        setParameterValue(i, parameters[i]->value.load());
    forEachMetadata(metadata,
                    [this](Metadata& entry)
                    {
                        // Copies: a subclass's setter may assign the entry it is given.
                        const String name(entry.name);
                        const Variant value(entry.value);
                        setMetadataValue(name, value);
                    });
}

void ParametricComponent::storeAsDefaults()
{
    for (int i = 0; i < parameters.getSize(); ++i)
        parameters[i]->defaultValue = parameters[i]->value;
    forEachMetadata(metadata, [](Metadata& entry) { entry.defaultValue = entry.value; });
}

void ParametricComponent::defineParameter(int index, const String& name, float defaultValue,
                                          const ParameterRange& range)
{
    if (!isValidIndex(index))
        return;
    // The new record has no flags, so NotSaved or Locked set on the old record are gone.
    parameters.set(index, new Parameter(name, defaultValue, defaultValue, range));
}

void ParametricComponent::addMetadata(const String& name, const Variant& value)
{
    // The key and the entry's own name are the same string, which resetToDefaults relies on when
    // it calls setMetadataValue with entry.name.
    metadata.set(name, Metadata(name, value, value));
}

float ParametricComponent::normalisedFromPlain(const ParameterRange& range, float plain)
{
    // The test against max comes first, so a plain value at or above max gives
    // 1 even for a range whose min is not below its max.
    if (plain >= range.max)
        return 1.0f;
    // Example: with range 0..10, curve 1 and plain 2.5, the proportion is 0.25, and 9 * 0.25 / (8
    // * 0.25 + 1) = 0.75.
    if (plain > range.min)
        return applyCurve((plain - range.min) / (range.max - range.min), range.curve, curveShapeA, curveShapeB);
    return 0.0f;
}

float ParametricComponent::plainFromNormalised(const ParameterRange& range, float normalised)
{
    // Round trip of that example: inverse kind 2 maps 0.75 to 0.75 / (9 - 6) = 0.25, and 0 + 0.25
    // * 10 = 2.5. The normalised input is not clamped.
    return range.min + applyInverseCurve(normalised, range.curve, curveShapeA, curveShapeB) * (range.max - range.min);
}

} // namespace Vantor
