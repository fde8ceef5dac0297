/*
 * Turns a script's text into statements and a sorted list of errors, without running anything.
 * ParseScript tokenizes the text and passes the tokenizer's errors to a Parser, whose Run takes
 * one statement at a time: SkipConstruct gets the first look, then ParseStatement picks a form by
 * the token after the leading name. The methods share the cursor p_, the component's name and the
 * set of assigned variables; these fill up in source order, so what a statement may use depends on
 * those above it. A syntax error is thrown as ParseError and caught in Run, which records it and
 * resumes further on, so one pass can report several.
 */
#include "tools/host/script_parser.h"

#include <algorithm>

#include "tools/host/numbers.h"

namespace host {

// Meant for one call per Parser, since it appends all of errors_ to the script. A statement that
// throws is not stored, but a component name it bound before the error stays bound.
void Parser::Run(const std::string& file) {
    while (Peek().type != Token::tEnd) {
        if (IsPunct(';')) {
            ++p_;
            continue;
        }
        const size_t start = p_;
        try {
            // Inside the try because a malformed Перем declaration throws as well.
            if (SkipConstruct()) continue;
            Statement st = ParseStatement();
            if (Peek().type != Token::tEnd && !IsPunct(';')) {
                // A missing ';' is reported on the statement's own line
                // when the next statement starts on a later one.
                const int last = t_[p_ - 1].line;
                // The statement is complete here, so it is kept and parsing goes on at the next
                // one without skipping.
                if (Peek().line > last) {
                    errors_.push_back({last, lang::Say(lang::Msg::synExpectedSemicolon)});
                    st.source = Source(start, p_);
                    script_->statements.push_back(st);
                    continue;
                }
                // No ';' stands here, so this throws: the statement is dropped and SkipStatement
                // passes over the rest.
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

// Beyond the end this gives the last token, the end marker Tokenize appends, so lookahead needs no
// bounds check. The token list must not be empty.
const Token& Parser::Peek(size_t k) const {
    return p_ + k < t_.size() ? t_[p_ + k] : t_.back();
}

bool Parser::IsPunct(char c, size_t k) const {
    return Peek(k).type == Token::tPunct && Peek(k).punct == c;
}

// On failure the cursor stays put and the error bears the line of the token found there.
void Parser::Expect(char c, const std::string& what) {
    if (!IsPunct(c)) Fail(lang::Say(lang::Msg::synExpected, {what, Found()}));
    ++p_;
}

std::string Parser::Found() const {
    const Token& t = Peek();
    if (t.type == Token::tEnd) return lang::Say(lang::Msg::synFoundEnd);
    return lang::Say(lang::Msg::synFound, {t.raw});
}

// Keywords are identifiers too and pass, so a member may be named like one.
std::string Parser::Ident(const std::string& what) {
    if (Peek().type != Token::tIdent) Fail(lang::Say(lang::Msg::synExpected, {what, Found()}));
    return t_[p_++].text;
}

// Takes tokens from up to but not including to. Raw text keeps the quotes of strings, and an '='
// inside a string is left alone, being part of that token: А=1+2 becomes "А = 1+2".
std::string Parser::Source(size_t from, size_t to) const {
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

// The first name used with a dot, or given Новый, becomes the component, and any other name is
// refused from then on. Names are compared folded, while script_->object keeps the first spelling
// for messages.
void Parser::UseObject(const std::string& name, int line) {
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

// The counterpart of UseObject: one name can't be both component and variable. Assigning a
// variable again is fine.
void Parser::Define(const std::string& name, int line) {
    const std::string folded = FoldCase(name);
    if (folded == objectFolded_)
        throw ParseError{line, lang::Say(lang::Msg::synIsComponent, {name})};
    defined_.insert(folded);
}

// Для and Пока share their closing words, so a closer is matched against the innermost open
// construct. The table is static, so the pointers Opener returns stay valid.
const std::vector<Parser::Construct>& Parser::Constructs() {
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

const Parser::Construct* Parser::Opener(const std::string& folded) {
    for (const Construct& c : Constructs())
        if (IsKeyword(folded, c.ru, c.en)) return &c;
    return nullptr;
}

bool Parser::IsCloser(const std::string& folded) {
    for (const Construct& c : Constructs())
        if (IsKeyword(folded, c.endRu, c.endEn)) return true;
    return false;
}

// False means nothing was consumed and ParseStatement should try. Assignments inside a skipped
// construct don't reach Define, so reading such a variable later is an error unless it is also
// assigned outside.
bool Parser::SkipConstruct() {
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
    // Only the word itself is skipped; whatever follows is parsed as a statement of its own.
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
            // After a dot the word is a member name and neither opens nor closes anything.
            const bool dotted = p_ > 0 && t_[p_ - 1].type == Token::tPunct && t_[p_ - 1].punct == '.';
            if (!dotted) {
                if (const Construct* inner = Opener(g)) stack.push_back(inner);
                else if (IsKeyword(g, stack.back()->endRu, stack.back()->endEn)) stack.pop_back();
            }
        }
        ++p_;
    }
    // The error stands at the outermost opener's line; a non-empty stack means the text ended
    // before its closing word.
    errors_.push_back({line, stack.empty() ? lang::Say(lang::Msg::synConstructNoEnd, {open->shown, RunsOnly()}) : lang::Say(lang::Msg::synConstructNoEndInner, {open->shown, RunsOnly(), open->ru, open->endRu})});
    return true;
}

// depth counts from the point of the error, so brackets opened earlier are not included and a
// closing one may take it below zero. In К.М(1 2 the error is at 2 with depth 0, so a line after
// it starting Д = ends the skip.
void Parser::SkipStatement(size_t start) {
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

Statement Parser::ParseMemberStatement(const std::string& first, Statement st) {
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

Statement Parser::ParseProcedure(const std::string& first, const std::string& folded, Statement st) {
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
    // Until a component is bound, the message uses Компонента as a sample name.
    Fail(lang::Say(lang::Msg::synUnknownProcedure,
                   {first, script_->object.empty() ? std::string("Компонента") : script_->object}));
}

// ParseAssignment has already checked the name and the dot, so Ident needs no message here.
Statement Parser::ParseMemberRead(const std::string& first, Statement st) {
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
    // Comes last, so a failed read leaves the variable without a value. It also rejects К = К.А,
    // as UseObject has just made К the component.
    Define(first, st.line);
    return st;
}

bool Parser::ParseNew(const std::string& first, Statement* st) {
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
    // ParseAssignment had set the target, but this name becomes the component, not a variable.
    st->target.clear();
    UseObject(first, st->line);
    return true;
}

Statement Parser::ParseAssignment(const std::string& first, const std::string& folded, Statement st) {
    ++p_;
    st.target = folded;
    const bool memberCall = Peek().type == Token::tIdent && IsPunct('.', 1) &&
                            Peek(2).type == Token::tIdent && IsPunct('(', 3);
    // Offset 3 is the token after Object.Member: in X = К.А + 1 it is '+', so the whole value goes
    // to ParseExpr as a sum, while X = К.А; is a plain read.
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
    // Done after the value is parsed, so А = А + 1 fails unless А was assigned before.
    Define(first, st.line);
    return st;
}

// The second token decides, not the first word: Сообщить = 5 assigns a variable, Сообщить(5)
// prints.
Statement Parser::ParseStatement() {
    Statement st;
    st.line = Peek().line;
    const std::string first = Ident(lang::Say(lang::Msg::synStatement));
    const std::string folded = FoldCase(first);
    if (IsPunct('.')) return ParseMemberStatement(first, st);
    if (IsPunct('(')) return ParseProcedure(first, folded, st);
    if (!IsPunct('=')) Fail(lang::Say(lang::Msg::synExpectedAssignAny, {first, Found()}));
    return ParseAssignment(first, folded, st);
}

bool ParseScript(const std::string& input, const std::string& file, Script* out) {
    *out = Script();
    std::string text = input;
    // Left in place, the byte order mark would join the first identifier, since bytes from 0x80 up
    // count as letters.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::vector<Token> tokens;
    std::vector<LineError> errors;
    Tokenize(text, &tokens, &errors);
    // The parser keeps a reference to tokens, so the vector must outlive it.
    Parser parser(tokens, out);
    parser.errors_ = errors;
    parser.Run(file);
    // Even on false, out holds the statements that did parse.
    return out->errors.empty();
}

}  // namespace host
