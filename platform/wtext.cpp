#include "platform/wtext.h"

#include <stdarg.h>

namespace os {

size_t WideLength(const WCHAR_T* s) {
    size_t n = 0;
    if (s)
        while (s[n]) ++n;
    return n;
}

void FormatText(WCHAR_T* buf, size_t capacity, const WCHAR_T* format, ...) {
    va_list ap;
    va_start(ap, format);
    FormatTextV(buf, capacity, format, ap);
    va_end(ap);
}

void FormatTextV(WCHAR_T* buf, size_t capacity, const WCHAR_T* format, va_list ap) {
    if (capacity == 0) return;
    size_t n = 0;
    auto put = [&](WCHAR_T c) {
        if (n + 1 < capacity) buf[n++] = c;
    };
    for (const WCHAR_T* f = format; *f; ++f) {
        if (*f != u'%' || f[1] == 0) {
            put(*f);
            continue;
        }
        ++f;
        if (*f == u'd') {
            long long v = va_arg(ap, int);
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
            const WCHAR_T* s = va_arg(ap, const WCHAR_T*);
            for (; s && *s; ++s) put(*s);
        } else {
            put(*f);
        }
    }
    buf[n] = 0;
}

}  // namespace os
