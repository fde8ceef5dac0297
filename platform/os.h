// The operating-system layer: sockets with bounded waits and message
// formatting. The only code that knows which OS it runs on; everything above
// it is the same on every target (texts for the wire too: platform/cp866.h).
#ifndef ORVEL_PLATFORM_OS_H
#define ORVEL_PLATFORM_OS_H

#include <stddef.h>
#include <stdint.h>

#include "platform/host_api.h"

namespace os {

typedef uintptr_t Socket;
const Socket kInvalidSocket = ~static_cast<Socket>(0);
const uint32_t kAddrNone = 0xFFFFFFFFu;  // 255.255.255.255: never a scale, never tried

// Windows Sockets 2.2 start-up and clean-up; no-ops where sockets need none.
bool NetStartup();
void NetCleanup();

// The error number of the last failed call below, as Windows Sockets numbers
// it (on Linux the errno values are mapped to the same numbers).
int LastNetError();

// A TCP socket over IPv4, or kInvalidSocket (see LastNetError).
Socket OpenTcpSocket();
// The least a connect may wait, whatever the time-out: a time-out of 0 still
// reaches a scale that answers at once.
const uint32_t kConnectFloorMs = 200;

// A connect that gives up after timeoutMs (at least kConnectFloorMs); false
// when it fails or times out. Turns Nagle's algorithm off on success, since
// every exchange is one frame then one acknowledgement. On Windows the
// socket stays non-blocking: the exchange is overlapped, and a look for
// waiting bytes is then one receive.
bool ConnectTcp(Socket s, uint32_t addressNetOrder, uint16_t port, uint32_t timeoutMs);
void CloseSocket(Socket s);
// Ends the sending side: the peer reads the end of the stream after every
// byte sent. The socket stays open for reading.
void EndSending(Socket s);

// A monotonic clock in microseconds, for the bound of the close.
uint64_t NowMicros();

// Reads and drops what the peer has sent so far, without waiting and at most
// kDrainLimit bytes (a peer that never stops sending cannot hold it up);
// adds the bytes dropped to *dropped. One receive when nothing is waiting.
enum DrainOutcome { drainEmpty, drainClosed, drainFailed };
const uint32_t kDrainLimit = 1 << 20;
DrainOutcome DrainReceived(Socket s, uint32_t* dropped, int* error);

// A frame goes out as up to kMaxSendParts pieces, sent as one.
struct SendPart {
    const uint8_t* data;
    uint32_t size;
};
const int kMaxSendParts = 3;

// One overlapped operation at a time on one connection, with a bounded wait.
enum WaitOutcome { waitDone, waitTimeout, waitFailed };

struct Exchange {
    Socket socket;
#if ORVEL_WINDOWS
    alignas(8) unsigned char overlapped[64];  // WSAOVERLAPPED, wide enough on both targets
    void* event;
    alignas(8) unsigned char buffers[16 * kMaxSendParts];  // WSABUF each
    unsigned long flags;
    bool posted;   // an operation may still be under way
    bool pending;  // the last post did not complete at once
#else
    bool sending;
    bool complete;
    bool failed;
    bool timed;  // the socket's own receive time-out is set, to timedMs
    uint32_t timedMs;
    int error;
    SendPart parts[kMaxSendParts];
    int partCount;
    uint8_t* recvData;
    uint32_t size;
    uint32_t done;
#endif
};

// Makes the exchange of one connection, whose waits mostly last timeoutMs
// (each wait is given its own bound); false when its wait event cannot be
// had. Once per connection, after the connect.
bool ExchangeOpen(Exchange* x, Socket s, uint32_t timeoutMs);
// After the socket is closed: lets a cancelled operation land, then frees
// the event.
void ExchangeClose(Exchange* x);
// Post a send or a receive: 0 when it is under way or already complete,
// otherwise the error number.
int PostSend(Exchange* x, const SendPart* parts, int count);
int PostRecv(Exchange* x, uint8_t* data, uint32_t capacity);
WaitOutcome WaitExchange(Exchange* x, uint32_t timeoutMs);
// The outcome of the posted operation, without waiting: true with the byte
// count when it completed; false when it failed or is still pending.
bool ExchangeResult(Exchange* x, uint32_t* bytes);

// Faults a test can inject into the calls above: the next N socket or event
// creations fail. Not reachable from the host.
void FailNextSocketsForTesting(int count);
void FailNextEventsForTesting(int count);

}  // namespace os

#endif
