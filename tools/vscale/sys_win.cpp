// The virtual scale's OS layer on Windows: Windows Sockets 2 and select(),
// as Windows XP and Server 2003 have them (WSAPoll and inet_pton came with
// Vista). The wake-up is a UDP socket on 127.0.0.1 connected to itself,
// since select waits on sockets only.
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0501
#endif
// The sockets one wait can watch: the wake-up, the listener and every
// connection. Windows' fd_set is a counted array of this many sockets.
#define FD_SETSIZE 1024
#include <winsock2.h>
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include "tools/vscale/sys.h"

#include "tools/lang/lang.h"
#include "tools/lang/system_error.h"

namespace vscale {
namespace sys {
namespace {

SOCKET S(Socket s) { return static_cast<SOCKET>(s); }

// A socket that child processes do not inherit. Windows before 7 SP1 refuses
// the flag that says so at creation (WSAEINVAL); there the handle is marked
// right after.
SOCKET NewSocket(int type, int protocol) {
    SOCKET s = WSASocketW(AF_INET, type, protocol, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET && WSAGetLastError() == WSAEINVAL) {
        s = WSASocketW(AF_INET, type, protocol, nullptr, 0, 0);
        if (s != INVALID_SOCKET)
            SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    }
    return s;
}

// select's time-out: none for -1 (no limit).
timeval* TimeOut(int timeoutMs, timeval* tv) {
    if (timeoutMs < 0)
        return nullptr;
    tv->tv_sec = timeoutMs / 1000;
    tv->tv_usec = timeoutMs % 1000 * 1000;
    return tv;
}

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

std::string ErrorText(int error) { return lang::SocketError(error); }

bool WouldBlock(int error) { return error == WSAEWOULDBLOCK; }
bool Interrupted(int error) { return error == WSAEINTR; }
bool Refused(int error) { return error == WSAECONNREFUSED; }
bool WasReset(int error) { return error == WSAECONNRESET || error == WSAECONNABORTED; }

Socket OpenTcp() {
    SOCKET s = NewSocket(SOCK_STREAM, IPPROTO_TCP);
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
    fd_set set;
    set.fd_count = 1;
    set.fd_array[0] = S(s);
    timeval tv;
    int r = select(0, &set, nullptr, nullptr, TimeOut(timeoutMs, &tv));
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

bool IsLoopback(uint32_t addressNetOrder) { return (ntohl(addressNetOrder) >> 24) == 127; }

// watched[0] is the wake-up socket. A scale has a handful of connections,
// so a linear search finds them.
struct Poller::Impl {
    struct Watched {
        SOCKET s;
        uint64_t tag;
        bool out;  // for room to send too
    };
    SOCKET wake = INVALID_SOCKET;
    std::vector<Watched> watched;
    fd_set readable, writable;  // filled for each wait, and by it

    size_t Find(SOCKET s) const {
        for (size_t i = 1; i < watched.size(); i++)
            if (watched[i].s == s)
                return i;
        return 0;
    }
};

Poller::~Poller() { Close(); }

bool Poller::Open(std::string* error) {
    Close();
    if (!NetStartup(error))
        return false;
    SOCKET w = NewSocket(SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof sa;
    u_long on = 1;
    if (w == INVALID_SOCKET || bind(w, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        getsockname(w, reinterpret_cast<sockaddr*>(&sa), &len) != 0 ||
        connect(w, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ioctlsocket(w, FIONBIO, &on) != 0) {
        if (error)
            *error = lang::Say(lang::Msg::vsCannotStart, {ErrorText(WSAGetLastError())});
        if (w != INVALID_SOCKET)
            closesocket(w);
        return false;
    }
    impl_ = new Impl;
    impl_->wake = w;
    impl_->watched.push_back({w, 0, false});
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
    if (i != 0) {
        impl_->watched[i] = {S(s), tag, false};
        return true;
    }
    if (impl_->watched.size() >= FD_SETSIZE)
        return false;
    impl_->watched.push_back({S(s), tag, false});
    return true;
}

void Poller::WatchOut(Socket s, uint64_t tag, bool out) {
    size_t i = impl_->Find(S(s));
    if (i != 0)
        impl_->watched[i] = {S(s), tag, out};
}

void Poller::Remove(Socket s) {
    size_t i = impl_->Find(S(s));
    if (i != 0)
        impl_->watched.erase(impl_->watched.begin() + static_cast<long>(i));
}

void Poller::Ignore(Socket s) { Remove(s); }

int Poller::Wait(std::vector<uint64_t>& ready, int timeoutMs) {
    ready.clear();
    Impl& m = *impl_;
    m.readable.fd_count = 0;
    m.writable.fd_count = 0;
    for (const Impl::Watched& w : m.watched) {
        m.readable.fd_array[m.readable.fd_count++] = w.s;
        if (w.out)
            m.writable.fd_array[m.writable.fd_count++] = w.s;
    }
    timeval tv;
    int r = select(0, &m.readable, m.writable.fd_count ? &m.writable : nullptr, nullptr, TimeOut(timeoutMs, &tv));
    if (r < 0 && WSAGetLastError() == WSAENOTSOCK) {
        // A socket was closed by another thread while watched (the listening
        // one, on a change of fault): drop it, the caller looks again.
        for (size_t i = m.watched.size() - 1; i > 0; i--) {
            int type = 0, len = sizeof type;
            if (getsockopt(m.watched[i].s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &len) != 0)
                m.watched.erase(m.watched.begin() + static_cast<long>(i));
        }
        return 0;
    }
    if (r < 0)
        return WSAGetLastError() == WSAEINTR ? 0 : -1;
    // select leaves in each set only the sockets that are ready; an end of
    // the stream or an error counts as readable.
    for (u_int k = 0; k < m.readable.fd_count; k++) {
        SOCKET s = m.readable.fd_array[k];
        if (s == m.wake) {
            char buf[64];
            while (recv(m.wake, buf, sizeof buf, 0) > 0) {
            }
        } else if (size_t i = m.Find(s)) {
            ready.push_back(m.watched[i].tag);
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
    // rename() does not replace an existing file on Windows.
    if (ok && !MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        ok = false;
    if (!ok) {
        if (error)
            *error = path + ": " + lang::Say(lang::Msg::sysErrorOther, {std::to_string(GetLastError())});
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
}

}  // namespace sys
}  // namespace vscale
