// Windows Sockets 2 with overlapped operations on one event.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include "platform/os.h"

namespace os {
namespace {

int g_failSockets = 0;
int g_failEvents = 0;
// The event of the last connection closed, kept for the next one: making
// and closing an event is two system requests a connection. A post clears
// it, and a signal left over is told apart by the record's status.
void* volatile g_spareEvent = nullptr;

WSAOVERLAPPED* Overlapped(Exchange* x) { return reinterpret_cast<WSAOVERLAPPED*>(x->overlapped); }
WSABUF* Buffers(Exchange* x) { return reinterpret_cast<WSABUF*>(x->buffers); }

static_assert(sizeof(WSAOVERLAPPED) <= sizeof(Exchange::overlapped), "overlapped storage");
static_assert(sizeof(WSABUF) * kMaxSendParts <= sizeof(Exchange::buffers), "buffer storage");
static_assert(sizeof(DWORD) == sizeof(Exchange::flags), "flags word");

}  // namespace

bool NetStartup() {
    WSADATA data;
    return WSAStartup(0x0202, &data) == 0;
}

void NetCleanup() {
    if (void* e = InterlockedExchangePointer(&g_spareEvent, nullptr))
        WSACloseEvent(static_cast<WSAEVENT>(e));
    WSACleanup();
}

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

bool ConnectTcp(Socket s, uint32_t addressNetOrder, uint16_t port, uint32_t timeoutMs) {
    // The broadcast address is no scale; a connect to it is never tried.
    if (addressNetOrder == kAddrNone) {
        WSASetLastError(WSAENETUNREACH);
        return false;
    }
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = addressNetOrder;
    const SOCKET so = static_cast<SOCKET>(s);
    // A blocking connect to a scale that does not answer takes about 21 s:
    // connect without blocking and wait for the outcome within the bound.
    u_long nonBlocking = 1;
    if (ioctlsocket(so, FIONBIO, &nonBlocking) != 0) return false;
    if (connect(so, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
        const uint32_t limit = timeoutMs > kConnectFloorMs ? timeoutMs : kConnectFloorMs;
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(so, &writable);
        FD_SET(so, &failed);
        timeval tv;
        tv.tv_sec = static_cast<long>(limit / 1000);
        tv.tv_usec = static_cast<long>((limit % 1000) * 1000);
        int rc = select(0, nullptr, &writable, &failed, &tv);
        if (rc == SOCKET_ERROR) return false;
        if (rc == 0) {
            WSASetLastError(WSAETIMEDOUT);
            return false;
        }
        // A failed connect is in the failed set, with its error in SO_ERROR.
        if (FD_ISSET(so, &failed) || !FD_ISSET(so, &writable)) {
            int error = 0;
            int len = sizeof error;
            getsockopt(so, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &len);
            WSASetLastError(error ? error : WSAECONNREFUSED);
            return false;
        }
    }
    // Left non-blocking: the exchange's operations are overlapped, which the
    // mode does not change, and a look is one receive that returns at once.
    BOOL one = TRUE;
    setsockopt(so, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return true;
}

void CloseSocket(Socket s) {
    if (s != kInvalidSocket) closesocket(static_cast<SOCKET>(s));
}

void EndSending(Socket s) { shutdown(static_cast<SOCKET>(s), SD_SEND); }

uint64_t NowMicros() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    const uint64_t ticks = static_cast<uint64_t>(c.QuadPart), hz = static_cast<uint64_t>(f.QuadPart);
    return ticks / hz * 1000000u + ticks % hz * 1000000u / hz;
}

DrainOutcome DrainReceived(Socket s, uint32_t* dropped, int* error) {
    const SOCKET so = static_cast<SOCKET>(s);
    char sink[16384];
    // The socket is non-blocking: a receive returns at once with data, the
    // end, an error or WSAEWOULDBLOCK.
    for (uint32_t taken = 0; taken < kDrainLimit;) {
        int n = recv(so, sink, sizeof sink, 0);
        if (n == 0) return drainClosed;
        if (n == SOCKET_ERROR) {
            int e = WSAGetLastError();
            if (e == WSAEWOULDBLOCK) return drainEmpty;
            *error = e;
            return drainFailed;
        }
        taken += static_cast<uint32_t>(n);
        *dropped += static_cast<uint32_t>(n);
    }
    return drainEmpty;
}

namespace {

// Milliseconds since start, a GetTickCount() value. The tick wraps every
// 49.7 days; the unsigned difference stays right across one wrap, and every
// wait here is shorter than that (a time-out is at most 2^31 - 1 ms).
// (GetTickCount64 would be simpler, but Windows XP and Server 2003 lack it.)
DWORD SinceTick(DWORD start) { return GetTickCount() - start; }

// STATUS_PENDING in the record's status word: the operation is not over,
// whatever the event says.
bool StillPending(Exchange* x) { return !HasOverlappedIoCompleted(Overlapped(x)); }

// Whether the operation is over; once it is, nothing is left to cancel.
bool Over(Exchange* x) {
    if (StillPending(x)) return false;
    x->posted = false;
    return true;
}

// A post's outcome: 0 when the operation is under way or already done,
// otherwise the error number.
int Posted(Exchange* x, int rc) {
    x->pending = false;
    if (rc == SOCKET_ERROR) {
        int e = WSAGetLastError();
        if (e != WSA_IO_PENDING) return e;
        x->pending = true;
    }
    x->posted = true;
    return 0;
}

}  // namespace

bool ExchangeOpen(Exchange* x, Socket s, uint32_t) {
    *x = Exchange();
    x->socket = s;
    if (g_failEvents > 0) {
        --g_failEvents;
        WSASetLastError(WSA_NOT_ENOUGH_MEMORY);
        return false;
    }
    // One event for every operation of the connection: posting an operation
    // clears it, its completion sets it.
    WSAEVENT e = static_cast<WSAEVENT>(InterlockedExchangePointer(&g_spareEvent, nullptr));
    if (!e) e = WSACreateEvent();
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
        const DWORD limit = 1000;
        const DWORD start = GetTickCount();
        while (StillPending(x)) {
            const DWORD spent = SinceTick(start);
            if (spent >= limit) break;
            WSAResetEvent(e);
            if (!StillPending(x)) break;
            WSAWaitForMultipleEvents(1, &e, TRUE, limit - spent, FALSE);
        }
    }
    // The event goes to the next connection unless an operation that could
    // still signal it is pending; the spare it replaces is closed.
    void* e = x->event;
    if (e && !(x->posted && StillPending(x))) e = InterlockedExchangePointer(&g_spareEvent, e);
    if (e) WSACloseEvent(static_cast<WSAEVENT>(e));
    x->event = nullptr;
    x->posted = false;
}

int PostSend(Exchange* x, const SendPart* parts, int count) {
    WSABUF* b = Buffers(x);
    if (count > kMaxSendParts) count = kMaxSendParts;
    for (int i = 0; i < count; ++i) {
        b[i].len = parts[i].size;
        b[i].buf = reinterpret_cast<CHAR*>(const_cast<uint8_t*>(parts[i].data));
    }
    DWORD sent = 0;
    return Posted(x, WSASend(static_cast<SOCKET>(x->socket), b, static_cast<DWORD>(count), &sent,
                             0, Overlapped(x), nullptr));
}

int PostRecv(Exchange* x, uint8_t* data, uint32_t capacity) {
    WSABUF* b = Buffers(x);
    b->len = capacity;
    b->buf = reinterpret_cast<CHAR*>(data);
    // The flags word belongs to the pending operation, so it lives in the record.
    x->flags = 0;
    DWORD got = 0;
    return Posted(x, WSARecv(static_cast<SOCKET>(x->socket), b, 1, &got, &x->flags, Overlapped(x),
                             nullptr));
}

WaitOutcome WaitExchange(Exchange* x, uint32_t timeoutMs) {
    // An operation that completed when it was posted needs no wait.
    if (!x->pending && Over(x)) return waitDone;
    WSAEVENT e = static_cast<WSAEVENT>(x->event);
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD spent = SinceTick(start);
        DWORD left = spent < timeoutMs ? timeoutMs - spent : 0;
        DWORD rc = WSAWaitForMultipleEvents(1, &e, TRUE, left, TRUE);
        if (rc == WSA_WAIT_FAILED) return waitFailed;
        if (Over(x)) return waitDone;
        // Signalled but not over: a signal left from an earlier operation.
        // Clear it, look again, and wait for the time left. (An I/O
        // completion routine that ran during the alertable wait says nothing
        // about this operation either.)
        if (rc == WSA_WAIT_EVENT_0) {
            WSAResetEvent(e);
            if (Over(x)) return waitDone;
        }
        if (rc == WSA_WAIT_TIMEOUT || SinceTick(start) >= timeoutMs) return waitTimeout;
    }
}

bool ExchangeResult(Exchange* x, uint32_t* bytes) {
    DWORD n = 0;
    DWORD flags = 0;
    BOOL ok = WSAGetOverlappedResult(static_cast<SOCKET>(x->socket), Overlapped(x), &n, FALSE,
                                     &flags);
    *bytes = n;
    return ok != FALSE;
}

void FailNextSocketsForTesting(int count) { g_failSockets = count; }
void FailNextEventsForTesting(int count) { g_failEvents = count; }

}  // namespace os
