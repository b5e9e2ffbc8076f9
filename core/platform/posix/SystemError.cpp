#include "core/platform/SystemError.h"

#include <cerrno>
#include <cstring>

namespace Vantor
{
namespace Platform
{
namespace
{
thread_local int lastError = 0;

// strerror_r comes in a GNU form (returns the text) and an XSI form
// (returns a status and fills the buffer); these pick the right reading.
[[maybe_unused]] const char* messageFrom(const char* result, const char*)
{
    return result;
}
[[maybe_unused]] const char* messageFrom(int result, const char* buffer)
{
    return result == 0 ? buffer : nullptr;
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
    const int code = errno != 0 ? errno : fallback;
    lastError = code;
    return code;
}

String getErrorMessage(int code)
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    // The untranslated description, whatever LC_MESSAGES says.
    const char* text = strerrordesc_np(code);
#else
    char buffer[256] = {};
    const char* text = messageFrom(strerror_r(code, buffer, sizeof(buffer)), buffer);
#endif
    if (text == nullptr || *text == 0)
        return String::empty;
    return String(text);
}
bool isPermissionError(int code) noexcept
{
    return code == EACCES || code == EPERM;
}

bool isAlreadyExistsError(int code) noexcept
{
    return code == EEXIST;
}

int permissionErrorCode() noexcept
{
    return EACCES;
}
} // namespace Platform
} // namespace Vantor
