// The item table: goods items that a script adds before an upload.
#include <string.h>

#include <new>

#include "addin/addin.h"
#include "link/link.h"

bool AddItem(CAddInNative& c, tVariant* result, tVariant* args) {
    if (c.m_itemCount >= kMaxItems) return false;
    ItemRecord* r = new (std::nothrow) ItemRecord();
    if (!r) return false;
    r->itemNumber = args[0].lVal;
    FromHostString(&args[1], r->name);
    r->value = args[2].lVal;
    FromHostString(&args[3], r->secondText);
    r->byteA = Low16(args[4]);
    r->byteB = Low16(args[5]);
    r->wordB = Low16(args[6]);
    r->wordC = Low16(args[7]);
    r->wordD = Low16(args[8]);
    r->wordE = Low16(args[9]);
    r->wordA = Low16(args[10]);
    r->wordF = Low16(args[11]);
    // Items never change once added, so their records are built here, not
    // in every upload.
    r->wireReady = WriteItemRecord(*r, r->wire);
    if (r->wireReady) r->wireCrc = Crc16(c, r->wire, sizeof r->wire);
    c.m_items[c.m_itemCount++] = r;
    SetScaleResult(result, resultOk);
    return true;
}

void ClearItemTable(CAddInNative& c) {
    for (uint32_t i = 0; i < c.m_itemCount; ++i) {
        delete[] c.m_items[i]->secondText;
        delete[] c.m_items[i]->name;
        delete c.m_items[i];
    }
    c.m_itemCount = 0;
}

bool WriteItemRecord(const ItemRecord& item, uint8_t* rec) {
    using namespace item_record;
    memset(rec, 0, kRecordSize);
    if (!item.name) return false;
    int m = os::ToOemText(item.name, reinterpret_cast<char*>(rec + kName), kNameCapacity);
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
