// Connection and exchange.
#include "link/link.h"

#include "platform/cp866.h"

namespace {

const uint32_t kAckCapacity = 10;

// A negative time-out would reach the wait as "for ever" or near it.
uint32_t WaitLimit(const LinkSettings& s) {
    return s.timeoutMs < 0 ? static_cast<uint32_t>(kDefaultSocketTimeout)
                           : static_cast<uint32_t>(s.timeoutMs);
}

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

// Before a frame: bytes the scale sent after its last answer (the rest of an
// answer longer than the receive, or chatter) must not acknowledge it, and a
// scale that has closed its side cannot read it. Before the first frame the
// scale has been asked nothing; anything it says then comes after the frame
// in practice, so the check starts with the second.
LinkStatus DropWaiting(Link& link) {
    int error = 0;
    if (!link.peerClosed) {
        if (!link.answered) return linkOk;
        switch (os::DrainReceived(*link.socket, &error)) {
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

// Sends the frame's parts as one and waits for the acknowledgement.
LinkStatus Exchange(Link& link, const os::SendPart* parts, int count) {
    const uint32_t limit = WaitLimit(link.settings);
    if (!link.exchangeOpen) {
        if (!os::ExchangeOpen(&link.exchange, *link.socket, limit))
            return Fail(link, linkExchangeFailed, onEventFailed, os::LastNetError());
        link.exchangeOpen = true;
    }
    const bool checked = link.answered;
    LinkStatus status = DropWaiting(link);
    if (status != linkOk) return status;

    int error = os::PostSend(&link.exchange, parts, count);
    if (error) return Fail(link, linkExchangeFailed, onSendFailed, error);
    uint32_t sent = 0;
    status = Finish(link, limit, onSendTimeout, onSendOperationFailed, &sent);
    if (status != linkOk) return status;
    if (link.settings.log) Tell(link, onWrote, nullptr, static_cast<int>(sent));

    uint8_t ack[kAckCapacity];
    // From the second frame on, waiting bytes were looked for just before
    // the send.
    error = os::PostRecv(&link.exchange, ack, kAckCapacity, checked);
    if (error) return Fail(link, linkExchangeFailed, onRecvFailed, error);
    uint32_t received = 0;
    status = Finish(link, limit, onRecvTimeout, onRecvOperationFailed, &received);
    if (status != linkOk) return status;
    if (link.settings.log) Tell(link, onRead, nullptr, static_cast<int>(received));
    link.answered = true;
    link.answerFilled = received == kAckCapacity;
    if (received == 0) link.peerClosed = true;
    return linkOk;
}

}  // namespace

LinkStatus ConnectToScale(Link& link) {
    link.exchangeOpen = false;
    link.peerClosed = false;
    link.answered = false;
    link.answerFilled = false;
    *link.socket = os::OpenTcpSocket();
    if (*link.socket == os::kInvalidSocket) {
        Tell(link, onSocketFailed, nullptr, os::LastNetError());
        return linkConnectFailed;
    }
    const WCHAR_T* address = link.settings.address ? link.settings.address : u"";
    char* ascii = cp866::NewAsciiText(address);
    bool connected = ascii && os::ConnectTcp(*link.socket, os::ParseIPv4(ascii),
                                            static_cast<uint16_t>(link.settings.port),
                                            WaitLimit(link.settings));
    delete[] ascii;
    if (!connected) {
        CloseConnection(link);
        Tell(link, onConnectFailed, address, static_cast<int>(link.settings.port));
        return linkConnectFailed;
    }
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
    // Only an answer that filled the receive can have left bytes unread.
    if (*link.socket != os::kInvalidSocket && !link.peerClosed && link.answerFilled) {
        int error = 0;
        os::DrainReceived(*link.socket, &error);
    }
    CloseAll(link);
}
