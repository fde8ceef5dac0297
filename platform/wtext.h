// 16-bit text helpers that the C run-time offers only for a 16-bit wchar_t:
// length and formatted printing into a fixed buffer.
#ifndef ORVEL_PLATFORM_WTEXT_H
#define ORVEL_PLATFORM_WTEXT_H

#include <stddef.h>

#include "platform/host_api.h"

namespace os {

size_t WideLength(const WCHAR_T* s);

// Formats a message into buf, at most capacity - 1 units and a terminator;
// longer output is cut at a whole character. Every %d prints number, every
// %s prints text (null prints nothing), %% prints %.
void FormatReport(WCHAR_T* buf, size_t capacity, const WCHAR_T* format, const WCHAR_T* text,
                   int number);

}  // namespace os

#endif
