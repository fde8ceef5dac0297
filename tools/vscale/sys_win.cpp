// The virtual scale's OS layer on Windows: Windows Sockets 2 and WSAPoll.
// The wake-up is a UDP socket on 127.0.0.1 connected to itself, since
// WSAPoll waits on sockets only.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0600  // WSAPoll and inet_pton
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <stdio.h>

#include "tools/vscale/sys.h"

namespace vscale {
namespace sys {
namespace {

SOCKET S(Socket s) { return static_cast<SOCKET>(s); }

// The errors a user of the scale meets, in words; others by number.
const struct {
    int code;
    const char* text;
} kErrors[] = {
    {WSAEADDRINUSE, "address already in use"},
    {WSAEADDRNOTAVAIL, "address not available on this computer"},
    {WSAEACCES, "permission denied"},
    {WSAECONNREFUSED, "connection refused"},
    {WSAECONNRESET, "connection reset by peer"},
    {WSAECONNABORTED, "connection aborted"},
    {WSAEMFILE, "too many open sockets"},
    {WSAENOBUFS, "no buffer space available"},
    {WSAETIMEDOUT, "timed out"},
    {WSANOTINITIALISED, "Windows Sockets not started"},
};

}  // namespace

bool NetStartup(std::string* error) {
    // Started once and left running until the process ends.
    static const int result = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (result != 0 && error)
        *error = "Windows Sockets 2.2: " + ErrorText(result);
    return result == 0;
}

int LastError() { return WSAGetLastError(); }

std::string ErrorText(int error) {
    for (const auto& e : kErrors)
        if (e.code == error)
            return e.text;
    return "socket error " + std::to_string(error);
}

bool WouldBlock(int error) { return error == WSAEWOULDBLOCK; }
bool Interrupted(int error) { return error == WSAEINTR; }
bool Refused(int error) { return error == WSAECONNREFUSED; }
bool WasReset(int error) { return error == WSAECONNRESET || error == WSAECONNABORTED; }

Socket OpenTcp() {
    SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    return s == INVALID_SOCKET ? kNoSocket : static_cast<Socket>(s);
}

void CloseSocket(Socket s) {
    if (s != kNoSocket)
        closesocket(S(s));
}

void Shutdown(Socket s) { shutdown(S(s), SD_BOTH); }
void ShutdownSend(Socket s) { shutdown(S(s), SD_SEND); }

bool SetNonBlocking(Socket s) {
    u_long on = 1;
    return ioctlsocket(S(s), FIONBIO, &on) == 0;
}

void SetNoDelay(Socket s) {
    BOOL one = TRUE;
    setsockopt(S(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}

void SetReceiveBuffer(Socket s, int bytes) {
    setsockopt(S(s), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

// Windows binds a port again while connections accepted on it live without
// any option; SO_REUSEADDR there would let another program take a port
// that is listening. Exclusive use keeps it ours.
void AllowRebind(Socket s) {
    BOOL one = TRUE;
    setsockopt(S(s), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
}

void ResetOnClose(Socket s) {
    linger lg = {1, 0};
    setsockopt(S(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&lg), sizeof lg);
}

bool Bind(Socket s, uint32_t addressNetOrder, uint16_t port) {
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = addressNetOrder;
    return bind(S(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
}

bool Listen(Socket s) { return listen(S(s), 128) == 0; }

uint16_t LocalPort(Socket s) {
    sockaddr_in sa = {};
    int len = sizeof sa;
    if (getsockname(S(s), reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

Socket Accept(Socket listening) {
    SOCKET s = accept(S(listening), nullptr, nullptr);
    if (s == INVALID_SOCKET)
        return kNoSocket;
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    SetNonBlocking(static_cast<Socket>(s));
    return static_cast<Socket>(s);
}

long Send(Socket s, const void* data, size_t size) {
    int n = size > 0x40000000 ? 0x40000000 : static_cast<int>(size);
    return send(S(s), static_cast<const char*>(data), n, 0);
}

long Recv(Socket s, void* data, size_t size) {
    int n = size > 0x40000000 ? 0x40000000 : static_cast<int>(size);
    return recv(S(s), static_cast<char*>(data), n, 0);
}

int WaitReadable(Socket s, int timeoutMs) {
    WSAPOLLFD p = {S(s), POLLRDNORM, 0};
    int r = WSAPoll(&p, 1, timeoutMs);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

Socket ConnectLoopback(uint16_t port, int* error) {
    if (!NetStartup(nullptr)) {
        *error = WSANOTINITIALISED;
        return kNoSocket;
    }
    Socket s = OpenTcp();
    if (s == kNoSocket) {
        *error = WSAGetLastError();
        return kNoSocket;
    }
    SetNoDelay(s);
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(S(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
        return s;
    *error = WSAGetLastError();
    closesocket(S(s));
    return kNoSocket;
}

bool ParseIPv4(const std::string& text, uint32_t* addressNetOrder) {
    in_addr a;
    if (inet_pton(AF_INET, text.c_str(), &a) != 1)
        return false;
    *addressNetOrder = a.s_addr;
    return true;
}

bool IsLoopback(uint32_t addressNetOrder) { return (ntohl(addressNetOrder) >> 24) == 127; }

// fds[0] is the wake-up socket; tags[i] belongs to fds[i]. A scale has a
// handful of connections, so a linear search finds them.
struct Poller::Impl {
    SOCKET wake = INVALID_SOCKET;
    std::vector<WSAPOLLFD> fds;
    std::vector<uint64_t> tags;

    size_t Find(SOCKET s) const {
        for (size_t i = 1; i < fds.size(); i++)
            if (fds[i].fd == s)
                return i;
        return 0;
    }
};

Poller::~Poller() { Close(); }

bool Poller::Open(std::string* error) {
    Close();
    if (!NetStartup(error))
        return false;
    SOCKET w = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof sa;
    u_long on = 1;
    if (w == INVALID_SOCKET || bind(w, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        getsockname(w, reinterpret_cast<sockaddr*>(&sa), &len) != 0 ||
        connect(w, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ioctlsocket(w, FIONBIO, &on) != 0) {
        if (error)
            *error = "wake-up socket: " + ErrorText(WSAGetLastError());
        if (w != INVALID_SOCKET)
            closesocket(w);
        return false;
    }
    impl_ = new Impl;
    impl_->wake = w;
    impl_->fds.push_back(WSAPOLLFD{w, POLLRDNORM, 0});
    impl_->tags.push_back(0);
    return true;
}

void Poller::Close() {
    if (!impl_)
        return;
    closesocket(impl_->wake);
    delete impl_;
    impl_ = nullptr;
}

void Poller::Wake() {
    char b = 1;
    if (impl_)
        send(impl_->wake, &b, 1, 0);  // when it does not fit, the thread is awake anyway
}

bool Poller::Add(Socket s, uint64_t tag) {
    size_t i = impl_->Find(S(s));
    if (i == 0) {
        impl_->fds.push_back(WSAPOLLFD{S(s), POLLRDNORM, 0});
        impl_->tags.push_back(tag);
    } else {
        impl_->fds[i].events = POLLRDNORM;
        impl_->tags[i] = tag;
    }
    return true;
}

void Poller::WatchOut(Socket s, uint64_t tag, bool out) {
    size_t i = impl_->Find(S(s));
    if (i != 0) {
        impl_->fds[i].events = static_cast<SHORT>(out ? POLLRDNORM | POLLWRNORM : POLLRDNORM);
        impl_->tags[i] = tag;
    }
}

void Poller::Remove(Socket s) {
    size_t i = impl_->Find(S(s));
    if (i != 0) {
        impl_->fds.erase(impl_->fds.begin() + static_cast<long>(i));
        impl_->tags.erase(impl_->tags.begin() + static_cast<long>(i));
    }
}

void Poller::Ignore(Socket s) { Remove(s); }

int Poller::Wait(std::vector<uint64_t>& ready, int timeoutMs) {
    ready.clear();
    int r = WSAPoll(impl_->fds.data(), static_cast<ULONG>(impl_->fds.size()), timeoutMs);
    if (r < 0 && WSAGetLastError() == WSAENOTSOCK) {
        // A socket was closed by another thread while watched (the listening
        // one, on a change of fault): drop it, the caller looks again.
        for (size_t i = impl_->fds.size() - 1; i > 0; i--) {
            int type = 0, len = sizeof type;
            if (getsockopt(impl_->fds[i].fd, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &len) != 0) {
                impl_->fds.erase(impl_->fds.begin() + static_cast<long>(i));
                impl_->tags.erase(impl_->tags.begin() + static_cast<long>(i));
            }
        }
        return 0;
    }
    if (r < 0)
        return WSAGetLastError() == WSAEINTR ? 0 : -1;
    if (impl_->fds[0].revents) {
        char buf[64];
        while (recv(impl_->wake, buf, sizeof buf, 0) > 0) {
        }
    }
    for (size_t i = 1; i < impl_->fds.size(); i++)
        if (impl_->fds[i].revents & (POLLRDNORM | POLLHUP | POLLERR | POLLNVAL))
            ready.push_back(impl_->tags[i]);
    return static_cast<int>(ready.size());
}

bool WriteFileReplacing(const std::string& path, const std::string& text, std::string* error) {
    std::string tmp = path + ".tmp";
    FILE* f = fopen(tmp.c_str(), "wb");
    bool ok = f && fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f && fclose(f) != 0)
        ok = false;
    // rename() does not replace an existing file on Windows.
    if (ok && !MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        ok = false;
    if (!ok) {
        if (error)
            *error = path + ": cannot write it (Windows error " + std::to_string(GetLastError()) + ")";
        DeleteFileA(tmp.c_str());
    }
    return ok;
}

namespace {

volatile sig_atomic_t* g_stopFlag = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    *g_stopFlag = 1;
    // Closing the console ends the process once this returns: give the
    // program the time to write its state first.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(2000);
    return TRUE;
}

void OnSignal(int) { *g_stopFlag = 1; }

}  // namespace

void CatchStop(volatile sig_atomic_t* flag) {
    g_stopFlag = flag;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    signal(SIGTERM, OnSignal);
    // Decoded texts are UTF-8; a console shows them so only when told.
    SetConsoleOutputCP(CP_UTF8);
}

}  // namespace sys
}  // namespace vscale
