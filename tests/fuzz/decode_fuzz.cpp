// Fuzzes the virtual scale's reading of frames: the check, the readable line
// and the state update that the server runs on every frame it receives, and
// the state's JSON form. A first byte with its low bit set seals the rest as
// a frame (record count, length field and CRC made right), so the decoders behind the
// checks are reached as often as the checks themselves.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "tools/vscale/decode.h"
#include "tools/vscale/vscale.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        vscale::DecodeFrame(data, 0);
        return 0;
    }
    std::vector<uint8_t> frame(data + 1, data + size);
    size_t n = frame.size();
    if ((data[0] & 1) && n >= 17 && n <= 65535) {
        // Whole records of the size the input names, their count to match.
        const size_t recordSize = frame[5] | (frame[6] << 8);
        const size_t records = recordSize ? (n - 17) / recordSize : 0;
        n = 17 + records * recordSize;
        frame.resize(n);
        frame[3] = static_cast<uint8_t>(records & 0xFF);
        frame[4] = static_cast<uint8_t>(records >> 8);
        frame[0] = 0x02;
        frame[1] = static_cast<uint8_t>((n - 9) & 0xFF);
        frame[2] = static_cast<uint8_t>((n - 9) >> 8);
        uint16_t crc = vscale::Crc16(frame.data() + 1, n - 3);
        frame[n - 2] = static_cast<uint8_t>(crc >> 8);
        frame[n - 1] = static_cast<uint8_t>(crc);
    }
    const uint8_t* p = n ? frame.data() : nullptr;
    vscale::DecodeFrame(p, n);
    vscale::DecodeFrameLines(p, n);
    bool crcOk = false, lengthOk = false;
    if (vscale::CheckFrame(p, n, &crcOk, &lengthOk).empty()) {
        vscale::State state;
        vscale::ApplyFrame(p, n, state);
        vscale::StateToJson(state, 1, 1);
    }
    vscale::Cp866ToUtf8(p, n);
    return 0;
}
