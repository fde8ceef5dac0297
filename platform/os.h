// The operating-system layer: sockets with bounded waits, code pages and
// message formatting. The only code that knows which OS it runs on;
// everything above it is the same on every target.
#ifndef ORVEL_PLATFORM_OS_H
#define ORVEL_PLATFORM_OS_H

#include <stddef.h>
#include <stdint.h>

#include "platform/host_api.h"

namespace os {

typedef uintptr_t Socket;
const Socket kInvalidSocket = ~static_cast<Socket>(0);
const uint32_t kAddrNone = 0xFFFFFFFFu;  // what inet_addr gives for bad text

// Windows Sockets 2.2 start-up and clean-up; no-ops where sockets need none.
bool NetStartup();
void NetCleanup();

// The error number of the last failed call below, as Windows Sockets numbers
// it (on Linux the errno values are mapped to the same numbers).
int LastNetError();

// A TCP socket over IPv4, or kInvalidSocket (see LastNetError).
Socket OpenTcpSocket();
// Dotted IPv4 text to an address in network order; kAddrNone when the text
// does not parse. Never looks a name up.
uint32_t ParseIPv4(const char* text);
// A blocking connect; false when it fails. Turns Nagle's algorithm off on
// success, since every exchange is one frame then one acknowledgement.
bool ConnectTcp(Socket s, uint32_t addressNetOrder, uint16_t port);
void CloseSocket(Socket s);

// One overlapped operation at a time on one socket, with a bounded wait.
enum WaitOutcome { waitDone, waitTimeout, waitFailed };

struct Exchange {
#if ORVEL_WINDOWS
    alignas(8) unsigned char overlapped[64];  // WSAOVERLAPPED, wide enough on both targets
    void* event;
    alignas(8) unsigned char buffer[16];      // WSABUF
    unsigned long flags;
    bool posted;  // an operation may still be under way
#else
    int fd;
    bool sending;
    bool complete;
    bool failed;
    int error;
    const uint8_t* sendData;
    uint8_t* recvData;
    uint32_t size;
    uint32_t done;
#endif
};

// Creates the wait event; false when it cannot be had.
bool ExchangeOpen(Exchange* x);
void ExchangeClose(Exchange* x);
void ExchangeReset(Exchange* x);
// Post a send or a receive: 0 when it is under way or already complete,
// otherwise the error number.
int PostSend(Exchange* x, Socket s, const uint8_t* data, uint32_t size);
int PostRecv(Exchange* x, Socket s, uint8_t* data, uint32_t capacity);
WaitOutcome WaitExchange(Exchange* x, uint32_t timeoutMs);
// The outcome of the posted operation, without waiting: true with the byte
// count when it completed; false when it failed or is still pending.
bool ExchangeResult(Exchange* x, Socket s, uint32_t* bytes);

// Text in the OEM code page (Windows: CP_OEMCP; elsewhere code page 866, with
// '?' for a character it lacks), terminator included, into at most capacity
// bytes. Returns the bytes written, terminator included, or 0 when the text
// does not fit.
int ToOemText(const WCHAR_T* text, char* out, int capacity);
// Text in the ANSI code page (Windows: CP_ACP; elsewhere ASCII with '?'),
// in a new[] buffer the caller releases with delete[]; null without memory.
char* NewAnsiText(const WCHAR_T* text);

// Faults a test can inject into the calls above: the next N socket or event
// creations fail. Not reachable from the host.
void FailNextSocketsForTesting(int count);
void FailNextEventsForTesting(int count);

}  // namespace os

#endif
