// A virtual scale: listens on TCP, reads frames by their length field,
// checks them, decodes every command into one readable line, keeps the
// scale's state and answers each good frame with a short acknowledgement.
// Used by the tests and by the orvel-vscale program.
#ifndef ORVEL_TOOLS_VSCALE_H
#define ORVEL_TOOLS_VSCALE_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/vscale/decode.h"

namespace vscale {

// The acknowledgement sent for each good frame.
const uint8_t kAck = 0x06;

// How the scale misbehaves, for tests and for scripts that want to see it.
enum class FaultMode {
    none,           // answer every good frame
    refuse,         // stop listening: connections are refused
    silent,         // read frames, never answer
    closeNoAnswer,  // read the frame, close without answering
    reset,          // read the frame, reset the connection (RST)
    late,           // answer after delayMs
    flood,          // answer with many bytes (floodBytes)
    // Scales that answer, then do what small firmware does:
    answerClose,     // answer, then close at once
    answerShutdown,  // answer, then end the sending side and never read again
    pieces,          // answer in two writes, gapUs apart
    chatter,         // answer, then floodBytes of its own chatterUs later
};

struct Fault {
    FaultMode mode = FaultMode::none;
    int delayMs = 0;          // for late
    int floodBytes = 4096;    // for flood and chatter
    int fromFrame = 1;        // the fault applies from the k-th frame on (1-based, counted over the scale's life)
    int chatterUs = 50;       // for chatter
    int gapUs = 0;            // for pieces: the second write this long after the first
    int slowEvery = 0;        // for flood: every n-th answer comes delayMs late (0: none)
    // Whatever the mode:
    int greetingBytes = 0;    // sent on each connection as it is accepted
    int resetAt = 0;          // reset as the K-th frame arrives, never reading it (0: never)
    bool eachConnection = false;  // fromFrame and resetAt count the frames of each connection
};

struct Frame;

struct Options {
    std::string address = "127.0.0.1";  // any other address needs allowAnyAddress
    bool allowAnyAddress = false;
    uint16_t port = 0;                  // 0 picks a free port
    Fault fault;
    std::string stateFile;              // JSON state written here at Stop(), when not empty
    size_t maxFramesKept = 0;           // Frames() keeps the latest this many (0 = all); FrameCount() counts all
    // Called on the server thread for every frame as it arrives (line filled in),
    // and for every connection opened or closed (a readable line). Keep them quick.
    std::function<void(const Frame&)> onFrame;
    std::function<void(const std::string&)> onEvent;
};

// One frame as it arrived.
struct Frame {
    std::vector<uint8_t> bytes;  // the whole frame, stx to CRC
    int connection = 0;          // 1-based number of the connection it came on
    bool crcOk = false;
    bool lengthOk = false;       // length == recordCount * recordSize + 8
    std::string line;            // the decoded, readable line (or the fault found)
};

class VirtualScale {
  public:
    explicit VirtualScale(const Options& options = Options());
    ~VirtualScale();  // stops
    VirtualScale(const VirtualScale&) = delete;
    VirtualScale& operator=(const VirtualScale&) = delete;

    bool Start(std::string* error = nullptr);  // listen and serve on a thread of its own
    void Stop();                               // close everything, join, write the state file
    uint16_t Port() const;

    void SetFault(const Fault& fault);

    // What has arrived so far (good and bad frames), thread-safe copies.
    std::vector<Frame> Frames() const;
    size_t FrameCount() const;
    // Waits, bounded, until at least n frames arrived or the time is up.
    bool WaitForFrames(size_t n, int timeoutMs) const;
    int ConnectionsAccepted() const;
    int ConnectionsOpen() const;  // connections not yet closed by either side
    // Waits, bounded, until no connection is open.
    bool WaitIdle(int timeoutMs) const;
    // Waits, bounded, until at least n connections were accepted.
    bool WaitForConnections(int n, int timeoutMs) const;
    // While a fault is set: answers begun when the client had already sent
    // more (the next frame, or its close) than the frame being answered.
    // A stop-and-wait client never does; one that took other bytes for this
    // frame's answer does.
    int AnsweredLate() const;
    // Connections the client ended with a reset (it closed with bytes unread).
    int ClientResets() const;
    // pieces, chatter: connections where the answer's second write came more
    // than 10 us later than set (this scale was held up). The client cannot
    // tell such an answer from two; neither count above includes them.
    int Paused() const;
    Fault GetFault() const;
    State GetState() const;
    std::string StateJson() const;
    // Writes StateJson() to Options.stateFile (through a temporary file and a rename).
    bool WriteState(std::string* error = nullptr) const;
    void Clear();  // forget frames, connections and state

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vscale

#endif
