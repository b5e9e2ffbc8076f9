#pragma once

#include "core/String.h"

namespace Vantor
{
// The result of every fallible operation: a success flag and a readable
// English message ("OK" on success as a rule). Nothing in the library throws;
// this record is the whole error channel.
class OperationResult
{
public:
    OperationResult(bool wasSuccessful, const String& text) : success(wasSuccessful), message(text) {}

    // {true, "OK"}.
    static OperationResult ok();
    // {false, message}.
    static OperationResult failure(const String& text) { return OperationResult(false, text); }

    // The result for the calling thread's last platform error
    // (Platform::getLastError): {true, "OK"} for 0, otherwise a failure with
    // the system's message (empty when the system has none). Call it right
    // after the failing platform call.
    static OperationResult fromLastError();

    bool success;
    String message;
    // The system's error code behind a failure from fromLastError; 0 for
    // every other result.
    int systemError = 0;
};
} // namespace Vantor
