// The scale link: one TCP connection per command, one frame and one
// acknowledgement at a time, each wait bounded by the time-out. The link
// knows nothing of its caller: it takes settings, a socket, a frame and a
// reporter, reports what happened and returns a status.
#ifndef ORVEL_LINK_LINK_H
#define ORVEL_LINK_LINK_H

#include <stdint.h>

#include "link/frame.h"
#include "platform/os.h"

const int32_t kDefaultPort = 3001;
const int32_t kDefaultSocketTimeout = 5000;  // ms; also what a negative one waits
const uint32_t kAckCapacity = 10;            // the most bytes read as one answer

// How long each wait of an exchange lasts for a SocketTimeout: as set, the
// default for a negative one (0 only looks).
inline uint32_t WaitLimitMs(int32_t timeoutMs) {
    return timeoutMs < 0 ? static_cast<uint32_t>(kDefaultSocketTimeout) : static_cast<uint32_t>(timeoutMs);
}

// How an exchange ended; the numbers are the script's result codes.
enum LinkStatus : int32_t {
    linkOk = 0,
    linkConnectFailed = 1,
    linkExchangeFailed = 2,
    linkTimeout = 3,
};

// What the link reports, in the order it happens. The caller turns each
// into a message; text and number are the message's arguments.
enum LinkEvent {
    onSocketFailed,        // number: error
    onConnectFailed,      // text: address, number: port
    onEventFailed,         // number: error
    onSendFailed,          // number: error
    onWaitFailed,          // number: error
    onSendTimeout,
    onSendOperationFailed, // number: error
    onWrote,               // number: bytes (only with the log switch on)
    onRecvFailed,          // number: error
    onRecvTimeout,
    onRecvOperationFailed, // number: error
    onRead,                // number: bytes (only with the log switch on)
    onPeerClosed,          // the scale closed the connection; frames remain
    onLast
};

struct LinkSettings {
    const WCHAR_T* address;  // dotted IPv4 text, or null for none
    int32_t port;            // its low 16 bits are used
    int32_t timeoutMs;       // negative: the default
    bool log;                // report the byte counts of every exchange
};

struct LinkReporter {
    void (*report)(void* context, LinkEvent event, const WCHAR_T* text, int number);
    void* context;
};

// One command's connection. The socket belongs to whoever holds the link;
// the rest is the link's own, made anew by each connect.
struct Link {
    LinkSettings settings;
    LinkReporter reporter;
    const uint16_t* crcTable;  // 256 entries
    os::Socket* socket;        // invalid between commands
    os::Exchange exchange;     // one wait event for the whole connection
    bool exchangeOpen;
    bool connected;
    bool peerClosed;           // the scale has closed its side
    uint32_t framesSent;       // on this connection
    uint32_t longestTrip;      // us, from a frame sent to its answer, on this connection
};



// Opens the connection; on failure it has reported and left the socket invalid.
LinkStatus ConnectToScale(Link& link);
// Seals the frame with its CRC, sends it and waits for the acknowledgement.
// What the scale sent before it could answer the frame (the rest or a late
// piece of an earlier answer, chatter) is dropped, with what has arrived
// with it, and the answer is what comes after; if nothing comes within
// twice the connection's longest round trip so far, what was dropped was
// the answer. A close acknowledges only the connection's first
// frame: a scale that closes instead of answering serves one frame a
// connection; a close in answer to a later frame fails with
// onPeerClosed. On failure it has reported and closed the connection. The
// frame stays the caller's on every path.
LinkStatus SendFrame(Link& link, uint8_t* frame, uint32_t n);
// The same for a frame given as its header (kHeaderSize bytes), its records
// and the CRC of bytes 1 to n - 3, already known: the records go out from
// where they lie, without a copy.
LinkStatus SendGatheredFrame(Link& link, const uint8_t* header, const uint8_t* records,
                             uint32_t recordBytes, uint16_t crc);
// Drops what the scale sent and was not read (looked for before every
// close), so the close does not reset the connection, then closes the
// socket and leaves it invalid.
void CloseConnection(Link& link);

#endif
