/*
 * Wraps a Win32 critical section built in place in the Mutex's own section bytes, whose size the
 * static_assert checks. A contended lock spins up to spinCount times before the thread sleeps.
 */
#include "core/platform/Mutex.h"

#include <windows.h>

namespace Vantor::Platform
{

namespace
{
static_assert(sizeof(CRITICAL_SECTION) == 40, "the critical section fills Mutex::section");

// About the time one cache look-up takes.
constexpr DWORD spinCount = 4000;

CRITICAL_SECTION* sectionOf(unsigned char* bytes)
{
    return reinterpret_cast<CRITICAL_SECTION*>(bytes);
}
} // namespace

Mutex::Mutex()
{
    InitializeCriticalSectionAndSpinCount(sectionOf(section), spinCount);
}

Mutex::~Mutex()
{
    DeleteCriticalSection(sectionOf(section));
}

void Mutex::lock()
{
    EnterCriticalSection(sectionOf(section));
}

void Mutex::unlock()
{
    LeaveCriticalSection(sectionOf(section));
}

} // namespace Vantor::Platform
