#pragma once
// UTF-8 texts of the library and the UTF-16 texts of the wide-character
// Win32 calls, converted at the call with the library's own Unicode
// routines, so that a name the system gives back reads the same everywhere.

#include <string>

namespace Vantor::Platform
{

// The UTF-16 form of a zero-terminated UTF-8 text; a null text gives the
// empty one.
std::wstring wideText(const char* text);

// The UTF-8 form of a zero-terminated UTF-16 text.
std::string utf8Text(const wchar_t* text);

} // namespace Vantor::Platform
