// Connection and exchange.
#include "link/link.h"

#include "platform/cp866.h"
#include "platform/ipv4.h"

namespace {

// A negative time-out would reach the wait as "for ever" or near it.
uint32_t WaitLimit(const LinkSettings& s) { return WaitLimitMs(s.timeoutMs); }

void Tell(const Link& link, LinkEvent event, const WCHAR_T* text = nullptr, int number = 0) {
    if (link.reporter.report) link.reporter.report(link.reporter.context, event, text, number);
}

// The socket first, so that an operation still pending is cancelled before
// its event and buffers go away.
void CloseAll(Link& link) {
    os::CloseSocket(*link.socket);
    *link.socket = os::kInvalidSocket;
    if (link.exchangeOpen) os::ExchangeClose(&link.exchange);
    link.exchangeOpen = false;
    link.connected = false;
}

// Reports, closes the connection and returns the status.
LinkStatus Fail(Link& link, LinkStatus status, LinkEvent event, int error = 0) {
    Tell(link, event, nullptr, error);
    CloseAll(link);
    return status;
}

// Waits for the posted operation, then fetches its outcome without waiting.
LinkStatus Finish(Link& link, uint32_t limit, LinkEvent timeoutEvent, LinkEvent failedEvent,
                  uint32_t* bytes) {
    switch (os::WaitExchange(&link.exchange, limit)) {
        case os::waitFailed:
            return Fail(link, linkExchangeFailed, onWaitFailed, os::LastNetError());
        case os::waitTimeout:
            return Fail(link, linkTimeout, timeoutEvent);
        case os::waitDone:
            break;
    }
    if (!os::ExchangeResult(&link.exchange, bytes))
        return Fail(link, linkExchangeFailed, failedEvent, os::LastNetError());
    return linkOk;
}

// Before each frame after the first: what the scale sent since its last
// answer (the rest of an answer longer than the receive, or chatter) is
// dropped, so that it never acknowledges this frame, and a scale that has
// closed its side gets no frame it cannot read. On Linux the look comes
// right after the send instead (see Receive), and only a close already
// seen stops the frame here.
LinkStatus DropWaiting(Link& link) {
    int error = 0;
    if (!link.peerClosed) {
        switch (os::Look(&link.exchange, &error)) {
            case os::drainEmpty:
                return linkOk;
            case os::drainClosed:
                link.peerClosed = true;
                break;
            case os::drainFailed:
                // A reset that has arrived: the frame cannot be sent.
                return Fail(link, linkExchangeFailed, onSendFailed, error);
        }
    }
    return Fail(link, linkExchangeFailed, onPeerClosed);
}

// How long bytes found at once wait for more before they count as the
// answer: twice the longest round trip so far, never beyond the time-out.
uint32_t StaleWaitMicros(const Link& link, uint32_t limitMs) {
    const uint64_t twice = 2ull * link.longestTrip, bound = 1000ull * limitMs;
    const uint64_t us = twice < bound ? twice : bound;
    return us < 0xFFFFFFFFull ? static_cast<uint32_t>(us) : 0xFFFFFFFFu;
}

// The first bytes after the frame. Bytes found at once, right after the
// frame went out, were there before the scale could answer it: they and
// what came with them are dropped, and the answer is what follows, unless
// nothing follows within twice the longest round trip so far (then they
// were the answer, from a scale faster than the look). Only a receive that
// waited measures a round trip, so that wait never feeds itself.
LinkStatus Receive(Link& link, uint32_t limit, bool first, uint64_t sentAt, uint32_t* received) {
    uint8_t ack[kAckCapacity];
    for (bool passed = first;; passed = true) {
        int error = os::PostRecv(&link.exchange, ack, kAckCapacity);
        if (error) return Fail(link, linkExchangeFailed, onRecvFailed, error);
        const bool stale = !passed && os::FoundAtOnce(&link.exchange);
        LinkStatus status = Finish(link, limit, onRecvTimeout, onRecvOperationFailed, received);
        if (status != linkOk) return status;
        if (stale) {
            // A close or a reset behind them comes with the next receive too.
            int drainError = 0;
            if (os::DrainReceived(*link.socket, &drainError) != os::drainEmpty ||
                os::WaitReadableMicros(*link.socket, StaleWaitMicros(link, limit)))
                continue;
            return linkOk;
        }
        const uint64_t trip = os::NowMicros() - sentAt;
        if (*received > 0 && trip > link.longestTrip)
            link.longestTrip = trip < 0xFFFFFFFFull ? static_cast<uint32_t>(trip) : 0xFFFFFFFFu;
        return linkOk;
    }
}

// Waits for the frame's answer. A close answers only the connection's first
// frame: after an answer with bytes, a scale that closes instead of
// answering has not said it read the frame.
LinkStatus Answer(Link& link, uint32_t limit, bool first, uint64_t sentAt) {
    uint32_t received = 0;
    LinkStatus status = Receive(link, limit, first, sentAt, &received);
    if (status != linkOk) return status;
    if (link.settings.log) Tell(link, onRead, nullptr, static_cast<int>(received));
    if (received > 0) return linkOk;
    link.peerClosed = true;
    return first ? linkOk : Fail(link, linkExchangeFailed, onPeerClosed);
}

// Sends the frame's parts as one and waits for the acknowledgement.
LinkStatus Exchange(Link& link, const os::SendPart* parts, int count) {
    const uint32_t limit = WaitLimit(link.settings);
    if (!link.exchangeOpen) {
        if (!os::ExchangeOpen(&link.exchange, *link.socket, limit))
            return Fail(link, linkExchangeFailed, onEventFailed, os::LastNetError());
        link.exchangeOpen = true;
    }
    const bool first = link.framesSent == 0;
    LinkStatus status = first ? linkOk : DropWaiting(link);
    if (status != linkOk) return status;

    int error = os::PostSend(&link.exchange, parts, count);
    if (error) return Fail(link, linkExchangeFailed, onSendFailed, error);
    ++link.framesSent;
    uint32_t sent = 0;
    status = Finish(link, limit, onSendTimeout, onSendOperationFailed, &sent);
    if (status != linkOk) return status;
    const uint64_t sentAt = os::NowMicros();
    if (link.settings.log) Tell(link, onWrote, nullptr, static_cast<int>(sent));
    return Answer(link, limit, first, sentAt);
}

}  // namespace

LinkStatus ConnectToScale(Link& link) {
    link.exchangeOpen = false;
    link.connected = false;
    link.peerClosed = false;
    link.framesSent = 0;
    link.longestTrip = 0;
    *link.socket = os::OpenTcpSocket();
    if (*link.socket == os::kInvalidSocket) {
        Tell(link, onSocketFailed, nullptr, os::LastNetError());
        return linkConnectFailed;
    }
    const WCHAR_T* address = link.settings.address ? link.settings.address : u"";
    char* ascii = cp866::NewAsciiText(address);
    uint32_t parsed = 0;
    bool connected = ascii && ipv4::Parse(ascii, &parsed) &&
                     os::ConnectTcp(*link.socket, ipv4::ToNetOrder(parsed),
                                    static_cast<uint16_t>(link.settings.port), WaitLimit(link.settings));
    delete[] ascii;
    if (!connected) {
        CloseConnection(link);
        Tell(link, onConnectFailed, address, static_cast<int>(link.settings.port));
        return linkConnectFailed;
    }
    link.connected = true;
    return linkOk;
}

LinkStatus SendFrame(Link& link, uint8_t* frame, uint32_t n) {
    SealFrame(frame, n, Crc16(link.crcTable, frame + 1, n - 3));
    const os::SendPart whole = {frame, n};
    return Exchange(link, &whole, 1);
}

LinkStatus SendGatheredFrame(Link& link, const uint8_t* header, const uint8_t* records,
                             uint32_t recordBytes, uint16_t crc) {
    const uint8_t tail[kCrcSize] = {static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
    const os::SendPart parts[] = {{header, kHeaderSize}, {records, recordBytes}, {tail, kCrcSize}};
    return Exchange(link, parts, 3);
}

void CloseConnection(Link& link) {
    // Anything unread at the close (the rest of an answer, a late piece of
    // it, chatter) would reset the scale's side; the end of the stream goes
    // first, so what comes later can no longer reset it before that.
    if (link.connected && !link.peerClosed) {
        os::EndSending(*link.socket);
        int error = 0;
        os::DrainReceived(*link.socket, &error);
    }
    CloseAll(link);
}
