// The script-visible names and every message text: constant data shared by
// all components.
#ifndef ORVEL_ADDIN_TABLES_H
#define ORVEL_ADDIN_TABLES_H

#include <stdint.h>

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

// Names by alias: [0] alias 0, [1] alias 1.
extern const WCHAR_T* const kPropNames[2][propLast];
extern const WCHAR_T* const kMethodNames[2][methLast];
extern const int kMethodParams[methLast];

enum MessageId {
    msgSocketFailed,
    msgConnectFailed,
    msgSendFailed,
    msgWaitFailed,
    msgSendTimeout,
    msgSendOperationFailed,
    msgWrote,
    msgRecvFailed,
    msgRecvTimeout,
    msgRecvOperationFailed,
    msgRead,
    msgBarCode,
    msgEventFailed,
    msgBadBatchSize,
    msgLast
};

struct MessageDef {
    const WCHAR_T* format;
    unsigned short kind;
};
extern const MessageDef kMessages[msgLast];

#endif
