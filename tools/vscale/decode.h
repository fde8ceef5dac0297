// What the server needs from the decoder, beyond the public header.
#ifndef ORVEL_TOOLS_VSCALE_DECODE_H
#define ORVEL_TOOLS_VSCALE_DECODE_H

#include "tools/vscale/vscale.h"

namespace vscale {

// Checks a whole frame (stx, length field against the size and against
// recordCount * recordSize + 8, CRC). Empty when good, else what is wrong.
std::string CheckFrame(const uint8_t* data, size_t size, bool* crcOk, bool* lengthOk);
// Applies a good frame to the state; false when the command or its layout is unknown.
bool ApplyFrame(const uint8_t* data, size_t size, State& state);
std::string StateToJson(const State& state, size_t frames, int connections);
// "2012-03-04 05:06:07" from the date-time frame's bytes.
std::string DateText(const uint8_t* frame);

}  // namespace vscale

#endif
