// The minimal acknowledging peer (Linux): listens on 127.0.0.1, reads each
// frame by its length field and answers it with one byte, with TCP_NODELAY.
// Worker threads wait in accept() on the one listening socket, so a new
// connection is taken by a thread that already runs, and each connection is
// served with blocking receives: nothing but the receive and the send lies
// between a frame's last byte and its acknowledgement.
//
// With a delay (the network model) the thread of the connection sleeps to
// an absolute deadline: the delay after the kernel took in the segment with
// the frame's last byte (SO_TIMESTAMPNS, CLOCK_REALTIME), so the peer's own
// wake-up from its receive is inside the delay, not added to it. The sleep
// has a timer slack of 1 ns and ends spinUs before the deadline, the rest is
// spent reading the clock. How late each acknowledgement leaves, and how long
// after the arrival the peer saw the bytes, go into histograms so that the
// run can say how exact the delay was.
#ifndef ORVEL_TOOLS_BENCH_ACK_PEER_H
#define ORVEL_TOOLS_BENCH_ACK_PEER_H

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdint.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace bench {

// Times from 0 in steps of 0.1 us up to 1 ms, the rest in the last one.
class Lateness {
  public:
    static const int kSteps = 10000;
    void Add(int64_t ns) {
        int64_t i = ns < 0 ? 0 : ns / 100;
        steps_[i < kSteps ? i : kSteps].fetch_add(1, std::memory_order_relaxed);
        int64_t m = max_.load(std::memory_order_relaxed);
        while (ns > m && !max_.compare_exchange_weak(m, ns, std::memory_order_relaxed)) {
        }
    }
    uint64_t Count() const {
        uint64_t n = 0;
        for (const auto& s : steps_) n += s.load(std::memory_order_relaxed);
        return n;
    }
    // The q-quantile (0..1) in microseconds, at the upper edge of its step.
    double QuantileUs(double q) const {
        const uint64_t n = Count();
        if (n == 0) return 0;
        const uint64_t want = static_cast<uint64_t>(q * static_cast<double>(n - 1)) + 1;
        uint64_t seen = 0;
        for (int i = 0; i <= kSteps; ++i) {
            seen += steps_[i].load(std::memory_order_relaxed);
            if (seen >= want) return (i + 1) * 0.1;
        }
        return kSteps * 0.1;
    }
    double MaxUs() const { return static_cast<double>(max_.load()) / 1e3; }

  private:
    std::atomic<uint64_t> steps_[kSteps + 1] = {};
    std::atomic<int64_t> max_{0};
};

class AckPeer {
  public:
    explicit AckPeer(int workers = 8, int64_t delayNs = 0, int64_t spinNs = 0)
        : workers_(workers), delayNs_(delayNs), spinNs_(spinNs) {}
    ~AckPeer() { Stop(); }
    AckPeer(const AckPeer&) = delete;
    AckPeer& operator=(const AckPeer&) = delete;

    // Listens on 127.0.0.1:port (0 picks one); false when it cannot.
    bool Start(uint16_t port = 0) {
        ls_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(ls_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in sa;
        memset(&sa, 0, sizeof sa);
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(ls_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(ls_, 128) != 0)
            return false;
        socklen_t len = sizeof sa;
        getsockname(ls_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
        for (int i = 0; i < workers_; ++i) threads_.emplace_back([this] { Work(); });
        return true;
    }

    uint16_t Port() const { return port_; }
    const Lateness& Late() const { return late_; }
    const Lateness& Lag() const { return lag_; }

    void Stop() {
        if (ls_ < 0) return;
        shutdown(ls_, SHUT_RDWR);  // wakes the workers in accept()
        for (std::thread& t : threads_) t.join();
        threads_.clear();
        close(ls_);
        ls_ = -1;
    }

  private:
    void Work() {
        if (delayNs_ > 0) prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
        std::vector<uint8_t> buf(256 * 1024);
        for (;;) {
            int fd = accept4(ls_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;
            }
            Serve(fd, buf);
            close(fd);
        }
    }

    // Until the client closes, the connection fails, or 10 silent seconds.
    void Serve(int fd, std::vector<uint8_t>& buf) {
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval idle = {10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
        if (delayNs_ > 0) setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
        char control[CMSG_SPACE(sizeof(timespec))];
        uint8_t header[3];
        uint32_t have = 0;       // header bytes of the current frame
        uint32_t remaining = 0;  // bytes of the current frame after its header
        const uint8_t ack = 0x06;
        for (;;) {
            iovec io = {buf.data(), buf.size()};
            msghdr m = {};
            m.msg_iov = &io;
            m.msg_iovlen = 1;
            m.msg_control = control;
            m.msg_controllen = sizeof control;
            ssize_t got = recvmsg(fd, &m, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return;
            int64_t last = 0;  // when the last byte read arrived, ns
            if (delayNs_ > 0) last = Arrival(m);
            for (ssize_t pos = 0; pos < got;) {
                if (have < 3) {
                    header[have++] = buf[static_cast<size_t>(pos++)];
                    if (have == 3) remaining = (header[1] | (header[2] << 8)) + 9u - 3u;
                    continue;
                }
                const uint32_t left = static_cast<uint32_t>(got - pos);
                const uint32_t take = left < remaining ? left : remaining;
                pos += take;
                remaining -= take;
                if (remaining == 0) {
                    if (delayNs_ > 0) Wait(last);
                    if (send(fd, &ack, 1, MSG_NOSIGNAL) != 1) return;
                    have = 0;
                }
            }
        }
    }

    static int64_t RealNs() {
        timespec t;
        clock_gettime(CLOCK_REALTIME, &t);
        return t.tv_sec * 1000000000LL + t.tv_nsec;
    }

    // The kernel's arrival time of the data just read; now if it gave none.
    int64_t Arrival(msghdr& m) {
        const int64_t now = RealNs();
        for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
            timespec t;
            memcpy(&t, CMSG_DATA(c), sizeof t);
            const int64_t at = t.tv_sec * 1000000000LL + t.tv_nsec;
            lag_.Add(now - at);
            return at;
        }
        return now;
    }

    // Waits until the delay after from; records how late it ended.
    void Wait(int64_t from) {
        const int64_t deadline = from + delayNs_;
        const int64_t wake = deadline - spinNs_;
        timespec until = {static_cast<time_t>(wake / 1000000000LL),
                          static_cast<long>(wake % 1000000000LL)};
        while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
        int64_t now = RealNs();
        while (now < deadline) now = RealNs();
        late_.Add(now - deadline);
    }

    int workers_;
    int64_t delayNs_;
    int64_t spinNs_;
    Lateness late_;
    Lateness lag_;
    int ls_ = -1;
    uint16_t port_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace bench

#endif
