/*
 * Converts between UTF-8 and the UTF-16 of the wide Win32 calls by decoding to code points and
 * re-encoding them with the library's Unicode routines, then freeing each step's buffer.
 */
#include "core/platform/win32/WideText.h"

#include "core/Unicode.h"

#include <cstdlib>

namespace Vantor::Platform
{

// This lets UTF-16 units and wchar_t text be reinterpreted as each other in place, both ways.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32's wide characters are UTF-16 units");

std::wstring wideText(const char* text)
{
    std::uint32_t* codePoints = Unicode::decodeUTF8(text != nullptr ? text : "");
    char16_t* units = codePoints != nullptr ? Unicode::encodeUTF16(codePoints) : nullptr;
    // A null from either step gives an empty text.
    std::wstring result = units != nullptr ? std::wstring(reinterpret_cast<const wchar_t*>(units)) : std::wstring();
    std::free(units);
    std::free(codePoints);
    return result;
}

std::string utf8Text(const wchar_t* text)
{
    std::uint32_t* codePoints = Unicode::decodeUTF16(reinterpret_cast<const char16_t*>(text != nullptr ? text : L""));
    char* bytes = codePoints != nullptr ? Unicode::encodeUTF8(codePoints) : nullptr;
    std::string result = bytes != nullptr ? std::string(bytes) : std::string();
    std::free(bytes);
    std::free(codePoints);
    return result;
}

} // namespace Vantor::Platform
