// The tests' variants: a factory whose strings live as long as it does, and
// the result variant that shows whether anything wrote it.
#ifndef ORVEL_TESTS_SUPPORT_VARIANTS_H
#define ORVEL_TESTS_SUPPORT_VARIANTS_H

#include <string.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/host_api.h"

namespace testhost {

using u16 = std::u16string;

// Variants with zeroed bytes beyond the value; string memory is owned here.
class Values {
  public:
    static tVariant Empty() {
        tVariant v;
        memset(&v, 0, sizeof v);
        return v;
    }
    static tVariant I4(int32_t x) {
        tVariant v = Empty();
        v.vt = VTYPE_I4;
        v.lVal = x;
        return v;
    }
    static tVariant Bool(bool b) {
        tVariant v = Empty();
        v.vt = VTYPE_BOOL;
        v.bVal = b;
        return v;
    }
    static tVariant Date(int year, int month, int day, int hour, int minute, int second) {
        tVariant v = Empty();
        v.vt = VTYPE_TM;
        v.tmVal.tm_year = year - 1900;
        v.tmVal.tm_mon = month - 1;
        v.tmVal.tm_mday = day;
        v.tmVal.tm_hour = hour;
        v.tmVal.tm_min = minute;
        v.tmVal.tm_sec = second;
        return v;
    }
    // The string sits one unit into its buffer, so the low 16 bits of its
    // address (what a number argument reads from it) are never 0; the units
    // are followed by a terminator that wstrLen does not count.
    tVariant Str(const u16& s) {
        wide_.emplace_back(s.size() + 2, u'\0');
        std::vector<WCHAR_T>& b = wide_.back();
        if (!s.empty()) memcpy(&b[1], s.data(), s.size() * sizeof(WCHAR_T));
        tVariant v = Empty();
        v.vt = VTYPE_PWSTR;
        v.pwstrVal = &b[1];
        v.wstrLen = static_cast<uint32_t>(s.size());
        return v;
    }
    // The same for a narrow string: one byte in, so its address is odd.
    tVariant PStr(const std::string& s) {
        narrow_.emplace_back(s.size() + 2, '\0');
        std::vector<char>& b = narrow_.back();
        if (!s.empty()) memcpy(&b[1], s.data(), s.size());
        tVariant v = Empty();
        v.vt = VTYPE_PSTR;
        v.pstrVal = &b[1];
        v.strLen = static_cast<uint32_t>(s.size());
        return v;
    }
    void Clear() {
        wide_.clear();
        narrow_.clear();
    }

  private:
    std::deque<std::vector<WCHAR_T>> wide_;
    std::deque<std::vector<char>> narrow_;
};

// A result variant as a host passes it before a call: vt VTYPE_NULL and
// every other byte 0xAB.
inline tVariant Untouched() {
    tVariant v;
    memset(&v, 0xAB, sizeof v);
    v.vt = VTYPE_NULL;
    return v;
}
// Nothing wrote it: every byte as Untouched() made it, so a value written
// without its type shows as well as a type written without its value.
inline bool IsUntouched(const tVariant& v) {
    tVariant u = Untouched();
    return memcmp(&u, &v, sizeof v) == 0;
}

}  // namespace testhost

#endif
