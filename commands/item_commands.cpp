// Single item requests: extra description, fixed key, one item number and
// the deletion of all items.
#include "commands/single_frame.h"

bool SendDescription(Session& s, tVariant* result, tVariant* args) {
    using namespace description_frame;
    uint16_t number = 0;
    if (!Arg16(s, result, args, 0, number)) return false;
    return SendTextCommand<kDescriptionFrame>(s, result, args[1],
                                              [&](uint8_t* f, const WCHAR_T* text) {
                                                  Put16(f + kNumber, number);
                                                  return WriteTextField(text, f + kText, kTextWidth);
                                              });
}

bool SendFixedKey(Session& s, tVariant* result, tVariant* args) {
    using namespace fixed_key_frame;
    uint32_t code = 0;
    uint16_t key = 0;
    if (!Arg32(s, result, args, 0, code) || !Arg16(s, result, args, 1, key)) return false;
    return SendOneFrame<kFixedKeyFrame>(s, result, [&](uint8_t* f) {
        Put16(f + kKey, key);
        Put32(f + kCode, code);
        return true;
    });
}

// The second argument is accepted and never read.
bool LoadItemTable(Session& s, tVariant* result, tVariant* args) {
    using namespace item_request_frame;
    uint32_t number = 0;
    if (!Arg32(s, result, args, 0, number)) return false;
    return SendOneFrame<kItemRequestFrame>(s, result, [&](uint8_t* f) {
        WriteRecord(f, number);
        return true;
    });
}

bool DeleteAllItems(Session& s, tVariant* result, tVariant*) {
    return SendOneFrame<kDeleteAllFrame>(s, result, [](uint8_t*) { return true; });
}
