// The item table.
#include "items/item_table.h"

#include <string.h>

#include "link/frame.h"
#include "platform/cp866.h"

bool AppendItem(ItemTable& table, const uint16_t crcTable[256], const ItemRecord& item) {
    if (table.count >= kMaxItems) return false;
    const uint32_t i = table.count++;
    table.items[i] = item;
    table.wireReady[i] = WriteItemRecord(item, table.wire[i]);
    // A record that cannot be sent is in no frame, so its bytes in the prefix
    // do not matter.
    if (i == 0) table.prefixCrc[0] = 0;
    table.prefixCrc[i + 1] =
        Crc16(crcTable, table.wire[i], item_record::kRecordSize, table.prefixCrc[i]);
    return true;
}

uint32_t FirstUnsendable(const ItemTable& table, uint32_t first, uint32_t end) {
    if (first >= end) return end;
    const void* found = memchr(&table.wireReady[first], 0, end - first);
    return found ? static_cast<uint32_t>(static_cast<const bool*>(found) - table.wireReady) : end;
}

uint16_t RecordsCrc(const ItemTable& table, uint16_t crc, uint32_t first, uint32_t end,
                    uint16_t shift) {
    // prefix(end) = prefix(first) * shift ^ CRC(records), and the state
    // continued over the records is crc * shift ^ CRC(records).
    return static_cast<uint16_t>(CrcMultiply(crc ^ table.prefixCrc[first], shift) ^
                                 table.prefixCrc[end]);
}

void ClearItems(ItemTable& table) {
    for (uint32_t i = 0; i < table.count; ++i) {
        delete[] table.items[i].secondText;
        delete[] table.items[i].name;
    }
    table.count = 0;
}

bool WriteItemRecord(const ItemRecord& item, uint8_t* rec) {
    using namespace item_record;
    memset(rec, 0, kRecordSize);
    if (!item.name) return false;
    int m = cp866::ToWireText(item.name, reinterpret_cast<char*>(rec + kName), kNameCapacity);
    if (m <= 0) return false;
    memset(rec + kName + m - 1, ' ', kNameWidth - (m - 1));
    Put32(rec + kItemNumber, static_cast<uint32_t>(item.itemNumber));
    memset(rec + kZeros, '0', kZerosWidth);
    Put32(rec + kValue, static_cast<uint32_t>(item.value));
    rec[kByteA] = static_cast<uint8_t>(item.byteA);
    rec[kByteB] = static_cast<uint8_t>(item.byteB);
    Put16(rec + kWordA, item.wordA);
    Put16(rec + kWordB, item.wordB);
    Put16(rec + kWordC, item.wordC);
    Put16(rec + kWordD, item.wordD);
    Put16(rec + kWordE, item.wordE);
    Put16(rec + kWordF, item.wordF);
    return true;
}
