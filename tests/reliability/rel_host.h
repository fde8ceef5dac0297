// What the reliability tests and the fuzz harnesses add to the tests' host:
// descriptor counts and loopback ports that refuse.
#ifndef ORVEL_TESTS_RELIABILITY_REL_HOST_H
#define ORVEL_TESTS_RELIABILITY_REL_HOST_H

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host_api.h"
#include "tests/support/host_fixture.h"

namespace rel {

using u16 = std::u16string;

// The tests' one host: its connection, memory manager and component.
using Message = testhost::Diagnostic;
using Connection = testhost::TestConnection;
using Memory = testhost::TestMemory;
using Component = testhost::Host;

using testhost::IsUntouched;
using testhost::Untouched;
using testhost::Values;

inline std::string Ascii(const u16& s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

inline int OpenDescriptors() {
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    int n = 0;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n - 1;  // the directory's own descriptor
}

// The same, less the sockets bound to `port` on this side: a scale in this
// process may accept a connection only after its client has closed it (the
// kernel queues it that late) and closes its side in its own time.
inline int OpenDescriptorsExcept(uint16_t port) {
    std::vector<int> fds;
    if (DIR* d = opendir("/proc/self/fd")) {
        const int own = dirfd(d);
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' && atoi(e->d_name) != own) fds.push_back(atoi(e->d_name));
        closedir(d);
    }
    int n = 0;
    for (int fd : fds) {
        sockaddr_in sa = {};
        socklen_t len = sizeof sa;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0 &&
            sa.sin_family == AF_INET && ntohs(sa.sin_port) == port)
            continue;
        ++n;
    }
    return n;
}

inline sockaddr_in Loopback(uint16_t port = 0) {
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return sa;
}

// Connects to 127.0.0.1:port and closes at once. A server that accepts in
// order has accepted every earlier connection once it has accepted this one.
inline bool TouchPort(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in sa = Loopback(port);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    close(fd);
    return ok;
}

// A port on 127.0.0.1 that is bound but not listening: a connect to it is
// refused at once, and no other program can take it while the socket lives.
class DeadPort {
  public:
    DeadPort() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa = Loopback();
        socklen_t len = sizeof sa;
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
            port_ = ntohs(sa.sin_port);
    }
    ~DeadPort() {
        if (fd_ >= 0) close(fd_);
    }
    DeadPort(const DeadPort&) = delete;
    DeadPort& operator=(const DeadPort&) = delete;
    uint16_t port() const { return port_; }

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A listener on 127.0.0.1 that never accepts and whose queue is full: a
// connect to it gets no answer at all, as from a scale behind a switch that
// drops packets.
class FullQueue {
  public:
    FullQueue() {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa = Loopback();
        socklen_t len = sizeof sa;
        if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
            listen(listen_, 0) != 0 ||
            getsockname(listen_, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
            return;
        port_ = ntohs(sa.sin_port);
        // Fill the queue until a connect stays unanswered for 200 ms.
        for (int i = 0; i < 16 && !full_; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd < 0) break;
            fillers_.push_back(fd);
            if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) continue;
            pollfd p = {fd, POLLOUT, 0};
            full_ = errno == EINPROGRESS && poll(&p, 1, 200) == 0;
        }
    }
    ~FullQueue() {
        for (int fd : fillers_) close(fd);
        if (listen_ >= 0) close(listen_);
    }
    FullQueue(const FullQueue&) = delete;
    FullQueue& operator=(const FullQueue&) = delete;
    bool full() const { return full_; }
    uint16_t port() const { return port_; }

  private:
    int listen_ = -1;
    uint16_t port_ = 0;
    bool full_ = false;
    std::vector<int> fillers_;
};

}  // namespace rel

#endif
