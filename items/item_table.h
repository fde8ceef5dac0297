// The item table: the goods items a script adds before an upload, and each
// item's 100-byte record as the upload sends it.
#ifndef ORVEL_ITEMS_ITEM_TABLE_H
#define ORVEL_ITEMS_ITEM_TABLE_H

#include <stdint.h>

#include "platform/host_api.h"

const uint32_t kItemSlots = 2000;
const uint32_t kMaxItems = kItemSlots - 1;  // the last slot is never filled

// The item record, offsets within its 100 bytes.
namespace item_record {
const int kRecordSize = 100;
const int kItemNumber = 0;    // 4, little-endian
const int kZeros = 4;         // 13 ASCII '0'
const int kZerosWidth = 13;
const int kName = 17;         // 61: text of at most 59 bytes, then spaces
const int kNameWidth = 61;
const int kNameCapacity = kNameWidth - 1;  // text and its terminator
const int kValue = 78;        // 4
const int kByteA = 82;        // 1
const int kByteB = 83;        // 1
const int kWordA = 86;        // 2
const int kWordB = 90;
const int kWordC = 92;
const int kWordD = 94;
const int kWordE = 96;
const int kWordF = 98;
}  // namespace item_record

// One goods item as the script gave it.
struct ItemRecord {
    int32_t itemNumber;
    WCHAR_T* secondText;  // owned, or null; never sent
    WCHAR_T* name;        // owned, or null
    int32_t value;
    uint16_t byteA;
    uint16_t byteB;
    uint16_t wordA;
    uint16_t wordB;
    uint16_t wordC;
    uint16_t wordD;
    uint16_t wordE;
    uint16_t wordF;
};

// Items never change once added, so each record is built once, when its item
// is added. The records stand back to back, so a frame's worth is one copy,
// and the CRC of any run of them follows from two prefix CRCs.
struct ItemTable {
    uint32_t count;
    ItemRecord items[kItemSlots];
    uint8_t wire[kItemSlots][item_record::kRecordSize];
    // The CRC of the records of slots 0 .. i - 1, back to back; 0 for i = 0.
    uint16_t prefixCrc[kMaxItems + 1];
    // False when the name cannot be sent (absent, or longer than 59 bytes in
    // the OEM code page).
    bool wireReady[kItemSlots];
};

// Takes the item (and its texts) into the next slot and builds its record;
// false, with the item left the caller's, when the table is full.
bool AppendItem(ItemTable& table, const uint16_t crcTable[256], const ItemRecord& item);
// Releases every item and empties the table.
void ClearItems(ItemTable& table);
// The first slot in [first, end) whose record cannot be sent, or end.
uint32_t FirstUnsendable(const ItemTable& table, uint32_t first, uint32_t end);
// The CRC state `crc` continued over the records of slots [first, end), by
// one combine; `shift` is CrcShiftFactor of their length in bytes.
uint16_t RecordsCrc(const ItemTable& table, uint16_t crc, uint32_t first, uint32_t end,
                    uint16_t shift);
// The record of an item as sent; false when its name cannot be sent.
bool WriteItemRecord(const ItemRecord& item, uint8_t* rec);

#endif
