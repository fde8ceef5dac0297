/*
 * Converts script values to the host's variants and back, and writes them out as script text.
 * ToVariant lends the variant a pointer into the caller's storage, while FromVariant copies the
 * text, so its result does not depend on the variant. Dates cross between calendar numbers and
 * struct tm, whose years count from 1900 and months from 0. ShowValue also takes the kinds that
 * have no variant of their own, such as sums and names, and calls itself for their parts.
 */
#include "tools/host/variants.h"

#include <string.h>
#include <time.h>

#include "tools/host/text.h"
#include "tools/lang/lang.h"

namespace host {

using lang::Msg;
using lang::Say;

namespace {

// Day of the week (0 Sunday) and of the year (0 based), as struct tm has them.
void WeekAndYearDay(const DateTime& d, int* wday, int* yday) {
    // Days before each month in a common year, so d.month must be 1 to 12. Day 1 of month 3 in a
    // leap year gives 59 + 1 - 1 + 1 = 60.
    static const int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    *yday = kBefore[d.month - 1] + d.day - 1 + (leap && d.month > 2 ? 1 : 0);
    // Month offsets for a year taken to begin in March: January and February count with the year
    // before, as its leap day is then the last one passed. Year 2024, month 3, day 1 gives 2024 +
    // 506 - 20 + 5 + 2 + 1 = 2518, and 2518 % 7 is 5, a Friday.
    static const int kT[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    int y = d.year - (d.month < 3 ? 1 : 0);
    *wday = (y + y / 4 - y / 100 + y / 400 + kT[d.month - 1] + d.day) % 7;
}

DateTime Now() {
    time_t t = time(nullptr);
    struct tm tmv;
#if ORVEL_WINDOWS
    // The two functions take their arguments in opposite order; both fill the caller's struct and
    // not a shared one.
    localtime_s(&tmv, &t);
#else
    localtime_r(&t, &tmv);
#endif
    return DateTime{tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday,
                    tmv.tm_hour, tmv.tm_min, tmv.tm_sec};
}

}  // namespace

void ToVariant(const Value& v, tVariant* out, std::u16string* storage) {
    // Clears the fields that the chosen type does not set. Nothing the variant held before is
    // released.
    memset(out, 0, sizeof *out);
    switch (v.kind) {
        case Value::kNumber:
            out->vt = VTYPE_I4;
            out->lVal = static_cast<int32_t>(v.number);
            break;
        case Value::kText:
            *storage = v.text;
            // Each text argument needs a storage of its own: using one again would replace the
            // text an earlier variant points to.
            out->vt = VTYPE_PWSTR;
            out->pwstrVal = &(*storage)[0];
            // Counted in 16-bit units, and taken before the zero is added below, so an empty text
            // keeps the length 0.
            out->wstrLen = static_cast<uint32_t>(storage->size());
            if (storage->empty()) {
                storage->push_back(0);  // a valid pointer to an empty text
                // Adding the zero may move the buffer, so the pointer is taken again.
                out->pwstrVal = &(*storage)[0];
            }
            break;
        case Value::kBoolean:
            out->vt = VTYPE_BOOL;
            out->bVal = v.boolean;
            break;
        case Value::kDate:
        case Value::kNow: {
            // The clock is read at each conversion, in local time, not when the script was parsed.
            const DateTime d = v.kind == Value::kNow ? Now() : v.date;
            out->vt = VTYPE_TM;
            out->tmVal.tm_year = d.year - 1900;
            out->tmVal.tm_mon = d.month - 1;
            out->tmVal.tm_mday = d.day;
            out->tmVal.tm_hour = d.hour;
            out->tmVal.tm_min = d.minute;
            out->tmVal.tm_sec = d.second;
            // Negative means that it is not known whether summer time applies.
            out->tmVal.tm_isdst = -1;
            WeekAndYearDay(d, &out->tmVal.tm_wday, &out->tmVal.tm_yday);
            break;
        }
        // An omitted argument and an undefined one both reach the component as an empty variant.
        case Value::kUndefined:
        case Value::kOmitted:
        case Value::kVariable:  // evaluated before; these never reach here
        case Value::kProperty:
        case Value::kEnum:
        case Value::kSum:
        case Value::kFormat:
            out->vt = VTYPE_EMPTY;
            break;
    }
}

bool FromVariant(const tVariant& v, Value* out) {
    *out = Value();
    switch (v.vt) {
        case VTYPE_EMPTY:
            out->kind = Value::kUndefined;
            return true;
        case VTYPE_I4:
            out->kind = Value::kNumber;
            out->number = v.lVal;
            return true;
        case VTYPE_BOOL:
            out->kind = Value::kBoolean;
            out->boolean = v.bVal;
            return true;
        case VTYPE_PWSTR:
            out->kind = Value::kText;
            // A null pointer gives an empty text. The length decides, not a terminator, so zeros
            // inside the text are kept.
            if (v.pwstrVal) out->text.assign(v.pwstrVal, v.wstrLen);
            return true;
        case VTYPE_TM:
            out->kind = Value::kDate;
            out->date = DateTime{v.tmVal.tm_year + 1900, v.tmVal.tm_mon + 1, v.tmVal.tm_mday,
                                 v.tmVal.tm_hour, v.tmVal.tm_min, v.tmVal.tm_sec};
            return true;
        // The same kind as for an empty variant; only the false tells them apart.
        default:
            out->kind = Value::kUndefined;
            return false;
    }
}

std::string ShowValue(const Value& v) {
    switch (v.kind) {
        case Value::kNumber: return std::to_string(v.number);
        case Value::kText: {
            std::string s = Utf16ToUtf8(v.text), q = "\"";
            // A quote inside the text is doubled, so a"b is shown as "a""b". Going byte by byte is
            // enough, as in UTF-8 the quote's byte is never part of a longer character.
            for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
            return q + "\"";
        }
        // These words belong to the script language and do not follow the language of the
        // messages.
        case Value::kBoolean: return v.boolean ? "Истина" : "Ложь";
        case Value::kDate: {
            char buf[32];
            snprintf(buf, sizeof buf, "'%04d%02d%02d%02d%02d%02d'", v.date.year, v.date.month,
                     v.date.day, v.date.hour, v.date.minute, v.date.second);
            return buf;
        }
        // Shown as the call, not as a time, since the value is not fixed until ToVariant.
        case Value::kNow: return "ТекущаяДата()";
        case Value::kVariable:
        case Value::kProperty:
        case Value::kEnum: return v.name;
        case Value::kSum: {
            std::string s;
            for (const Value& p : v.parts) s += (s.empty() ? "" : " + ") + ShowValue(p);
            return s;
        }
        case Value::kFormat: {
            std::string s = "Формат(";
            for (size_t k = 0; k < v.parts.size(); ++k) s += (k ? ", " : "") + ShowValue(v.parts[k]);
            return s + ")";
        }
        case Value::kUndefined:
        case Value::kOmitted: return "Неопределено";
    }
    // Reached only by a kind outside the cases above.
    return std::string();
}

}  // namespace host
