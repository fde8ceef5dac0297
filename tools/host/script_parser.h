// The script's parser: its statements (script_parser.cpp) and its values
// (script_expr.cpp) over the tokens of script_tokens.h.
#ifndef ORVEL_TOOLS_HOST_SCRIPT_PARSER_H
#define ORVEL_TOOLS_HOST_SCRIPT_PARSER_H

#include <set>
#include <string>
#include <vector>

#include "tools/host/script.h"
#include "tools/host/script_tokens.h"
#include "tools/host/text.h"
#include "tools/lang/lang.h"

namespace host {

// Thrown inside the parser only, caught at the statement level.
struct ParseError {
    int line;
    std::string what;
};

inline std::string RunsOnly() { return lang::Say(lang::Msg::synRunsOnly); }

inline bool IsKeyword(const std::string& folded, const char* ru, const char* en) {
    return folded == FoldCase(ru) || folded == FoldCase(en);
}

class Parser {
  public:
    Parser(const std::vector<Token>& tokens, Script* script)
        : t_(tokens), script_(script) {}

    void Run(const std::string& file);

    std::vector<LineError> errors_;

  private:
    const Token& Peek(size_t k = 0) const;
    bool IsPunct(char c, size_t k = 0) const;
    [[noreturn]] void Fail(const std::string& what) const { throw ParseError{Peek().line, what}; }
    void Expect(char c, const std::string& what);
    std::string Found() const;
    std::string Ident(const std::string& what);

    // The statement's tokens joined with plain spacing, comments dropped.
    std::string Source(size_t from, size_t to) const;

    void UseObject(const std::string& name, int line);

    void Define(const std::string& name, int line);

    // The constructs the host does not run: each opener, its closing word
    // and how the message names it.
    struct Construct {
        const char* ru;
        const char* en;
        const char* endRu;
        const char* endEn;
        const char* shown;
    };
    static const std::vector<Construct>& Constructs();
    static const Construct* Opener(const std::string& folded);
    static bool IsCloser(const std::string& folded);

    // A construct the host does not run, at the statement's start: one
    // error naming it, then everything to its matching end is skipped.
    // Перем declarations are read and need nothing run.
    bool SkipConstruct();

    // After an error: on to the next ';' outside brackets, or to a new line
    // that starts a statement.
    void SkipStatement(size_t start);

    // Object.Member = value, or Object.Member(arguments).
    Statement ParseMemberStatement(const std::string& first, Statement st);

    // Сообщить(value) or ПодключитьВнешнююКомпоненту(...).
    Statement ParseProcedure(const std::string& first, const std::string& folded, Statement st);

    // X = Object.Member(...) or X = Object.Member.
    Statement ParseMemberRead(const std::string& first, Statement st);

    // X = Новый("class"); true when the value is one.
    bool ParseNew(const std::string& first, Statement* st);

    // X = value, as the statement after '='.
    Statement ParseAssignment(const std::string& first, const std::string& folded, Statement st);

    Statement ParseStatement();

    static bool IsEnumName(const std::string& folded);

    // value ['+' value ...]
    Value ParseExpr();

    std::vector<Value> ParseArgs();

    // A number literal; one with a fraction keeps it as written, for the
    // warning that the component drops it.
    void Number(bool negative, Value* v);

    // A literal: a number (with its sign), a string or a date; false when
    // the token starts no literal.
    bool ParseLiteral(Value* v);

    // Дата("YYYYMMDD...") or Дата(year, month, day[, hour, minute, second]).
    Value ParseDateCall(int line);

    // A value the platform names: Истина, Ложь, Неопределено, ТекущаяДата(),
    // Дата(...); false for any other name.
    bool ParseNamedValue(const std::string& name, const std::string& f, int line, Value* v);

    // name.member: an enumeration's value, or a property of the component.
    Value ParseMemberValue(const std::string& name, const std::string& f, int line);

    Value ParseValue();

    static bool DateFromDigits(const std::string& text, DateTime* d);

    const std::vector<Token>& t_;
    Script* script_;
    size_t p_ = 0;
    std::string objectFolded_;
    std::set<std::string> defined_;
};

}  // namespace host

#endif
