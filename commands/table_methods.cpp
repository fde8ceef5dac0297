// The item table's two methods: add one item, empty the table.
#include "commands/commands.h"
#include "platform/variant.h"

bool AddItem(Session& s, tVariant* result, tVariant* args) {
    // A full table takes no more items; the result variant stays as it came.
    if (s.items->count >= kMaxItems) return false;
    ItemRecord r = {};
    r.itemNumber = args[0].lVal;
    FromHostString(&args[1], r.name);
    r.value = args[2].lVal;
    FromHostString(&args[3], r.secondText);
    r.byteA = Low16(args[4]);
    r.byteB = Low16(args[5]);
    r.wordB = Low16(args[6]);
    r.wordC = Low16(args[7]);
    r.wordD = Low16(args[8]);
    r.wordE = Low16(args[9]);
    r.wordA = Low16(args[10]);
    r.wordF = Low16(args[11]);
    AppendItem(*s.items, s.link.crcTable, r);
    SetScaleResult(result, resultOk);
    return true;
}

bool ClearItemTable(Session& s, tVariant*, tVariant*) {
    ClearItems(*s.items);
    return true;
}
