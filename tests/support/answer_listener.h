// A TCP listener for the host's tests (Linux): each connection gets `answer`
// after what comes first is read, then is closed; an empty answer listens
// and never accepts. It ends with the test.
#ifndef ORVEL_TESTS_SUPPORT_ANSWER_LISTENER_H
#define ORVEL_TESTS_SUPPORT_ANSWER_LISTENER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdint.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace testhost {

class AnswerListener {
  public:
    explicit AnswerListener(const std::string& answer, const char* address = "127.0.0.1",
                            uint16_t port = 0) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        ok_ = inet_pton(AF_INET, address, &sa.sin_addr) == 1 &&
              bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && listen(fd_, 8) == 0;
        socklen_t len = sizeof sa;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
        if (ok_ && !answer.empty())
            thread_ = std::thread([this, answer] {
                for (int k = 0; k < 16; ++k) {  // bounded: the tests connect a few times
                    const int c = accept(fd_, nullptr, nullptr);
                    if (c < 0) return;
                    char buf[512];
                    recv(c, buf, sizeof buf, 0);
                    send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
                    close(c);
                }
            });
    }
    ~AnswerListener() {
        shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(fd_);
    }
    bool ok() const { return ok_; }
    uint16_t port() const { return port_; }

  private:
    int fd_ = -1;
    bool ok_ = false;
    uint16_t port_ = 0;
    std::thread thread_;
};

}  // namespace testhost

#endif
