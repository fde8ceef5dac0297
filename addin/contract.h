// The component's contract with the host and its scripts, as constant data:
// the script-visible names, the property and method tables (what each method
// takes and what it can end with) and every message text. Only data: the
// tools and tests read it without linking the component's code; what serves
// each row is in addin/tables.cpp.
#ifndef ORVEL_ADDIN_CONTRACT_H
#define ORVEL_ADDIN_CONTRACT_H

#include <stdint.h>

#include "commands/commands.h"
#include "commands/layouts.h"
#include "items/item_table.h"
#include "link/link.h"
#include "platform/host_api.h"

inline constexpr WCHAR_T kClassNames[] = u"COrvelAddInNative";  // for GetClassNames
inline constexpr WCHAR_T kExtensionName[] = u"VantrelOrvel";
inline constexpr WCHAR_T kMessageSource[] = u"Addin.Orvel";  // source of every diagnostic

enum PropIndex {
    propScalesIPAddress = 0,
    propScalesPort,
    propItemTableCount,
    propSocketTimeout,
    propSocketLog,
    propLast
};

// Everything the host can learn of one property.
struct PropertyDef {
    PropIndex index;
    const WCHAR_T* names[2];  // alias 0, alias 1
    bool readable, writable;
};

// One row per property, in index order. In "IPАдрес" the letters IP are
// Latin. The item count changes only through the item table's methods.
inline constexpr PropertyDef kProperties[] = {
    {propScalesIPAddress, {u"ScalesIPAddress", u"IPАдрес"}, true, true},
    {propScalesPort, {u"ScalesPort", u"Порт"}, true, true},
    {propItemTableCount, {u"ItemTableCount", u"РазмерТаблицыАртикулов"}, true, false},
    {propSocketTimeout, {u"SocketTimeout", u"SocketTimeout"}, true, true},
    {propSocketLog, {u"SocketLog", u"SocketLog"}, true, true},
};

enum MethIndex {
    methAddItem = 0,
    methSendItemTable,
    methClearItemTable,
    methSendDescription,
    methSendFixedKey,
    methLoadItemTable,
    methSendTickerText,
    methSendTax,
    methSendTare,
    methSendGoodsGroup,
    methSendBarCode,
    methSendSeller,
    methSendShopName,
    methSendDateTime,
    methDeleteAllItems,
    methLast
};

const int kMaxParams = 12;

// A parameter that may be left out, and the value it then takes.
struct ParamDefault {
    int param;
    int32_t value;
};

// How a method reads one argument.
enum ArgKind : uint8_t {
    argU16,       // a number; its low 16 bits go on the wire, as 0 to 65535
    argS16,       // a number; its low 16 bits go on the wire, as -32768 to 32767
    argI32,       // a number; 32 bits go on the wire
    argText,      // a string, sent in a field of `width` bytes with its terminator
    argName,      // the same, a name (a goods group's, a seller's)
    argItemName,  // the item's name, kept and sent by the upload in a field of `width`
    argKeptText,  // a string kept with the item and never sent
    argDateTime,  // a date and time
    argUnread,    // accepted and never read
    argTypeOnly,  // only its type code is reported (the barcode method)
};

struct ArgDef {
    ArgKind kind;
    int width;  // text kinds: the wire field's bytes, terminator included
};

// What a method's result variant holds after the call.
enum ResultKind : uint8_t {
    resultNone,       // a procedure: no result variant
    resultItemAdded,  // 0: the item is in the table (no scale is asked); 4 as below
    resultScale,      // a ScaleResult: 0 the scale acknowledged, 1 to 4 why not
};

// When a method ends without writing its result, so that the script
// receives the variant as it passed it.
enum NoResult : uint8_t {
    noResultNever,
    noResultTableFull,    // the item table holds kMaxItems
    noResultUploadStops,  // the range is empty, or an item's name cannot be sent
    noResultBadText,      // its text argument is not a string or too long for its field
    noResultAlways,       // it only reports (the barcode method)
};

// Everything the host, the tools and the tests can learn of one method.
struct MethodDef {
    MethIndex index;
    const WCHAR_T* names[2];  // alias 0, alias 1
    int params;
    bool function;  // called through CallAsFunc with a result; else CallAsProc
    ParamDefault defaults[2];  // param -1: none
    ArgDef args[kMaxParams];   // the first `params` are the method's
    ResultKind result;
    NoResult noResult;
};

#define NO_DEFAULTS {{-1, 0}, {-1, 0}}
#define ARG(kind) {arg##kind, 0}
#define TEXT_ARG(kind, width) {arg##kind, width}

// One row per method, in index order. In "ВыгрузитьFixedKey" and
// "УстановитьFixedKey" the part FixedKey is Latin.
inline constexpr MethodDef kMethods[] = {
    {methAddItem, {u"AddItem", u"ДобавитьАртикул"}, 12, true, NO_DEFAULTS,
     {ARG(I32), TEXT_ARG(ItemName, item_record::kNameCapacity), ARG(I32), ARG(KeptText), ARG(U16), ARG(U16),
      ARG(U16), ARG(U16), ARG(U16), ARG(U16), ARG(U16), ARG(U16)},
     resultItemAdded, noResultTableFull},
    // batchSize, firstItem (default 1), lastItem (default 0: the end of the table)
    {methSendItemTable, {u"ВыгрузитьТаблицуАртикулов", u"ВыгрузитьТаблицуАртикулов"}, 3, true,
     {{1, 1}, {2, 0}}, {ARG(U16), ARG(I32), ARG(I32)}, resultScale, noResultUploadStops},
    {methClearItemTable, {u"ОчиститьТаблицуАртикулов", u"ОчиститьТаблицуАртикулов"}, 0, false,
     NO_DEFAULTS, {}, resultNone, noResultNever},
    {methSendDescription,
     {u"ВыгрузитьДополнительноеОписание", u"УстановитьДополнительноеОписание"}, 2, true, NO_DEFAULTS,
     {ARG(U16), TEXT_ARG(Text, description_frame::kTextWidth)}, resultScale, noResultBadText},
    {methSendFixedKey, {u"ВыгрузитьFixedKey", u"УстановитьFixedKey"}, 2, true, NO_DEFAULTS,
     {ARG(I32), ARG(U16)}, resultScale, noResultNever},
    {methLoadItemTable, {u"ЗагрузитьТаблицуАртикулов", u"ЗагрузитьТаблицуАртикулов"}, 2, true,
     NO_DEFAULTS, {ARG(I32), ARG(Unread)}, resultScale, noResultNever},
    {methSendTickerText, {u"УстановитьБегущуюСтроку", u"УстановитьБегущуюСтроку"}, 1, true,
     NO_DEFAULTS, {TEXT_ARG(Text, ticker_frame::kTextWidth)}, resultScale, noResultBadText},
    {methSendTax, {u"УстановитьНалог", u"УстановитьНалог"}, 2, true, NO_DEFAULTS,
     {ARG(U16), ARG(U16)}, resultScale, noResultNever},
    {methSendTare, {u"УстановитьТару", u"УстановитьТару"}, 2, true, NO_DEFAULTS,
     {ARG(U16), ARG(S16)}, resultScale, noResultNever},
    {methSendGoodsGroup, {u"УстановитьГруппуТоваров", u"УстановитьГруппуТоваров"}, 2, true,
     NO_DEFAULTS, {ARG(U16), TEXT_ARG(Name, goods_group_frame::kTextWidth)}, resultScale, noResultBadText},
    {methSendBarCode, {u"УстановитьШтрихкод", u"УстановитьШтрихкод"}, 2, true, NO_DEFAULTS,
     {ARG(TypeOnly), ARG(Unread)}, resultScale, noResultAlways},
    {methSendSeller, {u"УстановитьПродавца", u"УстановитьПродавца"}, 2, true, NO_DEFAULTS,
     {ARG(U16), TEXT_ARG(Name, seller_frame::kTextWidth)}, resultScale, noResultBadText},
    {methSendShopName, {u"УстановитьНазваниеМагазина", u"УстановитьНазваниеМагазина"}, 1, true,
     NO_DEFAULTS, {TEXT_ARG(Text, shop_name_frame::kTextWidth)}, resultScale, noResultBadText},
    {methSendDateTime, {u"УстановитьДатаВремя", u"УстановитьДатаВремя"}, 1, true, NO_DEFAULTS,
     {ARG(DateTime)}, resultScale, noResultNever},
    {methDeleteAllItems, {u"УдалитьВсеАртикулы", u"УдалитьВсеАртикулы"}, 0, true, NO_DEFAULTS, {},
     resultScale, noResultNever},
};

#undef NO_DEFAULTS
#undef ARG
#undef TEXT_ARG

struct MessageDef {
    // %s: the event's text (a command's: the method's alias-0 name), %d: its
    // number
    const WCHAR_T* format;
    unsigned short kind;
};

inline constexpr MessageDef kLinkMessages[] = {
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

inline constexpr MessageDef kCommandMessages[] = {
    {u"methSendBarCode: %d", ADDIN_E_FAIL},    // onBarCode
    {u"Invalid batchSize: %d", ADDIN_E_FAIL},  // onBadBatchSize
    {u"Invalid batchSize: %s", ADDIN_E_FAIL},  // onBadBatchSizeText
    {u"%s: argument %d is not a number", ADDIN_E_FAIL},  // onNotANumber
    {u"%s: argument %d is out of range", ADDIN_E_FAIL},  // onOutOfRange
    {u"%s: not enough memory for argument %d", ADDIN_E_FAIL},  // onNoMemory
};

namespace contract_check {

constexpr bool PropertiesInIndexOrder() {
    for (int i = 0; i < propLast; ++i)
        if (kProperties[i].index != i || !kProperties[i].names[0] || !kProperties[i].names[1])
            return false;
    return true;
}

constexpr bool IsText(ArgKind k) { return k == argText || k == argName || k == argItemName; }

// Each row at its own index; a text argument has a width, others none.
constexpr bool MethodsInIndexOrder() {
    for (int i = 0; i < methLast; ++i) {
        const MethodDef& m = kMethods[i];
        if (m.index != i || m.params > kMaxParams || (m.result == resultNone) == m.function) return false;
        for (int k = 0; k < m.params; ++k)
            if (IsText(m.args[k].kind) != (m.args[k].width > 0)) return false;
    }
    return true;
}

}  // namespace contract_check

static_assert(sizeof kProperties / sizeof kProperties[0] == propLast, "one row per property");
static_assert(contract_check::PropertiesInIndexOrder(), "each row at its own index, with both names");
static_assert(sizeof kMethods / sizeof kMethods[0] == methLast, "one row per method");
static_assert(contract_check::MethodsInIndexOrder(), "each row at its own index, its texts with widths");
static_assert(sizeof kLinkMessages / sizeof kLinkMessages[0] == onLast, "one row per link event");
static_assert(sizeof kCommandMessages / sizeof kCommandMessages[0] == onCommandLast,
              "one row per command event");

#endif
