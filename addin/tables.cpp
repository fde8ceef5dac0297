#include "addin/tables.h"

#include "addin/component.h"
#include "addin/strings.h"
#include "platform/variant.h"

namespace {

bool GetAddress(const CAddInNative& c, tVariant* v) {
    return ToHostString(v, c.m_address, c.m_memoryManager);
}
bool SetAddress(CAddInNative& c, const tVariant& v) { return FromHostString(&v, c.m_address); }

template <int32_t CAddInNative::*field>
bool GetNumber(const CAddInNative& c, tVariant* v) {
    v->vt = VTYPE_I4;
    v->lVal = c.*field;
    return true;
}
template <int32_t CAddInNative::*field>
bool SetNumber(CAddInNative& c, const tVariant& v) {
    return ReadWholeInt32(v, c.*field);
}

bool GetItemCount(const CAddInNative& c, tVariant* v) {
    v->vt = VTYPE_I4;
    v->lVal = static_cast<int32_t>(c.m_items.count);
    return true;
}

bool GetLog(const CAddInNative& c, tVariant* v) {
    v->vt = VTYPE_BOOL;
    v->bVal = c.m_socketLog;
    return true;
}
bool SetLog(CAddInNative& c, const tVariant& v) {
    if (v.vt != VTYPE_BOOL) return false;
    // Any non-zero byte is true; stored as a proper bool.
    c.m_socketLog = reinterpret_cast<const unsigned char&>(v.bVal) != 0;
    return true;
}

}  // namespace

// One row per property, in index order.
constexpr PropertyAccess kPropertyAccess[] = {
    {GetAddress, SetAddress},
    {GetNumber<&CAddInNative::m_port>, SetNumber<&CAddInNative::m_port>},
    {GetItemCount, nullptr},
    {GetNumber<&CAddInNative::m_socketTimeout>, SetNumber<&CAddInNative::m_socketTimeout>},
    {GetLog, SetLog},
};

constexpr bool AccessAsTheContractSays() {
    for (int i = 0; i < propLast; ++i)
        if ((kPropertyAccess[i].get != nullptr) != kProperties[i].readable ||
            (kPropertyAccess[i].set != nullptr) != kProperties[i].writable)
            return false;
    return true;
}
static_assert(sizeof kPropertyAccess / sizeof kPropertyAccess[0] == propLast, "one row per property");
static_assert(AccessAsTheContractSays(), "a getter where readable, a setter where writable");

// One handler per method, in index order.
constexpr HandlerRow kHandlers[] = {
    {methAddItem, AddItem},
    {methSendItemTable, SendItemTable},
    {methClearItemTable, ClearItemTable},
    {methSendDescription, SendDescription},
    {methSendFixedKey, SendFixedKey},
    {methLoadItemTable, LoadItemTable},
    {methSendTickerText, SendTickerText},
    {methSendTax, SendTax},
    {methSendTare, SendTare},
    {methSendGoodsGroup, SendGoodsGroup},
    {methSendBarCode, SendBarCode},
    {methSendSeller, SendSeller},
    {methSendShopName, SendShopName},
    {methSendDateTime, SendDateTime},
    {methDeleteAllItems, DeleteAllItems},
};

constexpr bool HandlersInIndexOrder() {
    for (int i = 0; i < methLast; ++i)
        if (kHandlers[i].index != i || !kHandlers[i].handler) return false;
    return true;
}
static_assert(sizeof kHandlers / sizeof kHandlers[0] == methLast, "one handler per method");
static_assert(HandlersInIndexOrder(), "each handler at its method's index");
