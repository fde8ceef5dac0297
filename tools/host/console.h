// The terminal: output from every thread, the one-line status below it,
// and Ctrl-C.
#ifndef ORVEL_TOOLS_HOST_CONSOLE_H
#define ORVEL_TOOLS_HOST_CONSOLE_H

#include <stddef.h>
#include <stdio.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace host {

typedef std::chrono::steady_clock Clock;

long long MsSince(Clock::time_point t);

// From now on Ctrl-C (Ctrl-Break on Windows) only sets a flag that
// Interrupted() reads; the main thread reports and exits.
void CatchInterrupt();
bool Interrupted();

// Output from all threads. On a terminal's stderr it keeps a one-line
// status below the other lines, made afresh from the counts each time it
// is drawn. With --json the readable lines all go to stderr; warnings and
// errors are also kept for the JSON result.
class Console {
  public:
    Console(bool statusWanted, bool json);
    bool StatusOn() const { return statusOn_; }

    void Out(const std::string& line) { Write(json_ ? stderr : stdout, line); }
    void Err(const std::string& line) { Write(stderr, line); }
    void Warn(const std::string& text);
    void Error(const std::string& text);
    // The status line's text, asked for each time it is drawn; empty
    // draws none.
    void SetStatus(std::function<std::string()> source);
    void Refresh();
    void EndStatus();

    std::vector<std::string> warnings, errors;

  private:
    void Write(FILE* f, const std::string& line);
    void Clear();
    void Draw();

    std::mutex m_;
    bool statusOn_;
    bool json_;
    std::function<std::string()> source_;
    size_t drawn_ = 0;
};

}  // namespace host

#endif
