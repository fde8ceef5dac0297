// Windows Sockets 2 with overlapped operations on one event, and the
// system's own code-page conversion.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <new>

#include "platform/os.h"

namespace os {
namespace {

int g_failSockets = 0;
int g_failEvents = 0;

WSAOVERLAPPED* Overlapped(Exchange* x) { return reinterpret_cast<WSAOVERLAPPED*>(x->overlapped); }
WSABUF* Buffer(Exchange* x) { return reinterpret_cast<WSABUF*>(x->buffer); }

static_assert(sizeof(WSAOVERLAPPED) <= sizeof(Exchange::overlapped), "overlapped storage");
static_assert(sizeof(WSABUF) <= sizeof(Exchange::buffer), "buffer storage");
static_assert(sizeof(DWORD) == sizeof(Exchange::flags), "flags word");

}  // namespace

bool NetStartup() {
    WSADATA data;
    return WSAStartup(0x0202, &data) == 0;
}

void NetCleanup() { WSACleanup(); }

int LastNetError() { return WSAGetLastError(); }

Socket OpenTcpSocket() {
    if (g_failSockets > 0) {
        --g_failSockets;
        WSASetLastError(WSAEMFILE);
        return kInvalidSocket;
    }
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    return s == INVALID_SOCKET ? kInvalidSocket : static_cast<Socket>(s);
}

uint32_t ParseIPv4(const char* text) { return inet_addr(text); }

bool ConnectTcp(Socket s, uint32_t addressNetOrder, uint16_t port) {
    // The all-ones address is what bad text parses to; no connect can reach it.
    if (addressNetOrder == kAddrNone) {
        WSASetLastError(WSAENETUNREACH);
        return false;
    }
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = addressNetOrder;
    if (connect(static_cast<SOCKET>(s), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        return false;
    BOOL one = TRUE;
    setsockopt(static_cast<SOCKET>(s), IPPROTO_TCP, TCP_NODELAY,
               reinterpret_cast<const char*>(&one), sizeof one);
    return true;
}

void CloseSocket(Socket s) {
    if (s != kInvalidSocket) closesocket(static_cast<SOCKET>(s));
}

bool ExchangeOpen(Exchange* x) {
    *x = Exchange();
    if (g_failEvents > 0) {
        --g_failEvents;
        WSASetLastError(WSA_NOT_ENOUGH_MEMORY);
        return false;
    }
    WSAEVENT e = WSACreateEvent();
    if (e == WSA_INVALID_EVENT) return false;
    x->event = e;
    Overlapped(x)->hEvent = e;
    return true;
}

void ExchangeClose(Exchange* x) {
    // A closed socket cancels its pending operation; let the cancellation
    // land before the record and the buffers it writes to go away.
    if (x->event && x->posted) {
        WSAEVENT e = static_cast<WSAEVENT>(x->event);
        WSAWaitForMultipleEvents(1, &e, TRUE, 1000, FALSE);
    }
    if (x->event) WSACloseEvent(static_cast<WSAEVENT>(x->event));
    x->event = nullptr;
}

void ExchangeReset(Exchange* x) { WSAResetEvent(static_cast<WSAEVENT>(x->event)); }

int PostSend(Exchange* x, Socket s, const uint8_t* data, uint32_t size) {
    WSABUF* b = Buffer(x);
    b->len = size;
    b->buf = reinterpret_cast<CHAR*>(const_cast<uint8_t*>(data));
    DWORD sent = 0;
    if (WSASend(static_cast<SOCKET>(s), b, 1, &sent, 0, Overlapped(x), nullptr) == SOCKET_ERROR) {
        int e = WSAGetLastError();
        if (e != WSA_IO_PENDING) return e;
    }
    x->posted = true;
    return 0;
}

int PostRecv(Exchange* x, Socket s, uint8_t* data, uint32_t capacity) {
    WSABUF* b = Buffer(x);
    b->len = capacity;
    b->buf = reinterpret_cast<CHAR*>(data);
    // The flags word belongs to the pending operation, so it lives in the record.
    x->flags = 0;
    DWORD got = 0;
    if (WSARecv(static_cast<SOCKET>(s), b, 1, &got, &x->flags, Overlapped(x), nullptr) ==
        SOCKET_ERROR) {
        int e = WSAGetLastError();
        if (e != WSA_IO_PENDING) return e;
    }
    x->posted = true;
    return 0;
}

WaitOutcome WaitExchange(Exchange* x, uint32_t timeoutMs) {
    WSAEVENT e = static_cast<WSAEVENT>(x->event);
    DWORD rc = WSAWaitForMultipleEvents(1, &e, TRUE, timeoutMs, TRUE);
    if (rc == WSA_WAIT_FAILED) return waitFailed;
    if (rc == WSA_WAIT_TIMEOUT) return waitTimeout;
    // Only a signalled event says the operation is over; an I/O completion
    // routine that ran during the alertable wait does not.
    if (rc == WSA_WAIT_EVENT_0) x->posted = false;
    return waitDone;
}

bool ExchangeResult(Exchange* x, Socket s, uint32_t* bytes) {
    DWORD n = 0;
    DWORD flags = 0;
    BOOL ok = WSAGetOverlappedResult(static_cast<SOCKET>(s), Overlapped(x), &n, FALSE, &flags);
    *bytes = n;
    return ok != FALSE;
}

int ToOemText(const WCHAR_T* text, char* out, int capacity) {
    return WideCharToMultiByte(CP_OEMCP, 0, reinterpret_cast<LPCWCH>(text), -1, out, capacity,
                               nullptr, nullptr);
}

char* NewAnsiText(const WCHAR_T* text) {
    LPCWCH w = reinterpret_cast<LPCWCH>(text);
    int n = WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) n = 1;
    char* out = new (std::nothrow) char[n];
    if (!out) return nullptr;
    out[0] = 0;
    WideCharToMultiByte(CP_ACP, 0, w, -1, out, n, nullptr, nullptr);
    return out;
}

void FailNextSocketsForTesting(int count) { g_failSockets = count; }
void FailNextEventsForTesting(int count) { g_failEvents = count; }

}  // namespace os
