#include "core/platform/SystemError.h"

#include "core/platform/win32/WideText.h"

#include <windows.h>

namespace Vantor
{
namespace Platform
{
namespace
{
thread_local int lastError = 0;

// The system's text in one language, without its closing line break; empty
// when the system has none in that language.
std::string messageIn(DWORD code, WORD language)
{
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       nullptr, code, language, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr)
        return std::string();
    std::wstring message(text, length);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return utf8Text(message.c_str());
}
} // namespace

void setLastError(int code) noexcept
{
    lastError = code;
}

int getLastError() noexcept
{
    return lastError;
}

int recordLastError(int fallback) noexcept
{
    const DWORD code = GetLastError();
    lastError = code != 0 ? static_cast<int>(code) : fallback;
    return lastError;
}

String getErrorMessage(int code)
{
    // English whatever the user's language, as on the other systems; the
    // neutral table where the system has no English one.
    std::string text = messageIn(static_cast<DWORD>(code), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (text.empty())
        text = messageIn(static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    if (text.empty())
        return String::empty;
    return String(text.c_str());
}

bool isPermissionError(int code) noexcept
{
    return code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT;
}

bool isAlreadyExistsError(int code) noexcept
{
    return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
}

int permissionErrorCode() noexcept
{
    return ERROR_ACCESS_DENIED;
}
} // namespace Platform
} // namespace Vantor
