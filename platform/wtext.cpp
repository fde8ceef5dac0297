/*
 * Measures zero-terminated 16-bit strings and prints report lines into a caller's buffer without
 * allocating.
 */
#include "platform/wtext.h"

namespace os {

size_t WideLength(const WCHAR_T* s) {
    size_t n = 0;
    if (s)
        while (s[n]) ++n;
    return n;
}

void FormatReport(WCHAR_T* buf, size_t capacity, const WCHAR_T* format, const WCHAR_T* text,
                  int number) {
    if (capacity == 0) return;
    size_t n = 0;
    bool cut = false;
    auto put = [&](WCHAR_T c) {
        // One unit stays free for the terminator; once the buffer is full, later units are dropped
        // and cut records it.
        if (n + 1 < capacity)
            buf[n++] = c;
        else
            cut = true;
    };
    for (const WCHAR_T* f = format; *f; ++f) {
        // A lone % at the end is printed as it is, so f never steps past the terminator.
        if (*f != u'%' || f[1] == 0) {
            put(*f);
            continue;
        }
        ++f;
        if (*f == u'd') {
            long long v = number;
            unsigned long long u = v < 0 ? 0ull - static_cast<unsigned long long>(v) : v;
            WCHAR_T digits[24];
            int k = 0;
            do {
                digits[k++] = static_cast<WCHAR_T>(u'0' + u % 10);
                u /= 10;
            } while (u);
            if (v < 0) put(u'-');
            while (k) put(digits[--k]);
        } else if (*f == u's') {
            const WCHAR_T* s = text;
            for (; s && *s; ++s) put(*s);
        } else {
            // An unknown letter after % prints itself, which is also how %% gives %.
            put(*f);
        }
    }
    // A cut never leaves the first half of a surrogate pair without its second.
    if (cut && n > 0 && buf[n - 1] >= 0xD800 && buf[n - 1] < 0xDC00) --n;
    buf[n] = 0;
}

}  // namespace os
