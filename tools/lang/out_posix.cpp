/*
 * Writes the bytes unchanged and flushes each time, so stdout and stderr keep their order.
 */
#include "tools/lang/out.h"

namespace lang {

void Print(FILE* f, const std::string& utf8) {
    fwrite(utf8.data(), 1, utf8.size(), f);
    fflush(f);
}

void PrintLine(FILE* f, const std::string& utf8) { Print(f, utf8 + "\n"); }

void UseRedirectedCodePage(unsigned) {}

}  // namespace lang
