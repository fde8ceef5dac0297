// The virtual scale's server: one thread waiting (tools/vscale/sys.h) on the
// listening socket, a wake-up and every open connection.
#include "tools/vscale/vscale.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "commands/layouts.h"
#include "platform/ipv4.h"
#include "tools/vscale/decode.h"
#include "tools/vscale/sys.h"
#include "tools/lang/lang.h"

namespace vscale {
namespace {

using sys::kNoSocket;
using sys::Socket;
using Clock = std::chrono::steady_clock;

const size_t kReadChunk = 128 * 1024;
const size_t kMaxFrame = 65535;
const size_t kSpareFrames = 64;  // buffers kept for reuse: at most a few MB
const int kPauseUs = 5;          // a split answer's writes later than set by more: a pause

struct Conn {
    Socket fd = kNoSocket;
    int id = 0;
    // in[0 .. have) is what arrived and is not yet a frame. Not a vector:
    // a vector would zero its room for every connection.
    std::unique_ptr<uint8_t[]> in;
    size_t room = 0;
    size_t have = 0;
    std::string out;          // answer bytes not yet sent
    struct Late {
        Clock::time_point due;
        size_t bytes;
    };
    std::deque<Late> late;    // answers due later
    int frames = 0;
    bool readable = false;    // the last wait said so
    bool watchOut = false;    // waiting for room to send out
    bool deaf = false;        // ended its side and reads no more; closed at the next accept
    bool paused = false;      // its answer's two writes came further apart than set
    const char* closing = nullptr;  // why the scale closes it, when it does
};

// Room for a whole frame of the largest size and the next one's start in
// the receive window. With less, a large frame comes in parts, each paced
// by a window update from our read; the client's sending then runs in this
// thread's time, and every part costs a wake-up. Set before listening, so
// accepted connections have it from their first segment.
void SetReceiveRoom(Socket fd) { sys::SetReceiveBuffer(fd, 4 * static_cast<int>(kMaxFrame)); }

}  // namespace

struct VirtualScale::Impl {
    Options opt;
    uint32_t addr = 0;        // network order

    mutable std::mutex mu;
    mutable std::condition_variable cv;
    // Guarded by mu.
    Fault fault;
    Socket listenFd = kNoSocket;
    Socket holdFd = kNoSocket;         // while refusing: bound, not listening, so the port stays ours
    // Listening sockets shut down by CloseListen that the server thread takes
    // out of its wait before it closes them (see sys::kCloseOnlyUnwatched).
    std::vector<Socket> retired;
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
    int answeredLate = 0;     // see AnsweredLate()
    int clientResets = 0;
    int paused = 0;           // see Paused()
    State state;              // all but the items
    ItemTable items;          // the items, decoded when asked for
    bool stop = false;

    std::vector<Conn> conns;  // server thread only
    std::thread thread;
    sys::Poller poller;       // the server thread's wait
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
    void Wake() { poller.Wake(); }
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
    int LateTimeout(bool* late) const;
    void Serve(Conn& c, Clock::time_point now);
    void Accept();
    bool Read(Conn& c);                // false: close the connection
    bool Frames(Conn& c);              // false: close the connection
    // more: bytes after this frame have arrived already.
    bool OneFrame(Conn& c, const uint8_t* p, size_t n, bool more, bool* reset);
    bool Answer(Conn& c, const Fault& fl);  // the fault modes that answer first
    bool DiesHere(const Conn& c) const;     // the next frame is the one to reset at
    void Record(Frame&& f, bool good, bool settles);
    void Settle(std::unique_lock<std::mutex>& lock) const {
        cv.wait_for(lock, std::chrono::seconds(5), [this] { return settling == 0; });
    }
    bool Flush(Conn& c);
    void Close(Conn& c, bool reset, const char* why);
};

bool VirtualScale::Impl::OpenListen(std::string* err) {
    Socket fd = sys::OpenTcp();
    if (fd == kNoSocket) {
        if (err)
            *err = lang::Say(lang::Msg::vsNoSocket, {sys::ErrorText(sys::LastError())});
        return false;
    }
    sys::AllowRebind(fd);
    SetReceiveRoom(fd);
    if (!sys::Bind(fd, addr, port) || !sys::Listen(fd) || !sys::SetNonBlocking(fd)) {
        if (err)
            *err = lang::Say(lang::Msg::vsCannotListen,
                             {opt.address + ":" + std::to_string(port), sys::ErrorText(sys::LastError())});
        sys::CloseSocket(fd);
        return false;
    }
    port = sys::LocalPort(fd);
    listenFd = fd;
    listenGen++;
    return true;
}

void VirtualScale::Impl::CloseListen() {
    if (listenFd != kNoSocket) {
        // The shutdown stops the listening (and frees the port) at once,
        // whoever still holds the socket.
        sys::Shutdown(listenFd);
        if (sys::kCloseOnlyUnwatched)
            retired.push_back(listenFd);
        else
            sys::CloseSocket(listenFd);
        listenFd = kNoSocket;
        listenGen++;
    }
}

// Connections are refused while no socket listens on the port. A socket
// bound to it keeps it from being handed to anyone else meanwhile (a test
// binding port 0, or a client's own ephemeral port connecting to itself).
void VirtualScale::Impl::Refuse() {
    if (listenFd == kNoSocket)
        return;
    CloseListen();
    Socket fd = sys::OpenTcp();
    if (fd == kNoSocket)
        return;
    sys::AllowRebind(fd);
    SetReceiveRoom(fd);  // it listens again on resuming
    if (sys::Bind(fd, addr, port))
        holdFd = fd;
    else
        sys::CloseSocket(fd);
}

bool VirtualScale::Impl::Resume(std::string* err) {
    if (listenFd != kNoSocket)
        return true;
    Socket fd = holdFd;
    holdFd = kNoSocket;
    if (fd != kNoSocket && sys::Listen(fd) && sys::SetNonBlocking(fd)) {
        listenFd = fd;
        listenGen++;
        return true;
    }
    sys::CloseSocket(fd);
    return OpenListen(err);
}

bool VirtualScale::Impl::ListenPending() const {
    return listenFd != kNoSocket && sys::WaitReadable(listenFd, 0) > 0;
}

// The wait until the next late answer is due, at most a second; -1 (no
// timer) when none is. No timer unless an answer is due later: every
// change that needs the thread (stop, listening or not) wakes it, and a
// timed wait costs a timer set and cancelled per frame.
int VirtualScale::Impl::LateTimeout(bool* late) const {
    int timeout = -1;
    *late = false;
    Clock::time_point now;
    for (const Conn& c : conns) {
        if (c.late.empty())
            continue;
        if (!*late)
            now = Clock::now();
        *late = true;
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(c.late.front().due - now).count() + 1;
        ms = std::min<long long>(std::max<long long>(ms, 0), 1000);
        timeout = timeout < 0 ? static_cast<int>(ms) : std::min(timeout, static_cast<int>(ms));
    }
    return timeout;
}

// One connection's turn: what it sent, the late answers now due, and
// what is still to send.
void VirtualScale::Impl::Serve(Conn& c, Clock::time_point now) {
    bool keep = true;
    if (c.readable) {
        c.readable = false;
        keep = c.deaf || Read(c);
    }
    while (keep && !c.late.empty() && c.late.front().due <= now) {
        c.out.append(c.late.front().bytes, static_cast<char>(kAck));
        c.late.pop_front();
    }
    if (keep && !c.out.empty())
        keep = Flush(c);
    if (keep && c.out.empty() == c.watchOut) {
        // Answers the socket did not take: wait for room, then send the rest.
        c.watchOut = !c.out.empty();
        poller.WatchOut(c.fd, static_cast<uint64_t>(c.fd), c.watchOut);
    }
}

void VirtualScale::Impl::Run() {
    const uint64_t kListenTag = ~0ull - 1;  // connections: their socket
    Socket watchedListen = kNoSocket;
    unsigned watchedGen = 0;
    std::vector<uint64_t> ready;
    for (;;) {
        Socket lfd;
        unsigned gen;
        std::vector<Socket> toClose;
        {
            std::lock_guard<std::mutex> lock(mu);
            if (stop)
                break;
            lfd = listenFd;
            gen = listenGen;
            toClose.swap(retired);
        }
        if (gen != watchedGen && watchedListen != kNoSocket) {
            poller.Remove(watchedListen);  // shut down by whoever changed it
            watchedListen = kNoSocket;
        }
        for (Socket fd : toClose)
            sys::CloseSocket(fd);
        if (lfd != kNoSocket && watchedListen == kNoSocket) {
            poller.Add(lfd, kListenTag);
            watchedListen = lfd;
        }
        watchedGen = gen;
        bool late = false;
        if (poller.Wait(ready, LateTimeout(&late)) < 0)
            break;
        bool accept = false;
        for (uint64_t tag : ready) {
            if (tag == kListenTag) {
                accept = true;
            } else {
                for (Conn& c : conns)
                    if (c.fd == static_cast<Socket>(tag))
                        c.readable = true;
            }
        }
        // Connections first: the vector may grow when accepting below.
        const Clock::time_point now = late ? Clock::now() : Clock::time_point();
        for (Conn& c : conns)
            Serve(c, now);
        conns.erase(std::remove_if(conns.begin(), conns.end(), [](const Conn& c) { return c.fd == kNoSocket; }),
                    conns.end());
        if (accept && lfd != kNoSocket) {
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
        Socket fd = sys::Accept(listenFd);
        if (fd == kNoSocket)
            return;
        // A scale that stopped reading serves no one else meanwhile.
        for (Conn& d : conns)
            if (d.deaf) {
                mu.unlock();
                Close(d, false, "by the scale (it had stopped reading)");
                mu.lock();
            }
        sys::SetNoDelay(fd);
        if (!poller.Add(fd, static_cast<uint64_t>(fd))) {
            sys::CloseSocket(fd);
            continue;
        }
        Conn c;
        c.fd = fd;
        c.id = ++accepted;
        // A greeting goes out as the connection is taken; what the socket
        // does not take at once waits for room like any answer.
        c.out.assign(static_cast<size_t>(std::max(fault.greetingBytes, 0)), static_cast<char>(kAck));
        if (!c.out.empty()) {
            long n = sys::Send(fd, c.out.data(), c.out.size());
            c.out.erase(0, n > 0 ? static_cast<size_t>(n) : 0);
        }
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
        long n = sys::Recv(c.fd, c.in.get() + c.have, room);
        if (n > 0) {
            c.have += static_cast<size_t>(n);
            if (!Frames(c))
                return false;
            if (c.deaf || static_cast<size_t>(n) < room)
                return true;
            continue;
        }
        int e = n < 0 ? sys::LastError() : 0;
        if (n < 0 && sys::Interrupted(e))
            continue;
        if (n < 0 && sys::WouldBlock(e))
            return true;
        if (n < 0 && sys::WasReset(e) && !c.paused) {
            std::lock_guard<std::mutex> lock(mu);
            clientResets++;
        }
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
    while (keep && pos < c.have && !c.deaf) {
        if (DiesHere(c)) {
            Close(c, true, "by the scale (reset as a frame arrived, not read)");
            return false;
        }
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
        keep = OneFrame(c, p, size, avail > size, &reset);
        pos += size;
        if (!keep) {
            Close(c, reset, c.closing ? c.closing : reset ? "by the scale (reset)" : "by the scale (no answer)");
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
bool VirtualScale::Impl::OneFrame(Conn& c, const uint8_t* p, size_t n, bool more, bool* reset) {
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
    const size_t counted = fl.eachConnection ? static_cast<size_t>(c.frames) + 1 : index;
    bool active = fl.mode != FaultMode::none && fl.mode != FaultMode::refuse &&
                  counted >= static_cast<size_t>(std::max(fl.fromFrame, 1));
    // While a fault is set, each answer made now looks whether the client
    // has sent more already: a stop-and-wait client waits for it.
    const bool answersNow = good && (!active || fl.mode == FaultMode::flood || fl.mode >= FaultMode::answerClose);
    if (fl.mode != FaultMode::none && answersNow && !c.paused &&
        (more || sys::WaitReadable(c.fd, 0) > 0)) {
        {
            std::lock_guard<std::mutex> lock(mu);
            answeredLate++;
        }
        Event("connection " + std::to_string(c.id) + ": frame " + std::to_string(c.frames + 1) +
              " answered after the client had sent more");
    }
    bool keep = true;
    if (active && good && fl.mode >= FaultMode::answerClose) {
        keep = Answer(c, fl);
    } else if (!active) {
        // The usual case goes out at once, without the queue.
        if (good && (!c.out.empty() || sys::Send(c.fd, &kAck, 1) != 1))
            c.out += static_cast<char>(kAck);
    } else if (fl.mode == FaultMode::closeNoAnswer) {
        keep = false;
    } else if (fl.mode == FaultMode::reset) {
        *reset = true;
        keep = false;
    } else if (fl.mode == FaultMode::late && good) {
        c.late.push_back({Clock::now() + std::chrono::milliseconds(std::max(fl.delayMs, 0)), 1});
    } else if (fl.mode == FaultMode::flood && good) {
        // Answers keep the frames' order: one behind a slow one waits for it.
        const size_t bytes = static_cast<size_t>(std::max(fl.floodBytes, 1));
        if (fl.slowEvery > 0 && (c.frames + 1) % fl.slowEvery == 0)
            c.late.push_back({Clock::now() + std::chrono::milliseconds(std::max(fl.delayMs, 0)), bytes});
        else if (!c.late.empty())
            c.late.push_back({c.late.back().due, bytes});
        else
            c.out.append(bytes, static_cast<char>(kAck));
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

bool VirtualScale::Impl::DiesHere(const Conn& c) const {
    std::lock_guard<std::mutex> lock(mu);
    const size_t next = fault.eachConnection ? static_cast<size_t>(c.frames) + 1 : frameTotal + 1;
    return fault.resetAt > 0 && next == static_cast<size_t>(fault.resetAt);
}

bool VirtualScale::Impl::Answer(Conn& c, const Fault& fl) {
    const char ack[2] = {static_cast<char>(kAck), static_cast<char>(kAck)};
    switch (fl.mode) {
        case FaultMode::answerClose:
            sys::Send(c.fd, ack, 1);
            c.closing = "by the scale (after answering)";
            return false;
        case FaultMode::answerShutdown:
            sys::Send(c.fd, ack, 1);
            sys::ShutdownSend(c.fd);
            poller.Ignore(c.fd);
            c.deaf = true;
            Event("connection " + std::to_string(c.id) + " ended by the scale, which reads no more");
            return true;
        case FaultMode::pieces:
        case FaultMode::chatter: {
            // Two segments (Nagle's algorithm is off on accepted
            // connections), the second after the set time: spun, since a
            // sleep this short ends late.
            const int gapUs = std::max(fl.mode == FaultMode::chatter ? fl.chatterUs : fl.gapUs, 0);
            sys::Send(c.fd, ack, 1);
            const auto start = Clock::now();
            auto now = start;
            while (now < start + std::chrono::microseconds(gapUs))
                now = Clock::now();
            if (fl.mode == FaultMode::pieces)
                sys::Send(c.fd, ack + 1, 1);
            else
                c.out.append(static_cast<size_t>(std::max(fl.floodBytes, 1)), static_cast<char>(kAck));
            // Held up (this thread was not running): the answer was split
            // across a pause, which the client cannot tell from two answers.
            if (!c.paused && now - start > std::chrono::microseconds(gapUs + kPauseUs)) {
                c.paused = true;
                Event("connection " + std::to_string(c.id) + ": answer split across a pause");
                std::lock_guard<std::mutex> lock(mu);
                paused++;
            }
            return true;
        }
        default:
            return true;
    }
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
        long n = sys::Send(c.fd, c.out.data(), c.out.size());
        if (n > 0) {
            c.out.erase(0, static_cast<size_t>(n));
            continue;
        }
        int e = n < 0 ? sys::LastError() : 0;
        if (n < 0 && sys::Interrupted(e))
            continue;
        if (n < 0 && sys::WouldBlock(e))
            return true;
        Close(c, false, "by the client (while answering)");
        return false;
    }
    return true;
}

void VirtualScale::Impl::Close(Conn& c, bool reset, const char* why) {
    if (c.fd == kNoSocket)
        return;
    if (reset)
        sys::ResetOnClose(c.fd);
    poller.Remove(c.fd);
    // Its buffers go before it counts as closed: once WaitIdle() returns,
    // no connection holds memory.
    c.in.reset();
    c.room = c.have = 0;
    std::string().swap(c.out);
    std::deque<Conn::Late>().swap(c.late);
    // Closed and counted under the lock: a client that sees the end of the
    // stream finds the count down, and WaitIdle() returns only once the
    // socket is gone.
    {
        std::lock_guard<std::mutex> lock(mu);
        sys::CloseSocket(c.fd);
        open--;
        cv.notify_all();
    }
    c.fd = kNoSocket;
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
    uint32_t parsed = 0;
    if (!ipv4::Parse(m.opt.address.c_str(), &parsed)) {
        if (error)
            *error = lang::Say(lang::Msg::vsNotIPv4, {m.opt.address});
        return false;
    }
    const uint32_t a = ipv4::ToNetOrder(parsed);
    if (!sys::IsLoopback(a) && !m.opt.allowAnyAddress) {
        if (error)
            *error = lang::Say(lang::Msg::vsNotLoopback, {m.opt.address});
        return false;
    }
    m.addr = a;
    if (!sys::NetStartup(error) || !m.poller.Open(error))
        return false;
    {
        std::lock_guard<std::mutex> lock(m.mu);
        if (!m.OpenListen(error)) {
            m.poller.Close();
            return false;
        }
        if (m.RefuseNow(m.frameTotal))
            m.Refuse();
        m.stop = false;
    }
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
        for (Socket fd : m.retired)
            sys::CloseSocket(fd);
        m.retired.clear();
        sys::CloseSocket(m.holdFd);
        m.holdFd = kNoSocket;
    }
    m.poller.Close();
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

int VirtualScale::AnsweredLate() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->answeredLate;
}

int VirtualScale::Paused() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->paused;
}

int VirtualScale::ClientResets() const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    return impl_->clientResets;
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
            *error = lang::Say(lang::Msg::vsNoStateFileGiven);
        return false;
    }
    return sys::WriteFileReplacing(impl_->opt.stateFile, StateJson(), error);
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
