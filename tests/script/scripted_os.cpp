// The exchange calls of platform/os.h over a scripted scale (scripted_os.h),
// linked in place of the real sockets.
#include "tests/script/scripted_os.h"

#include "link/link.h"
#include "platform/os.h"

namespace script {
namespace {

const int kReset = 10054;       // WSAECONNRESET
const int kInProgress = 10036;  // WSAEINPROGRESS
const os::Socket kTheSocket = 7;

struct Connection {
    std::vector<Act> acts;
    size_t next = 0;          // the first act not yet done
    uint32_t queued = 0;      // bytes arrived and not read
    End end = keepOpen;       // what follows them
    int sent = 0;             // frames sent
    bool ended = false;       // our sending side
    bool open = false;
    uint64_t now = 0;         // us
    uint64_t endedAt = 0;
    bool sending = false;     // the posted operation
    uint32_t sendSize = 0;
    uint32_t capacity = 0;
    int lastError = 0;
    Observed seen = {closeAbrupt, 0, false};
};

Connection g;

// Acts in the order the link meets them.
int Order(const Act& a) {
    switch (a.point) {
        case atAccept: return 0;
        case beforeLook: return 3 * a.frame - 2;
        case beforeSend: return 3 * a.frame - 1;
        case inWait: return 3 * a.frame;
        case atEnd: return 1 << 20;
        case inCloseWait: return (1 << 20) + 1;
    }
    return 0;
}
int OrderOf(Point p, int frame) { return Order(Act{p, frame, 0, keepOpen}); }

void Do(const Act& a) {
    g.queued += a.bytes;
    if (g.end == keepOpen) g.end = a.end;
}

bool Something() { return g.queued > 0 || g.end != keepOpen; }

// Every act due before this point of the link, and those at it.
void DueBy(int order, bool including) {
    while (g.next < g.acts.size() &&
           (Order(g.acts[g.next]) < order || (including && Order(g.acts[g.next]) == order)))
        Do(g.acts[g.next++]);
}

// A wait: the late acts land first; then, while there is nothing to take,
// the scale's next act at this point.
bool Waited(int order) {
    DueBy(order, false);
    while (!Something() && g.next < g.acts.size() && Order(g.acts[g.next]) == order)
        Do(g.acts[g.next++]);
    return Something();
}

int Current() { return g.ended ? OrderOf(atEnd, 0) : OrderOf(beforeLook, g.sent + 1); }

}  // namespace

void Play(const std::vector<Act>& acts) {
    g = Connection();
    g.acts = acts;
}

Observed Seen() { return g.seen; }

}  // namespace script

namespace os {

using namespace script;

bool Reset() { return g.end == reset || g.end == resetAhead; }

bool NetStartup() { return true; }
void NetCleanup() {}
int LastNetError() { return g.lastError; }
Socket OpenTcpSocket() { return kTheSocket; }

bool ConnectTcp(Socket, uint32_t, uint16_t, uint32_t) {
    g.open = true;
    DueBy(OrderOf(atAccept, 0), true);
    return true;
}

void CloseSocket(Socket s) {
    if (s == kInvalidSocket || !g.open) return;
    g.open = false;
    uint32_t toCome = 0;
    for (size_t i = g.next; i < g.acts.size(); ++i) toCome += g.acts[i].bytes;
    Close c = closeAbrupt;
    if (Reset())
        c = closeByReset;
    else if (g.queued > 0 || toCome > 0)
        c = closeResetsScale;
    else if (g.end == endStream)
        c = closeOrderly;
    else if (g.ended && g.now - g.endedAt >= 1000ull * kCloseWaitMs)
        c = closeBounded;
    g.seen = {c, g.sent, true};
}

void EndSending(Socket) {
    g.ended = true;
    g.endedAt = g.now;
    DueBy(OrderOf(atEnd, 0), true);
}

uint64_t NowMicros() { return g.now; }

DrainOutcome DrainReceived(Socket, uint32_t* dropped, int* error) {
    DueBy(Current(), true);
    *dropped += g.queued;
    g.queued = 0;
    if (g.end == endStream) return drainClosed;
    if (Reset()) {
        *error = g.lastError = kReset;
        return drainFailed;
    }
    return drainEmpty;
}

bool ExchangeOpen(Exchange* x, Socket s, uint32_t) {
    x->socket = s;
    return true;
}
void ExchangeClose(Exchange*) {}

int PostSend(Exchange*, const SendPart* parts, int count) {
    DueBy(OrderOf(beforeSend, g.sent + 1), true);
    if (Reset()) return g.lastError = kReset;
    g.sending = true;
    g.sendSize = 0;
    for (int i = 0; i < count; ++i) g.sendSize += parts[i].size;
    ++g.sent;
    return 0;
}

int PostRecv(Exchange*, uint8_t*, uint32_t capacity) {
    g.sending = false;
    g.capacity = capacity;
    return 0;
}

WaitOutcome WaitExchange(Exchange*, uint32_t timeoutMs) {
    if (g.sending || Waited(g.ended ? OrderOf(inCloseWait, 0) : OrderOf(inWait, g.sent)))
        return waitDone;
    g.now += 1000ull * timeoutMs;
    return waitTimeout;
}

bool ExchangeResult(Exchange*, uint32_t* bytes) {
    *bytes = 0;
    if (g.sending) {
        *bytes = g.sendSize;
        return true;
    }
    if (g.queued > 0 && g.end != resetAhead) {
        *bytes = g.queued < g.capacity ? g.queued : g.capacity;
        g.queued -= *bytes;
        return true;
    }
    if (g.end == endStream) return true;
    g.lastError = Reset() ? kReset : kInProgress;
    return false;
}

void FailNextSocketsForTesting(int) {}
void FailNextEventsForTesting(int) {}

}  // namespace os
