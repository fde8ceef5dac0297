#include "addin/tables.h"

#include "addin/component.h"
#include "addin/strings.h"
#include "platform/variant.h"

const WCHAR_T kClassNames[] = u"COrvelAddInNative";
const WCHAR_T kExtensionName[] = u"VantrelOrvel";
const WCHAR_T kMessageSource[] = u"Addin.Orvel";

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

// One row per property, in index order. In "IPАдрес" the letters IP are
// Latin. The item count changes only through the item table's methods.
constexpr PropertyDef kProperties[] = {
    {propScalesIPAddress, {u"ScalesIPAddress", u"IPАдрес"}, GetAddress, SetAddress},
    {propScalesPort, {u"ScalesPort", u"Порт"}, GetNumber<&CAddInNative::m_port>,
     SetNumber<&CAddInNative::m_port>},
    {propItemTableCount, {u"ItemTableCount", u"РазмерТаблицыАртикулов"}, GetItemCount, nullptr},
    {propSocketTimeout, {u"SocketTimeout", u"SocketTimeout"},
     GetNumber<&CAddInNative::m_socketTimeout>, SetNumber<&CAddInNative::m_socketTimeout>},
    {propSocketLog, {u"SocketLog", u"SocketLog"}, GetLog, SetLog},
};

constexpr bool PropertiesInIndexOrder() {
    for (int i = 0; i < propLast; ++i)
        if (kProperties[i].index != i || !kProperties[i].names[0] || !kProperties[i].names[1])
            return false;
    return true;
}
static_assert(sizeof kProperties / sizeof kProperties[0] == propLast, "one row per property");
static_assert(PropertiesInIndexOrder(), "each row at its own index, with both names");

#define NO_DEFAULTS {{-1, 0}, {-1, 0}}

// One row per method, in index order. In "ВыгрузитьFixedKey" and
// "УстановитьFixedKey" the part FixedKey is Latin.
constexpr MethodDef kMethods[] = {
    {methAddItem, {u"AddItem", u"ДобавитьАртикул"}, 12, true, AddItem, NO_DEFAULTS},
    // firstItem 1, lastItem 0 (the end of the table)
    {methSendItemTable, {u"ВыгрузитьТаблицуАртикулов", u"ВыгрузитьТаблицуАртикулов"}, 3, true,
     SendItemTable, {{1, 1}, {2, 0}}},
    {methClearItemTable, {u"ОчиститьТаблицуАртикулов", u"ОчиститьТаблицуАртикулов"}, 0, false,
     ClearItemTable, NO_DEFAULTS},
    {methSendDescription,
     {u"ВыгрузитьДополнительноеОписание", u"УстановитьДополнительноеОписание"}, 2, true,
     SendDescription, NO_DEFAULTS},
    {methSendFixedKey, {u"ВыгрузитьFixedKey", u"УстановитьFixedKey"}, 2, true, SendFixedKey,
     NO_DEFAULTS},
    {methLoadItemTable, {u"ЗагрузитьТаблицуАртикулов", u"ЗагрузитьТаблицуАртикулов"}, 2, true,
     LoadItemTable, NO_DEFAULTS},
    {methSendTickerText, {u"УстановитьБегущуюСтроку", u"УстановитьБегущуюСтроку"}, 1, true,
     SendTickerText, NO_DEFAULTS},
    {methSendTax, {u"УстановитьНалог", u"УстановитьНалог"}, 2, true, SendTax, NO_DEFAULTS},
    {methSendTare, {u"УстановитьТару", u"УстановитьТару"}, 2, true, SendTare, NO_DEFAULTS},
    {methSendGoodsGroup, {u"УстановитьГруппуТоваров", u"УстановитьГруппуТоваров"}, 2, true,
     SendGoodsGroup, NO_DEFAULTS},
    {methSendBarCode, {u"УстановитьШтрихкод", u"УстановитьШтрихкод"}, 2, true, SendBarCode,
     NO_DEFAULTS},
    {methSendSeller, {u"УстановитьПродавца", u"УстановитьПродавца"}, 2, true, SendSeller,
     NO_DEFAULTS},
    {methSendShopName, {u"УстановитьНазваниеМагазина", u"УстановитьНазваниеМагазина"}, 1, true,
     SendShopName, NO_DEFAULTS},
    {methSendDateTime, {u"УстановитьДатаВремя", u"УстановитьДатаВремя"}, 1, true, SendDateTime,
     NO_DEFAULTS},
    {methDeleteAllItems, {u"УдалитьВсеАртикулы", u"УдалитьВсеАртикулы"}, 0, true, DeleteAllItems,
     NO_DEFAULTS},
};

constexpr bool RowsInIndexOrder() {
    for (int i = 0; i < methLast; ++i)
        if (kMethods[i].index != i || !kMethods[i].handler || kMethods[i].params > kMaxParams)
            return false;
    return true;
}
static_assert(sizeof kMethods / sizeof kMethods[0] == methLast, "one row per method");
static_assert(RowsInIndexOrder(), "each row at its own index, with a handler");

const MessageDef kLinkMessages[] = {
    {u"Socket failed: %d", ADDIN_E_FAIL},                    // onSocketFailed
    {u"Failed to connect: %s:%d", ADDIN_E_VERY_IMPORTANT},   // onConnectFailed
    {u"WSACreateEvent failed: %d", ADDIN_E_FAIL},            // onEventFailed
    {u"WSASend failed: %d", ADDIN_E_FAIL},                   // onSendFailed
    {u"WSAWaitForMultipleEvents failed: %d", ADDIN_E_FAIL},  // onWaitFailed
    {u"WSASend timeout", ADDIN_E_FAIL},                      // onSendTimeout
    {u"WSASend operation failed: %d", ADDIN_E_FAIL},         // onSendOperationFailed
    {u"Wrote %d bytes\n", ADDIN_E_NONE},                     // onWrote
    {u"WSARecv failed: %d", ADDIN_E_FAIL},                   // onRecvFailed
    {u"WSARecv timeout", ADDIN_E_FAIL},                      // onRecvTimeout
    {u"WSARecv operation failed: %d", ADDIN_E_FAIL},         // onRecvOperationFailed
    {u"Read %d bytes\n", ADDIN_E_INFO},                      // onRead
    {u"Connection closed by the scale", ADDIN_E_FAIL},       // onPeerClosed
    {u"Answers came in pieces: the last frame may be unread", ADDIN_E_FAIL},  // onAnswersInPieces
};

const MessageDef kCommandMessages[] = {
    {u"methSendBarCode: %d", ADDIN_E_FAIL},    // onBarCode
    {u"Invalid batchSize: %d", ADDIN_E_FAIL},  // onBadBatchSize
    {u"Invalid batchSize: %s", ADDIN_E_FAIL},  // onBadBatchSizeText
    {u"%s: argument %d is not a number", ADDIN_E_FAIL},  // onNotANumber
    {u"%s: argument %d is out of range", ADDIN_E_FAIL},  // onOutOfRange
    {u"%s: not enough memory for argument %d", ADDIN_E_FAIL},  // onNoMemory
};
static_assert(sizeof kLinkMessages / sizeof kLinkMessages[0] == onLast, "one row per link event");
static_assert(sizeof kCommandMessages / sizeof kCommandMessages[0] == onCommandLast,
              "one row per command event");
