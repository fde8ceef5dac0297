// 16-bit text helpers that the C run-time offers only for a 16-bit wchar_t:
// length and formatted printing into a fixed buffer.
#ifndef ORVEL_PLATFORM_WTEXT_H
#define ORVEL_PLATFORM_WTEXT_H

#include <stdarg.h>
#include <stddef.h>

#include "platform/host_api.h"

namespace os {

size_t WideLength(const WCHAR_T* s);

// Formats into buf, at most capacity - 1 units and a terminator; longer
// output is cut. Understands %d (int), %s (16-bit string, null prints
// nothing) and %%.
void FormatText(WCHAR_T* buf, size_t capacity, const WCHAR_T* format, ...);
void FormatTextV(WCHAR_T* buf, size_t capacity, const WCHAR_T* format, va_list ap);
// The same with one argument of each kind: every %s prints text, every %d
// prints number.
void FormatReport(WCHAR_T* buf, size_t capacity, const WCHAR_T* format, const WCHAR_T* text,
                   int number);

}  // namespace os

#endif
