#include "addin/tables.h"

const WCHAR_T kClassNames[] = u"COrvelAddInNative";
const WCHAR_T kExtensionName[] = u"VantrelOrvel";
const WCHAR_T kMessageSource[] = u"Addin.Orvel";

// In "IPАдрес" the letters IP are Latin.
const WCHAR_T* const kPropNames[2][propLast] = {
    {u"ScalesIPAddress", u"ScalesPort", u"ItemTableCount", u"SocketTimeout", u"SocketLog"},
    {u"IPАдрес", u"Порт", u"РазмерТаблицыАртикулов", u"SocketTimeout", u"SocketLog"},
};

// In "ВыгрузитьFixedKey" and "УстановитьFixedKey" the part FixedKey is Latin.
const WCHAR_T* const kMethodNames[2][methLast] = {
    {
        u"AddItem",
        u"ВыгрузитьТаблицуАртикулов",
        u"ОчиститьТаблицуАртикулов",
        u"ВыгрузитьДополнительноеОписание",
        u"ВыгрузитьFixedKey",
        u"ЗагрузитьТаблицуАртикулов",
        u"УстановитьБегущуюСтроку",
        u"УстановитьНалог",
        u"УстановитьТару",
        u"УстановитьГруппуТоваров",
        u"УстановитьШтрихкод",
        u"УстановитьПродавца",
        u"УстановитьНазваниеМагазина",
        u"УстановитьДатаВремя",
        u"УдалитьВсеАртикулы",
    },
    {
        u"ДобавитьАртикул",
        u"ВыгрузитьТаблицуАртикулов",
        u"ОчиститьТаблицуАртикулов",
        u"УстановитьДополнительноеОписание",
        u"УстановитьFixedKey",
        u"ЗагрузитьТаблицуАртикулов",
        u"УстановитьБегущуюСтроку",
        u"УстановитьНалог",
        u"УстановитьТару",
        u"УстановитьГруппуТоваров",
        u"УстановитьШтрихкод",
        u"УстановитьПродавца",
        u"УстановитьНазваниеМагазина",
        u"УстановитьДатаВремя",
        u"УдалитьВсеАртикулы",
    },
};

const int kMethodParams[methLast] = {12, 3, 0, 2, 2, 2, 1, 2, 2, 2, 2, 2, 1, 1, 0};

const MessageDef kMessages[msgLast] = {
    {u"Socket failed: %d", ADDIN_E_FAIL},
    {u"Failed to connect: %s:%d", ADDIN_E_VERY_IMPORTANT},
    {u"WSASend failed: %d", ADDIN_E_FAIL},
    {u"WSAWaitForMultipleEvents failed: %d", ADDIN_E_FAIL},
    {u"WSASend timeout", ADDIN_E_FAIL},
    {u"WSASend operation failed: %d", ADDIN_E_FAIL},
    {u"Wrote %d bytes\n", ADDIN_E_NONE},
    {u"WSARecv failed: %d", ADDIN_E_FAIL},
    {u"WSARecv timeout", ADDIN_E_FAIL},
    {u"WSARecv operation failed: %d", ADDIN_E_FAIL},
    {u"Read %d bytes\n", ADDIN_E_INFO},
    {u"methSendBarCode: %d", ADDIN_E_FAIL},
    {u"WSACreateEvent failed: %d", ADDIN_E_FAIL},
    {u"Invalid batchSize: %d", ADDIN_E_FAIL},
};
