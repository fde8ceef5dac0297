// The virtual scale's server: one thread, epoll over the listening socket, a
// wake-up pipe and every open connection.
#include "tools/vscale/vscale.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "commands/layouts.h"
#include "tools/vscale/decode.h"

namespace vscale {
namespace {

using Clock = std::chrono::steady_clock;

const size_t kReadChunk = 128 * 1024;
const size_t kMaxFrame = 65535;
const size_t kSpareFrames = 64;  // buffers kept for reuse: at most a few MB

struct Conn {
    int fd = -1;
    int id = 0;
    // in[0 .. have) is what arrived and is not yet a frame. Not a vector:
    // a vector would zero its room for every connection.
    std::unique_ptr<uint8_t[]> in;
    size_t room = 0;
    size_t have = 0;
    std::string out;          // answer bytes not yet sent
    std::deque<Clock::time_point> late;  // answers due later
    int frames = 0;
    bool readable = false;    // the last wait said so
    bool watchOut = false;    // waiting for room to send out
};

// Room for a whole frame of the largest size and the next one's start in
// the receive window. With less, a large frame comes in parts, each paced
// by a window update from our read; the client's sending then runs in this
// thread's time, and every part costs a wake-up. Set before listening, so
// accepted connections have it from their first segment.
void SetReceiveRoom(int fd) {
    int room = 4 * static_cast<int>(kMaxFrame);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
}

bool WriteFile(const std::string& path, const std::string& text, std::string* error) {
    std::string tmp = path + ".tmp";
    FILE* f = fopen(tmp.c_str(), "wb");
    bool ok = f && fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f && fclose(f) != 0)
        ok = false;
    if (ok && rename(tmp.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok) {
        if (error)
            *error = path + ": " + strerror(errno);
        unlink(tmp.c_str());
    }
    return ok;
}

}  // namespace

struct VirtualScale::Impl {
    Options opt;
    in_addr_t addr = 0;

    mutable std::mutex mu;
    mutable std::condition_variable cv;
    // Guarded by mu.
    Fault fault;
    int listenFd = -1;
    int holdFd = -1;          // while refusing: bound, not listening, so the port stays ours
    unsigned listenGen = 0;   // changes whenever listenFd is closed or opened
    uint16_t port = 0;
    mutable std::deque<Frame> frames;
    // The byte buffers of frames forgotten, for the next frames: fresh ones
    // would cost page faults on every large frame after each Clear().
    std::vector<std::vector<uint8_t>> spare;
    size_t frameTotal = 0;    // since Start or Clear
    int settling = 0;         // frames answered but not yet recorded
    int accepted = 0;
    int open = 0;
    State state;              // all but the items
    ItemTable items;          // the items, decoded when asked for
    bool stop = false;

    std::vector<Conn> conns;  // server thread only
    std::thread thread;
    int wakeRead = -1, wakeWrite = -1;
    int ep = -1;              // the server thread's epoll set
    bool running = false;     // the caller's side only

    bool OpenListen(std::string* err);  // with mu held
    void CloseListen();                 // with mu held
    void Refuse();                      // with mu held
    bool Resume(std::string* err);      // with mu held
    // With mu held: refusing now, once this many frames have arrived.
    bool RefuseNow(size_t frames) const {
        return fault.mode == FaultMode::refuse &&
               (fault.fromFrame <= 1 || frames >= static_cast<size_t>(fault.fromFrame - 1));
    }
    void Wake() {
        char b = 1;
        if (wakeWrite >= 0 && write(wakeWrite, &b, 1) < 0) {
            // The pipe is full: the thread is awake anyway.
        }
    }
    bool ListenPending() const;  // with mu held
    void Event(const std::string& line) {
        if (opt.onEvent)
            opt.onEvent(line);
    }

    // With mu held: keeps f's buffer for a later frame, up to a bound.
    void Spare(Frame& f) {
        if (spare.size() < kSpareFrames && f.bytes.capacity() > 0) {
            f.bytes.clear();
            spare.push_back(std::move(f.bytes));
        }
    }
    void Run();
    void Accept();
    bool Read(Conn& c);                // false: close the connection
    bool Frames(Conn& c);              // false: close the connection
    bool OneFrame(Conn& c, const uint8_t* p, size_t n, bool* reset);
    void Record(Frame&& f, bool good, bool settles);
    void Settle(std::unique_lock<std::mutex>& lock) const {
        cv.wait_for(lock, std::chrono::seconds(5), [this] { return settling == 0; });
    }
    bool Flush(Conn& c);
    void Close(Conn& c, bool reset, const char* why);
};

bool VirtualScale::Impl::OpenListen(std::string* err) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (err)
            *err = std::string("socket: ") + strerror(errno);
        return false;
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    SetReceiveRoom(fd);
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 128) != 0) {
        if (err)
            *err = opt.address + ":" + std::to_string(port) + ": " + strerror(errno);
        close(fd);
        return false;
    }
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
    listenFd = fd;
    listenGen++;
    return true;
}

void VirtualScale::Impl::CloseListen() {
    if (listenFd >= 0) {
        // The shutdown stops the listening (and frees the port) at once,
        // whoever still holds the socket.
        shutdown(listenFd, SHUT_RDWR);
        close(listenFd);
        listenFd = -1;
        listenGen++;
    }
}

// Connections are refused while no socket listens on the port. A socket
// bound to it keeps it from being handed to anyone else meanwhile (a test
// binding port 0, or a client's own ephemeral port connecting to itself).
void VirtualScale::Impl::Refuse() {
    if (listenFd < 0)
        return;
    CloseListen();
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    SetReceiveRoom(fd);  // it listens again on resuming
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = addr;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
        holdFd = fd;
    } else if (fd >= 0) {
        close(fd);
    }
}

bool VirtualScale::Impl::Resume(std::string* err) {
    if (listenFd >= 0)
        return true;
    int fd = holdFd;
    holdFd = -1;
    if (fd >= 0 && listen(fd, 128) == 0 && fcntl(fd, F_SETFL, O_NONBLOCK) == 0) {
        listenFd = fd;
        listenGen++;
        return true;
    }
    if (fd >= 0)
        close(fd);
    return OpenListen(err);
}

bool VirtualScale::Impl::ListenPending() const {
    if (listenFd < 0)
        return false;
    pollfd p = {listenFd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

// epoll keeps its interest list between waits, so a wait costs nothing per
// descriptor watched; poll() would set up and tear down a wait on each of
// them for every frame.
void VirtualScale::Impl::Run() {
    const uint64_t kWakeTag = ~0ull, kListenTag = ~0ull - 1;  // connections: their fd
    epoll_event ev = {};
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeTag;
    epoll_ctl(ep, EPOLL_CTL_ADD, wakeRead, &ev);
    int watchedListen = -1;
    unsigned watchedGen = 0;
    epoll_event events[64];
    for (;;) {
        int lfd;
        unsigned gen;
        {
            std::lock_guard<std::mutex> lock(mu);
            if (stop)
                break;
            lfd = listenFd;
            gen = listenGen;
        }
        if (gen != watchedGen)
            watchedListen = -1;  // it was closed, which took it out of the set
        if (lfd >= 0 && watchedListen < 0) {
            ev.events = EPOLLIN;
            ev.data.u64 = kListenTag;
            if (epoll_ctl(ep, EPOLL_CTL_ADD, lfd, &ev) != 0 && errno == EEXIST)
                epoll_ctl(ep, EPOLL_CTL_MOD, lfd, &ev);
            watchedListen = lfd;
        }
        watchedGen = gen;
        // No timer unless an answer is due later: every change that needs
        // the thread (stop, listening or not) wakes it through the pipe, and
        // a timed wait costs a timer set and cancelled per frame.
        int timeout = -1;
        bool late = false;
        Clock::time_point now;
        for (const Conn& c : conns) {
            if (c.late.empty())
                continue;
            if (!late)
                now = Clock::now();
            late = true;
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(c.late.front() - now).count() + 1;
            ms = std::min<long long>(std::max<long long>(ms, 0), 1000);
            timeout = timeout < 0 ? static_cast<int>(ms) : std::min(timeout, static_cast<int>(ms));
        }
        int r = epoll_wait(ep, events, 64, timeout);
        if (r < 0 && errno != EINTR)
            break;
        bool accept = false;
        for (int i = 0; i < r; i++) {
            uint64_t tag = events[i].data.u64;
            if (tag == kWakeTag) {
                char buf[64];
                while (read(wakeRead, buf, sizeof buf) > 0) {
                }
            } else if (tag == kListenTag) {
                accept = true;
            } else if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
                for (Conn& c : conns)
                    if (c.fd == static_cast<int>(tag))
                        c.readable = true;
            }
        }
        // Connections first: the vector may grow when accepting below.
        if (late)
            now = Clock::now();
        for (Conn& c : conns) {
            bool keep = true;
            if (c.readable) {
                c.readable = false;
                keep = Read(c);
            }
            while (keep && !c.late.empty() && c.late.front() <= now) {
                c.out += static_cast<char>(kAck);
                c.late.pop_front();
            }
            if (keep && !c.out.empty())
                keep = Flush(c);
            if (keep && c.out.empty() == c.watchOut) {
                // Answers the socket did not take: wait for room, then send the rest.
                c.watchOut = !c.out.empty();
                ev.events = c.watchOut ? EPOLLIN | EPOLLOUT : EPOLLIN;
                ev.data.u64 = static_cast<uint64_t>(c.fd);
                epoll_ctl(ep, EPOLL_CTL_MOD, c.fd, &ev);
            }
        }
        conns.erase(std::remove_if(conns.begin(), conns.end(), [](const Conn& c) { return c.fd < 0; }),
                    conns.end());
        if (accept && lfd >= 0) {
            std::unique_lock<std::mutex> lock(mu);
            if (gen == listenGen)
                Accept();
        }
    }
    for (Conn& c : conns)
        Close(c, false, "by the scale stopping");
    conns.clear();
}

// With mu held (so that WaitIdle sees a pending connection or an open one,
// never neither).
void VirtualScale::Impl::Accept() {
    for (int k = 0; k < 64; k++) {
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        epoll_event ev = {};
        ev.events = EPOLLIN;
        ev.data.u64 = static_cast<uint64_t>(fd);
        if (epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev) != 0) {
            close(fd);
            continue;
        }
        Conn c;
        c.fd = fd;
        c.id = ++accepted;
        open++;
        conns.push_back(std::move(c));
        cv.notify_all();
        if (opt.onEvent) {
            mu.unlock();
            Event("connection " + std::to_string(conns.back().id) + " opened");
            mu.lock();
        }
    }
}

bool VirtualScale::Impl::Read(Conn& c) {
    // What is left after the whole frames is less than one frame, so this
    // room always takes a read of kReadChunk more.
    if (!c.in) {
        c.room = kMaxFrame + kReadChunk;
        c.in.reset(new uint8_t[c.room]);
    }
    for (;;) {
        size_t room = c.room - c.have;
        ssize_t n = recv(c.fd, c.in.get() + c.have, room, 0);
        if (n > 0) {
            c.have += static_cast<size_t>(n);
            if (!Frames(c))
                return false;
            if (static_cast<size_t>(n) < room)
                return true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        // End of stream or an error: whatever is left is a frame cut short.
        if (c.have > 0) {
            Frame f;
            f.bytes.assign(c.in.get(), c.in.get() + c.have);
            f.connection = c.id;
            f.line = "frame cut short: " + std::to_string(c.have) + " bytes arrived";
            if (c.have >= 3)
                f.line += " of " + std::to_string((c.in[1] | (c.in[2] << 8)) + 9);
            Record(std::move(f), false, false);
        }
        Close(c, false, n == 0 ? "by the client" : "by the client (reset)");
        return false;
    }
}

bool VirtualScale::Impl::Frames(Conn& c) {
    size_t pos = 0;
    bool keep = true;
    while (keep && pos < c.have) {
        const uint8_t* p = c.in.get() + pos;
        size_t avail = c.have - pos;
        const char* lost = nullptr;
        size_t size = 0;
        if (p[0] != kStx) {
            lost = "bad stx";
        } else if (avail >= 3) {
            size = static_cast<size_t>(p[1] | (p[2] << 8)) + 9;
            if (size < static_cast<size_t>(kEnvelopeSize) || size > kMaxFrame)
                lost = "impossible length";
        }
        if (lost) {
            // Framing is lost: report what is here and drop the connection.
            Frame f;
            f.bytes.assign(p, p + std::min<size_t>(avail, 256));
            f.connection = c.id;
            char buf[128];
            if (p[0] != kStx)
                snprintf(buf, sizeof buf, "bad stx 0x%02X, connection closed", p[0]);
            else
                snprintf(buf, sizeof buf, "impossible length %u (frame of %zu bytes), connection closed",
                         p[1] | (p[2] << 8), size);
            f.line = buf;
            Record(std::move(f), false, false);
            Close(c, false, "by the scale (framing lost)");
            return false;
        }
        if (size == 0 || avail < size)
            break;
        bool reset = false;
        keep = OneFrame(c, p, size, &reset);
        pos += size;
        if (!keep) {
            Close(c, reset, reset ? "by the scale (reset)" : "by the scale (no answer)");
            return false;
        }
    }
    if (pos > 0) {
        memmove(c.in.get(), c.in.get() + pos, c.have - pos);
        c.have -= pos;
    }
    return true;
}

// One whole frame by its length field: check it, answer as the fault says,
// then record it. Readers wait for a frame in flight to settle, so a client
// holding the answer finds the frame in the list and in the state; the work
// of recording overlaps the client's next step.
bool VirtualScale::Impl::OneFrame(Conn& c, const uint8_t* p, size_t n, bool* reset) {
    Frame f;
    f.connection = c.id;
    bool good = CheckFrame(p, n, &f.crcOk, &f.lengthOk).empty();
    Fault fl;
    size_t index;
    {
        std::lock_guard<std::mutex> lock(mu);
        fl = fault;
        index = frameTotal + 1;
        settling++;
        if (!spare.empty()) {
            f.bytes = std::move(spare.back());
            spare.pop_back();
        }
        if (RefuseNow(index))
            Refuse();
    }
    bool active = fl.mode != FaultMode::none && fl.mode != FaultMode::refuse &&
                  index >= static_cast<size_t>(std::max(fl.fromFrame, 1));
    bool keep = true;
    if (!active) {
        // The usual case goes out at once, without the queue.
        if (good && (!c.out.empty() || send(c.fd, &kAck, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1))
            c.out += static_cast<char>(kAck);
    } else if (fl.mode == FaultMode::closeNoAnswer) {
        keep = false;
    } else if (fl.mode == FaultMode::reset) {
        *reset = true;
        keep = false;
    } else if (fl.mode == FaultMode::late && good) {
        c.late.push_back(Clock::now() + std::chrono::milliseconds(std::max(fl.delayMs, 0)));
    } else if (fl.mode == FaultMode::flood && good) {
        c.out.append(static_cast<size_t>(std::max(fl.floodBytes, 1)), static_cast<char>(kAck));
    }
    if (keep && !c.out.empty())
        keep = Flush(c);
    f.bytes.assign(p, p + n);
    if (!good)
        f.line = DecodeFrame(p, n);
    Record(std::move(f), good, true);
    c.frames++;
    return keep;
}

void VirtualScale::Impl::Record(Frame&& f, bool good, bool settles) {
    Frame copy;
    if (opt.onFrame) {
        if (f.line.empty())
            f.line = DecodeFrame(f.bytes.data(), f.bytes.size());
        copy = f;
    }
    {
        std::lock_guard<std::mutex> lock(mu);
        frameTotal++;
        if (good)
            ApplyFrame(f.bytes.data(), f.bytes.size(), state, &items);
        if (opt.maxFramesKept && frames.size() >= opt.maxFramesKept) {
            Spare(frames.front());
            frames.pop_front();
        }
        frames.push_back(std::move(f));
        if (settles)
            settling--;
        cv.notify_all();
    }
    if (opt.onFrame)
        opt.onFrame(copy);
}

bool VirtualScale::Impl::Flush(Conn& c) {
    while (!c.out.empty()) {
        ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.out.erase(0, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        Close(c, false, "by the client (while answering)");
        return false;
    }
    return true;
}

void VirtualScale::Impl::Close(Conn& c, bool reset, const char* why) {
    if (c.fd < 0)
        return;
    if (reset) {
        linger lg = {1, 0};
        setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    }
    // Closed and counted under the lock: a client that sees the end of the
    // stream finds the count down, and WaitIdle() returns only once the
    // socket is gone.
    {
        std::lock_guard<std::mutex> lock(mu);
        close(c.fd);
        open--;
        cv.notify_all();
    }
    c.fd = -1;
    Event("connection " + std::to_string(c.id) + " closed " + why + ", " + std::to_string(c.frames) +
          " frame(s)");
}

VirtualScale::VirtualScale(const Options& options) : impl_(new Impl) {
    impl_->opt = options;
    impl_->fault = options.fault;
    impl_->port = options.port;
}

VirtualScale::~VirtualScale() { Stop(); }

bool VirtualScale::Start(std::string* error) {
    Impl& m = *impl_;
    if (m.running)
        return true;
    in_addr a;
    if (inet_pton(AF_INET, m.opt.address.c_str(), &a) != 1) {
        if (error)
            *error = "not an IPv4 address: " + m.opt.address;
        return false;
    }
    if ((ntohl(a.s_addr) >> 24) != 127 && !m.opt.allowAnyAddress) {
        if (error)
            *error = "address " + m.opt.address + " is not a loopback address (allow it explicitly)";
        return false;
    }
    m.addr = a.s_addr;
    int p[2];
    if (pipe2(p, O_NONBLOCK | O_CLOEXEC) != 0) {
        if (error)
            *error = std::string("pipe: ") + strerror(errno);
        return false;
    }
    m.ep = epoll_create1(EPOLL_CLOEXEC);
    if (m.ep < 0) {
        if (error)
            *error = std::string("epoll: ") + strerror(errno);
        close(p[0]);
        close(p[1]);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m.mu);
        if (!m.OpenListen(error)) {
            close(p[0]);
            close(p[1]);
            close(m.ep);
            m.ep = -1;
            return false;
        }
        if (m.RefuseNow(m.frameTotal))
            m.Refuse();
        m.stop = false;
    }
    m.wakeRead = p[0];
    m.wakeWrite = p[1];
    m.thread = std::thread([&m] { m.Run(); });
    m.running = true;
    return true;
}

void VirtualScale::Stop() {
    Impl& m = *impl_;
    if (!m.running)
        return;
    {
        std::lock_guard<std::mutex> lock(m.mu);
        m.stop = true;
    }
    m.Wake();
    m.thread.join();
    m.running = false;
    {
        std::lock_guard<std::mutex> lock(m.mu);
        m.CloseListen();
        if (m.holdFd >= 0)
            close(m.holdFd);
        m.holdFd = -1;
    }
    close(m.wakeRead);
    close(m.wakeWrite);
    close(m.ep);
    m.wakeRead = m.wakeWrite = m.ep = -1;
    if (!m.opt.stateFile.empty())
        WriteState(nullptr);
}

uint16_t VirtualScale::Port() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->port;
}

void VirtualScale::SetFault(const Fault& fault) {
    Impl& m = *impl_;
    {
        std::lock_guard<std::mutex> lock(m.mu);
        m.fault = fault;
        if (m.running) {
            if (m.RefuseNow(m.frameTotal))
                m.Refuse();
            else
                m.Resume(nullptr);  // on failure it stays refusing
        }
    }
    m.Wake();
}

Fault VirtualScale::GetFault() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->fault;
}

std::vector<Frame> VirtualScale::Frames() const {
    std::unique_lock<std::mutex> lock(impl_->mu);
    impl_->Settle(lock);
    for (Frame& f : impl_->frames)
        if (f.line.empty())
            f.line = DecodeFrame(f.bytes.data(), f.bytes.size());
    return std::vector<Frame>(impl_->frames.begin(), impl_->frames.end());
}

size_t VirtualScale::FrameCount() const {
    std::unique_lock<std::mutex> lock(impl_->mu);
    impl_->Settle(lock);
    return impl_->frameTotal;
}

bool VirtualScale::WaitForFrames(size_t n, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(impl_->mu);
    return impl_->cv.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                              [&] { return impl_->frameTotal >= n; });
}

int VirtualScale::ConnectionsAccepted() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->accepted;
}

int VirtualScale::ConnectionsOpen() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->open;
}

bool VirtualScale::WaitForConnections(int n, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(impl_->mu);
    return impl_->cv.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                              [&] { return impl_->accepted >= n; });
}

// Idle: nothing open and nothing waiting in the listen queue. The queue is
// polled, so the wait wakes up now and then to look again.
bool VirtualScale::WaitIdle(int timeoutMs) const {
    Impl& m = *impl_;
    auto end = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    std::unique_lock<std::mutex> lock(m.mu);
    for (;;) {
        if (m.open == 0 && !m.ListenPending())
            return true;
        auto now = Clock::now();
        if (now >= end)
            return false;
        m.cv.wait_for(lock, std::min<Clock::duration>(end - now, std::chrono::milliseconds(10)));
    }
}

State VirtualScale::GetState() const {
    std::unique_lock<std::mutex> lock(impl_->mu);
    impl_->Settle(lock);
    State s = impl_->state;
    impl_->items.AddTo(s.items);
    return s;
}

std::string VirtualScale::StateJson() const {
    std::unique_lock<std::mutex> lock(impl_->mu);
    impl_->Settle(lock);
    State s = impl_->state;
    impl_->items.AddTo(s.items);
    return StateToJson(s, impl_->frameTotal, impl_->accepted);
}

bool VirtualScale::WriteState(std::string* error) const {
    if (impl_->opt.stateFile.empty()) {
        if (error)
            *error = "no state file given";
        return false;
    }
    return WriteFile(impl_->opt.stateFile, StateJson(), error);
}

void VirtualScale::Clear() {
    std::lock_guard<std::mutex> lock(impl_->mu);
    for (Frame& f : impl_->frames)
        impl_->Spare(f);
    impl_->frames.clear();
    impl_->frameTotal = 0;
    impl_->accepted = 0;
    impl_->state = State();
    impl_->items.Clear();  // its room is kept, like the frames' buffers
}

}  // namespace vscale
