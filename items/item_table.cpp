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
    table.wireCrc[i] =
        table.wireReady[i] ? Crc16(crcTable, table.wire[i], item_record::kRecordSize) : 0;
    return true;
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
