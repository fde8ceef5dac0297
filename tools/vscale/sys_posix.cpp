// The virtual scale's OS layer on Linux: BSD sockets and epoll. epoll keeps
// its interest list between waits, so a wait costs nothing per socket
// watched; poll() would set up and tear down a wait on each of them for
// every frame.
#include "tools/vscale/sys.h"

#include "tools/lang/lang.h"
#include "tools/lang/system_error.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vscale {
namespace sys {

bool NetStartup(std::string*) { return true; }

int LastError() { return errno; }
std::string ErrorText(int error) { return lang::SocketError(error); }
bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }
bool Interrupted(int error) { return error == EINTR; }
bool Refused(int error) { return error == ECONNREFUSED; }
bool WasReset(int error) { return error == ECONNRESET; }

Socket OpenTcp() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

void CloseSocket(Socket s) {
    if (s >= 0)
        close(s);
}

void Shutdown(Socket s) { shutdown(s, SHUT_RDWR); }
void ShutdownSend(Socket s) { shutdown(s, SHUT_WR); }

bool SetNonBlocking(Socket s) {
    int flags = fcntl(s, F_GETFL);
    return flags >= 0 && fcntl(s, F_SETFL, flags | O_NONBLOCK) == 0;
}

void SetNoDelay(Socket s) {
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void SetReceiveBuffer(Socket s, int bytes) { setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes); }

void AllowRebind(Socket s) {
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
}

void ResetOnClose(Socket s) {
    linger lg = {1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
}

bool Bind(Socket s, uint32_t addressNetOrder, uint16_t port) {
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = addressNetOrder;
    return bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
}

bool Listen(Socket s) { return listen(s, 128) == 0; }

uint16_t LocalPort(Socket s) {
    sockaddr_in sa = {};
    socklen_t len = sizeof sa;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

Socket Accept(Socket listening) { return accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); }

long Send(Socket s, const void* data, size_t size) { return send(s, data, size, MSG_NOSIGNAL | MSG_DONTWAIT); }

long Recv(Socket s, void* data, size_t size) { return recv(s, data, size, 0); }

int WaitReadable(Socket s, int timeoutMs) {
    pollfd p = {s, POLLIN, 0};
    int r = poll(&p, 1, timeoutMs);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

Socket ConnectLoopback(uint16_t port, int* error) {
    Socket s = OpenTcp();
    if (s < 0) {
        *error = errno;
        return kNoSocket;
    }
    SetNoDelay(s);
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
        return s;
    *error = errno;
    close(s);
    return kNoSocket;
}

bool IsLoopback(uint32_t addressNetOrder) { return (ntohl(addressNetOrder) >> 24) == 127; }

struct Poller::Impl {
    int ep = -1;
    int wakeRead = -1, wakeWrite = -1;
    epoll_event events[64];
};

namespace {
const uint64_t kWakeTag = ~0ull;  // the callers' tags never take this one
}

Poller::~Poller() { Close(); }

bool Poller::Open(std::string* error) {
    Close();
    int p[2];
    if (pipe2(p, O_NONBLOCK | O_CLOEXEC) != 0) {
        if (error)
            *error = lang::Say(lang::Msg::vsCannotStart, {lang::SocketError(errno)});
        return false;
    }
    int ep = epoll_create1(EPOLL_CLOEXEC);
    if (ep < 0) {
        if (error)
            *error = lang::Say(lang::Msg::vsCannotStart, {lang::SocketError(errno)});
        close(p[0]);
        close(p[1]);
        return false;
    }
    epoll_event ev = {};
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeTag;
    epoll_ctl(ep, EPOLL_CTL_ADD, p[0], &ev);
    impl_ = new Impl;
    impl_->ep = ep;
    impl_->wakeRead = p[0];
    impl_->wakeWrite = p[1];
    return true;
}

void Poller::Close() {
    if (!impl_)
        return;
    close(impl_->wakeRead);
    close(impl_->wakeWrite);
    close(impl_->ep);
    delete impl_;
    impl_ = nullptr;
}

void Poller::Wake() {
    char b = 1;
    if (impl_ && write(impl_->wakeWrite, &b, 1) < 0) {
        // The pipe is full: the thread is awake anyway.
    }
}

bool Poller::Add(Socket s, uint64_t tag) {
    epoll_event ev = {};
    ev.events = EPOLLIN;
    ev.data.u64 = tag;
    if (epoll_ctl(impl_->ep, EPOLL_CTL_ADD, s, &ev) == 0)
        return true;
    return errno == EEXIST && epoll_ctl(impl_->ep, EPOLL_CTL_MOD, s, &ev) == 0;
}

void Poller::WatchOut(Socket s, uint64_t tag, bool out) {
    epoll_event ev = {};
    ev.events = out ? EPOLLIN | EPOLLOUT : EPOLLIN;
    ev.data.u64 = tag;
    epoll_ctl(impl_->ep, EPOLL_CTL_MOD, s, &ev);
}

// Closing a socket takes it out of the epoll set.
void Poller::Remove(Socket) {}

void Poller::Ignore(Socket s) { epoll_ctl(impl_->ep, EPOLL_CTL_DEL, s, nullptr); }

int Poller::Wait(std::vector<uint64_t>& ready, int timeoutMs) {
    ready.clear();
    int r = epoll_wait(impl_->ep, impl_->events, 64, timeoutMs);
    if (r < 0)
        return errno == EINTR ? 0 : -1;
    for (int i = 0; i < r; i++) {
        const epoll_event& e = impl_->events[i];
        const uint64_t tag = e.data.u64;  // a copy: the struct is packed
        if (tag == kWakeTag) {
            char buf[64];
            while (read(impl_->wakeRead, buf, sizeof buf) > 0) {
            }
        } else if (e.events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
            ready.push_back(tag);
        }
    }
    return static_cast<int>(ready.size());
}

bool WriteFileReplacing(const std::string& path, const std::string& text, std::string* error) {
    std::string tmp = path + ".tmp";
    FILE* f = fopen(tmp.c_str(), "wb");
    bool ok = f && fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f && fclose(f) != 0)
        ok = false;
    if (ok && rename(tmp.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok) {
        if (error)
            *error = path + ": " + lang::FileError(errno);
        unlink(tmp.c_str());
    }
    return ok;
}

namespace {
volatile sig_atomic_t* g_stopFlag = nullptr;
void OnSignal(int) { *g_stopFlag = 1; }
}  // namespace

void CatchStop(volatile sig_atomic_t* flag) {
    g_stopFlag = flag;
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

}  // namespace sys
}  // namespace vscale
