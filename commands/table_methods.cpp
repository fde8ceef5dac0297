// The item table's two methods: add one item, empty the table.
#include "commands/commands.h"
#include "platform/variant.h"

namespace {

bool KeepText(const Session& s, const tVariant* args, int index, WCHAR_T*& text) {
    const tVariant& v = args[index];
    if (FromHostString(&v, text) || v.vt != VTYPE_PWSTR || (v.wstrLen > 0 && !v.pwstrVal))
        return true;
    Report(s, onNoMemory, index + 1);
    return false;
}

}  // namespace

bool AddItem(Session& s, tVariant* result, tVariant* args) {
    // A full table takes no more items; the result variant stays as it came.
    if (s.items->count >= kMaxItems) return false;
    uint32_t itemNumber = 0, value = 0;
    // Arguments 4 to 11 in argument order: byte A, byte B, words B to E,
    // word A, word F.
    uint16_t words[8] = {};
    if (!Arg32(s, result, args, 0, itemNumber) || !Arg32(s, result, args, 2, value)) return false;
    for (int i = 0; i < 8; ++i)
        if (!Arg16(s, result, args, 4 + i, words[i])) return false;
    ItemRecord r = {};
    r.itemNumber = static_cast<int32_t>(itemNumber);
    r.value = static_cast<int32_t>(value);
    // A text that is not a string is left out; one that cannot be kept (no
    // memory) would be lost without a sign, so the item is not added.
    if (!KeepText(s, args, 1, r.name) || !KeepText(s, args, 3, r.secondText)) {
        delete[] r.name;
        return false;
    }
    r.byteA = words[0];
    r.byteB = words[1];
    r.wordB = words[2];
    r.wordC = words[3];
    r.wordD = words[4];
    r.wordE = words[5];
    r.wordA = words[6];
    r.wordF = words[7];
    AppendItem(*s.items, s.link.crcTable, r);
    SetScaleResult(result, resultOk);
    return true;
}

bool ClearItemTable(Session& s, tVariant*, tVariant*) {
    ClearItems(*s.items);
    return true;
}
