// The tokens of a script, for its parser (script.cpp).
#ifndef ORVEL_TOOLS_HOST_SCRIPT_TOKENS_H
#define ORVEL_TOOLS_HOST_SCRIPT_TOKENS_H

#include <string>
#include <vector>

namespace host {

struct Token {
    enum Type { tEnd, tIdent, tNumber, tString, tDate, tPunct };
    Type type = tEnd;
    std::string text;  // ident and number as written, string and date contents decoded
    std::string raw;   // as written in the source
    char punct = 0;
    bool fractional = false;
    int line = 0;
};

struct LineError {
    int line;
    std::string what;
};

// The script's tokens, ending with one of type tEnd; what cannot be a token
// is an error of its line.
void Tokenize(const std::string& s, std::vector<Token>* out, std::vector<LineError>* errors);

bool IsIdentStart(unsigned char c);
bool IsIdentChar(unsigned char c);

}  // namespace host

#endif
