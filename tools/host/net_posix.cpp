// orvel-host's own connections on Linux: non-blocking sockets and poll;
// the interfaces from getifaddrs.
#include <arpa/inet.h>
#include <errno.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tools/host/net.h"
#include "tools/lang/system_error.h"

namespace host {
namespace net {

namespace {

int Fd(Socket s) { return static_cast<int>(s); }

}  // namespace

bool Startup() { return true; }

// *s is set before connect is tried, so a -1 can still leave the caller a socket to close; only
// when socket() itself fails is *s left untouched.
int BeginConnect(uint32_t address, uint16_t port, Socket* s, int* error) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    *s = static_cast<Socket>(fd);
    sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return 0;
    // A non-blocking connect normally ends here; WaitConnects later tells how it went.
    if (errno == EINPROGRESS) return 1;
    *error = errno;
    return -1;
}

// The results line up with s by index. An entry of kNoSocket becomes descriptor -1, which poll
// ignores, so its done stays 0.
bool WaitConnects(const std::vector<Socket>& s, int ms, std::vector<int>* done, std::vector<int>* error) {
    std::vector<pollfd> p(s.size());
    for (size_t k = 0; k < s.size(); ++k) {
        p[k].fd = Fd(s[k]);
        p[k].events = POLLOUT;
        p[k].revents = 0;
    }
    done->assign(s.size(), 0);
    error->assign(s.size(), 0);
    const int n = poll(p.data(), p.size(), ms);
    // A signal that cuts the wait short is no failure: the caller gets true with nothing marked
    // done and can wait again.
    if (n < 0) return errno == EINTR;
    for (size_t k = 0; k < s.size(); ++k) {
        // Any event ends the connect, not just POLLOUT: poll also reports POLLERR and POLLHUP
        // unasked, and a refused connect shows up that way.
        if (!p[k].revents) continue;
        int e = 0;
        socklen_t len = sizeof e;
        // SO_ERROR holds the outcome of the connect: 0 when connected, else the error number that
        // Meaning sorts.
        getsockopt(p[k].fd, SOL_SOCKET, SO_ERROR, &e, &len);
        (*done)[k] = 1;
        (*error)[k] = e;
    }
    return true;
}

bool SendWithin(Socket s, const std::string& data, int ms) {
    size_t sent = 0;
    while (sent < data.size()) {
        pollfd p = {Fd(s), POLLOUT, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        // Without MSG_NOSIGNAL, sending to a peer that has closed would end the program with
        // SIGPIPE; with it, send fails and the result is false. A short send moves the start
        // forward by n for the next round.
        const ssize_t n = send(Fd(s), data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        if (n > 0) sent += static_cast<size_t>(n);
    }
    return true;
}

long RecvWithin(Socket s, char* buffer, size_t size, int ms, int* error) {
    pollfd p = {Fd(s), POLLIN, 0};
    const int ready = poll(&p, 1, ms);
    if (ready == 0) return -1;
    // A failed poll skips recv and keeps its own errno for *error. A recv of 0 is the peer's close
    // and is returned as it is, apart from the -1 for silence.
    const ssize_t n = ready < 0 ? -1 : recv(Fd(s), buffer, size, 0);
    if (n >= 0) return static_cast<long>(n);
    *error = errno;
    return -2;
}

void CloseSocket(Socket s) {
    if (s != kNoSocket) close(Fd(s));
}

ConnectResult Meaning(int error) {
    switch (error) {
        case ECONNREFUSED: return ConnectResult::refused;
        case ETIMEDOUT: return ConnectResult::timedOut;
        case EHOSTUNREACH:
        case ENETUNREACH: return ConnectResult::noRoute;
        default: return ConnectResult::failed;
    }
}

std::string ErrorText(int error) { return lang::SocketError(error); }

std::vector<Interface> LocalInterfaces() {
    std::vector<Interface> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // ifa_addr can be null, and the list has an entry for each address, so an interface with
        // two IPv4 addresses appears twice in the result.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask) continue;
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
        Interface n;
        n.name = i->ifa_name ? i->ifa_name : "";
        n.address = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        n.mask = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
        out.push_back(n);
    }
    freeifaddrs(list);
    return out;
}

}  // namespace net
}  // namespace host
