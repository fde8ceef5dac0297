#include "tools/host/script.h"

#include <set>

#include "tools/host/text.h"

namespace host {

namespace {

struct Token {
    enum Type { tEnd, tIdent, tNumber, tString, tDate, tPunct };
    Type type = tEnd;
    std::string text;  // ident and number as written, string and date contents decoded
    std::string raw;   // as written in the source
    char punct = 0;
    bool fractional = false;
    int line = 0;
};

bool IsIdentStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
bool IsIdentChar(unsigned char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

// Splits the source into tokens; a malformed literal is an error at its line.
bool Tokenize(const std::string& s, std::vector<Token>* out, int* errLine, std::string* err) {
    size_t i = 0;
    int line = 1;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n') ++i;
            continue;
        }
        Token t;
        t.line = line;
        const size_t begin = i;
        if (IsIdentStart(c)) {
            while (i < s.size() && IsIdentChar(static_cast<unsigned char>(s[i]))) ++i;
            t.type = Token::tIdent;
            t.text = s.substr(begin, i - begin);
            if (!IsValidUtf8(t.text)) {
                *errLine = line;
                *err = "the file is not valid UTF-8";
                return false;
            }
        } else if (c >= '0' && c <= '9') {
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
            if (i + 1 < s.size() && s[i] == '.' && s[i + 1] >= '0' && s[i + 1] <= '9') {
                t.fractional = true;
                ++i;
                while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
            }
            t.type = Token::tNumber;
            t.text = s.substr(begin, i - begin);
        } else if (c == '"' || c == '\'') {
            const char quote = static_cast<char>(c);
            ++i;
            for (;;) {
                if (i >= s.size() || s[i] == '\n') {
                    *errLine = line;
                    *err = quote == '"' ? "a string has no closing quote on its line"
                                        : "a date literal has no closing quote on its line";
                    return false;
                }
                if (s[i] == quote) {
                    if (quote == '"' && i + 1 < s.size() && s[i + 1] == '"') {
                        t.text.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.text.push_back(s[i++]);
            }
            t.type = quote == '"' ? Token::tString : Token::tDate;
            if (!IsValidUtf8(t.text)) {
                *errLine = line;
                *err = "a string is not valid UTF-8";
                return false;
            }
        } else if (c == '.' || c == ',' || c == '(' || c == ')' || c == '=' || c == ';' ||
                   c == '-' || c == '+') {
            t.type = Token::tPunct;
            t.punct = static_cast<char>(c);
            ++i;
        } else {
            *errLine = line;
            *err = std::string("unexpected character '") + static_cast<char>(c) + "'";
            return false;
        }
        t.raw = s.substr(begin, i - begin);
        out->push_back(t);
    }
    Token e;
    e.line = line;
    out->push_back(e);
    return true;
}

bool IsKeyword(const std::string& folded, const char* ru, const char* en) {
    return folded == FoldCase(ru) || folded == FoldCase(en);
}

int DaysIn(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Thrown inside the parser only, caught at the statement level.
struct ParseError {
    int line;
    std::string what;
};

class Parser {
  public:
    Parser(const std::vector<Token>& tokens, Script* script)
        : t_(tokens), script_(script) {}

    void Run(const std::string& file) {
        while (Peek().type != Token::tEnd) {
            if (IsPunct(';')) {
                ++p_;
                continue;
            }
            const size_t start = p_;
            try {
                Statement st = ParseStatement();
                if (Peek().type != Token::tEnd) Expect(';', "';' after the statement");
                st.source = Source(start, p_);
                script_->statements.push_back(st);
            } catch (const ParseError& e) {
                script_->errors.push_back(file + ":" + std::to_string(e.line) + ": " + e.what);
                while (Peek().type != Token::tEnd && !IsPunct(';')) ++p_;
                if (IsPunct(';')) ++p_;
            }
        }
    }

  private:
    const Token& Peek(size_t k = 0) const {
        return p_ + k < t_.size() ? t_[p_ + k] : t_.back();
    }
    bool IsPunct(char c, size_t k = 0) const {
        return Peek(k).type == Token::tPunct && Peek(k).punct == c;
    }
    [[noreturn]] void Fail(const std::string& what) const { throw ParseError{Peek().line, what}; }
    void Expect(char c, const std::string& what) {
        if (!IsPunct(c)) Fail("expected " + what + Found());
        ++p_;
    }
    std::string Found() const {
        const Token& t = Peek();
        if (t.type == Token::tEnd) return ", found the end of the file";
        return ", found '" + t.raw + "'";
    }
    std::string Ident(const char* what) {
        if (Peek().type != Token::tIdent) Fail(std::string("expected ") + what + Found());
        return t_[p_++].text;
    }

    // The statement's tokens joined with plain spacing, comments dropped.
    std::string Source(size_t from, size_t to) const {
        std::string s;
        for (size_t k = from; k < to; ++k) {
            const Token& t = t_[k];
            if (t.type == Token::tPunct && t.punct == ';') continue;
            if (t.type == Token::tPunct && t.punct == '=') {
                s += " = ";
                continue;
            }
            s += t.raw;
            if (t.type == Token::tPunct && t.punct == ',') s += ' ';
        }
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

    void UseObject(const std::string& name, int line) {
        const std::string folded = FoldCase(name);
        if (objectFolded_.empty()) {
            if (defined_.count(folded))
                throw ParseError{line, name + " holds a value, not the component"};
            objectFolded_ = folded;
            script_->object = name;
        } else if (folded != objectFolded_) {
            throw ParseError{line, name + " is not the component (this script calls it " +
                                       script_->object + ")"};
        }
    }

    void Define(const std::string& name, int line) {
        const std::string folded = FoldCase(name);
        if (folded == objectFolded_)
            throw ParseError{line, name + " is the component; give the result another name"};
        defined_.insert(folded);
    }

    static void CheckControl(const std::string& folded, int line) {
        static const char* const kControl[][2] = {
            {"Если", "If"},           {"Для", "For"},          {"Пока", "While"},
            {"Процедура", "Procedure"}, {"Функция", "Function"}, {"Попытка", "Try"},
            {"Возврат", "Return"},    {"Перем", "Var"},
        };
        for (auto& k : kControl)
            if (IsKeyword(folded, k[0], k[1]))
                throw ParseError{line,
                                 "'" + std::string(k[0]) + "' and other control statements are "
                                 "not understood here; write one call or assignment per statement"};
    }

    Statement ParseStatement() {
        Statement st;
        st.line = Peek().line;
        const std::string first = Ident("a statement");
        const std::string folded = FoldCase(first);
        CheckControl(folded, st.line);

        if (IsPunct('.')) {
            ++p_;
            UseObject(first, st.line);
            st.member = Ident("a property or method name after '.'");
            if (IsPunct('=')) {
                ++p_;
                st.kind = Statement::setProp;
                st.args.push_back(ParseValue());
            } else if (IsPunct('(')) {
                st.kind = Statement::call;
                st.args = ParseArgs();
            } else {
                Fail("expected '=' or '(' after " + first + "." + st.member + Found());
            }
            return st;
        }

        if (IsPunct('(')) {
            if (IsKeyword(folded, "Сообщить", "Message")) {
                st.kind = Statement::message;
                st.args = ParseArgs();
                if (st.args.size() != 1 || st.args[0].kind == Value::kOmitted)
                    throw ParseError{st.line, first + " takes one value"};
                return st;
            }
            if (IsKeyword(folded, "ПодключитьВнешнююКомпоненту", "AttachAddIn")) {
                st.kind = Statement::attach;
                st.args = ParseArgs();
                return st;
            }
            Fail("unknown procedure " + first + "; call the component's methods as " +
                 (script_->object.empty() ? std::string("Компонента") : script_->object) +
                 ".Method(...)");
        }

        if (!IsPunct('=')) Fail("expected '=', '.' or '(' after " + first + Found());
        ++p_;
        st.target = folded;
        const int line = st.line;

        if (Peek().type == Token::tIdent && IsPunct('.', 1)) {
            const std::string obj = Ident("");
            ++p_;
            UseObject(obj, line);
            st.member = Ident("a property or method name after '.'");
            if (IsPunct('(')) {
                st.kind = Statement::call;
                st.args = ParseArgs();
            } else {
                st.kind = Statement::getProp;
            }
            Define(first, line);
            return st;
        }
        if (Peek().type == Token::tIdent) {
            const std::string f = FoldCase(Peek().text);
            if (IsKeyword(f, "Новый", "New")) {
                ++p_;
                Expect('(', "'(' after Новый");
                if (Peek().type != Token::tString)
                    Fail("expected the class text \"AddIn.Name.Class\"" + Found());
                Value v;
                v.kind = Value::kText;
                Utf8ToUtf16(t_[p_++].text, &v.text);
                Expect(')', "')'");
                st.kind = Statement::create;
                st.args.push_back(v);
                st.target.clear();
                UseObject(first, line);
                return st;
            }
            if (IsKeyword(f, "ПодключитьВнешнююКомпоненту", "AttachAddIn")) {
                ++p_;
                st.kind = Statement::attach;
                st.args = ParseArgs();
                Define(first, line);
                return st;
            }
        }
        st.kind = Statement::assign;
        st.args.push_back(ParseValue());
        Define(first, line);
        return st;
    }

    std::vector<Value> ParseArgs() {
        Expect('(', "'('");
        std::vector<Value> args;
        if (IsPunct(')')) {
            ++p_;
            return args;
        }
        for (;;) {
            if (IsPunct(',') || IsPunct(')'))
                args.push_back(Value());  // omitted
            else
                args.push_back(ParseValue());
            if (IsPunct(',')) {
                ++p_;
                continue;
            }
            Expect(')', "',' or ')' in the argument list");
            return args;
        }
    }

    int64_t WholeNumber(bool negative) {
        const Token& t = Peek();
        if (t.type != Token::tNumber) Fail("expected a number after the sign" + Found());
        if (t.fractional)
            Fail(t.text + " is not a whole number; the component takes 32-bit whole numbers");
        int64_t v = 0;
        if (!ParseInteger((negative ? "-" : "") + t.text, INT32_MIN, INT32_MAX, &v))
            Fail((negative ? "-" : "") + t.text + " does not fit a 32-bit number");
        ++p_;
        return v;
    }

    Value ParseValue() {
        Value v;
        const Token& t = Peek();
        const int line = t.line;
        if (t.type == Token::tPunct && (t.punct == '-' || t.punct == '+')) {
            ++p_;
            v.kind = Value::kNumber;
            v.number = WholeNumber(t.punct == '-');
            return v;
        }
        switch (t.type) {
            case Token::tNumber:
                v.kind = Value::kNumber;
                v.number = WholeNumber(false);
                return v;
            case Token::tString:
                v.kind = Value::kText;
                Utf8ToUtf16(t.text, &v.text);
                ++p_;
                return v;
            case Token::tDate:
                v.kind = Value::kDate;
                if (!DateFromDigits(t.text, &v.date))
                    Fail("'" + t.text + "' is not a date; write 'YYYYMMDD' or 'YYYYMMDDhhmmss'");
                ++p_;
                return v;
            case Token::tIdent:
                break;
            default:
                Fail("expected a value" + Found());
        }
        const std::string name = t.text;
        const std::string f = FoldCase(name);
        ++p_;
        if (IsKeyword(f, "Истина", "True") || IsKeyword(f, "Ложь", "False")) {
            v.kind = Value::kBoolean;
            v.boolean = IsKeyword(f, "Истина", "True");
            return v;
        }
        if (IsKeyword(f, "Неопределено", "Undefined")) {
            v.kind = Value::kUndefined;
            return v;
        }
        if (IsKeyword(f, "ТекущаяДата", "CurrentDate")) {
            Expect('(', "'(' after " + name);
            Expect(')', "')'");
            v.kind = Value::kNow;
            return v;
        }
        if (IsKeyword(f, "Дата", "Date") && IsPunct('(')) {
            std::vector<Value> parts = ParseArgs();
            v.kind = Value::kDate;
            if (parts.size() == 1 && parts[0].kind == Value::kText) {
                if (!DateFromDigits(Utf16ToUtf8(parts[0].text), &v.date))
                    throw ParseError{line, "Дата(\"...\") needs 'YYYYMMDD' or 'YYYYMMDDhhmmss'"};
                return v;
            }
            if (parts.size() != 3 && parts.size() != 6)
                throw ParseError{line, "Дата takes 3 or 6 numbers: year, month, day[, hour, minute, second]"};
            int f6[6] = {1, 1, 1, 0, 0, 0};
            for (size_t k = 0; k < parts.size(); ++k) {
                if (parts[k].kind != Value::kNumber)
                    throw ParseError{line, "Дата takes whole numbers"};
                f6[k] = static_cast<int>(parts[k].number);
            }
            v.date = DateTime{f6[0], f6[1], f6[2], f6[3], f6[4], f6[5]};
            if (!IsValidDate(v.date)) throw ParseError{line, "Дата(...) is not a real date and time"};
            return v;
        }
        CheckControl(f, line);
        if (f == objectFolded_)
            throw ParseError{line, name + " is the component; it cannot be passed as a value"};
        if (!defined_.count(f))
            throw ParseError{line, "variable " + name + " has no value yet"};
        v.kind = Value::kVariable;
        v.name = f;
        return v;
    }

    static bool DateFromDigits(const std::string& text, DateTime* d) {
        std::string digits;
        for (char c : text)
            if (c >= '0' && c <= '9') digits.push_back(c);
        if (digits.size() != 8 && digits.size() != 12 && digits.size() != 14) return false;
        while (digits.size() < 14) digits += "00";
        auto num = [&](size_t at, size_t n) { return std::stoi(digits.substr(at, n)); };
        *d = DateTime{num(0, 4), num(4, 2), num(6, 2), num(8, 2), num(10, 2), num(12, 2)};
        return IsValidDate(*d);
    }

    const std::vector<Token>& t_;
    Script* script_;
    size_t p_ = 0;
    std::string objectFolded_;
    std::set<std::string> defined_;
};

}  // namespace

bool IsValidDate(const DateTime& d) {
    if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12) return false;
    if (d.day < 1 || d.day > DaysIn(d.year, d.month)) return false;
    return d.hour >= 0 && d.hour < 24 && d.minute >= 0 && d.minute < 60 && d.second >= 0 &&
           d.second < 60;
}

bool ParseScript(const std::string& input, const std::string& file, Script* out) {
    *out = Script();
    std::string text = input;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::vector<Token> tokens;
    int line = 0;
    std::string err;
    if (!Tokenize(text, &tokens, &line, &err)) {
        out->errors.push_back(file + ":" + std::to_string(line) + ": " + err);
        return false;
    }
    Parser(tokens, out).Run(file);
    return out->errors.empty();
}

}  // namespace host
