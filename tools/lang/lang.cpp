/*
 * Finds a message's text by language and id, cuts out one plural form and puts the arguments in.
 * Say and Count take the same path through Entry, Form and Fill, but Say uses the first form and
 * leaves {n} as it is. The language is one atomic value for the whole program, so a change by Use
 * reaches messages on every thread.
 */
#include "tools/lang/lang.h"

#include <stdlib.h>

#include <atomic>

#include "tools/lang/table.h"

namespace lang {

namespace {

const size_t kIds = static_cast<size_t>(Msg::count_);

std::atomic<int> g_language{static_cast<int>(Language::en)};

// The form-th of the forms; the last one when there are fewer.
std::string Form(const char* text, int form) {
    const std::string s(text);
    size_t begin = 0;
    for (int k = 0; k < form; ++k) {
        const size_t bar = s.find(kFormSeparator, begin);
        if (bar == std::string::npos) break;
        // Skips the three characters of {|}. In "a{|}b{|}c" form 1 begins at 4 and ends at 5,
        // which is "b"; for the last form the length is past the end and substr cuts it.
        begin = bar + 3;
    }
    return s.substr(begin, s.find(kFormSeparator, begin) - begin);
}

}  // namespace

Language FromLocaleName(const std::string& name) {
    if (name.size() >= 2 && (name[0] == 'r' || name[0] == 'R') && (name[1] == 'u' || name[1] == 'U') &&
        (name.size() == 2 || name[2] == '_' || name[2] == '-' || name[2] == '.'))
        return Language::ru;
    // The long form of the name, such as Russian_Russia.1251; the test above rejects it, as its
    // third letter is no separator.
    if (name.compare(0, 7, "Russian") == 0) return Language::ru;
    return Language::en;
}

bool ParseLanguage(const std::string& text, Language* out) {
    if (text == "ru") *out = Language::ru;
    else if (text == "en") *out = Language::en;
    else return false;
    return true;
}

void Use(Language language) { g_language = static_cast<int>(language); }
Language Current() { return static_cast<Language>(g_language.load()); }

const char* Entry(Language language, Msg id) {
    const size_t k = static_cast<size_t>(id);
    // Also catches count_, which has no row.
    if (k >= kIds) return nullptr;
    return (language == Language::ru ? kRussian : kEnglish)[k].text;
}

int PluralForm(Language language, long long n) {
    const long long a = n < 0 ? -n : n;
    if (language == Language::en) return a == 1 ? 0 : 1;
    // Russian: 1 and 21 take form 0, 2 and 22 form 1, while 0, 5, 11 and 12 take form 2.
    if (a % 10 == 1 && a % 100 != 11) return 0;
    if (a % 10 >= 2 && a % 10 <= 4 && (a % 100 < 12 || a % 100 > 14)) return 1;
    return 2;
}

std::string Fill(const std::string& text, std::initializer_list<std::string> args, const std::string& n) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t close = text[i] == '{' ? text.find('}', i) : std::string::npos;
        if (close == i + 2 && text[i + 1] == 'n' && !n.empty()) {
            out += n;
            i = close;
            continue;
        }
        if (close == i + 2 && text[i + 1] >= '1' && text[i + 1] <= '9' &&
            static_cast<size_t>(text[i + 1] - '1') < args.size()) {
            // An argument goes straight to the output and is not searched again, so a {1} inside
            // it stays as text.
            out += *(args.begin() + (text[i + 1] - '1'));
            i = close;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string Say(Msg id, std::initializer_list<std::string> args) {
    const char* t = Entry(Current(), id);
    return t ? Fill(Form(t, 0), args, std::string()) : std::string();
}

std::string Count(Msg id, long long n, std::initializer_list<std::string> args) {
    // Read once, so the text and the plural rule are of the same language even if Use is called
    // meanwhile.
    const Language l = Current();
    const char* t = Entry(l, id);
    return t ? Fill(Form(t, PluralForm(l, n)), args, std::to_string(n)) : std::string();
}

}  // namespace lang
