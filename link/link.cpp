// Connection and exchange.
#include "link/link.h"

#include "platform/cp866.h"
#include "platform/ipv4.h"

namespace {

const uint32_t kCloseReadBytes = 4096;  // one receive of the close's wait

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

// Just before each frame, the first included: what the scale sent and was
// not read came before it could answer this frame, so it is dropped and
// never acknowledges it; a scale that has closed its side gets no frame it
// cannot read. Bytes after the first frame count towards what the close
// weighs.
LinkStatus DropWaiting(Link& link) {
    int error = 0;
    if (!link.peerClosed) {
        uint32_t dropped = 0;
        const os::DrainOutcome look = os::DrainReceived(*link.socket, &dropped, &error);
        if (link.framesSent > 0) link.carried += dropped;
        switch (look) {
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

// Waits for the frame's answer: the first receive that completes. A close
// answers only the connection's first frame: after an answer with bytes, a
// scale that closes instead of answering has not said it read the frame.
LinkStatus Answer(Link& link, uint32_t limit, bool first) {
    uint8_t ack[kAckCapacity];
    int error = os::PostRecv(&link.exchange, ack, kAckCapacity);
    if (error) return Fail(link, linkExchangeFailed, onRecvFailed, error);
    uint32_t received = 0;
    LinkStatus status = Finish(link, limit, onRecvTimeout, onRecvOperationFailed, &received);
    if (status != linkOk) return status;
    if (link.settings.log) Tell(link, onRead, nullptr, static_cast<int>(received));
    link.carried += received;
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
    LinkStatus status = DropWaiting(link);
    if (status != linkOk) return status;
    if (link.framesSent == 1) link.firstAnswer = link.carried;

    int error = os::PostSend(&link.exchange, parts, count);
    if (error) return Fail(link, linkExchangeFailed, onSendFailed, error);
    ++link.framesSent;
    uint32_t sent = 0;
    status = Finish(link, limit, onSendTimeout, onSendOperationFailed, &sent);
    if (status != linkOk) return status;
    if (link.settings.log) Tell(link, onWrote, nullptr, static_cast<int>(sent));
    return Answer(link, limit, first);
}

// After our end: reads and drops what comes until the scale's end, a reset
// or kCloseWaitMs, with the exchange's own receive and wait. The sink
// outlives a receive still pending at the bound: the caller closes first.
void WaitForEnd(Link& link, uint8_t (&sink)[kCloseReadBytes]) {
    const uint64_t deadline = os::NowMicros() + 1000ull * kCloseWaitMs;
    for (uint64_t now = os::NowMicros(); now < deadline; now = os::NowMicros()) {
        if (os::PostRecv(&link.exchange, sink, kCloseReadBytes)) return;
        const uint32_t left = static_cast<uint32_t>((deadline - now) / 1000);
        if (os::WaitExchange(&link.exchange, left) != os::waitDone) return;
        uint32_t got = 0;
        if (!os::ExchangeResult(&link.exchange, &got)) {
            // A reset can end a pending receive before bytes that came just
            // ahead of it (wine does so); what is still there counts.
            int error = 0;
            uint32_t dropped = 0;
            os::DrainReceived(*link.socket, &dropped, &error);
            link.carried += dropped;
            return;
        }
        if (got == 0) return;
        link.carried += got;
    }
}

}  // namespace

LinkStatus ConnectToScale(Link& link) {
    link.exchangeOpen = false;
    link.connected = false;
    link.peerClosed = false;
    link.framesSent = 0;
    link.carried = 0;
    link.firstAnswer = 0;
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

LinkStatus CloseConnection(Link& link) {
    if (!link.connected || link.peerClosed) {
        CloseAll(link);
        return linkOk;
    }
    // Our end first; with no frame sent there is nothing for the scale to
    // read, and one look clears the way for the close.
    os::EndSending(*link.socket);
    if (link.framesSent == 0) {
        int error = 0;
        uint32_t dropped = 0;
        os::DrainReceived(*link.socket, &dropped, &error);
        CloseAll(link);
        return linkOk;
    }
    uint8_t sink[kCloseReadBytes];
    WaitForEnd(link, sink);
    const bool whole = link.framesSent <= 1 || link.carried == link.firstAnswer * link.framesSent;
    if (!whole) return Fail(link, linkExchangeFailed, onAnswersInPieces);
    CloseAll(link);
    return linkOk;
}
