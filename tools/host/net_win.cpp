// orvel-host's own connections on Windows: non-blocking sockets and select
// (at most FD_SETSIZE at once); the interfaces from GetAdaptersInfo. Only
// functions that Windows XP has.
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <vector>

#include "tools/host/net.h"
#include "tools/host/text.h"
#include "tools/lang/lang.h"
#include "tools/lang/system_error.h"
#include "platform/ipv4.h"

namespace host {
namespace net {

namespace {

SOCKET S(Socket s) { return static_cast<SOCKET>(s); }

// Converts text in the system's ANSI code page, as the adapter descriptions are. The count n
// includes the terminator, so n - 1 characters are kept; a failed conversion, including text too
// long for the buffer, gives an empty string.
std::string AnsiToUtf8(const char* text) {
    wchar_t wide[512];
    const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 512);
    return n > 1 ? Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(wide), n - 1)) : std::string();
}

}  // namespace

bool Startup() {
    // The static runs WSAStartup once, on the first call, and keeps the outcome: later calls
    // return the same answer, a failure included.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// As on Linux, *s is set before connect is tried, so a -1 from connect still leaves the caller a
// socket to close.
int BeginConnect(uint32_t address, uint16_t port, Socket* s, int* error) {
    SOCKET fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd == INVALID_SOCKET) {
        *error = WSAGetLastError();
        return -1;
    }
    *s = static_cast<Socket>(fd);
    // Sockets are inheritable by default on Windows; clearing the flag keeps child processes from
    // holding the connection open after it is closed here.
    SetHandleInformation(reinterpret_cast<HANDLE>(fd), HANDLE_FLAG_INHERIT, 0);
    u_long on = 1;
    // Must come before connect, which would otherwise block for the system's own time-out.
    ioctlsocket(fd, FIONBIO, &on);
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return 0;
    const int e = WSAGetLastError();
    // Winsock reports a connect under way as WSAEWOULDBLOCK, where Linux has EINPROGRESS.
    if (e == WSAEWOULDBLOCK) return 1;
    *error = e;
    return -1;
}

bool WaitConnects(const std::vector<Socket>& s, int ms, std::vector<int>* done, std::vector<int>* error) {
    done->assign(s.size(), 0);
    error->assign(s.size(), 0);
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    // An fd_set holds at most FD_SETSIZE sockets; those beyond it are not watched and stay at done
    // 0.
    for (size_t k = 0; k < s.size() && k < FD_SETSIZE; ++k) {
        FD_SET(S(s[k]), &writable);
        // select on Windows reports a failed connect in the except set, not the write set, so
        // without this set a refused connect would look like one still under way.
        FD_SET(S(s[k]), &failed);
    }
    // Whole seconds and the rest in microseconds: 1500 ms becomes 1 s and 500000 us.
    timeval tv = {ms / 1000, (ms % 1000) * 1000};
    if (select(0, nullptr, &writable, &failed, &tv) == SOCKET_ERROR) return false;
    for (size_t k = 0; k < s.size(); ++k) {
        if (FD_ISSET(S(s[k]), &writable)) {
            (*done)[k] = 1;
        } else if (FD_ISSET(S(s[k]), &failed)) {
            // An error of 0 means connected to the caller, so a failed socket whose SO_ERROR reads
            // 0 is given WSAECONNREFUSED instead.
            int e = 0, len = sizeof e;
            getsockopt(S(s[k]), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&e), &len);
            (*done)[k] = 1;
            (*error)[k] = e ? e : WSAECONNREFUSED;
        }
    }
    return true;
}

bool SendWithin(Socket s, const std::string& data, int ms) {
    size_t sent = 0;
    while (sent < data.size()) {
        fd_set w;
        FD_ZERO(&w);
        FD_SET(S(s), &w);
        timeval tv = {ms / 1000, (ms % 1000) * 1000};
        if (select(0, nullptr, &w, nullptr, &tv) <= 0) return false;
        const int n = send(S(s), data.data() + sent, static_cast<int>(data.size() - sent), 0);
        // WSAEWOULDBLOCK only means the send buffer has no room yet, so the loop waits again with
        // sent unchanged.
        if (n == SOCKET_ERROR && WSAGetLastError() != WSAEWOULDBLOCK) return false;
        if (n > 0) sent += static_cast<size_t>(n);
    }
    return true;
}

long RecvWithin(Socket s, char* buffer, size_t size, int ms, int* error) {
    fd_set r;
    FD_ZERO(&r);
    FD_SET(S(s), &r);
    timeval tv = {ms / 1000, (ms % 1000) * 1000};
    const int ready = select(0, &r, nullptr, nullptr, &tv);
    if (ready == 0) return -1;
    // A failed select skips recv, so *error gets the code of select itself; 0 from recv is the
    // peer's close.
    const int n = ready < 0 ? SOCKET_ERROR : recv(S(s), buffer, static_cast<int>(size), 0);
    if (n >= 0) return n;
    *error = WSAGetLastError();
    return -2;
}

void CloseSocket(Socket s) {
    if (s != kNoSocket) closesocket(S(s));
}

ConnectResult Meaning(int error) {
    switch (error) {
        case WSAECONNREFUSED: return ConnectResult::refused;
        case WSAETIMEDOUT: return ConnectResult::timedOut;
        case WSAEHOSTUNREACH:
        case WSAENETUNREACH: return ConnectResult::noRoute;
        default: return ConnectResult::failed;
    }
}

std::string ErrorText(int error) { return lang::SocketError(error); }

std::vector<Interface> LocalInterfaces() {
    std::vector<Interface> out;
    ULONG size = 0;
    // The first call has no buffer and only asks for the size; any answer but
    // ERROR_BUFFER_OVERFLOW, such as no adapters, gives an empty list.
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return out;
    std::vector<unsigned char> buffer(size);
    // The list's nodes lie inside buffer, which must therefore outlive the loop.
    IP_ADAPTER_INFO* list = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    if (GetAdaptersInfo(list, &size) != NO_ERROR) return out;
    for (IP_ADAPTER_INFO* a = list; a; a = a->Next)
        for (IP_ADDR_STRING* ip = &a->IpAddressList; ip; ip = ip->Next) {
            Interface n;
            n.name = AnsiToUtf8(a->Description);
            if (!ipv4::Parse(ip->IpAddress.String, &n.address) || !ipv4::Parse(ip->IpMask.String, &n.mask) ||
                n.address == 0)
                continue;
            out.push_back(n);
        }
    return out;
}

}  // namespace net
}  // namespace host
