// Text between the host and the component, and diagnostics to the host.
#ifndef ORVEL_ADDIN_STRINGS_H
#define ORVEL_ADDIN_STRINGS_H

#include <stdint.h>

#include "platform/host_api.h"

const int kMessageCapacity = 100;  // units, terminator included

// Copies source into destination (a new[] buffer of count units when
// destination is null; count 0 means the source's length and terminator).
void CopyWideString(uint32_t count, WCHAR_T*& destination, const WCHAR_T* source);
// The two names are equal, unit for unit; false when either is null.
bool SameName(const WCHAR_T* a, const WCHAR_T* b);
// A copy of text in the host's memory, or null.
WCHAR_T* NewHostString(IMemoryManager* memory, const WCHAR_T* text);
// Hands text to the host in a string variant; false without memory.
bool ToHostString(tVariant* variant, const WCHAR_T* source, IMemoryManager* memory);
// Every diagnostic goes through here, under the component's source name.
void ReportToHost(IAddInDefBase* host, unsigned short kind, const WCHAR_T* text);
// Formats a message (%s takes text, %d number) and reports it.
void ReportMessage(IAddInDefBase* host, unsigned short kind, const WCHAR_T* format,
                   const WCHAR_T* text, int number);

#endif
