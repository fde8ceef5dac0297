// The script-visible names, the property and method tables and every message
// text: constant data shared by all components.
#ifndef ORVEL_ADDIN_TABLES_H
#define ORVEL_ADDIN_TABLES_H

#include <stdint.h>

#include "commands/commands.h"
#include "link/link.h"
#include "platform/host_api.h"

extern const WCHAR_T kClassNames[];    // list of class names for GetClassNames
extern const WCHAR_T kExtensionName[];
extern const WCHAR_T kMessageSource[];  // source of every diagnostic

enum PropIndex {
    propScalesIPAddress = 0,
    propScalesPort,
    propItemTableCount,
    propSocketTimeout,
    propSocketLog,
    propLast
};

class CAddInNative;

// Everything the host can learn of one property, and what reads and writes
// it: a property without a setter is read-only, one without a getter
// unreadable.
struct PropertyDef {
    PropIndex index;
    const WCHAR_T* names[2];  // alias 0, alias 1
    bool (*get)(const CAddInNative& c, tVariant* value);
    bool (*set)(CAddInNative& c, const tVariant& value);
};
// propLast rows, each at its own index (held where the rows are written).
extern const PropertyDef kProperties[];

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

// Everything the host can learn of one method, and what serves it.
struct MethodDef {
    MethIndex index;
    const WCHAR_T* names[2];  // alias 0, alias 1
    int params;
    bool function;  // called through CallAsFunc with a result; else CallAsProc
    Handler handler;
    ParamDefault defaults[2];  // param -1: none
};
// methLast rows, each at its own index.
extern const MethodDef kMethods[];

struct MessageDef {
    // %s: the event's text (a command's: the method's alias-0 name), %d: its
    // number
    const WCHAR_T* format;
    unsigned short kind;
};
// Declared without a bound: tables.cpp checks that each has one row per event.
extern const MessageDef kLinkMessages[];
extern const MessageDef kCommandMessages[];

#endif
