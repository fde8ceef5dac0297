// An upload's frames and items: what it will send (plan), and what the
// component's byte-count messages say it sent and had acknowledged (count).
#ifndef ORVEL_TOOLS_HOST_FRAMES_H
#define ORVEL_TOOLS_HOST_FRAMES_H

#include <stddef.h>

#include <string>

#include "tools/host/host.h"

namespace host {

// Counts an upload's frames from the component's byte-count messages (its
// events onWrote and onRead): a frame is sent at a write, acknowledged at a
// read of one byte or more while it is under way; a read of 0 bytes is the
// scale closing without an answer. Reads with no frame under way count for
// nothing. Answers of different lengths on the connection (the first of
// one length, later ones of another) came in pieces, as the component's
// message at the close says of bytes it dropped: a piece may have
// acknowledged a frame the scale never read.
struct FrameCounter {
    int framesSent = 0;
    int framesAcknowledged = 0;
    int framesClosed = 0;
    int itemsSent = 0;
    int itemsAcknowledged = 0;
    long lastReadBytes = -1;  // -1: none read
    long mostReadBytes = -1;  // the longest answer of the run
    long firstReadBytes = -1; // the connection's first answer; -1: none yet
    bool readsDiffer = false; // an answer's length was not the first's, or the component said so
    int lastRecords = 0;  // records in the frame under way
    // True when the message was a byte count and has been counted.
    bool OnMessage(const Diagnostic& d);
};

// The items and frames an upload of the table's range sends, by the
// component's own rule (RangeOfUpload).
struct UploadPlan {
    int items = 0;
    int frames = 0;
};
UploadPlan PlanUpload(size_t tableItems, int batch, int first, int last);

// The counts as a report says them: "frames sent 2 of 4, acknowledged 1;
// items sent 1310 of 1999, acknowledged 655".
std::string Tally(const FrameCounter& c, const UploadPlan& plan);
// The same, shorter, for the progress lines.
std::string ProgressLine(const FrameCounter& c, const UploadPlan& plan, long long ms);

}  // namespace host

#endif
