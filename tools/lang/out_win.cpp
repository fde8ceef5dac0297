/*
 * Sends text either to the console or through stdio, deciding anew at each Print by what the
 * standard handle is. Both the console and the other code pages go through UTF-16, made by Wide;
 * UTF-8 to a file or pipe is written directly.
 */
#include "tools/lang/out.h"

#include <io.h>
#include <windows.h>

#include <atomic>
#include <vector>

namespace lang {

namespace {

std::atomic<unsigned> g_redirected{CP_UTF8};

// The console behind f, or null when f goes to a file or a pipe.
HANDLE ConsoleOf(FILE* f) {
    const HANDLE h = GetStdHandle(f == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // A character device need not be a console (NUL is one too), so GetConsoleMode has the last
    // word.
    if (h == INVALID_HANDLE_VALUE || !h || GetFileType(h) != FILE_TYPE_CHAR || !GetConsoleMode(h, &mode))
        return nullptr;
    return h;
}

std::vector<wchar_t> Wide(const std::string& utf8) {
    // The first call only measures. The length is given, so no terminating zero is counted or
    // written.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::vector<wchar_t> w(n > 0 ? n : 0);
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

}  // namespace

void Print(FILE* f, const std::string& utf8) {
    if (utf8.empty()) return;
    // WriteConsoleW goes past the stdio buffer; text still waiting there would otherwise come out
    // after this one.
    fflush(f);
    const HANDLE console = ConsoleOf(f);
    if (console) {
        const std::vector<wchar_t> w = Wide(utf8);
        DWORD written = 0;
        WriteConsoleW(console, w.data(), static_cast<DWORD>(w.size()), &written, nullptr);
        return;
    }
    const unsigned cp = g_redirected;
    if (cp == CP_UTF8) {
        fwrite(utf8.data(), 1, utf8.size(), f);
    } else {
        const std::vector<wchar_t> w = Wide(utf8);
        // Characters that the code page lacks are replaced by its default character or a near one.
        const int n = WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
        std::string bytes(n > 0 ? n : 0, '\0');
        if (n > 0) WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), &bytes[0], n, nullptr, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
    }
    fflush(f);
}

void PrintLine(FILE* f, const std::string& utf8) { Print(f, utf8 + "\n"); }

void UseRedirectedCodePage(unsigned codePage) { g_redirected = codePage; }

}  // namespace lang
