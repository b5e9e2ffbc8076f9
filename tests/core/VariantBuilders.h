#pragma once

// Short forms for building object and array Variants in tests.

#include "core/Variant.h"

#include <initializer_list>
#include <utility>

namespace QuarnetTest
{

// An object with the members in the given order (names may repeat).
inline Vantor::Variant objectOf(std::initializer_list<std::pair<const char*, Vantor::Variant>> members)
{
    Vantor::Variant object = Vantor::Variant::createObject();
    for (const auto& member : members)
        object.getObject()->add(Vantor::NamedVariant(Vantor::String(member.first), member.second));
    return object;
}

inline Vantor::Variant arrayOf(std::initializer_list<Vantor::Variant> elements)
{
    Vantor::Variant array = Vantor::Variant::createArray();
    for (const Vantor::Variant& element : elements)
        array.append(element);
    return array;
}

} // namespace QuarnetTest
