// The baseline client: plain sockets to 127.0.0.1, TCP_NODELAY, one frame
// then one acknowledgement. Two ways to do the exchange: the plainest one
// (blocking send and recv) and one with the same system calls the
// component's OS layer makes, to tell the cost of that mechanism apart from
// the component's own work.
#ifndef ORVEL_TOOLS_BENCH_RAW_CLIENT_H
#define ORVEL_TOOLS_BENCH_RAW_CLIENT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace bench {

#if defined(_WIN32)
typedef SOCKET Sock;
const Sock kNoSock = INVALID_SOCKET;
#else
typedef int Sock;
const Sock kNoSock = -1;
#endif

inline bool NetInit() {
#if defined(_WIN32)
    WSADATA d;
    return WSAStartup(0x0202, &d) == 0;
#else
    return true;
#endif
}

inline void CloseSock(Sock s) {
    if (s == kNoSock) return;
#if defined(_WIN32)
    closesocket(s);
#else
    close(s);
#endif
}

// Connected to 127.0.0.1:port with Nagle's algorithm off, or kNoSock.
inline Sock ConnectLoopback(uint16_t port) {
    Sock s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == kNoSock) return kNoSock;
    sockaddr_in sa;
    memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        CloseSock(s);
        return kNoSock;
    }
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return s;
}

// Blocking send of every byte, then one receive of at most 10 bytes.
inline bool PlainExchange(Sock s, const uint8_t* data, size_t n) {
    size_t done = 0;
    while (done < n) {
#if defined(_WIN32)
        int k = send(s, reinterpret_cast<const char*>(data + done), static_cast<int>(n - done), 0);
#else
        ssize_t k = send(s, data + done, n - done, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
#endif
        if (k <= 0) return false;
        done += static_cast<size_t>(k);
    }
    char ack[10];
#if defined(_WIN32)
    int got = recv(s, ack, sizeof ack, 0);
#else
    ssize_t got;
    do got = recv(s, ack, sizeof ack, 0);
    while (got < 0 && errno == EINTR);
#endif
    return got > 0;
}

// A look for earlier bytes: what has arrived is read and dropped without
// waiting. Linux: a non-blocking receive, as the component makes it;
// Windows: select with no wait, then a receive when something is there (the
// component's socket is non-blocking, so its look is one receive; a
// blocking socket has no cheaper one). False when the peer has closed or
// failed.
inline bool Look(Sock s) {
    char sink[16384];
    for (int rounds = 0; rounds < 64; ++rounds) {
#if defined(_WIN32)
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        timeval now = {0, 0};
        if (select(0, &readable, nullptr, nullptr, &now) == 0) return true;
        int got = recv(s, sink, sizeof sink, 0);
#else
        ssize_t got = recv(s, sink, sizeof sink, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
#endif
        if (got <= 0) return false;
    }
    return true;
}

// The close that waits for the peer: our sending side ends, and what comes
// is read and dropped until the peer's end of the stream (or an error).
inline void EndAndDrain(Sock s) {
#if defined(_WIN32)
    shutdown(s, SD_SEND);
#else
    shutdown(s, SHUT_WR);
#endif
    char sink[4096];
    for (int rounds = 0; rounds < 1 << 16; ++rounds) {
#if defined(_WIN32)
        int got = recv(s, sink, sizeof sink, 0);
#else
        ssize_t got = recv(s, sink, sizeof sink, 0);
        if (got < 0 && errno == EINTR) continue;
#endif
        if (got <= 0) return;
    }
}

// The same exchange through the calls the component's OS layer uses:
// Linux: non-blocking send and recv with poll() for the waits;
// Windows: overlapped WSASend/WSARecv on one event per frame,
// WSAWaitForMultipleEvents and WSAGetOverlappedResult.
inline bool MechanismExchange(Sock s, const uint8_t* data, size_t n) {
#if defined(_WIN32)
    WSAEVENT e = WSACreateEvent();
    if (e == WSA_INVALID_EVENT) return false;
    WSAOVERLAPPED ov;
    memset(&ov, 0, sizeof ov);
    ov.hEvent = e;
    WSABUF b;
    b.len = static_cast<ULONG>(n);
    b.buf = reinterpret_cast<CHAR*>(const_cast<uint8_t*>(data));
    DWORD count = 0, flags = 0;
    bool ok = false;
    if (WSASend(s, &b, 1, &count, 0, &ov, nullptr) == 0 || WSAGetLastError() == WSA_IO_PENDING) {
        DWORD w = WSAWaitForMultipleEvents(1, &e, TRUE, 5000, TRUE);
        if (w != WSA_WAIT_FAILED && w != WSA_WAIT_TIMEOUT &&
            WSAGetOverlappedResult(s, &ov, &count, FALSE, &flags)) {
            WSAResetEvent(e);
            char ack[10];
            b.len = sizeof ack;
            b.buf = ack;
            flags = 0;
            if (WSARecv(s, &b, 1, &count, &flags, &ov, nullptr) == 0 ||
                WSAGetLastError() == WSA_IO_PENDING) {
                w = WSAWaitForMultipleEvents(1, &e, TRUE, 5000, TRUE);
                ok = w != WSA_WAIT_FAILED && w != WSA_WAIT_TIMEOUT &&
                     WSAGetOverlappedResult(s, &ov, &count, FALSE, &flags) && count > 0;
            }
        }
    }
    WSACloseEvent(e);
    return ok;
#else
    size_t done = 0;
    while (done < n) {
        ssize_t k = send(s, data + done, n - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (k > 0) {
            done += static_cast<size_t>(k);
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p = {s, POLLOUT, 0};
            if (poll(&p, 1, 5000) <= 0) return false;
            continue;
        }
        return false;
    }
    // The receive is tried once when it is posted, then after each poll().
    for (int rounds = 0; rounds < 1000; ++rounds) {
        char ack[10];
        ssize_t got = recv(s, ack, sizeof ack, MSG_DONTWAIT);
        if (got > 0) return true;
        if (got == 0 || (errno != EAGAIN && errno != EINTR)) return false;
        pollfd p = {s, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) return false;
    }
    return false;
#endif
}

// The frames of an upload of items records in batches of batch: the same
// sizes and headers the component sends (record bytes zero, CRC not set:
// the peer reads only the length).
struct FrameSet {
    std::vector<std::vector<uint8_t>> frames;
};

inline void WriteHeader(uint8_t* f, uint32_t records, uint16_t recordSize, uint16_t command) {
    const uint32_t n = 17 + records * recordSize;
    memset(f, 0, 15);
    f[0] = 0x02;
    f[1] = static_cast<uint8_t>(n - 9);
    f[2] = static_cast<uint8_t>((n - 9) >> 8);
    f[3] = static_cast<uint8_t>(records);
    f[4] = static_cast<uint8_t>(records >> 8);
    f[5] = static_cast<uint8_t>(recordSize);
    f[6] = static_cast<uint8_t>(recordSize >> 8);
    f[8] = static_cast<uint8_t>(command);
}

inline std::vector<uint8_t> MakeFrame(uint32_t records, uint16_t recordSize, uint16_t command) {
    std::vector<uint8_t> f(17 + records * recordSize, 0);
    WriteHeader(f.data(), records, recordSize, command);
    return f;
}

inline FrameSet UploadFrames(uint32_t items, uint32_t batch) {
    FrameSet s;
    for (uint32_t start = 0; start < items; start += batch) {
        uint32_t n = items - start < batch ? items - start : batch;
        s.frames.push_back(MakeFrame(n, 100, 207));
    }
    return s;
}

// The upload as the component holds it: every 100-byte record prebuilt, back
// to back in one table of the component's size, and one frame buffer; each
// frame is its header, one copy of its records from the table, and two CRC
// bytes. Against the prebuilt frames of FrameSet this adds the component's
// memory traffic (a 200 KB table read once per upload, a 64 KB buffer
// written per frame) without its other work.
class RecordTable {
  public:
    explicit RecordTable(uint32_t items)
        : items_(items), records_(static_cast<size_t>(items) * 100), frame_(17 + 655 * 100) {
        for (size_t i = 0; i < records_.size(); ++i)
            records_[i] = static_cast<uint8_t>(0x20 + (i * 7 + i / 100) % 0x5F);
    }
    uint32_t Items() const { return items_; }
    // Frame of the records [start, start + n); its size.
    size_t Build(uint32_t start, uint32_t n) {
        uint8_t* f = frame_.data();
        WriteHeader(f, n, 100, 207);
        memcpy(f + 15, records_.data() + static_cast<size_t>(start) * 100, static_cast<size_t>(n) * 100);
        f[15 + n * 100] = 0;
        f[16 + n * 100] = 0;
        return 17 + static_cast<size_t>(n) * 100;
    }
    const uint8_t* Frame() const { return frame_.data(); }

  private:
    uint32_t items_;
    std::vector<uint8_t> records_;
    std::vector<uint8_t> frame_;
};

}  // namespace bench

#endif
