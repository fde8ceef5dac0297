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
// The longest the close waits for the scale's end of the stream after ours.
const uint32_t kCloseWaitMs = 200;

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
    onAnswersInPieces,     // at the close: the answers did not come whole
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
    // Bytes from the scale after the first frame went out (answers and what
    // was dropped), and those of them that came before the second frame.
    uint64_t carried;
    uint64_t firstAnswer;
};

// Opens the connection; on failure it has reported and left the socket invalid.
LinkStatus ConnectToScale(Link& link);
// Seals the frame with its CRC, sends it and waits for the acknowledgement.
// Just before the frame goes out, what the scale has sent and was not read
// (a greeting at accept, the rest or a late piece of an earlier answer,
// chatter) is dropped: it came before the scale could answer this frame.
// A close or a reset found there fails the frame, which the scale cannot
// read (onPeerClosed, onSendFailed). A close acknowledges only the
// connection's first frame: a scale that closes instead of answering
// serves one frame a connection; a close in answer to a later frame fails
// with onPeerClosed. On failure it has reported and closed the connection.
// The frame stays the caller's on every path.
LinkStatus SendFrame(Link& link, uint8_t* frame, uint32_t n);
// The same for a frame given as its header (kHeaderSize bytes), its records
// and the CRC of bytes 1 to n - 3, already known: the records go out from
// where they lie, without a copy.
LinkStatus SendGatheredFrame(Link& link, const uint8_t* header, const uint8_t* records,
                             uint32_t recordBytes, uint16_t crc);
// Ends the connection and leaves the socket invalid. After a frame, our side
// ends first and the link reads and drops what comes until the scale's end
// of the stream, a reset, or kCloseWaitMs: nothing the scale sends then can
// meet a closed socket and reset the connection before the scale has read
// the last frame. linkOk when the answers came whole: after the first
// frame, the same number of bytes for every frame, counting what was
// dropped, whatever the scale does at its close. Otherwise a piece of one
// answer may have acknowledged a later frame, the last frame may be unread,
// and it fails with onAnswersInPieces. With no frame sent it ends our side,
// drops what is there and closes without waiting; once the scale has closed
// its side, it closes at once.
LinkStatus CloseConnection(Link& link);

#endif
