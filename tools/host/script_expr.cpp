// The values of a script's statements: literals, the platform's named
// values, dates, the component's properties and sums.
#include "tools/host/numbers.h"
#include "tools/host/script_parser.h"

namespace host {

bool Parser::IsEnumName(const std::string& folded) {
    return IsKeyword(folded, "ТипВнешнейКомпоненты", "AddInType");
}

// A lone value comes back unwrapped, so a kSum has at least two parts, kept flat and in order for
// Evaluate. Only '+' continues an expression: in 1 + -2 the minus belongs to the literal, but 1 -
// 2 stops before the minus and leaves it for the caller to report.
Value Parser::ParseExpr() {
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

// Each gap between commas yields a kOmitted value, so later arguments keep their positions: (1, ,
// 3) gives three values and (1,) gives two.
std::vector<Value> Parser::ParseArgs() {
    Expect('(', "'('");
    std::vector<Value> args;
    // Without this check, empty brackets would count as one omitted argument.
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

void Parser::Number(bool negative, Value* v) {
    const Token& t = Peek();
    if (t.type != Token::tNumber) Fail(lang::Say(lang::Msg::synNumberAfterSign, {Found()}));
    const std::string text = (negative ? "-" : "") + t.text;
    // The sign is part of the text converted, so -2147483648 is accepted while 2147483648 is
    // refused.
    NumberArg n;
    if (!ParseNumberArg(text, &n) || n.whole < INT32_MIN || n.whole > INT32_MAX)
        Fail(lang::Say(lang::Msg::synNot32, {text}));
    v->kind = Value::kNumber;
    v->number = n.whole;
    if (n.fractional) v->written = text;
    ++p_;
}

// False comes back only for an identifier, with the cursor still on it; a token that can't start a
// value throws.
bool Parser::ParseLiteral(Value* v) {
    const Token& t = Peek();
    if (t.type == Token::tPunct && (t.punct == '-' || t.punct == '+')) {
        ++p_;
        // t still refers to the sign, although the cursor has moved on to the number.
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

// Errors carry the line of the word itself, because after ParseArgs the cursor may stand on a
// later one.
Value Parser::ParseDateCall(int line) {
    Value v;
    std::vector<Value> parts = ParseArgs();
    v.kind = Value::kDate;
    if (parts.size() == 1 && parts[0].kind == Value::kText) {
        if (!DateFromDigits(Utf16ToUtf8(parts[0].text), &v.date))
            throw ParseError{line, lang::Say(lang::Msg::synDateText)};
        return v;
    }
    if (parts.size() != 3 && parts.size() != 6) throw ParseError{line, lang::Say(lang::Msg::synDateCount)};
    // With three arguments the last three entries stay 0, which is midnight.
    int f6[6] = {1, 1, 1, 0, 0, 0};
    for (size_t k = 0; k < parts.size(); ++k) {
        // Arguments must be number literals: a variable or a sum has another kind, and a non-empty
        // written marks a fraction. Number has already limited the value to 32 bits, so the cast
        // below loses nothing.
        if (parts[k].kind != Value::kNumber || !parts[k].written.empty())
            throw ParseError{line, lang::Say(lang::Msg::synDateWhole)};
        f6[k] = static_cast<int>(parts[k].number);
    }
    v.date = DateTime{f6[0], f6[1], f6[2], f6[3], f6[4], f6[5]};
    if (!IsValidDate(v.date)) throw ParseError{line, lang::Say(lang::Msg::synDateReal)};
    return v;
}

bool Parser::ParseNamedValue(const std::string& name, const std::string& f, int line, Value* v) {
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
    // Without a bracket the word falls through to ParseValue's other cases, so a variable may bear
    // this name.
    if (IsKeyword(f, "Дата", "Date") && IsPunct('(')) {
        *v = ParseDateCall(line);
        return true;
    }
    return false;
}

Value Parser::ParseMemberValue(const std::string& name, const std::string& f, int line) {
    Value v;
    ++p_;
    const std::string member = Ident(lang::Say(lang::Msg::synNameAfterDot));
    // Tested before UseObject, which would otherwise bind the enumeration's name as the component
    // or reject it.
    if (IsEnumName(f)) {
        v.kind = Value::kEnum;
        v.name = name + "." + member;
        return v;
    }
    UseObject(name, line);
    // A call's result has to be assigned by a statement of its own first; ParseMemberRead handles
    // that form.
    if (IsPunct('(')) throw ParseError{line, lang::Say(lang::Msg::synResultInExpression, {name, member})};
    v.kind = Value::kProperty;
    v.name = member;
    return v;
}

// The order of the tests matters: literals and named values come before variables, so Истина is
// not looked up as one. Past ParseLiteral the token is known to be an identifier.
Value Parser::ParseValue() {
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
        // Evaluate reads parts[0] unchecked and relies on this test.
        if (v.parts.empty() || v.parts.size() > most || v.parts[0].kind == Value::kOmitted)
            throw ParseError{line, lang::Say(most == 2 ? lang::Msg::synFormatArgs : lang::Msg::synStringArgs, {name})};
        return v;
    }
    if (const Construct* c = Opener(f))
        throw ParseError{line, lang::Say(lang::Msg::synConstructNoEnd, {c->shown, RunsOnly()})};
    if (f == objectFolded_) throw ParseError{line, lang::Say(lang::Msg::synComponentAsValue, {name})};
    // defined_ holds what earlier statements assigned, so a variable has to get its value higher
    // up in the script.
    if (!defined_.count(f)) throw ParseError{line, lang::Say(lang::Msg::synNoValueYet, {name})};
    v.kind = Value::kVariable;
    v.name = f;
    return v;
}

// Separators are ignored: 2012-03-04 and 20120304 both become 20120304000000 after padding. On
// false, d may already hold the invalid date.
bool Parser::DateFromDigits(const std::string& text, DateTime* d) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits.push_back(c);
    if (digits.size() != 8 && digits.size() != 12 && digits.size() != 14) return false;
    while (digits.size() < 14) digits += "00";
    auto num = [&](size_t at, size_t n) { return std::stoi(digits.substr(at, n)); };
    *d = DateTime{num(0, 4), num(4, 2), num(6, 2), num(8, 2), num(10, 2), num(12, 2)};
    return IsValidDate(*d);
}

}  // namespace host
