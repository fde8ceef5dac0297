/*
 * Turns the host's tagged values into plain numbers, text and dates, and fills in the variant that
 * carries a result code back. The sized number readers go through ReadWholeNumber, which widens
 * the value to 64 bits, and then apply their own range rule. Dates are worked out apart, in whole
 * seconds split into day and time. No state is kept between calls, and a number or date reader
 * that gives false leaves its output unwritten.
 */
#include "platform/variant.h"

#include <math.h>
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

namespace {

// 2^63 is exact as a double while INT64_MAX is not, so the bounds test uses this value; the strict
// comparison keeps the cast in WholePart in range.
const double kTwo63 = 9223372036854775808.0;

bool WholePart(double d, int64_t& out) {
    // NaN fails both comparisons.
    if (!(d > -kTwo63 && d < kTwo63)) return false;
    out = static_cast<int64_t>(d);  // truncates toward zero
    return true;
}

}  // namespace

bool ReadWholeNumber(const tVariant& v, int64_t& out) {
    switch (v.vt) {
        case VTYPE_EMPTY: out = 0; return true;
        case VTYPE_I1: out = v.i8Val; return true;
        case VTYPE_I2: out = v.shortVal; return true;
        case VTYPE_I4: out = v.lVal; return true;
        case VTYPE_INT: out = v.intVal; return true;
        case VTYPE_I8: out = v.llVal; return true;
        case VTYPE_UI1: out = v.ui8Val; return true;
        case VTYPE_UI2: out = v.ushortVal; return true;
        case VTYPE_UI4: out = v.ulVal; return true;
        case VTYPE_UINT: out = v.uintVal; return true;
        case VTYPE_UI8:
            if (v.ullVal > static_cast<uint64_t>(INT64_MAX)) return false;
            out = static_cast<int64_t>(v.ullVal);
            return true;
        case VTYPE_R4: return WholePart(v.fltVal, out);
        case VTYPE_R8: return WholePart(v.dblVal, out);
        default: return false;
    }
}

bool ReadNumber32(const tVariant& v, uint32_t& out) {
    int64_t x = 0;
    if (!ReadWholeNumber(v, x) || x < INT32_MIN || x > static_cast<int64_t>(UINT32_MAX))
        return false;
    // Signed and unsigned forms meet here: -1 and 4294967295 both give 0xFFFFFFFF.
    out = static_cast<uint32_t>(x);
    return true;
}

bool ReadNumber16(const tVariant& v, uint16_t& out) {
    int64_t x = 0;
    if (!ReadWholeNumber(v, x)) return false;
    // 65539.5 arrives as 65539 and leaves as 3.
    out = static_cast<uint16_t>(x);
    return true;
}

bool ReadWholeInt32(const tVariant& v, int32_t& out) {
    int64_t x = 0;
    // VTYPE_EMPTY is turned away first because ReadWholeNumber would take it as 0.
    if (v.vt == VTYPE_EMPTY || !ReadWholeNumber(v, x) || x < INT32_MIN || x > INT32_MAX)
        return false;
    // Comparing back catches a dropped fraction: 40.5 became 40, and 40 differs from 40.5.
    if ((v.vt == VTYPE_R8 && v.dblVal != static_cast<double>(x)) ||
        (v.vt == VTYPE_R4 && v.fltVal != static_cast<float>(x)))
        return false;
    out = static_cast<int32_t>(x);
    return true;
}

namespace {

// The civil date of a day counted from 1 January 1970 (proleptic Gregorian).
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    // Counts from 1 March of year 0, so that the leap day ends the year. For z = 0: 719468, era 4,
    // doe 135080, yoe 369, doy 306, mp 10, which gives day 1, month 1 and, with the January step,
    // year 1970.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

const double kFirstDate = -693593.0;     // 1 January 0001
const double kPastLastDate = 2958466.0;  // 1 January 10000
const int64_t kDaysBefore1970 = 25569;   // 30 December 1899 to 1 January 1970

}  // namespace

bool ReadDate(const tVariant& v, tm& out) {
    if (v.vt == VTYPE_TM) {
        out = v.tmVal;
        return true;
    }
    if (v.vt != VTYPE_DATE) return false;
    const double d = v.date;
    if (!(d >= kFirstDate && d < kPastLastDate)) return false;
    // Before the epoch the whole part still counts days and the fraction's
    // size is the time of that day.
    const double whole = trunc(d);
    // Seconds are rounded before the day is split off, so 23:59:59.6 carries into the next day.
    // -1.25 gives -86400 + 21600 = -64800 seconds, then day -1 and 21600 seconds: 29 December
    // 1899, 06:00.
    const int64_t seconds = static_cast<int64_t>(whole) * 86400 + llround(fabs(d - whole) * 86400.0);
    const int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    const int64_t inDay = seconds - days * 86400;
    int year = 0, month = 0, day = 0;
    CivilFromDays(days - kDaysBefore1970, year, month, day);
    memset(&out, 0, sizeof out);
    out.tm_year = year - 1900;
    out.tm_mon = month - 1;
    out.tm_mday = day;
    out.tm_hour = static_cast<int>(inDay / 3600);
    out.tm_min = static_cast<int>(inDay / 60 % 60);
    out.tm_sec = static_cast<int>(inDay % 60);
    return true;
}
