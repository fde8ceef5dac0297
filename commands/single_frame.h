// The common shape of a single-frame command: connect, build one frame,
// send it, wait for the acknowledgement, close.
#ifndef ORVEL_COMMANDS_SINGLE_FRAME_H
#define ORVEL_COMMANDS_SINGLE_FRAME_H

#include <string.h>

#include "commands/commands.h"
#include "commands/layouts.h"
#include "platform/variant.h"

// build(frame) writes the record after the header; false (a text that does not
// fit) closes the connection with nothing sent and leaves the result as it was.
template <const FrameLayout& layout, class Build>
bool SendOneFrame(Session& s, tVariant* result, Build build) {
    static_assert(FrameSize(layout) <= kMaxSingleFrameSize, "the frame buffer holds the frame");
    if (Ended(ConnectToScale(s.link), result)) return false;
    uint8_t frame[kMaxSingleFrameSize];
    const uint32_t n = FrameSize(layout);
    memset(frame, 0, n);
    WriteFrameHeader(frame, layout, 1);
    if (!build(frame)) {
        CloseConnection(s.link);
        return false;
    }
    if (Ended(SendFrame(s.link, frame, n), result) || Ended(CloseConnection(s.link), result))
        return false;
    SetScaleResult(result, resultOk);
    return true;
}

// The same for a command with a text argument: a non-text argument ends the
// call before any connection, with nothing written.
template <const FrameLayout& layout, class Build>
bool SendTextCommand(Session& s, tVariant* result, const tVariant& textArg, Build build) {
    WCHAR_T* text = nullptr;
    if (!FromHostString(&textArg, text)) return false;
    bool ok = SendOneFrame<layout>(s, result, [&](uint8_t* frame) { return build(frame, text); });
    delete[] text;
    return ok;
}

#endif
