#include "tools/host/console.h"

#include <signal.h>
#include <string.h>

#include "tools/lang/lang.h"
#include "tools/lang/out.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace host {

namespace {

bool IsTerminal(FILE* f) {
#if defined(_WIN32)
    return _isatty(_fileno(f)) != 0;
#else
    return isatty(fileno(f)) != 0;
#endif
}

// Set by Ctrl-C during an upload.
volatile sig_atomic_t g_interrupted = 0;

#if defined(_WIN32)
BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    g_interrupted = 1;
    return TRUE;
}
#else
void OnInterrupt(int) { g_interrupted = 1; }
#endif

}  // namespace

long long MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

#if defined(_WIN32)
void CatchInterrupt() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }
#else
void CatchInterrupt() {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnInterrupt;
    sigaction(SIGINT, &sa, nullptr);
}
#endif

bool Interrupted() { return g_interrupted != 0; }

Console::Console(bool statusWanted, bool json) : statusOn_(statusWanted && IsTerminal(stderr)), json_(json) {}

void Console::Warn(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(m_);
        warnings.push_back(text);
    }
    Write(stderr, lang::Say(lang::Msg::warningPrefix, {text}));
}

void Console::Error(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(m_);
        errors.push_back(text);
    }
    Write(stderr, text);
}

void Console::SetStatus(std::function<std::string()> source) {
    std::lock_guard<std::mutex> lock(m_);
    source_ = std::move(source);
}

void Console::Refresh() {
    if (!statusOn_) return;
    std::lock_guard<std::mutex> lock(m_);
    Clear();
    Draw();
}

void Console::EndStatus() {
    std::lock_guard<std::mutex> lock(m_);
    Clear();
    source_ = nullptr;
}

void Console::Write(FILE* f, const std::string& line) {
    std::lock_guard<std::mutex> lock(m_);
    Clear();
    lang::PrintLine(f, line);
    if (log_) log_->Write(line);
    Draw();
}

void Console::Clear() {
    if (!drawn_) return;
    lang::Print(stderr, "\r" + std::string(drawn_, ' ') + "\r");
    drawn_ = 0;
}

void Console::Draw() {
    if (!statusOn_ || !source_) return;
    const std::string status = source_();
    if (status.empty()) return;
    lang::Print(stderr, status);
    drawn_ = 0;  // its width in characters: the UTF-8 bytes that start one
    for (unsigned char ch : status) drawn_ += (ch & 0xC0) != 0x80;
}

}  // namespace host
