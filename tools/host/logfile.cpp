#include "tools/host/logfile.h"

#include <errno.h>
#include <string.h>
#include <time.h>

#include <chrono>

#include "tools/host/text.h"
#include "tools/lang/system_error.h"

namespace host {

std::string Timestamp() {
    const auto now = std::chrono::system_clock::now();
    const time_t t = std::chrono::system_clock::to_time_t(now);
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    struct tm tmv;
#if defined(_WIN32)
    localtime_s(&tmv, &t);
#else
    localtime_r(&t, &tmv);
#endif
    char buf[64];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03lld", tmv.tm_year + 1900, tmv.tm_mon + 1,
             tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec, ms);
    return buf;
}

LogFile::~LogFile() {
    if (file_) fclose(file_);
}

bool LogFile::Open(const std::string& path, std::string* why) {
#if defined(_WIN32)
    std::u16string wide;
    Utf8ToUtf16(path, &wide);
    file_ = _wfopen(reinterpret_cast<const wchar_t*>(wide.c_str()), L"wb");
#else
    file_ = fopen(path.c_str(), "wb");
#endif
    if (!file_) *why = lang::FileError(errno);
    return file_ != nullptr;
}

void LogFile::Write(const std::string& text) {
    if (!file_) return;
    const std::string stamp = Timestamp();
    std::lock_guard<std::mutex> lock(m_);
    size_t pos = 0;
    do {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        fprintf(file_, "%s %.*s\n", stamp.c_str(), static_cast<int>(end - pos), text.data() + pos);
        pos = end + 1;
    } while (pos < text.size());
    fflush(file_);  // what is written survives a crash or Ctrl-C
}

std::string LogFile::ShowArguments(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) {
        const bool plain = !a.empty() && a.find_first_of(" \t\"'") == std::string::npos;
        std::string q = "\"";
        for (char c : a) q += c == '"' ? std::string("\\\"") : std::string(1, c);
        s += (s.empty() ? "" : " ") + (plain ? a : q + "\"");
    }
    return s;
}

}  // namespace host
