#include "tools/host/script_tokens.h"

#include "tools/host/text.h"
#include "tools/lang/lang.h"

namespace host {

bool IsIdentStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
bool IsIdentChar(unsigned char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }


// A string ("...", "" for a quote inside) or date ('...') literal from
// s[*i], its quote; an unclosed one stands to the line's end and is
// reported. False when the token is dropped.
bool ScanQuoted(const std::string& s, size_t* at, int line, Token* t, std::vector<LineError>* errors) {
    size_t& i = *at;
    const char quote = s[i];
    ++i;
    bool closed = false;
    while (i < s.size() && s[i] != '\n') {
        if (s[i] == quote) {
            if (quote == '"' && i + 1 < s.size() && s[i + 1] == '"') {
                t->text.push_back('"');
                i += 2;
                continue;
            }
            ++i;
            closed = true;
            break;
        }
        t->text.push_back(s[i++]);
    }
    if (!closed)
        errors->push_back({line, lang::Say(quote == '"' ? lang::Msg::synNoClosingQuote : lang::Msg::synDateNoClosingQuote)});
    t->type = quote == '"' || !closed ? Token::tString : Token::tDate;
    if (IsValidUtf8(t->text)) return true;
    errors->push_back({line, lang::Say(lang::Msg::fileStringNotUtf8)});
    return false;
}

// Splits the source into tokens; a malformed literal is an error at its
// line and the rest of that line is skipped.
// Digits, and a fraction when a digit follows the point.
void ScanNumber(const std::string& s, size_t* at, Token* t) {
    const size_t begin = *at;
    size_t i = begin;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i + 1 < s.size() && s[i] == '.' && s[i + 1] >= '0' && s[i + 1] <= '9') {
        t->fractional = true;
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    }
    t->type = Token::tNumber;
    t->text = s.substr(begin, i - begin);
    *at = i;
}

void Tokenize(const std::string& s, std::vector<Token>* out, std::vector<LineError>* errors) {
    size_t i = 0;
    int line = 1;
    auto skipLine = [&]() {
        while (i < s.size() && s[i] != '\n') ++i;
    };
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
            skipLine();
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
                errors->push_back({line, lang::Say(lang::Msg::fileNotUtf8Script)});
                continue;
            }
        } else if (c >= '0' && c <= '9') {
            ScanNumber(s, &i, &t);
        } else if (c == '"' || c == '\'') {
            if (!ScanQuoted(s, &i, line, &t, errors)) continue;
        } else if (c < 0x80 && c > 0x20 && c != 0x7F) {
            // Every other printable character is punctuation; the parser
            // says where it does not belong.
            t.type = Token::tPunct;
            t.punct = static_cast<char>(c);
            ++i;
        } else {
            errors->push_back({line, lang::Say(lang::Msg::synControl, {CodePointName(c)})});
            ++i;
            continue;
        }
        t.raw = s.substr(begin, i - begin);
        out->push_back(t);
    }
    Token e;
    e.line = line;
    out->push_back(e);
}


}  // namespace host
