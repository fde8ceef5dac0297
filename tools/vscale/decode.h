// The decoder: frame checks, readable lines, the state a frame leaves, and
// what the server needs of it besides.
#ifndef ORVEL_TOOLS_VSCALE_DECODE_H
#define ORVEL_TOOLS_VSCALE_DECODE_H

#include <stddef.h>

#include <string>
#include <vector>

#include "commands/layouts.h"
#include "tools/vscale/state.h"

namespace vscale {

// Decodes one frame into a readable line, or says what is wrong with it.
std::string DecodeFrame(const uint8_t* data, size_t size);
// The same as lines: the frame line first, then (item records) one line per record.
// DecodeFrame joins them with "; ".
std::vector<std::string> DecodeFrameLines(const uint8_t* data, size_t size);
// CRC-16/XMODEM.
uint16_t Crc16(const uint8_t* data, size_t size);
// Code page 866 text to UTF-8.
std::string Cp866ToUtf8(const uint8_t* data, size_t size);

// The item table as the server keeps it: the raw item records sorted by item
// number, decoded into Items only when the state is asked for. A record
// costs a copy of its bytes and no allocation of its own.
class ItemTable {
  public:
    void Put(const uint8_t* record);  // one item record, item_record::kRecordSize bytes
    void Clear();
    // Every item, decoded as ApplyFrame stores it into State::items.
    void AddTo(std::map<int32_t, Item>& items) const;

  private:
    struct Row {
        int32_t number;
        uint8_t bytes[item_record::kRecordSize];
    };
    std::vector<Row> rows_;
    size_t next_ = 0;  // where the row after the last one put is: uploads come in rising numbers
};

// Checks a whole frame (stx, length field against the size and against
// recordCount * recordSize + 8, CRC). Empty when good, else what is wrong.
std::string CheckFrame(const uint8_t* data, size_t size, bool* crcOk, bool* lengthOk);
// Applies a good frame to the state; false when the command or its layout is unknown.
bool ApplyFrame(const uint8_t* data, size_t size, State& state);
// The same with the item records going to table in place of state.items
// (state.items is still cleared by a delete-all).
bool ApplyFrame(const uint8_t* data, size_t size, State& state, ItemTable* table);
// Crc16 by tables alone: what it falls back to on CPUs without carry-less multiply.
uint16_t Crc16Table(const uint8_t* data, size_t size);
std::string StateToJson(const State& state, size_t frames, int connections);
// "2012-03-04 05:06:07" from the date-time frame's bytes.
std::string DateText(const uint8_t* frame);

}  // namespace vscale

#endif
