// Writing the tools' UTF-8 text to stdout or stderr. A Windows console gets
// it as UTF-16 through WriteConsoleW, whatever its code page, which stays
// as the user set it; a file or pipe gets the bytes in the chosen encoding
// (UTF-8 unless told otherwise). Elsewhere the bytes go out as they are.
#ifndef ORVEL_TOOLS_LANG_OUT_H
#define ORVEL_TOOLS_LANG_OUT_H

#include <stdio.h>

#include <string>

namespace lang {

// The text as it is, no line end added; f is stdout or stderr.
void Print(FILE* f, const std::string& utf8);
// The text and a line end.
void PrintLine(FILE* f, const std::string& utf8);

// The encoding of what goes to a file or a pipe on Windows: 65001 (UTF-8,
// the default), 866 or 1251. Has no effect elsewhere.
void UseRedirectedCodePage(unsigned codePage);

}  // namespace lang

#endif
