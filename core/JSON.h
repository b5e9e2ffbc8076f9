#pragma once

#include "core/OperationResult.h"
#include "core/String.h"
#include "core/Variant.h"

namespace Vantor
{
namespace JSON
{

// Interface of every object that writes itself into a Variant and reads itself
// back (programs, banks, the bank list).
class Convertible
{
public:
    // Writes the object into out.
    virtual void toJSON(Variant& out) = 0;
    // Reads the object from in: {true, "OK"} or a failure with a readable message.
    virtual OperationResult fromJSON(const Variant& in) = 0;
    virtual ~Convertible() = default;
};

// Deepest nesting of objects and arrays the reader accepts; deeper input is
// refused with a message instead of exhausting the stack.
constexpr int maximumNestingDepth = 256;

// The JSON text of a value, on one line: objects as "{ " + members joined by
// ", " + " }", arrays as "[ " + elements + " ]", doubles with "%f" (non-finite
// ones as null), strings with only the backslash and the double quote escaped.
String toString(const Variant& value);

// Reads the text into result. A UTF-8 byte-order mark at the start is passed
// over. Blank or empty text gives a null result and success. The root must be
// an object or an array; trailing text is ignored.
// On a fault result holds what the reader left (mostly the null Variant).
OperationResult parse(const String& text, Variant& result);

// The Variant read from the text; a fault shows only as a null or partly
// filled Variant.
Variant parse(const String& text);

} // namespace JSON
} // namespace Vantor
