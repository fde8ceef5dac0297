// The scale link: frames, their CRC-16 and text fields, and the exchange.
#ifndef ORVEL_LINK_LINK_H
#define ORVEL_LINK_LINK_H

#include <stdint.h>

#include "addin/addin.h"
#include "link/frames.h"

void BuildCrcTable(CAddInNative& c);
uint16_t Crc16(const CAddInNative& c, const uint8_t* data, uint16_t count);
// Fills m_crcSkipRecord from m_crcTable.
void BuildRecordCrcSkip(CAddInNative& c);
// The CRC of data followed by one 100-byte record, from the CRC of the data
// and the record's own CRC.
inline uint16_t CrcAppendRecord(const CAddInNative& c, uint16_t crc, uint16_t recordCrc) {
    return static_cast<uint16_t>(c.m_crcSkipRecord[0][crc >> 8] ^ c.m_crcSkipRecord[1][crc & 0xFF] ^
                                 recordCrc);
}

inline void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
    Put16(p, static_cast<uint16_t>(v));
    Put16(p + 2, static_cast<uint16_t>(v >> 16));
}

// Writes the 15-byte header of a frame of recordCount records.
void WriteFrameHeader(uint8_t* frame, const FrameLayout& layout, uint16_t recordCount);
// A fixed-width text field in the OEM code page: the text, then spaces to the
// end, no terminator. False when the text needs more than width - 1 bytes.
bool WriteTextField(const WCHAR_T* text, uint8_t* field, int width);

// Opens m_socket to the scale; on failure reports, writes result 1, false.
bool ConnectToScale(CAddInNative& c, tVariant* result);
// Seals the frame with its CRC, sends it and waits for the acknowledgement.
// On failure it has reported, closed the connection and written the result.
// The frame stays the caller's on every path.
bool SendFrame(CAddInNative& c, uint8_t* frame, tVariant* result, uint16_t n);
// The same for a frame whose CRC (over bytes 1 to n - 3) is already known.
bool SendFrameWithCrc(CAddInNative& c, uint8_t* frame, tVariant* result, uint16_t n,
                      uint16_t crc);
// Closes m_socket and leaves it invalid.
bool CloseConnection(CAddInNative& c);

#endif
