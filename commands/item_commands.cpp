// Single item requests: extra description, fixed key, one item number and
// the deletion of all items.
#include "commands/single_frame.h"

bool SendDescription(Session& s, tVariant* result, tVariant* args) {
    using namespace description_frame;
    const uint16_t number = Low16(args[0]);
    return SendTextCommand<kDescriptionFrame>(s, result, args[1],
                                              [&](uint8_t* f, const WCHAR_T* text) {
                                                  Put16(f + kNumber, number);
                                                  return WriteTextField(text, f + kText, kTextWidth);
                                              });
}

bool SendFixedKey(Session& s, tVariant* result, tVariant* args) {
    using namespace fixed_key_frame;
    return SendOneFrame<kFixedKeyFrame>(s, result, [&](uint8_t* f) {
        Put16(f + kKey, Low16(args[1]));
        Put32(f + kCode, static_cast<uint32_t>(args[0].lVal));
        return true;
    });
}

// The second argument is accepted and never read.
bool LoadItemTable(Session& s, tVariant* result, tVariant* args) {
    using namespace item_request_frame;
    return SendOneFrame<kItemRequestFrame>(s, result, [&](uint8_t* f) {
        Put32(f + kItemNumber, static_cast<uint32_t>(args[0].lVal));
        memset(f + kSpaces, ' ', kSpacesWidth);
        return true;
    });
}

bool DeleteAllItems(Session& s, tVariant* result, tVariant*) {
    return SendOneFrame<kDeleteAllFrame>(s, result, [](uint8_t*) { return true; });
}
