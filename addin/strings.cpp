// Text between the host and the component, and diagnostics to the host.
#include <stdarg.h>
#include <string.h>

#include <new>

#include "addin/addin.h"
#include "addin/tables.h"
#include "platform/wtext.h"

void CopyWideString(uint32_t count, WCHAR_T*& destination, const WCHAR_T* source) {
    if (count == 0) count = static_cast<uint32_t>(os::WideLength(source)) + 1;
    if (!destination) {
        destination = new (std::nothrow) WCHAR_T[count];
        if (!destination) return;
    }
    memset(destination, 0, count * sizeof(WCHAR_T));
    for (uint32_t i = 0; i + 1 < count && source && source[i]; ++i) destination[i] = source[i];
}

int32_t FindName(const WCHAR_T* const* table, uint32_t size, const WCHAR_T* name) {
    if (!name) return -1;
    for (uint32_t i = 0; i < size; ++i) {
        const WCHAR_T* a = table[i];
        const WCHAR_T* b = name;
        while (*a && *a == *b) ++a, ++b;
        if (*a == *b) return static_cast<int32_t>(i);
    }
    return -1;
}

bool ToHostString(tVariant* variant, const WCHAR_T* source, CAddInNative& c) {
    uint32_t n = static_cast<uint32_t>(os::WideLength(source));
    if (!c.m_memoryManager || !variant) return false;
    void* memory = nullptr;
    if (!c.m_memoryManager->AllocMemory(&memory, (n + 1) * sizeof(WCHAR_T)) || !memory)
        return false;
    WCHAR_T* text = static_cast<WCHAR_T*>(memory);
    for (uint32_t i = 0; i < n; ++i) text[i] = source[i];
    text[n] = 0;
    variant->pwstrVal = text;
    variant->wstrLen = n;
    variant->vt = VTYPE_PWSTR;
    return true;
}

bool FromHostString(const tVariant* variant, WCHAR_T*& target) {
    delete[] target;
    target = nullptr;
    if (!variant || variant->vt != VTYPE_PWSTR) return false;
    uint32_t n = variant->wstrLen;
    // A string the host says has units but gives no memory for is refused.
    if (n > 0 && !variant->pwstrVal) return false;
    WCHAR_T* copy = new (std::nothrow) WCHAR_T[static_cast<size_t>(n) + 1];
    if (!copy) return false;
    if (n) memcpy(copy, variant->pwstrVal, n * sizeof(WCHAR_T));
    copy[n] = 0;
    target = copy;
    return true;
}

void ReportToHost(CAddInNative& c, unsigned short kind, const WCHAR_T* text) {
    if (!c.m_hostConnection) return;
    WCHAR_T* source = nullptr;
    WCHAR_T* message = nullptr;
    CopyWideString(0, source, kMessageSource);
    CopyWideString(0, message, text);
    if (source && message) c.m_hostConnection->AddError(kind, source, message, 0);
    delete[] source;
    delete[] message;
}

void Report(CAddInNative& c, int message, ...) {
    WCHAR_T text[kMessageCapacity];
    va_list ap;
    va_start(ap, message);
    os::FormatTextV(text, kMessageCapacity, kMessages[message].format, ap);
    va_end(ap);
    ReportToHost(c, kMessages[message].kind, text);
}

void SetScaleResult(tVariant* result, int32_t code) {
    if (!result) return;
    memset(result, 0, sizeof *result);
    result->vt = VTYPE_I4;
    result->lVal = code;
}
