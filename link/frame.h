// The frame envelope, its CRC-16 and its text fields: what every request to
// the scale shares, whatever its command.
//
// Envelope, n bytes in all (n = 17 + recordCount * recordSize, at most 65535):
//   0      stx 0x02
//   1-2    length = n - 9, little-endian
//   3-4    recordCount, little-endian
//   5-6    recordSize, little-endian
//   7      0
//   8-9    command, little-endian
//   10-11  subcommand, little-endian
//   12-13  flagWord, little-endian
//   14     flagByte
//   15     records, back to back
//   n-2    CRC-16/XMODEM over bytes 1 .. n-3, high byte first, then low byte
#ifndef ORVEL_LINK_FRAME_H
#define ORVEL_LINK_FRAME_H

#include <stdint.h>

#include "platform/host_api.h"

const uint8_t kStx = 0x02;
const int kHeaderSize = 15;
const int kCrcSize = 2;
const int kEnvelopeSize = kHeaderSize + kCrcSize;
const uint32_t kMaxFrameSize = 65535;  // the 16-bit length field

// What a request's header says of it.
struct FrameLayout {
    uint16_t command;
    uint16_t subcommand;
    uint16_t flagWord;
    uint8_t flagByte;
    uint16_t recordSize;
};

constexpr uint32_t FrameSize(const FrameLayout& f, uint32_t records = 1) {
    return kEnvelopeSize + records * f.recordSize;
}

// The most records of one layout that one frame holds.
constexpr uint32_t MaxRecordsPerFrame(const FrameLayout& f) {
    return (kMaxFrameSize - kEnvelopeSize) / f.recordSize;
}

inline void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
    Put16(p, static_cast<uint16_t>(v));
    Put16(p + 2, static_cast<uint16_t>(v >> 16));
}

// CRC-16/XMODEM by a table of 256 entries; `crc` continues the state of the
// bytes before `data`.
void BuildCrcTable(uint16_t table[256]);
uint16_t Crc16(const uint16_t table[256], const uint8_t* data, uint32_t count, uint16_t crc = 0);

// The CRC has no final XOR, so it is linear in its state: the CRC of A then B
// is CrcMultiply(CRC(A), CrcShiftFactor(length of B)) ^ CRC(B).
// x^(8 * bytes) modulo the polynomial.
uint16_t CrcShiftFactor(uint32_t bytes);
// a * b modulo the polynomial.
uint16_t CrcMultiply(uint16_t a, uint16_t b);

// Writes the 15-byte header of a frame of recordCount records.
void WriteFrameHeader(uint8_t* frame, const FrameLayout& layout, uint16_t recordCount);
// Writes the CRC of bytes 1 .. n-3 into the frame's last two bytes.
void SealFrame(uint8_t* frame, uint32_t n, uint16_t crc);
// A fixed-width text field in the OEM code page: the text, then spaces to the
// end, no terminator. False when the text needs more than width - 1 bytes.
bool WriteTextField(const WCHAR_T* text, uint8_t* field, int width);

#endif
