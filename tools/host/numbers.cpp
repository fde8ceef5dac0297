/*
 * Turns the text of a number argument into the value sent, in separate steps. ParseNumberArg
 * judges only the form and a general size limit; ApplyNumberRule then sets the parsed value
 * against the ranges of its rule, refusing it or wrapping it to the wire's width with a warning.
 * The text as written travels along in NumberArg so that messages can quote it.
 */
#include "tools/host/numbers.h"

#include "tools/lang/lang.h"

namespace host {

using lang::Msg;

namespace {

// Beyond this the text is no number an argument takes (16-bit arguments
// take up to 2^63; a shop never needs more than 2^40).
const int64_t kLargest = int64_t(1) << 40;

struct Range {
    int64_t wireMin, wireMax;  // what the wire carries as written
    int64_t takeMin, takeMax;  // what the component takes at all
};

// Outside the take range a number is an error; inside it but outside the wire range it is sent
// wrapped, with a warning.
Range RangeOf(NumberRule rule) {
    switch (rule) {
        case NumberRule::u16: return {0, 65535, -kLargest, kLargest};
        case NumberRule::s16: return {-32768, 32767, -kLargest, kLargest};
        case NumberRule::i32: break;
    }
    return {INT32_MIN, INT32_MAX, INT32_MIN, UINT32_MAX};
}

}  // namespace

// *out is written only on success. "-12.50" gives whole -12 and fractional true; "5.0" is not
// fractional, as nothing is lost; ".5" and "5." are refused.
bool ParseNumberArg(const std::string& text, NumberArg* out) {
    size_t i = text.find_first_not_of(" \t"), end = text.find_last_not_of(" \t");
    if (i == std::string::npos) return false;
    ++end;
    NumberArg a;
    a.written = text.substr(i, end - i);
    bool negative = false;
    if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
    size_t digits = 0, fraction = 0;
    bool point = false, nonZeroFraction = false;
    for (; i < end; ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        if (point) {
            ++fraction;
            nonZeroFraction = nonZeroFraction || c != '0';
            continue;
        }
        a.whole = a.whole * 10 + (c - '0');
        // Checked at every digit, so whole cannot overflow. Leading zeros count toward the 13
        // digits.
        if (++digits > 13 || a.whole > kLargest) return false;
    }
    if (digits == 0 || (point && fraction == 0)) return false;
    if (negative) a.whole = -a.whole;
    a.fractional = nonZeroFraction;
    *out = a;
    return true;
}

bool ApplyNumberRule(NumberRule rule, const NumberArg& a, int64_t* sent, std::string* warning,
                     std::string* error) {
    const Range r = RangeOf(rule);
    warning->clear();
    const std::string range = lang::Say(Msg::rangeFromTo, {std::to_string(r.wireMin), std::to_string(r.wireMax)});
    if (a.whole < r.takeMin || a.whole > r.takeMax) {
        *error = lang::Say(Msg::argNotWholeInRange,
                           {a.written, std::to_string(r.takeMin), std::to_string(r.takeMax)});
        return false;
    }
    int64_t v = a.whole;
    switch (rule) {
        // Going through unsigned types keeps the low bits: for u16, 70000 becomes 4464 and -1
        // becomes 65535; for s16, 40000 becomes -25536.
        case NumberRule::u16: v = static_cast<uint16_t>(static_cast<uint64_t>(v)); break;
        case NumberRule::s16: v = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(v))); break;
        case NumberRule::i32: v = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); break;
    }
    if (a.fractional)
        *warning = lang::Say(Msg::warnNumberTruncated, {a.written, std::to_string(a.whole)});
    // Both warnings can apply: 65537.5 under u16 is cut to 65537, then sent as 1, and the texts
    // are joined with "; ".
    if (v != a.whole)
        *warning += (warning->empty() ? "" : "; ") +
                    lang::Say(Msg::warnNumberRange, {std::to_string(a.whole), range, std::to_string(v)});
    *sent = v;
    return true;
}

}  // namespace host
