#pragma once

#include "core/HashMap.h"
#include "core/RelaxedAtomic.h"
#include "core/Set.h"
#include "core/String.h"
#include "core/Variant.h"

#include <cstdint>

namespace Vantor
{

// A parameter's plain range: the plain values at normalised 0 and 1, the curve
// between them and whether each end belongs to the range.
struct ParameterRange
{
    float min = 0.0f;
    float max = 1.0f;
    std::int32_t curve = 0;
    bool flagA = true; // the range includes min
    bool flagB = true; // the range includes max
};

// Maps a proportion 0..1 onto a shaped 0..1 value. Kinds: 0 linear; 1 steep
// then flat; 2 flat then steep; 3 steep at both ends; 4 steep in the middle;
// 5 and 6 two straight segments. `a` shapes kinds 1-4 (and picks the knee of 5
// and 6), `b` places the knee. Unknown kinds return x. Single precision, in
// the order the formulas are written, so results match to the last bit.
float applyCurve(float x, int kind, float a, float b);

// The inverse of applyCurve for the same kind and constants.
float applyInverseCurve(float x, int kind, float a, float b);

// The shape constants every plain/normalised conversion of the framework uses.
constexpr float curveShapeA = 9.0f;
constexpr float curveShapeB = 0.1f;

// An indexed list of parameters (normalised value, default, plain range and
// flags) plus a map of named metadata values. The base of every program.
class ParametricComponent
{
public:
    // Flag bits of parameters and metadata entries; setters only ever OR them in.
    enum Flags : std::uint64_t
    {
        NotSaved = 2, // left out of the program document
        Locked = 4    // programmable components refuse to change the value
    };

    struct Parameter
    {
        Parameter(const String& parameterName, float initialValue, float initialDefault,
                  const ParameterRange& parameterRange, std::uint64_t parameterFlags = 0)
            : name(parameterName),
              value(initialValue),
              defaultValue(initialDefault),
              range(parameterRange),
              flags(parameterFlags)
        {
        }

        String name;
        // Written by the host's automation thread, read by the editor and the
        // state writer.
        RelaxedAtomic<float> value;
        float defaultValue;
        ParameterRange range;
        std::uint64_t flags;
    };

    struct Metadata
    {
        Metadata() = default;
        Metadata(const String& entryName, const Variant& entryValue, const Variant& entryDefault,
                 std::uint64_t entryFlags = 0)
            : name(entryName), value(entryValue), defaultValue(entryDefault), flags(entryFlags)
        {
        }

        String name;
        Variant value;
        Variant defaultValue;
        std::uint64_t flags = 0;
    };

    using MetadataMap = HashMap<String, Metadata, DefaultHashGenerator>;

    // numParameters records named "Parameter 0", "Parameter 1", ... with value
    // and default defaultValue, the unit range and no flags (none below 1).
    ParametricComponent(int numParameters, float defaultValue);
    virtual ~ParametricComponent();

    ParametricComponent& operator=(const ParametricComponent&) = delete;

    // Name forms act on the first parameter (lowest index) of that name and do
    // nothing when there is none; index forms ignore an index outside the list.
    virtual void setParameterValue(const String& name, float value);
    virtual void setParameterValue(int index, float value);
    virtual void setParameterDefault(const String& name, float value);
    virtual void setParameterDefault(int index, float value);
    virtual void setParameterRange(const String& name, const ParameterRange& range);
    virtual void setParameterRange(int index, const ParameterRange& range);
    virtual void setParameterPlainValue(const String& name, float plain);
    virtual void setParameterPlainValue(int index, float plain);
    virtual void setParameterFlags(const String& name, std::uint64_t flags);
    virtual void setParameterFlags(int index, std::uint64_t flags);
    // The metadata setters change nothing for a name that has no entry.
    virtual void setMetadataValue(const String& name, const Variant& value);
    virtual void setMetadataDefault(const String& name, const Variant& value);
    virtual void setMetadataFlags(const String& name, std::uint64_t flags);
    // Values back to defaults; with notify, then every value is passed once more
    // through the virtual value setters (for subclasses that react to them).
    virtual void resetToDefaults(bool notify);
    // Defaults take the current values.
    virtual void storeAsDefaults();

    // Replaces record index (0 .. count - 1 only; the list never grows here) by
    // {name, defaultValue, defaultValue, range, no flags}.
    void defineParameter(int index, const String& name, float defaultValue, const ParameterRange& range);
    // Puts {name, value, value, no flags} under name, replacing an entry whole.
    void addMetadata(const String& name, const Variant& value);
    // The lowest index of a parameter of that name; -1 when none (or a null name).
    int indexOfParameter(const String& name) const;

    int getNumParameters() const noexcept { return parameters.getSize(); }
    bool isValidIndex(int index) const noexcept { return index >= 0 && index < parameters.getSize(); }
    // The entry of that name, or null.
    Metadata* findMetadata(const String& name) const;

    // The normalised form of a plain value in the range: 1 at or above max,
    // the curve of the proportion above min, 0 at or below min.
    static float normalisedFromPlain(const ParameterRange& range, float plain);
    // min + inverse curve of the normalised value times (max - min).
    static float plainFromNormalised(const ParameterRange& range, float normalised);

    OwnedPointersSet<Parameter, ObjectAllocator> parameters;
    MetadataMap metadata{16, 0.75f};

protected:
    // A deep copy of the other's records and metadata map.
    ParametricComponent(const ParametricComponent& other);
    // Deletes every record and adds copies of the other's in index order; the
    // metadata map is assigned.
    void assignFrom(const ParametricComponent& other);

private:
    void appendCopiesOf(const ParametricComponent& other);
};

} // namespace Vantor
