// Frame envelope, CRC-16/XMODEM and text fields.
#include "addin/addin.h"
#include "link/link.h"

void BuildCrcTable(CAddInNative& c) {
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = 0;
        unsigned v = i << 8;
        for (int bit = 0; bit < 8; ++bit) {
            crc = ((crc ^ v) & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
            v <<= 1;
        }
        c.m_crcTable[i] = static_cast<uint16_t>(crc);
    }
}

uint16_t Crc16(const CAddInNative& c, const uint8_t* data, uint16_t count) {
    uint16_t crc = 0;
    for (uint16_t i = 0; i < count; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ c.m_crcTable[(crc >> 8) ^ data[i]]);
    return crc;
}

void WriteFrameHeader(uint8_t* frame, const FrameSpec& spec, uint16_t recordCount) {
    uint32_t n = FrameSize(spec, recordCount);
    frame[0] = kStx;
    Put16(frame + 1, static_cast<uint16_t>(n - 9));
    Put16(frame + 3, recordCount);
    Put16(frame + 5, spec.recordSize);
    frame[7] = 0;
    Put16(frame + 8, spec.command);
    Put16(frame + 10, spec.subcommand);
    Put16(frame + 12, spec.flagWord);
    frame[14] = spec.flagByte;
}

bool WriteTextField(const WCHAR_T* text, uint8_t* field, int width) {
    int m = os::ToOemText(text ? text : u"", reinterpret_cast<char*>(field), width);
    if (m <= 0) return false;
    for (int i = m - 1; i < width; ++i) field[i] = ' ';
    return true;
}
