#pragma once

#include "core/String.h"

// The platform layer's record of the last failing system call, per thread.
//
// Every platform function that fails stores its error code here at the point
// of failure, before any other call can change errno; callers then turn the
// record into a result with OperationResult::fromLastError(). A code of 0
// means "no error". The codes are errno values on POSIX systems and
// GetLastError() values on Windows.
namespace Vantor
{
namespace Platform
{
// Stores `code` as the calling thread's last error.
void setLastError(int code) noexcept;

// The calling thread's last error; 0 when none was recorded (or it was cleared).
int getLastError() noexcept;

// A failure the system reported no code for: EIO, or ERROR_GEN_FAILURE.
#ifdef _WIN32
constexpr int unspecifiedErrorCode = 31;
#else
constexpr int unspecifiedErrorCode = 5;
#endif

// Stores the system's current code (errno, or GetLastError() on Windows) as
// the last error and returns it. A failure that left it at 0 (a short write
// without an error, for instance) is stored as `fallback`, so it can never
// read as success.
int recordLastError(int fallback = unspecifiedErrorCode) noexcept;

// The system's English sentence for an error code, independent of the
// process locale; the empty String when the system has no text for it.
String getErrorMessage(int code);

// True for the codes by which the system refuses an operation to the user:
// no permission for the file or folder.
bool isPermissionError(int code) noexcept;

// True for the codes by which the system refuses to create what exists already.
bool isAlreadyExistsError(int code) noexcept;

// The code isPermissionError answers true for, for a refusal found without a
// failing call (a file whose owner made it read-only).
int permissionErrorCode() noexcept;
} // namespace Platform
} // namespace Vantor
