#include "platform/ipv4.h"

#include <string.h>

namespace ipv4 {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// One part at p: 1 to kMaxPartDigits decimal digits worth at most 255.
const char* ReadPart(const char* p, uint32_t* value) {
    const char* start = p;
    uint32_t v = 0;
    while (*p >= '0' && *p <= '9' && p - start < kMaxPartDigits) v = v * 10 + static_cast<uint32_t>(*p++ - '0');
    if (p == start || v > 255 || (*p >= '0' && *p <= '9')) return nullptr;
    *value = v;
    return p;
}

}  // namespace

bool Parse(const char* text, uint32_t* address) {
    if (!text) return false;
    const char* p = text;
    while (IsSpace(*p)) ++p;
    uint32_t a = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *p++ != '.') return false;
        uint32_t v = 0;
        p = ReadPart(p, &v);
        if (!p) return false;
        a = a << 8 | v;
    }
    while (IsSpace(*p)) ++p;
    if (*p != '\0') return false;
    *address = a;
    return true;
}

uint32_t ToNetOrder(uint32_t address) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
                              static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
    uint32_t n;
    memcpy(&n, bytes, sizeof n);
    return n;
}

}  // namespace ipv4
