// A scripted scale under the link: the exchange calls of platform/os.h
// played against a script of what the scale does at each point between the
// link's own calls, with a clock that moves only when the link waits. One
// connection at a time, on the test's thread.
#ifndef ORVEL_TESTS_SCRIPT_SCRIPTED_OS_H
#define ORVEL_TESTS_SCRIPT_SCRIPTED_OS_H

#include <stdint.h>

#include <vector>

namespace script {

// Where the scale acts, in the order the link reaches them. Frames count
// from 1.
enum Point {
    atAccept,     // before the connect completes
    beforeLook,   // before the link looks, just ahead of the frame's send
    beforeSend,   // after that look, before the frame goes out
    inWait,       // while the link waits for the frame's answer
    atEnd,        // by the time our sending side ends
    inCloseWait,  // while the close waits for the scale's end
};

// What the scale does after its bytes, if anything.
// resetAhead: a reset that a pending receive reports before the bytes that
// came just ahead of it (wine does so); a receive without waiting still
// finds them.
enum End { keepOpen, endStream, reset, resetAhead };

// At a point the scale sends bytes (0: none), then ends or not. Acts in a
// wait come one per wait, and only while the receive has nothing to take:
// an act the receive did not wait for lands at the link's next call.
struct Act {
    Point point;
    int frame;  // for beforeLook, beforeSend and inWait
    uint32_t bytes;
    End end;
};

// How the connection ended, as the scale would see it.
enum Close {
    closeOrderly,      // the scale's end came and nothing it sent was unread
    closeBounded,      // our end went, the wait ran out, nothing left unread
    closeByReset,      // the scale reset the connection
    closeAbrupt,       // closed before its end, without the wait, nothing unread
    closeResetsScale,  // closed with its bytes unread or still to come: a reset
};

struct Observed {
    Close close;
    int framesSent;
    bool closed;  // the socket was closed
};

// Starts a connection's script; the acts in the order they happen.
void Play(const std::vector<Act>& acts);
Observed Seen();

}  // namespace script

#endif
