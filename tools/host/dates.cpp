/*
 * Turns date and time text into a checked DateTime, or into a Value ready to be passed as an
 * argument. Two readers are tried in turn: a strict one for day-first dotted dates, built from
 * digit runs of limited length, and a loose one that keeps just the digits and takes them year
 * first. Both store a date only once IsValidDate has accepted it, so a failed parse leaves the
 * caller's result as it was.
 */
#include "tools/host/dates.h"

#include "commands/layouts.h"
#include "tools/lang/lang.h"

namespace host {

namespace {

// Reads 1..most digits at text[*i] and the separator after them (0: the end).
bool Part(const std::string& text, size_t* i, size_t least, size_t most, char after, int* out) {
    size_t digits = 0;
    int v = 0;
    // A run longer than most is not skipped but fails at the separator: with most 2, "123." reads
    // 12 and then meets 3 where the dot should be.
    while (*i < text.size() && text[*i] >= '0' && text[*i] <= '9' && digits < most) {
        v = v * 10 + (text[(*i)++] - '0');
        ++digits;
    }
    if (digits < least) return false;
    if (after == 0) {
        if (*i != text.size()) return false;
    } else if (*i >= text.size() || text[(*i)++] != after) {
        return false;
    }
    *out = v;
    return true;
}

}  // namespace

bool ParseDottedDateTime(const std::string& text, DateTime* out) {
    size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
    if (b == std::string::npos) return false;
    const std::string t = text.substr(b, e - b + 1);
    const size_t blank = t.find(' ');
    const std::string date = t.substr(0, blank);
    DateTime d;
    size_t i = 0;
    if (!Part(date, &i, 1, 2, '.', &d.day) || !Part(date, &i, 1, 2, '.', &d.month) ||
        !Part(date, &i, 4, 4, 0, &d.year))
        return false;
    if (blank != std::string::npos) {
        const std::string time = t.substr(t.find_first_not_of(' ', blank));
        i = 0;
        // Two colons mean that seconds follow: "5:06" must end after 06, while "5:06:07" needs a
        // colon there.
        const bool withSeconds = time.find(':') != time.rfind(':');
        if (!Part(time, &i, 1, 2, ':', &d.hour) ||
            !Part(time, &i, 2, 2, withSeconds ? ':' : 0, &d.minute) ||
            (withSeconds && !Part(time, &i, 2, 2, 0, &d.second)))
            return false;
    }
    if (!IsValidDate(d)) return false;
    *out = d;
    return true;
}

bool ParseDateTimeArg(const std::string& text, Value* out, std::string* error) {
    using lang::Msg;
    using lang::Say;
    if (text == "now") {
        out->kind = Value::kNow;
        return true;
    }
    DateTime dotted;
    // Tried before the bare digits, which are read year first: "04.03.2012 05:06:07" would come
    // out as year 403, month 20.
    if (ParseDottedDateTime(text, &dotted)) {
        out->kind = Value::kDate;
        out->date = dotted;
        return true;
    }
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits.push_back(c);
    // Twelve digits are a time without seconds: "2012-03-04 05:06" becomes 20120304050600. A date
    // alone has 8 digits and is refused in this form.
    if (digits.size() == 12) digits += "00";
    DateTime d;
    if (digits.size() == 14) {
        d = DateTime{std::stoi(digits.substr(0, 4)), std::stoi(digits.substr(4, 2)),
                     std::stoi(digits.substr(6, 2)), std::stoi(digits.substr(8, 2)),
                     std::stoi(digits.substr(10, 2)), std::stoi(digits.substr(12, 2))};
    }
    if (digits.size() != 14 || !IsValidDate(d)) {
        *error = Say(Msg::argDateTimeBad, {text});
        return false;
    }
    out->kind = Value::kDate;
    out->date = d;
    return true;
}

std::string YearWarning(int year) {
    using lang::Msg;
    using lang::Say;
    using namespace date_time_frame;
    if (year >= kFirstYear && year <= kLastYear) return std::string();
    return Say(Msg::warnYear, {std::to_string(year), std::to_string(YearOnScale(year)), std::to_string(kFirstYear),
                               std::to_string(kLastYear)});
}

}  // namespace host
