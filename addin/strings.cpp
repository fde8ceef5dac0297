/*
 * Copies text into two kinds of memory: the component's own, from new[], and the host's, from its
 * memory manager. Diagnostics are formatted in a stack buffer, then copied with the source name
 * into temporary buffers for AddError. Failed allocations leave no partial result.
 */
#include "addin/strings.h"

#include <string.h>

#include <new>

#include "addin/tables.h"
#include "platform/wtext.h"

// A buffer passed in must hold count units, since all of them are zeroed; with count 0 and "ab"
// that is 3.
void CopyWideString(uint32_t count, WCHAR_T*& destination, const WCHAR_T* source) {
    if (count == 0) count = static_cast<uint32_t>(os::WideLength(source)) + 1;
    if (!destination) {
        destination = new (std::nothrow) WCHAR_T[count];
        if (!destination) return;
    }
    memset(destination, 0, count * sizeof(WCHAR_T));
    // Stopping at count - 1 keeps the last unit zero, so a longer source is cut but still
    // terminated.
    for (uint32_t i = 0; i + 1 < count && source && source[i]; ++i) destination[i] = source[i];
}

bool SameName(const WCHAR_T* a, const WCHAR_T* b) {
    if (!a || !b) return false;
    while (*a && *a == *b) ++a, ++b;
    // At a prefix such as "ab" against "abc", this compares the terminator with 'c' and gives
    // false.
    return *a == *b;
}

WCHAR_T* NewHostString(IMemoryManager* memory, const WCHAR_T* text) {
    if (!memory) return nullptr;
    uint32_t n = static_cast<uint32_t>(os::WideLength(text));
    void* p = nullptr;
    if (!memory->AllocMemory(&p, (n + 1) * sizeof(WCHAR_T)) || !p) return nullptr;
    WCHAR_T* out = static_cast<WCHAR_T*>(p);
    if (n) memcpy(out, text, n * sizeof(WCHAR_T));
    out[n] = 0;
    return out;
}

bool ToHostString(tVariant* variant, const WCHAR_T* source, IMemoryManager* memory) {
    if (!variant) return false;
    WCHAR_T* text = NewHostString(memory, source);
    if (!text) return false;
    // The variant is written only once the copy exists, so failure leaves it as it was.
    variant->pwstrVal = text;
    variant->wstrLen = static_cast<uint32_t>(os::WideLength(source));
    variant->vt = VTYPE_PWSTR;
    return true;
}

void ReportToHost(IAddInDefBase* host, unsigned short kind, const WCHAR_T* text) {
    if (!host) return;
    WCHAR_T* source = nullptr;
    WCHAR_T* message = nullptr;
    CopyWideString(0, source, kMessageSource);
    CopyWideString(0, message, text);
    if (source && message) host->AddError(kind, source, message, 0);
    delete[] source;
    delete[] message;
}

void ReportMessage(IAddInDefBase* host, unsigned short kind, const WCHAR_T* format,
                   const WCHAR_T* text, int number) {
    WCHAR_T buf[kMessageCapacity];
    os::FormatReport(buf, kMessageCapacity, format, text, number);
    ReportToHost(host, kind, buf);
}
