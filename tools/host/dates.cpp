#include "tools/host/dates.h"

namespace host {

namespace {

// Reads 1..most digits at text[*i] and the separator after them (0: the end).
bool Part(const std::string& text, size_t* i, size_t least, size_t most, char after, int* out) {
    size_t digits = 0;
    int v = 0;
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

}  // namespace host
