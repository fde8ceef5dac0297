#include "tools/lang/placeholders.h"

#include <string.h>

#include "tools/lang/lang.h"

namespace lang {

namespace {

// As the usage lines spell them; the longer before any they hold.
const struct {
    const char* english;
    Msg text;
} kPlaceholders[] = {
    {"YYYY-MM-DD HH:MM:SS", Msg::phWhen}, {"DD.MM.YYYY HH:MM:SS", Msg::phTime}, {"A.B.C.D", Msg::phAddress},
    {"FILE", Msg::phFile},     {"PATH", Msg::phPath},     {"RANGE", Msg::phRange},   {"ITEM", Msg::phItem},
    {"NUMBER", Msg::phNumber}, {"VALUE", Msg::phValue},   {"WEIGHT", Msg::phWeight}, {"NAME", Msg::phName},
    {"TEXT", Msg::phText},     {"MS", Msg::phMs},         {"MODE", Msg::phMode},     {"KEY", Msg::phKey},
};

bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The placeholder that starts at i as a word of its own; null for none.
const char* At(const std::string& s, size_t i, Msg* text) {
    if (i > 0 && Letter(s[i - 1])) return nullptr;
    for (const auto& p : kPlaceholders) {
        const size_t n = strlen(p.english);
        if (s.compare(i, n, p.english) != 0 || (i + n < s.size() && Letter(s[i + n]))) continue;
        *text = p.text;
        return p.english;
    }
    return nullptr;
}

}  // namespace

std::string Placeholders(const std::string& usage) {
    std::string out;
    for (size_t i = 0; i < usage.size();) {
        Msg text;
        const char* english = At(usage, i, &text);
        if (!english) {
            out += usage[i++];
            continue;
        }
        out += Say(text);
        i += strlen(english);
    }
    return out;
}

}  // namespace lang
