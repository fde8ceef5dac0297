// The item table: goods items that a script adds before an upload.
#include <new>

#include "addin/addin.h"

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
