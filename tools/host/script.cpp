#include "tools/host/script.h"

#include <stdio.h>

#include <algorithm>
#include <set>

#include "tools/host/numbers.h"
#include "tools/host/script_tokens.h"
#include "tools/host/text.h"
#include "tools/lang/lang.h"

namespace host {

namespace {

std::string RunsOnly() { return lang::Say(lang::Msg::synRunsOnly); }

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
                if (SkipConstruct()) continue;
                Statement st = ParseStatement();
                if (Peek().type != Token::tEnd && !IsPunct(';')) {
                    // A missing ';' is reported on the statement's own line
                    // when the next statement starts on a later one.
                    const int last = t_[p_ - 1].line;
                    if (Peek().line > last) {
                        errors_.push_back({last, lang::Say(lang::Msg::synExpectedSemicolon)});
                        st.source = Source(start, p_);
                        script_->statements.push_back(st);
                        continue;
                    }
                    Expect(';', lang::Say(lang::Msg::synSemicolonAfter));
                }
                st.source = Source(start, p_);
                script_->statements.push_back(st);
            } catch (const ParseError& e) {
                errors_.push_back({e.line, e.what});
                SkipStatement(start);
            }
        }
        std::stable_sort(errors_.begin(), errors_.end(),
                         [](const LineError& a, const LineError& b) { return a.line < b.line; });
        for (const LineError& e : errors_)
            script_->errors.push_back(file + ":" + std::to_string(e.line) + ": " + e.what);
    }

    std::vector<LineError> errors_;

  private:
    const Token& Peek(size_t k = 0) const {
        return p_ + k < t_.size() ? t_[p_ + k] : t_.back();
    }
    bool IsPunct(char c, size_t k = 0) const {
        return Peek(k).type == Token::tPunct && Peek(k).punct == c;
    }
    [[noreturn]] void Fail(const std::string& what) const { throw ParseError{Peek().line, what}; }
    void Expect(char c, const std::string& what) {
        if (!IsPunct(c)) Fail(lang::Say(lang::Msg::synExpected, {what, Found()}));
        ++p_;
    }
    std::string Found() const {
        const Token& t = Peek();
        if (t.type == Token::tEnd) return lang::Say(lang::Msg::synFoundEnd);
        return lang::Say(lang::Msg::synFound, {t.raw});
    }
    std::string Ident(const std::string& what) {
        if (Peek().type != Token::tIdent) Fail(lang::Say(lang::Msg::synExpected, {what, Found()}));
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
                throw ParseError{line, lang::Say(lang::Msg::synHoldsValue, {name})};
            objectFolded_ = folded;
            script_->object = name;
        } else if (folded != objectFolded_) {
            throw ParseError{line, lang::Say(lang::Msg::synNotComponent, {name, script_->object})};
        }
    }

    void Define(const std::string& name, int line) {
        const std::string folded = FoldCase(name);
        if (folded == objectFolded_)
            throw ParseError{line, lang::Say(lang::Msg::synIsComponent, {name})};
        defined_.insert(folded);
    }

    // The constructs the host does not run: each opener, its closing word
    // and how the message names it.
    struct Construct {
        const char* ru;
        const char* en;
        const char* endRu;
        const char* endEn;
        const char* shown;
    };
    static const std::vector<Construct>& Constructs() {
        static const std::vector<Construct> k = {
            {"Если", "If", "КонецЕсли", "EndIf", "Если ... КонецЕсли"},
            {"Для", "For", "КонецЦикла", "EndDo", "Для ... КонецЦикла"},
            {"Пока", "While", "КонецЦикла", "EndDo", "Пока ... КонецЦикла"},
            {"Процедура", "Procedure", "КонецПроцедуры", "EndProcedure", "Процедура ... КонецПроцедуры"},
            {"Функция", "Function", "КонецФункции", "EndFunction", "Функция ... КонецФункции"},
            {"Попытка", "Try", "КонецПопытки", "EndTry", "Попытка ... КонецПопытки"},
        };
        return k;
    }
    static const Construct* Opener(const std::string& folded) {
        for (const Construct& c : Constructs())
            if (IsKeyword(folded, c.ru, c.en)) return &c;
        return nullptr;
    }
    static bool IsCloser(const std::string& folded) {
        for (const Construct& c : Constructs())
            if (IsKeyword(folded, c.endRu, c.endEn)) return true;
        return false;
    }

    // A construct the host does not run, at the statement's start: one
    // error naming it, then everything to its matching end is skipped.
    // Перем declarations are read and need nothing run.
    bool SkipConstruct() {
        const Token& t = Peek();
        const int line = t.line;
        if (t.type == Token::tPunct && (t.punct == '&' || t.punct == '#')) {
            errors_.push_back({line, lang::Say(lang::Msg::synDirective, {t.raw, RunsOnly()})});
            while (Peek().type != Token::tEnd && Peek().line == line) ++p_;
            return true;
        }
        if (t.type != Token::tIdent) return false;
        const std::string f = FoldCase(t.text);
        if (IsKeyword(f, "Перем", "Var")) {
            ++p_;
            for (;;) {
                Ident(lang::Say(lang::Msg::synVariableAfterVar));  // declared; it has a value once assigned
                if (Peek().type == Token::tIdent && IsKeyword(FoldCase(Peek().text), "Экспорт", "Export"))
                    ++p_;
                if (!IsPunct(',')) break;
                ++p_;
            }
            if (Peek().type != Token::tEnd) Expect(';', lang::Say(lang::Msg::synSemicolonAfterVar));
            return true;
        }
        if (IsCloser(f) || IsKeyword(f, "Иначе", "Else") || IsKeyword(f, "ИначеЕсли", "ElsIf") ||
            IsKeyword(f, "Исключение", "Except") || IsKeyword(f, "Возврат", "Return") ||
            IsKeyword(f, "Тогда", "Then") || IsKeyword(f, "Цикл", "Do")) {
            errors_.push_back({line, lang::Say(lang::Msg::synBelongs, {t.text, RunsOnly()})});
            ++p_;
            return true;
        }
        const Construct* open = Opener(f);
        if (!open) return false;
        // Skip to the matching end word; nested constructs count.
        std::vector<const Construct*> stack{open};
        ++p_;
        while (!stack.empty() && Peek().type != Token::tEnd) {
            if (Peek().type == Token::tIdent) {
                const std::string g = FoldCase(Peek().text);
                const bool dotted = p_ > 0 && t_[p_ - 1].type == Token::tPunct && t_[p_ - 1].punct == '.';
                if (!dotted) {
                    if (const Construct* inner = Opener(g)) stack.push_back(inner);
                    else if (IsKeyword(g, stack.back()->endRu, stack.back()->endEn)) stack.pop_back();
                }
            }
            ++p_;
        }
        errors_.push_back({line, stack.empty() ? lang::Say(lang::Msg::synConstructNoEnd, {open->shown, RunsOnly()}) : lang::Say(lang::Msg::synConstructNoEndInner, {open->shown, RunsOnly(), open->ru, open->endRu})});
        return true;
    }

    // After an error: on to the next ';' outside brackets, or to a new line
    // that starts a statement.
    void SkipStatement(size_t start) {
        int depth = 0;
        const int line = Peek().line;
        while (Peek().type != Token::tEnd) {
            if (IsPunct(';') && depth <= 0) {
                ++p_;
                return;
            }
            if (IsPunct('(')) ++depth;
            if (IsPunct(')')) --depth;
            if (p_ > start && depth <= 0 && Peek().line > line && Peek().type == Token::tIdent &&
                (IsPunct('.', 1) || IsPunct('=', 1) || IsPunct('(', 1)))
                return;
            ++p_;
        }
    }

    // Object.Member = value, or Object.Member(arguments).
    Statement ParseMemberStatement(const std::string& first, Statement st) {
        ++p_;
        UseObject(first, st.line);
        st.member = Ident(lang::Say(lang::Msg::synMemberAfterDot));
        if (IsPunct('=')) {
            ++p_;
            st.kind = Statement::setProp;
            st.args.push_back(ParseExpr());
        } else if (IsPunct('(')) {
            st.kind = Statement::call;
            st.args = ParseArgs();
        } else {
            Fail(lang::Say(lang::Msg::synExpectedAssignOrCall, {first, st.member, Found()}));
        }
        return st;
    }

    // Сообщить(value) or ПодключитьВнешнююКомпоненту(...).
    Statement ParseProcedure(const std::string& first, const std::string& folded, Statement st) {
        if (IsKeyword(folded, "Сообщить", "Message")) {
            st.kind = Statement::message;
            st.args = ParseArgs();
            if (st.args.size() != 1 || st.args[0].kind == Value::kOmitted)
                throw ParseError{st.line, lang::Say(lang::Msg::synTakesOneValue, {first})};
            return st;
        }
        if (IsKeyword(folded, "ПодключитьВнешнююКомпоненту", "AttachAddIn")) {
            st.kind = Statement::attach;
            st.args = ParseArgs();
            return st;
        }
        Fail(lang::Say(lang::Msg::synUnknownProcedure,
                       {first, script_->object.empty() ? std::string("Компонента") : script_->object}));
    }

    // X = Object.Member(...) or X = Object.Member.
    Statement ParseMemberRead(const std::string& first, Statement st) {
        const std::string obj = Ident("");
        ++p_;
        UseObject(obj, st.line);
        st.member = Ident(lang::Say(lang::Msg::synMemberAfterDot));
        if (IsPunct('(')) {
            st.kind = Statement::call;
            st.args = ParseArgs();
        } else {
            st.kind = Statement::getProp;
        }
        Define(first, st.line);
        return st;
    }

    // X = Новый("class"); true when the value is one.
    bool ParseNew(const std::string& first, Statement* st) {
        if (Peek().type != Token::tIdent || !IsKeyword(FoldCase(Peek().text), "Новый", "New")) return false;
        ++p_;
        Expect('(', lang::Say(lang::Msg::synParenAfterNew));
        if (Peek().type != Token::tString) Fail(lang::Say(lang::Msg::synClassText, {Found()}));
        Value v;
        v.kind = Value::kText;
        Utf8ToUtf16(t_[p_++].text, &v.text);
        Expect(')', "')'");
        st->kind = Statement::create;
        st->args.push_back(v);
        st->target.clear();
        UseObject(first, st->line);
        return true;
    }

    // X = value, as the statement after '='.
    Statement ParseAssignment(const std::string& first, const std::string& folded, Statement st) {
        ++p_;
        st.target = folded;
        const bool memberCall = Peek().type == Token::tIdent && IsPunct('.', 1) &&
                                Peek(2).type == Token::tIdent && IsPunct('(', 3);
        const bool plainRead = Peek().type == Token::tIdent && IsPunct('.', 1) && !IsPunct('+', 3) &&
                               !IsEnumName(FoldCase(Peek().text));
        if (memberCall || plainRead) return ParseMemberRead(first, st);
        if (ParseNew(first, &st)) return st;
        if (Peek().type == Token::tIdent && IsKeyword(FoldCase(Peek().text), "ПодключитьВнешнююКомпоненту", "AttachAddIn")) {
            ++p_;
            st.kind = Statement::attach;
            st.args = ParseArgs();
            Define(first, st.line);
            return st;
        }
        st.kind = Statement::assign;
        st.args.push_back(ParseExpr());
        Define(first, st.line);
        return st;
    }

    Statement ParseStatement() {
        Statement st;
        st.line = Peek().line;
        const std::string first = Ident(lang::Say(lang::Msg::synStatement));
        const std::string folded = FoldCase(first);
        if (IsPunct('.')) return ParseMemberStatement(first, st);
        if (IsPunct('(')) return ParseProcedure(first, folded, st);
        if (!IsPunct('=')) Fail(lang::Say(lang::Msg::synExpectedAssignAny, {first, Found()}));
        return ParseAssignment(first, folded, st);
    }

    static bool IsEnumName(const std::string& folded) {
        return IsKeyword(folded, "ТипВнешнейКомпоненты", "AddInType");
    }

    // value ['+' value ...]
    Value ParseExpr() {
        Value first = ParseValue();
        if (!IsPunct('+')) return first;
        Value sum;
        sum.kind = Value::kSum;
        sum.parts.push_back(first);
        while (IsPunct('+')) {
            ++p_;
            sum.parts.push_back(ParseValue());
        }
        return sum;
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
                args.push_back(ParseExpr());
            if (IsPunct(',')) {
                ++p_;
                continue;
            }
            Expect(')', lang::Say(lang::Msg::synArgList));
            return args;
        }
    }

    // A number literal; one with a fraction keeps it as written, for the
    // warning that the component drops it.
    void Number(bool negative, Value* v) {
        const Token& t = Peek();
        if (t.type != Token::tNumber) Fail(lang::Say(lang::Msg::synNumberAfterSign, {Found()}));
        const std::string text = (negative ? "-" : "") + t.text;
        NumberArg n;
        if (!ParseNumberArg(text, &n) || n.whole < INT32_MIN || n.whole > INT32_MAX)
            Fail(lang::Say(lang::Msg::synNot32, {text}));
        v->kind = Value::kNumber;
        v->number = n.whole;
        if (n.fractional) v->written = text;
        ++p_;
    }

    // A literal: a number (with its sign), a string or a date; false when
    // the token starts no literal.
    bool ParseLiteral(Value* v) {
        const Token& t = Peek();
        if (t.type == Token::tPunct && (t.punct == '-' || t.punct == '+')) {
            ++p_;
            Number(t.punct == '-', v);
            return true;
        }
        switch (t.type) {
            case Token::tNumber:
                Number(false, v);
                return true;
            case Token::tString:
                v->kind = Value::kText;
                Utf8ToUtf16(t.text, &v->text);
                ++p_;
                return true;
            case Token::tDate:
                v->kind = Value::kDate;
                if (!DateFromDigits(t.text, &v->date)) Fail(lang::Say(lang::Msg::synNotDate, {t.text}));
                ++p_;
                return true;
            case Token::tIdent:
                return false;
            default:
                Fail(lang::Say(lang::Msg::synValue, {Found()}));
        }
    }

    // Дата("YYYYMMDD...") or Дата(year, month, day[, hour, minute, second]).
    Value ParseDateCall(int line) {
        Value v;
        std::vector<Value> parts = ParseArgs();
        v.kind = Value::kDate;
        if (parts.size() == 1 && parts[0].kind == Value::kText) {
            if (!DateFromDigits(Utf16ToUtf8(parts[0].text), &v.date))
                throw ParseError{line, lang::Say(lang::Msg::synDateText)};
            return v;
        }
        if (parts.size() != 3 && parts.size() != 6) throw ParseError{line, lang::Say(lang::Msg::synDateCount)};
        int f6[6] = {1, 1, 1, 0, 0, 0};
        for (size_t k = 0; k < parts.size(); ++k) {
            if (parts[k].kind != Value::kNumber || !parts[k].written.empty())
                throw ParseError{line, lang::Say(lang::Msg::synDateWhole)};
            f6[k] = static_cast<int>(parts[k].number);
        }
        v.date = DateTime{f6[0], f6[1], f6[2], f6[3], f6[4], f6[5]};
        if (!IsValidDate(v.date)) throw ParseError{line, lang::Say(lang::Msg::synDateReal)};
        return v;
    }

    // A value the platform names: Истина, Ложь, Неопределено, ТекущаяДата(),
    // Дата(...); false for any other name.
    bool ParseNamedValue(const std::string& name, const std::string& f, int line, Value* v) {
        if (IsKeyword(f, "Истина", "True") || IsKeyword(f, "Ложь", "False")) {
            v->kind = Value::kBoolean;
            v->boolean = IsKeyword(f, "Истина", "True");
            return true;
        }
        if (IsKeyword(f, "Неопределено", "Undefined")) {
            v->kind = Value::kUndefined;
            return true;
        }
        if (IsKeyword(f, "ТекущаяДата", "CurrentDate")) {
            Expect('(', lang::Say(lang::Msg::synParenAfter, {name}));
            Expect(')', "')'");
            v->kind = Value::kNow;
            return true;
        }
        if (IsKeyword(f, "Дата", "Date") && IsPunct('(')) {
            *v = ParseDateCall(line);
            return true;
        }
        return false;
    }

    // name.member: an enumeration's value, or a property of the component.
    Value ParseMemberValue(const std::string& name, const std::string& f, int line) {
        Value v;
        ++p_;
        const std::string member = Ident(lang::Say(lang::Msg::synNameAfterDot));
        if (IsEnumName(f)) {
            v.kind = Value::kEnum;
            v.name = name + "." + member;
            return v;
        }
        UseObject(name, line);
        if (IsPunct('(')) throw ParseError{line, lang::Say(lang::Msg::synResultInExpression, {name, member})};
        v.kind = Value::kProperty;
        v.name = member;
        return v;
    }

    Value ParseValue() {
        Value v;
        if (ParseLiteral(&v)) return v;
        const int line = Peek().line;
        const std::string name = Peek().text;
        const std::string f = FoldCase(name);
        ++p_;
        if (ParseNamedValue(name, f, line, &v)) return v;
        if (IsPunct('.')) return ParseMemberValue(name, f, line);
        if ((IsKeyword(f, "Формат", "Format") || IsKeyword(f, "Строка", "String")) && IsPunct('(')) {
            v.kind = Value::kFormat;
            v.parts = ParseArgs();
            const size_t most = IsKeyword(f, "Формат", "Format") ? 2 : 1;
            if (v.parts.empty() || v.parts.size() > most || v.parts[0].kind == Value::kOmitted)
                throw ParseError{line, lang::Say(most == 2 ? lang::Msg::synFormatArgs : lang::Msg::synStringArgs, {name})};
            return v;
        }
        if (const Construct* c = Opener(f))
            throw ParseError{line, lang::Say(lang::Msg::synConstructNoEnd, {c->shown, RunsOnly()})};
        if (f == objectFolded_) throw ParseError{line, lang::Say(lang::Msg::synComponentAsValue, {name})};
        if (!defined_.count(f)) throw ParseError{line, lang::Say(lang::Msg::synNoValueYet, {name})};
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
    std::vector<LineError> errors;
    Tokenize(text, &tokens, &errors);
    Parser parser(tokens, out);
    parser.errors_ = errors;
    parser.Run(file);
    return out->errors.empty();
}

int MessageLine(const std::string& message, const std::string& file) {
    if (message.compare(0, file.size() + 1, file + ":") != 0) return 0;
    int line = 0;
    for (size_t i = file.size() + 1; i < message.size() && message[i] >= '0' && message[i] <= '9'; ++i)
        line = line * 10 + (message[i] - '0');
    return line;
}

}  // namespace host
