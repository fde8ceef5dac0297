/*
 * Converts text one 16-bit unit to one byte, into the caller's buffer or a new one.
 */
#include "platform/cp866.h"

#include <new>

namespace cp866 {

int ToWireText(const WCHAR_T* text, char* out, int capacity) {
    for (int n = 0; n < capacity; ++n) {
        const WCHAR_T c = text[n];
        if (!c) {
            out[n] = 0;
            return n + 1;
        }
        out[n] = static_cast<char>(ByteOf(c));
    }
    // By now out holds capacity bytes and no terminator; only the 0 tells the caller.
    return 0;
}

char* NewAsciiText(const WCHAR_T* text) {
    size_t len = 0;
    while (text[len]) ++len;
    char* out = new (std::nothrow) char[len + 1];
    if (!out) return nullptr;
    for (size_t i = 0; i <= len; ++i) out[i] = text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    return out;
}

}  // namespace cp866
