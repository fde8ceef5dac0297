// --log-file FILE: the whole run written down for support, one line per
// event with its time: the versions, the command line, each call, each
// message of the component, each answer's bytes and what was printed.
#ifndef ORVEL_TOOLS_HOST_LOGFILE_H
#define ORVEL_TOOLS_HOST_LOGFILE_H

#include <stdio.h>

#include <mutex>
#include <string>
#include <vector>

namespace host {

class LogFile {
  public:
    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Creates or replaces the file (UTF-8); false with the system's reason.
    bool Open(const std::string& path, std::string* why);
    bool IsOpen() const { return file_ != nullptr; }
    // "2026-12-25 07:03:05.123 text", each line of text on a line of its
    // own; from any thread. Nothing when the file is not open.
    void Write(const std::string& text);
    // The command line as it was given, each argument quoted when it must be.
    static std::string ShowArguments(const std::vector<std::string>& args);

  private:
    std::mutex m_;
    FILE* file_ = nullptr;
};

// The local time now as "2026-12-25 07:03:05.123".
std::string Timestamp();

}  // namespace host

#endif
