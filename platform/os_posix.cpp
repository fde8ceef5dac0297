// POSIX sockets with poll() standing in for Windows Sockets' overlapped
// operations.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include "platform/os.h"

namespace os {
namespace {

thread_local int t_lastError = 0;
int g_failSockets = 0;
int g_failEvents = 0;

// errno to the Windows Sockets number of the same condition, so that a
// message reads the same on every target.
int ToNetError(int e) {
    switch (e) {
        case EINTR: return 10004;
        case EBADF: return 10009;
        case EACCES: return 10013;
        case EFAULT: return 10014;
        case EINVAL: return 10022;
        case EMFILE: case ENFILE: return 10024;
        case EAGAIN: return 10035;
        case EINPROGRESS: return 10036;
        case EALREADY: return 10037;
        case ENOTSOCK: return 10038;
        case EMSGSIZE: return 10040;
        case EPROTOTYPE: return 10041;
        case EPROTONOSUPPORT: return 10043;
        case EAFNOSUPPORT: return 10047;
        case EADDRINUSE: return 10048;
        case EADDRNOTAVAIL: return 10049;
        case ENETDOWN: return 10050;
        case ENETUNREACH: return 10051;
        case ENETRESET: return 10052;
        case ECONNABORTED: return 10053;
        case ECONNRESET: return 10054;
        case ENOBUFS: case ENOMEM: return 10055;
        case EISCONN: return 10056;
        case ENOTCONN: return 10057;
        case EPIPE: case ESHUTDOWN: return 10058;
        case ETIMEDOUT: return 10060;
        case ECONNREFUSED: return 10061;
        case EHOSTDOWN: return 10064;
        case EHOSTUNREACH: return 10065;
        default: return e;
    }
}

int Fail(int e) {
    t_lastError = ToNetError(e);
    return t_lastError;
}

int64_t NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

timeval Duration(uint32_t ms) {
    timeval tv;
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return tv;
}

// Takes a receive's outcome: false when it brought nothing yet (EAGAIN, or
// EINTR) and is to be tried again or waited for.
bool TakeReceive(Exchange* x, ssize_t n) {
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
    if (n >= 0) {
        x->done = static_cast<uint32_t>(n);
    } else {
        x->failed = true;
        x->error = errno;
    }
    x->complete = true;
    return true;
}

// One step of the posted operation without blocking.
void Advance(Exchange* x) {
    const int fd = static_cast<int>(x->socket);
    if (x->sending) {
        while (x->done < x->size) {
            // The parts from the first byte not yet sent.
            iovec v[kMaxSendParts];
            int k = 0;
            uint32_t skip = x->done;
            for (int i = 0; i < x->partCount; ++i) {
                const SendPart& p = x->parts[i];
                if (skip >= p.size) {
                    skip -= p.size;
                    continue;
                }
                v[k].iov_base = const_cast<uint8_t*>(p.data + skip);
                v[k].iov_len = p.size - skip;
                skip = 0;
                ++k;
            }
            msghdr m = {};
            m.msg_iov = v;
            m.msg_iovlen = static_cast<size_t>(k);
            ssize_t n = sendmsg(fd, &m, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                x->done += static_cast<uint32_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            x->failed = true;
            x->error = n < 0 ? errno : EPIPE;
            x->complete = true;
            return;
        }
        x->complete = true;
        return;
    }
    for (;;) {
        ssize_t n = recv(fd, x->recvData, x->size, MSG_DONTWAIT);
        if (TakeReceive(x, n) || errno != EINTR) return;
    }
}

// Waits with poll() until the operation completes or the deadline passes.
WaitOutcome PollUntil(Exchange* x, int64_t deadline) {
    for (;;) {
        if (x->complete) return waitDone;
        int64_t left = deadline - NowMs();
        if (left < 0) left = 0;
        pollfd p = {static_cast<int>(x->socket), static_cast<short>(x->sending ? POLLOUT : POLLIN),
                    0};
        int rc = poll(&p, 1, static_cast<int>(left));
        if (rc < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
            return waitFailed;
        }
        if (rc > 0) {
            if (p.revents & POLLNVAL) {
                Fail(EBADF);
                return waitFailed;
            }
            Advance(x);
            if (x->complete) return waitDone;
        }
        if (left == 0) return waitTimeout;
    }
}


}  // namespace

bool NetStartup() { return true; }
void NetCleanup() {}
int LastNetError() { return t_lastError; }

Socket OpenTcpSocket() {
    if (g_failSockets > 0) {
        --g_failSockets;
        Fail(EMFILE);
        return kInvalidSocket;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        Fail(errno);
        return kInvalidSocket;
    }
    return static_cast<Socket>(fd);
}

bool ConnectTcp(Socket s, uint32_t addressNetOrder, uint16_t port, uint32_t timeoutMs) {
    // The broadcast address is no scale; a connect to it is never tried.
    if (addressNetOrder == kAddrNone) {
        Fail(ENETUNREACH);
        return false;
    }
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = addressNetOrder;
    const int fd = static_cast<int>(s);
    // A scale behind a switch that drops packets, or a full accept queue,
    // would hold a plain connect for minutes. A connect waits at most the
    // socket's send time-out and then gives up with EINPROGRESS.
    const uint32_t limit = timeoutMs > kConnectFloorMs ? timeoutMs : kConnectFloorMs;
    const int64_t deadline = NowMs() + limit;
    const timeval tv = Duration(limit);
    if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) {
        Fail(errno);
        return false;
    }
    int rc = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    if (rc < 0 && errno != EINTR) {
        Fail(errno == EINPROGRESS ? ETIMEDOUT : errno);
        return false;
    }
    if (rc < 0) {
        // Interrupted, the connect goes on: wait out what is left of the bound.
        for (;;) {
            int64_t left = deadline - NowMs();
            if (left < 0) left = 0;
            pollfd p = {fd, POLLOUT, 0};
            rc = poll(&p, 1, static_cast<int>(left));
            if (rc < 0 && errno == EINTR) continue;
            if (rc < 0) {
                Fail(errno);
                return false;
            }
            if (rc > 0) break;
            Fail(ETIMEDOUT);
            return false;
        }
        int error = 0;
        socklen_t len = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) < 0) error = errno;
        if (error) {
            Fail(error);
            return false;
        }
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

void CloseSocket(Socket s) {
    if (s != kInvalidSocket) close(static_cast<int>(s));
}

void EndSending(Socket s) { shutdown(static_cast<int>(s), SHUT_WR); }

uint64_t NowMicros() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

DrainOutcome DrainReceived(Socket s, uint32_t* dropped, int* error) {
    uint8_t sink[16384];
    for (uint32_t taken = 0; taken < kDrainLimit;) {
        ssize_t n = recv(static_cast<int>(s), sink, sizeof sink, MSG_DONTWAIT);
        if (n > 0) {
            taken += static_cast<uint32_t>(n);
            *dropped += static_cast<uint32_t>(n);
            continue;
        }
        if (n == 0) return drainClosed;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return drainEmpty;
        *error = Fail(errno);
        return drainFailed;
    }
    return drainEmpty;
}

namespace {

// Makes the socket's receive time-out timeoutMs, unless it already is (0
// there would mean for ever: a time-out of 0 is one attempt, made without
// blocking, by poll()).
void SetReceiveTimeout(Exchange* x, uint32_t timeoutMs) {
    if (x->timed && x->timedMs == timeoutMs) return;
    x->timed = false;
    if (timeoutMs == 0) return;
    const timeval tv = Duration(timeoutMs);
    x->timed = setsockopt(static_cast<int>(x->socket), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
    x->timedMs = timeoutMs;
}

}  // namespace

bool ExchangeOpen(Exchange* x, Socket s, uint32_t timeoutMs) {
    *x = Exchange();
    x->socket = s;
    if (g_failEvents > 0) {
        --g_failEvents;
        Fail(ENOMEM);
        return false;
    }
    // The wait for an answer is one blocking receive bounded by the socket's
    // own time-out, set here for the answers' bound.
    SetReceiveTimeout(x, timeoutMs);
    return true;
}

void ExchangeClose(Exchange* x) { x->socket = kInvalidSocket; }

namespace {

void Begin(Exchange* x, bool sending, uint32_t size) {
    x->sending = sending;
    x->complete = false;
    x->failed = false;
    x->error = 0;
    x->size = size;
    x->done = 0;
}

}  // namespace

int PostSend(Exchange* x, const SendPart* parts, int count) {
    uint32_t size = 0;
    x->partCount = count < kMaxSendParts ? count : kMaxSendParts;
    for (int i = 0; i < x->partCount; ++i) {
        x->parts[i] = parts[i];
        size += parts[i].size;
    }
    Begin(x, true, size);
    Advance(x);
    // A send refused before any byte went is the failure to post.
    if (x->failed && x->done == 0) return Fail(x->error);
    return 0;
}

int PostRecv(Exchange* x, uint8_t* data, uint32_t capacity) {
    Begin(x, false, capacity);
    x->recvData = data;
    // Tried by the wait: one receive when the answer is already there.
    return 0;
}

WaitOutcome WaitExchange(Exchange* x, uint32_t timeoutMs) {
    if (x->complete) return waitDone;
    const int64_t deadline = NowMs() + timeoutMs;
    if (!x->sending) SetReceiveTimeout(x, timeoutMs);
    if (!x->sending && x->timed) {
        ssize_t n = recv(static_cast<int>(x->socket), x->recvData, x->size, 0);
        if (TakeReceive(x, n)) return waitDone;
        // EAGAIN: the socket's time-out ran out. Interrupted: wait out what
        // is left of it.
        if (errno != EINTR) return waitTimeout;
    }
    return PollUntil(x, deadline);
}

bool ExchangeResult(Exchange* x, uint32_t* bytes) {
    *bytes = x->done;
    if (!x->complete) {
        Fail(EINPROGRESS);
        return false;
    }
    if (x->failed) {
        Fail(x->error);
        return false;
    }
    return true;
}

void FailNextSocketsForTesting(int count) { g_failSockets = count; }
void FailNextEventsForTesting(int count) { g_failEvents = count; }

}  // namespace os
