// The common shape of a single-frame command: connect, build one frame,
// send it, wait for the acknowledgement, close.
#ifndef ORVEL_COMMANDS_COMMAND_H
#define ORVEL_COMMANDS_COMMAND_H

#include <string.h>

#include "addin/addin.h"
#include "link/link.h"

const uint32_t kMaxSingleFrame = 256;  // the largest single-record frame is 219 bytes

// build(frame) writes the record after the header; false (a text that does not
// fit) closes the connection with nothing sent and leaves the result as it was.
template <class Build>
bool SendOneFrame(CAddInNative& c, tVariant* result, const FrameLayout& layout, Build build) {
    if (!ConnectToScale(c, result)) return false;
    uint8_t frame[kMaxSingleFrame];
    const uint32_t n = FrameSize(layout);
    memset(frame, 0, n);
    WriteFrameHeader(frame, layout, 1);
    if (!build(frame)) {
        CloseConnection(c);
        return false;
    }
    if (!SendFrame(c, frame, result, static_cast<uint16_t>(n))) return false;
    CloseConnection(c);
    SetScaleResult(result, resultOk);
    return true;
}

// The same for a command with a text argument: a non-text argument ends the
// call before any connection, with nothing written.
template <class Build>
bool SendTextCommand(CAddInNative& c, tVariant* result, const tVariant& textArg,
                     const FrameLayout& layout, Build build) {
    WCHAR_T* text = nullptr;
    if (!FromHostString(&textArg, text)) return false;
    bool ok = SendOneFrame(c, result, layout, [&](uint8_t* frame) { return build(frame, text); });
    delete[] text;
    return ok;
}

#endif
