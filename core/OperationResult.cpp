/*
 * Builds the two stock results: a success carrying the constant "OK" message, and one from the
 * thread's last platform error, with its code kept in systemError.
 */
#include "core/OperationResult.h"

#include "core/platform/SystemError.h"

namespace Vantor
{
namespace
{
char okBytes[] = "OK";
StaticText okText(okBytes);
const String okMessage(okText, 2);
} // namespace

OperationResult OperationResult::ok()
{
    return OperationResult(true, okMessage);
}

OperationResult OperationResult::fromLastError()
{
    const int code = Platform::getLastError();
    if (code == 0)
        return ok();
    OperationResult failed(false, Platform::getErrorMessage(code));
    failed.systemError = code;
    return failed;
}
} // namespace Vantor
