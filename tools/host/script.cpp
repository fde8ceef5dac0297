// A script's values as the platform presents them and evaluated, its dates,
// and the line a message names; the parser is script_parser.cpp.
#include "tools/host/script.h"

#include "tools/host/text.h"
#include "tools/lang/lang.h"

namespace host {

namespace {

// month must be 1 to 12, as it indexes the table; IsValidDate checks that before it calls. By the
// leap rule February has 29 days in 2000 and 2012 but 28 in 1900, a century not divisible by 400.
int DaysIn(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool IsValidDate(const DateTime& d) {
    if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12) return false;
    if (d.day < 1 || d.day > DaysIn(d.year, d.month)) return false;
    return d.hour >= 0 && d.hour < 24 && d.minute >= 0 && d.minute < 60 && d.second >= 0 &&
           d.second < 60;
}

// The whole file name is matched, not the text up to the first colon, so a name with a colon in it
// still works. With file "a.txt", "a.txt:12: what" gives 12.
int MessageLine(const std::string& message, const std::string& file) {
    if (message.compare(0, file.size() + 1, file + ":") != 0) return 0;
    int line = 0;
    for (size_t i = file.size() + 1; i < message.size() && message[i] >= '0' && message[i] <= '9'; ++i)
        line = line * 10 + (message[i] - '0');
    return line;
}

namespace {

// The sign is set aside so that it doesn't count as a digit. For -1234567 a space goes in where 6
// and then 3 digits remain, giving -1 234 567.
std::u16string Grouped(int64_t n, bool grouped) {
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (grouped && i > 0 && (digits.size() - i) % 3 == 0) out += "\xC2\xA0";  // U+00A0
        out += digits[i];
    }
    std::u16string w;
    Utf8ToUtf16((n < 0 ? "-" : "") + out, &w);
    return w;
}

}  // namespace

// Kinds that still need evaluating (variable, property, sum, format) fall to the default and give
// an empty text, so Evaluate has to run first.
std::u16string Presentation(const Value& v, bool grouped) {
    switch (v.kind) {
        case Value::kNumber: return Grouped(v.number, grouped);
        case Value::kText: return v.text;
        case Value::kBoolean: return v.boolean ? u"Да" : u"Нет";
        case Value::kDate:
        case Value::kNow: {
            const DateTime d = v.kind == Value::kNow ? DateTime() : v.date;
            char buf[48];
            snprintf(buf, sizeof buf, "%02d.%02d.%04d %d:%02d:%02d", d.day, d.month, d.year, d.hour,
                     d.minute, d.second);
            std::u16string w;
            Utf8ToUtf16(buf, &w);
            return w;
        }
        default: return std::u16string();
    }
}

// Recurses through parts. For a sum or a format, out is written only once everything has
// succeeded.
bool Evaluate(const Value& v, const Evaluator& e, Value* out, std::string* error) {
    switch (v.kind) {
        case Value::kVariable:
            *out = e.variable(v.name);
            return true;
        case Value::kProperty:
            return e.property(v.name, out, error);
        case Value::kFormat: {
            Value x, format;
            if (!Evaluate(v.parts[0], e, &x, error)) return false;
            // Without a second argument format stays empty and the digits are grouped.
            if (v.parts.size() > 1 && !Evaluate(v.parts[1], e, &format, error)) return false;
            const std::string f = FoldCase(Utf16ToUtf8(format.text));
            const bool grouped = f.find(FoldCase("ЧГ=0")) == std::string::npos &&
                                 f.find("ng=0") == std::string::npos;
            *out = Value();
            out->kind = Value::kText;
            out->text = Presentation(x, grouped);
            return true;
        }
        case Value::kSum: {
            Value acc;
            if (!Evaluate(v.parts[0], e, &acc, error)) return false;
            for (size_t k = 1; k < v.parts.size(); ++k) {
                Value next;
                if (!Evaluate(v.parts[k], e, &next, error)) return false;
                // The running value on the left decides: "N" + 1 + 2 gives "N12", while 1 + 2 +
                // "N" adds up to 3 and then fails on the text. Numbers joined to a text come out
                // grouped.
                if (acc.kind == Value::kText) {
                    acc.text += Presentation(next);
                } else if (acc.kind == Value::kNumber && next.kind == Value::kNumber) {
                    acc.number += next.number;
                } else {
                    *error = lang::Say(lang::Msg::evalCannotAdd, {Utf16ToUtf8(Presentation(next)), Utf16ToUtf8(Presentation(acc))});
                    return false;
                }
            }
            *out = acc;
            return true;
        }
        // Literals, and omitted or enumeration values, are already plain and are copied as they
        // are.
        default:
            *out = v;
            return true;
    }
}

}  // namespace host

