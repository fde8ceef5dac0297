// Connection and exchange.
#include "link/link.h"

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

LinkStatus Fail(Link& link, os::Exchange* x, LinkStatus status, LinkEvent event, int error = 0) {
    Tell(link, event, nullptr, error);
    // The socket goes first, so that an operation still pending is cancelled
    // before its event and buffers go away.
    CloseConnection(link);
    if (x) os::ExchangeClose(x);
    return status;
}

// Waits for the posted operation, then fetches its outcome without waiting.
LinkStatus Finish(Link& link, os::Exchange* x, uint32_t limit, LinkEvent timeoutEvent,
                  LinkEvent failedEvent, uint32_t* bytes) {
    switch (os::WaitExchange(x, limit)) {
        case os::waitFailed:
            return Fail(link, x, linkExchangeFailed, onWaitFailed, os::LastNetError());
        case os::waitTimeout:
            return Fail(link, x, linkTimeout, timeoutEvent);
        case os::waitDone:
            break;
    }
    if (!os::ExchangeResult(x, *link.socket, bytes))
        return Fail(link, x, linkExchangeFailed, failedEvent, os::LastNetError());
    return linkOk;
}

}  // namespace

LinkStatus ConnectToScale(Link& link) {
    *link.socket = os::OpenTcpSocket();
    if (*link.socket == os::kInvalidSocket) {
        Tell(link, onSocketFailed, nullptr, os::LastNetError());
        return linkConnectFailed;
    }
    const WCHAR_T* address = link.settings.address ? link.settings.address : u"";
    char* ansi = os::NewAnsiText(address);
    bool connected = ansi && os::ConnectTcp(*link.socket, os::ParseIPv4(ansi),
                                            static_cast<uint16_t>(link.settings.port));
    delete[] ansi;
    if (!connected) {
        CloseConnection(link);
        Tell(link, onConnectFailed, address, static_cast<int>(link.settings.port));
        return linkConnectFailed;
    }
    return linkOk;
}

LinkStatus SendFrame(Link& link, uint8_t* frame, uint32_t n) {
    return SendFrameWithCrc(link, frame, n, Crc16(link.crcTable, frame + 1, n - 3));
}

LinkStatus SendFrameWithCrc(Link& link, uint8_t* frame, uint32_t n, uint16_t crc) {
    SealFrame(frame, n, crc);

    os::Exchange x;
    if (!os::ExchangeOpen(&x))
        return Fail(link, nullptr, linkExchangeFailed, onEventFailed, os::LastNetError());
    const uint32_t limit = WaitLimit(link.settings);

    int error = os::PostSend(&x, *link.socket, frame, n);
    if (error) return Fail(link, &x, linkExchangeFailed, onSendFailed, error);
    uint32_t sent = 0;
    LinkStatus status = Finish(link, &x, limit, onSendTimeout, onSendOperationFailed, &sent);
    if (status != linkOk) return status;
    if (link.settings.log) Tell(link, onWrote, nullptr, static_cast<int>(sent));

    uint8_t ack[kAckCapacity];
    os::ExchangeReset(&x);
    error = os::PostRecv(&x, *link.socket, ack, kAckCapacity);
    if (error) return Fail(link, &x, linkExchangeFailed, onRecvFailed, error);
    uint32_t received = 0;
    status = Finish(link, &x, limit, onRecvTimeout, onRecvOperationFailed, &received);
    if (status != linkOk) return status;
    if (link.settings.log) Tell(link, onRead, nullptr, static_cast<int>(received));
    os::ExchangeClose(&x);
    return linkOk;
}

void CloseConnection(Link& link) {
    os::CloseSocket(*link.socket);
    *link.socket = os::kInvalidSocket;
}
