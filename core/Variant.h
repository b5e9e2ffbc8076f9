#pragma once

#include "core/Array.h"
#include "core/String.h"

#include <cstdint>

namespace Vantor
{

struct NamedVariant;

// The one dynamic value of the system: the in-memory form of every JSON
// document and of every metadata value. A Variant owns its payload and copies
// it deeply; texts alone are shared. Objects keep their members in the order
// they were added.
//
// All-zero bytes are a valid null Variant, and a Variant may be relocated by
// moving its bytes: the containers rely on both.
class Variant
{
public:
    enum class Type : std::uint32_t
    {
        Null = 0,
        Bool = 1,
        Int = 2,
        Double = 3,
        String = 4,
        Object = 5,
        Array = 6
    };

    using MemberList = Vantor::Array<NamedVariant>;
    using ElementList = Vantor::Array<Variant>;

    // The shared null Variant: lookups that find nothing return it.
    static const Variant null;

    constexpr Variant() noexcept : type(Type::Null), payload() {}
    Variant(bool value) noexcept : type(Type::Bool) { payload.boolValue = value; }
    Variant(std::int32_t value) noexcept : type(Type::Int) { payload.intValue = value; }
    Variant(double value) noexcept : type(Type::Double) { payload.doubleValue = value; }
    // A String Variant sharing the text's holder (a null text stays null text).
    Variant(const Vantor::String& text);
    // The text of a UTF-8 literal; without it a literal would become a Bool.
    Variant(const char* text);

    Variant(const Variant& other);
    Variant& operator=(const Variant& other);
    ~Variant();

    // A Variant of type Object without members (member list capacity 16).
    static Variant createObject();
    // A Variant of type Array without elements (capacity 16).
    static Variant createArray();

    Type getType() const noexcept { return type; }
    bool isNull() const noexcept { return type == Type::Null; }
    bool isBool() const noexcept { return type == Type::Bool; }
    bool isInt() const noexcept { return type == Type::Int; }
    bool isDouble() const noexcept { return type == Type::Double; }
    bool isString() const noexcept { return type == Type::String; }
    bool isObject() const noexcept { return type == Type::Object; }
    bool isArray() const noexcept { return type == Type::Array; }

    // The payload read by its type; another type gives false, 0, 0.0, the
    // null String or a null list.
    bool getBool() const noexcept { return type == Type::Bool && payload.boolValue; }
    std::int32_t getInt() const noexcept { return type == Type::Int ? payload.intValue : 0; }
    double getDouble() const noexcept { return type == Type::Double ? payload.doubleValue : 0.0; }
    const Vantor::String& getString() const noexcept;
    MemberList* getObject() noexcept { return type == Type::Object ? payload.objectValue : nullptr; }
    const MemberList* getObject() const noexcept { return type == Type::Object ? payload.objectValue : nullptr; }
    ElementList* getArray() noexcept { return type == Type::Array ? payload.arrayValue : nullptr; }
    const ElementList* getArray() const noexcept { return type == Type::Array ? payload.arrayValue : nullptr; }

    // Number of members of an object or elements of an array; 0 otherwise.
    int getSize() const noexcept;

    // The value of the first member with this name, or the shared null
    // Variant when there is none or this is no object.
    const Variant& getMember(const Vantor::String& name) const;
    // The element at the index of an array (the caller keeps it in range).
    const Variant& getElement(int index) const;

    // setMember on this object's member list; does nothing unless this is an
    // object.
    void setMember(const Vantor::String& name, const Variant& value);
    // Appends a copy of the value to this array; does nothing unless this is
    // an array.
    void append(const Variant& value);

    // The first member whose name equals `name` (byte for byte; a null name
    // never matches) gets the value; otherwise a member made of the name and
    // a copy of the value is appended.
    static void setMember(MemberList& members, const Vantor::String& name, const Variant& value);

    // Exchanges type and payload with another Variant without copying.
    void swapWith(Variant& other) noexcept;

    // Equal types and equal payloads. Null equals nothing (not even itself),
    // doubles compare as IEEE numbers, texts byte for byte (a text without
    // holder equals nothing), objects member by member in order.
    bool operator==(const Variant& other) const;
    bool operator!=(const Variant& other) const { return !(*this == other); }

private:
    // Frees the payload; the type tag is left for the caller to overwrite.
    void freeValue() noexcept;
    void copyValueFrom(const Variant& other);

    Type type;
    union Payload
    {
        constexpr Payload() noexcept : bits(0) {}

        std::uint64_t bits;
        bool boolValue;
        std::int32_t intValue;
        double doubleValue;
        Vantor::String* stringValue;
        MemberList* objectValue;
        ElementList* arrayValue;
    } payload;
};

// One member of an object: a name and a value.
struct NamedVariant
{
    NamedVariant() noexcept = default;
    NamedVariant(const String& memberName, const Variant& memberValue) : name(memberName), value(memberValue) {}
    NamedVariant(const NamedVariant&) = default;
    NamedVariant& operator=(const NamedVariant&) = default;
    // Members are destroyed in reverse order: the value is freed before the
    // name is released.
    ~NamedVariant() = default;

    // Both names hold text and are equal byte for byte, and the values equal.
    bool operator==(const NamedVariant& other) const
    {
        return !name.isNull() && !other.name.isNull() && name.equals(other.name) && value == other.value;
    }
    bool operator!=(const NamedVariant& other) const { return !(*this == other); }

    String name;
    Variant value;
};

} // namespace Vantor
