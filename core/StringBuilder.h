#pragma once

#include <cstddef>
#include <cstdint>

namespace Vantor
{

// Number text that never depends on the process locale: documents written
// under a host's setlocale() read back anywhere.
namespace NumberText
{

// printf integer formats ("%i", "%d", "%u", "%lld", "%llu"); the value is
// narrowed to the argument type the format reads. The buffer is zero-filled
// first and always terminated.
void formatInteger(char* buffer, size_t size, int64_t value, const char* format);

// "0" for zero of either sign; the given format (e.g. "%f") for magnitudes
// strictly between 0.000001 and 1000000; "%e" for everything else, infinities
// and NaN included.
void formatDouble(char* buffer, size_t size, double value, const char* format);

// The double a classic-locale input stream extracts (leading blanks skipped,
// longest number prefix); 0 when nothing can be read.
double toDouble(const char* text);

// The int a classic-locale input stream extracts; out-of-range values give the
// nearest 32-bit limit, unreadable text 0.
int32_t parseInt(const char* text);

// True when the whole text is one double (leading blanks allowed, trailing
// ones not).
bool isNumber(const char* text);

} // namespace NumberText

} // namespace Vantor
