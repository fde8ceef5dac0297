// What the reliability tests and the fuzz harnesses add to the tests' host:
// variants whose strings live as long as their pool, descriptor counts and
// loopback ports that refuse.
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

#include <deque>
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

// A result variant that shows whether anything wrote it: vt VTYPE_NULL and
// every other byte 0xAB.
inline tVariant Untouched() {
    tVariant v;
    memset(&v, 0xAB, sizeof v);
    v.vt = VTYPE_NULL;
    return v;
}
inline bool IsUntouched(const tVariant& v) {
    tVariant u = Untouched();
    return memcmp(&u, &v, sizeof v) == 0;
}

// Variants with zeroed bytes beyond the value; string memory is owned here.
class Pool {
  public:
    static tVariant Zero() {
        tVariant v;
        memset(&v, 0, sizeof v);
        return v;
    }
    static tVariant I4(int32_t x) {
        tVariant v = Zero();
        v.vt = VTYPE_I4;
        v.lVal = x;
        return v;
    }
    static tVariant Bool(bool b) {
        tVariant v = Zero();
        v.vt = VTYPE_BOOL;
        v.bVal = b;
        return v;
    }
    static tVariant Date(int year, int month, int day, int hour, int minute, int second) {
        tVariant v = Zero();
        v.vt = VTYPE_TM;
        v.tmVal.tm_year = year - 1900;
        v.tmVal.tm_mon = month - 1;
        v.tmVal.tm_mday = day;
        v.tmVal.tm_hour = hour;
        v.tmVal.tm_min = minute;
        v.tmVal.tm_sec = second;
        return v;
    }
    // The string sits one unit into its buffer, so the low 16 bits of its
    // address (what a number argument reads from it) are never 0; the units
    // are followed by a terminator that wstrLen does not count.
    tVariant Wide(const u16& s) {
        wide_.emplace_back(s.size() + 2, u'\0');
        std::vector<WCHAR_T>& b = wide_.back();
        if (!s.empty()) memcpy(&b[1], s.data(), s.size() * sizeof(WCHAR_T));
        tVariant v = Zero();
        v.vt = VTYPE_PWSTR;
        v.pwstrVal = &b[1];
        v.wstrLen = static_cast<uint32_t>(s.size());
        return v;
    }
    // The same for a narrow string: one byte in, so its address is odd.
    tVariant Narrow(const std::string& s) {
        narrow_.emplace_back(s.size() + 2, '\0');
        std::vector<char>& b = narrow_.back();
        if (!s.empty()) memcpy(&b[1], s.data(), s.size());
        tVariant v = Zero();
        v.vt = VTYPE_PSTR;
        v.pstrVal = &b[1];
        v.strLen = static_cast<uint32_t>(s.size());
        return v;
    }
    void Clear() {
        wide_.clear();
        narrow_.clear();
    }

  private:
    std::deque<std::vector<WCHAR_T>> wide_;
    std::deque<std::vector<char>> narrow_;
};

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
