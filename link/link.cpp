// Connection and exchange: one TCP connection per command, one frame and one
// acknowledgement at a time, each wait bounded by SocketTimeout.
#include "addin/addin.h"
#include "addin/tables.h"
#include "link/link.h"
#include "platform/os.h"

namespace {

const uint32_t kAckCapacity = 10;

// A negative time-out would reach the wait as "for ever" or near it.
uint32_t WaitLimit(const CAddInNative& c) {
    return c.m_socketTimeout < 0 ? static_cast<uint32_t>(kDefaultSocketTimeout)
                                 : static_cast<uint32_t>(c.m_socketTimeout);
}

bool Fail(CAddInNative& c, os::Exchange* x, tVariant* result, int32_t code, int message,
          int error = 0) {
    Report(c, message, error);
    // The socket goes first, so that an operation still pending is cancelled
    // before its event and buffers go away.
    CloseConnection(c);
    if (x) os::ExchangeClose(x);
    SetScaleResult(result, code);
    return false;
}

// Waits for the posted operation, then fetches its outcome without waiting.
bool Finish(CAddInNative& c, os::Exchange* x, tVariant* result, uint32_t limit, int timeoutMessage,
            int failedMessage, uint32_t* bytes) {
    switch (os::WaitExchange(x, limit)) {
        case os::waitFailed:
            return Fail(c, x, result, resultExchangeFailed, msgWaitFailed, os::LastNetError());
        case os::waitTimeout:
            return Fail(c, x, result, resultTimeout, timeoutMessage);
        case os::waitDone:
            break;
    }
    if (!os::ExchangeResult(x, c.m_socket, bytes))
        return Fail(c, x, result, resultExchangeFailed, failedMessage, os::LastNetError());
    return true;
}

}  // namespace

bool ConnectToScale(CAddInNative& c, tVariant* result) {
    c.m_socket = os::OpenTcpSocket();
    if (c.m_socket == os::kInvalidSocket) {
        Report(c, msgSocketFailed, os::LastNetError());
        SetScaleResult(result, resultConnectFailed);
        return false;
    }
    const WCHAR_T* address = c.m_address ? c.m_address : u"";
    char* ansi = os::NewAnsiText(address);
    bool connected = ansi && os::ConnectTcp(c.m_socket, os::ParseIPv4(ansi),
                                            static_cast<uint16_t>(c.m_port));
    delete[] ansi;
    if (!connected) {
        CloseConnection(c);
        Report(c, msgConnectFailed, address, static_cast<int>(c.m_port));
        SetScaleResult(result, resultConnectFailed);
        return false;
    }
    return true;
}

bool SendFrame(CAddInNative& c, uint8_t* frame, tVariant* result, uint16_t n) {
    return SendFrameWithCrc(c, frame, result, n, Crc16(c, frame + 1, static_cast<uint16_t>(n - 3)));
}

bool SendFrameWithCrc(CAddInNative& c, uint8_t* frame, tVariant* result, uint16_t n,
                      uint16_t crc) {
    frame[n - 2] = static_cast<uint8_t>(crc >> 8);
    frame[n - 1] = static_cast<uint8_t>(crc);

    os::Exchange x;
    if (!os::ExchangeOpen(&x))
        return Fail(c, nullptr, result, resultExchangeFailed, msgEventFailed, os::LastNetError());
    const uint32_t limit = WaitLimit(c);

    int error = os::PostSend(&x, c.m_socket, frame, n);
    if (error) return Fail(c, &x, result, resultExchangeFailed, msgSendFailed, error);
    uint32_t sent = 0;
    if (!Finish(c, &x, result, limit, msgSendTimeout, msgSendOperationFailed, &sent))
        return false;
    if (c.m_socketLog) Report(c, msgWrote, static_cast<int>(sent));

    uint8_t ack[kAckCapacity];
    os::ExchangeReset(&x);
    error = os::PostRecv(&x, c.m_socket, ack, kAckCapacity);
    if (error) return Fail(c, &x, result, resultExchangeFailed, msgRecvFailed, error);
    uint32_t received = 0;
    if (!Finish(c, &x, result, limit, msgRecvTimeout, msgRecvOperationFailed, &received))
        return false;
    if (c.m_socketLog) Report(c, msgRead, static_cast<int>(received));
    os::ExchangeClose(&x);
    return true;
}

bool CloseConnection(CAddInNative& c) {
    os::CloseSocket(c.m_socket);
    c.m_socket = os::kInvalidSocket;
    return true;
}
