// Starts the peer program as a child process (Linux) and reads the port it
// listens on; the child ends with its parent.
#ifndef ORVEL_TOOLS_BENCH_PEER_PROCESS_H
#define ORVEL_TOOLS_BENCH_PEER_PROCESS_H

#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tools/bench/bench_util.h"

namespace bench {

// The constructor blocks until the child has printed its port, so Port() is valid as soon as the
// object exists; copying is deleted because the destructor signals and reaps the one child.
class PeerProcess {
  public:
    explicit PeerProcess(const std::string& exe) {
        int fds[2];
        if (pipe(fds) != 0) Die("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            execl(exe.c_str(), exe.c_str(), "--max-seconds", "600", static_cast<char*>(nullptr));
            _exit(127);
        }
        // While the parent held this write end, a child that exits without printing would leave
        // the read below waiting forever instead of seeing end of file.
        close(fds[1]);
        char line[64] = {0};
        size_t n = 0;
        // Stops at the newline, so "PORT 4711\n" yields 4711; the bound keeps the last byte zero
        // for sscanf.
        while (n + 1 < sizeof line) {
            ssize_t k = read(fds[0], line + n, 1);
            if (k <= 0 || line[n] == '\n') break;
            ++n;
        }
        close(fds[0]);
        unsigned p = 0;
        // A failed fork or execl also ends here, since the pipe then closes with nothing read.
        if (sscanf(line, "PORT %u", &p) != 1) Die("the peer did not start");
        port_ = static_cast<uint16_t>(p);
    }
    ~PeerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;
    uint16_t Port() const { return port_; }

  private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

}  // namespace bench

#endif
