// The handlers behind the script methods, and what they need of the
// component: its link settings, its item table and a way to report.
#ifndef ORVEL_COMMANDS_COMMANDS_H
#define ORVEL_COMMANDS_COMMANDS_H

#include <stdint.h>

#include "items/item_table.h"
#include "link/link.h"
#include "platform/host_api.h"

// What a scale method hands the script.
enum ScaleResult : int32_t {
    resultOk = linkOk,
    resultConnectFailed = linkConnectFailed,
    resultExchangeFailed = linkExchangeFailed,
    resultTimeout = linkTimeout,
    resultWrongArgument = 4,
};

// What a handler reports besides what its link reports.
enum CommandEvent {
    onBarCode,          // number: the argument's type code
    onBadBatchSize,     // number: the batch size as given
    onBadBatchSizeText, // text: the batch size as given, beyond 32 bits
    onNotANumber,       // number: the argument, counted from 1
    onOutOfRange,       // number: the argument, counted from 1
    onNoMemory,         // number: the argument whose text could not be kept
    onCommandLast
};

// text null: the reporter names the method being called.
struct CommandReporter {
    void (*report)(void* context, CommandEvent event, const WCHAR_T* text, int number);
    void* context;
};

// One method call's view of the component.
struct Session {
    Link link;
    ItemTable* items;
    CommandReporter reporter;
};

void Report(const Session& s, CommandEvent event, int number);
void ReportText(const Session& s, CommandEvent event, const WCHAR_T* text);

// A number argument read by its type, then by its rule: 32 bits, or the low
// 16 bits. One that is not a number, or a number out of its range, refuses
// the call before any connection: result 4 and one message naming the
// argument.
bool Arg32(const Session& s, tVariant* result, const tVariant* args, int index, uint32_t& out);
bool Arg16(const Session& s, tVariant* result, const tVariant* args, int index, uint16_t& out);

// A link status other than linkOk ends the call with it as the result.
bool Ended(LinkStatus status, tVariant* result);

// A method's handler: reads its arguments, does its work and writes the
// result variant, or leaves it as it came where the call has no outcome.
typedef bool (*Handler)(Session& s, tVariant* result, tVariant* args);

// Item table (args: item fields / none).
bool AddItem(Session& s, tVariant* result, tVariant* args);
bool ClearItemTable(Session& s, tVariant* result, tVariant* args);

// Upload and item requests.
bool SendItemTable(Session& s, tVariant* result, tVariant* args);
bool SendDescription(Session& s, tVariant* result, tVariant* args);
bool SendFixedKey(Session& s, tVariant* result, tVariant* args);
bool LoadItemTable(Session& s, tVariant* result, tVariant* args);
bool DeleteAllItems(Session& s, tVariant* result, tVariant* args);

// Store settings.
bool SendTickerText(Session& s, tVariant* result, tVariant* args);
bool SendTax(Session& s, tVariant* result, tVariant* args);
bool SendTare(Session& s, tVariant* result, tVariant* args);
bool SendGoodsGroup(Session& s, tVariant* result, tVariant* args);
bool SendBarCode(Session& s, tVariant* result, tVariant* args);
bool SendSeller(Session& s, tVariant* result, tVariant* args);
bool SendShopName(Session& s, tVariant* result, tVariant* args);
bool SendDateTime(Session& s, tVariant* result, tVariant* args);

#endif
