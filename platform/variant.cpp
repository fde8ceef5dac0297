#include "platform/variant.h"

#include <string.h>

#include <new>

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

void SetScaleResult(tVariant* result, int32_t code) {
    if (!result) return;
    memset(result, 0, sizeof *result);
    result->vt = VTYPE_I4;
    result->lVal = code;
}
