// Frame envelope, CRC-16/XMODEM and text fields.
#include "link/frame.h"

#include "platform/cp866.h"

void BuildCrcTable(uint16_t table[256]) {
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = 0;
        unsigned v = i << 8;
        for (int bit = 0; bit < 8; ++bit) {
            crc = ((crc ^ v) & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
            v <<= 1;
        }
        table[i] = static_cast<uint16_t>(crc);
    }
}

uint16_t Crc16(const uint16_t table[256], const uint8_t* data, uint32_t count) {
    uint16_t crc = 0;
    for (uint32_t i = 0; i < count; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ table[(crc >> 8) ^ data[i]]);
    return crc;
}

void BuildCrcSkip(const uint16_t table[256], uint32_t span, CrcSkipTable skip) {
    // The CRC has no final XOR, so it is linear in its state: skipping span
    // zero bytes is a 16 x 16 bit matrix, applied a byte of state at a time.
    uint16_t column[16];
    for (int bit = 0; bit < 16; ++bit) {
        uint16_t crc = static_cast<uint16_t>(1u << bit);
        for (uint32_t i = 0; i < span; ++i)
            crc = static_cast<uint16_t>((crc << 8) ^ table[crc >> 8]);
        column[bit] = crc;
    }
    for (unsigned v = 0; v < 256; ++v) {
        uint16_t high = 0, low = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (v & (1u << bit)) {
                high ^= column[bit + 8];
                low ^= column[bit];
            }
        skip[0][v] = high;
        skip[1][v] = low;
    }
}

void WriteFrameHeader(uint8_t* frame, const FrameLayout& layout, uint16_t recordCount) {
    uint32_t n = FrameSize(layout, recordCount);
    frame[0] = kStx;
    Put16(frame + 1, static_cast<uint16_t>(n - 9));
    Put16(frame + 3, recordCount);
    Put16(frame + 5, layout.recordSize);
    frame[7] = 0;
    Put16(frame + 8, layout.command);
    Put16(frame + 10, layout.subcommand);
    Put16(frame + 12, layout.flagWord);
    frame[14] = layout.flagByte;
}

void SealFrame(uint8_t* frame, uint32_t n, uint16_t crc) {
    frame[n - 2] = static_cast<uint8_t>(crc >> 8);
    frame[n - 1] = static_cast<uint8_t>(crc);
}

bool WriteTextField(const WCHAR_T* text, uint8_t* field, int width) {
    int m = cp866::ToWireText(text ? text : u"", reinterpret_cast<char*>(field), width);
    if (m <= 0) return false;
    for (int i = m - 1; i < width; ++i) field[i] = ' ';
    return true;
}
