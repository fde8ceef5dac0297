// The minimal acknowledging peer (Linux): listens on 127.0.0.1, reads each
// frame by its length field and answers it with one byte at once, with
// TCP_NODELAY. Worker threads wait in accept() on the one listening socket,
// so a new connection is taken by a thread that already runs, and each
// connection is served with blocking receives: nothing but the receive and
// the send lies between a frame's last byte and its acknowledgement.
#ifndef ORVEL_TOOLS_BENCH_ACK_PEER_H
#define ORVEL_TOOLS_BENCH_ACK_PEER_H

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace bench {

class AckPeer {
  public:
    explicit AckPeer(int workers = 8) : workers_(workers) {}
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
    static void Serve(int fd, std::vector<uint8_t>& buf) {
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        timeval idle = {10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
        uint8_t header[3];
        uint32_t have = 0;       // header bytes of the current frame
        uint32_t remaining = 0;  // bytes of the current frame after its header
        const uint8_t ack = 0x06;
        for (;;) {
            ssize_t got = recv(fd, buf.data(), buf.size(), 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return;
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
                    if (send(fd, &ack, 1, MSG_NOSIGNAL) != 1) return;
                    have = 0;
                }
            }
        }
    }

    int workers_;
    int ls_ = -1;
    uint16_t port_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace bench

#endif
