/*
 * Holds the out-of-line parts of Variant: building, copying, freeing, member lookup and insertion,
 * and comparison. The type tag decides which union field is live, so copyValueFrom, freeValue and
 * operator== each switch on it. Heap payloads (String, member list, element list) are owned by one
 * Variant. copyValueFrom allocates a fresh one, freeValue deletes it, and assignment combines the
 * two through copy-and-swap.
 */
#include "core/Variant.h"

#include <new>
#include <utility>

namespace Vantor
{

const Variant Variant::null;

// The text is held through a heap String that only freeValue deletes.
Variant::Variant(const Vantor::String& text) : type(Type::String)
{
    payload.stringValue = new Vantor::String(text);
}

Variant::Variant(const char* text) : Variant(Vantor::String(text)) {}

Variant::Variant(const Variant& other) : type(Type::Null)
{
    copyValueFrom(other);
}

Variant& Variant::operator=(const Variant& other)
{
    if (this == &other)
        return *this;
    // Copy first, then exchange: the source may live inside this Variant's own
    // payload (a member assigned to its parent).
    Variant copy(other);
    // The old value now sits in `copy`, whose destructor frees it. If copying throws, this Variant
    // is left unchanged.
    swapWith(copy);
    return *this;
}

Variant::~Variant()
{
    freeValue();
}

Variant Variant::createObject()
{
    Variant result;
    // The list is attached before the tag is set. If `new` throws, `result` is still Null with
    // zero bits, so its destructor frees nothing.
    result.payload.objectValue = new MemberList();
    result.type = Type::Object;
    return result;
}

Variant Variant::createArray()
{
    Variant result;
    result.payload.arrayValue = new ElementList();
    result.type = Type::Array;
    return result;
}

// Called only on a Variant that holds no heap payload, since the old payload is overwritten
// without being freed.
void Variant::copyValueFrom(const Variant& other)
{
    switch (other.type)
    {
        case Type::String:
            payload.stringValue = new Vantor::String(*other.payload.stringValue);
            break;
        case Type::Object:
            // The copy keeps the source's capacity; only existing members are copied.
            payload.objectValue = new MemberList(*other.payload.objectValue);
            break;
        case Type::Array:
            payload.arrayValue = new ElementList(*other.payload.arrayValue);
            break;
        default:
            // Null, Bool, Int and Double hold no pointer, so copying the whole union (all 64 bits)
            // copies the value.
            payload = other.payload;
            break;
    }
    // The tag is set last, after any allocation has succeeded. A throw therefore leaves the
    // previous tag, which is Null in the copy constructor.
    type = other.type;
}

void Variant::freeValue() noexcept
{
    switch (type)
    {
        case Type::String:
            delete payload.stringValue;
            break;
        case Type::Object:
            delete payload.objectValue;
            break;
        case Type::Array:
            delete payload.arrayValue;
            break;
        default:
            break;
    }
    // Zeroes the payload so that the bytes left behind read as a null payload.
    payload.bits = 0;
}

const Vantor::String& Variant::getString() const noexcept
{
    return type == Type::String ? *payload.stringValue : String::null;
}

int Variant::getSize() const noexcept
{
    if (type == Type::Object)
        return payload.objectValue->getSize();
    if (type == Type::Array)
        return payload.arrayValue->getSize();
    return 0;
}

const Variant& Variant::getMember(const Vantor::String& name) const
{
    if (type != Type::Object || name.isNull())
        return null;
    const MemberList& members = *payload.objectValue;
    // Linear scan in insertion order; with duplicate names only the first counts.
    for (int i = 0; i < members.getSize(); ++i)
        if (members[i].name.equals(name))
            return members[i].value;
    return null;
}

const Variant& Variant::getElement(int index) const
{
    return (*payload.arrayValue)[index];
}

void Variant::setMember(const Vantor::String& name, const Variant& value)
{
    if (type == Type::Object)
        setMember(*payload.objectValue, name, value);
}

void Variant::append(const Variant& value)
{
    if (type == Type::Array)
        payload.arrayValue->add(value);
}

void Variant::setMember(MemberList& members, const Vantor::String& name, const Variant& value)
{
    // A null name skips the search, so each call with a null name appends another member.
    if (!name.isNull())
    {
        for (int i = 0; i < members.getSize(); ++i)
        {
            if (members[i].name.equals(name))
            {
                // This uses Variant's assignment, which stays correct even when `value` lives
                // inside this very list.
                members[i].value = value;
                return;
            }
        }
    }
    members.add(NamedVariant(name, value));
}

void Variant::swapWith(Variant& other) noexcept
{
    std::swap(type, other.type);
    std::swap(payload, other.payload);
}

bool Variant::operator==(const Variant& other) const
{
    if (type != other.type)
        return false;
    switch (type)
    {
        case Type::Bool:
            return payload.boolValue == other.payload.boolValue;
        case Type::Int:
            return payload.intValue == other.payload.intValue;
        // IEEE comparison: a NaN never equals itself, while 0.0 equals -0.0.
        case Type::Double:
            return payload.doubleValue == other.payload.doubleValue;
        case Type::String:
            // A text without holder equals nothing, on either side.
            return payload.stringValue->equals(*other.payload.stringValue);
        case Type::Object:
            // The pointer test is a shortcut for an object compared with itself; arrays always
            // compare element by element.
            return payload.objectValue == other.payload.objectValue ||
                   payload.objectValue->equals(*other.payload.objectValue);
        case Type::Array:
            return payload.arrayValue->equals(*other.payload.arrayValue);
        default:
            return false;
    }
}

} // namespace Vantor
