// A UTF-8 string as a JSON string literal, for the tools' JSON output:
// quote and backslash escaped, a tab as \t, every other control character
// as \u00XX; the rest as it is.
#ifndef ORVEL_TOOLS_COMMON_JSON_H
#define ORVEL_TOOLS_COMMON_JSON_H

#include <stdio.h>

#include <string>

namespace tools {

inline void AppendJsonString(std::string& out, const std::string& utf8) {
    out += '"';
    for (char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    out += '"';
}

inline std::string JsonString(const std::string& utf8) {
    std::string s;
    AppendJsonString(s, utf8);
    return s;
}

}  // namespace tools

#endif
