// The item table upload: a range of the table in frames of up to batchSize
// records, stop-and-wait, over one connection. A frame is its header, the
// records as they stand back to back in the table, and the CRC.
#include "commands/commands.h"
#include "commands/layouts.h"
#include "commands/upload_range.h"
#include "platform/variant.h"

namespace {

// What a frame's records shift its CRC state by; the same for every frame
// but the last, so worked out only when the frame's size changes.
struct RecordsShift {
    uint32_t records;
    uint16_t factor;
};

// The CRC of a frame of records [start, start + n) under `header`: the
// header's CRC continued over the records from the table's prefix CRCs.
uint16_t FrameCrc(const Session& s, RecordsShift& shift, const uint8_t* header, uint32_t start,
                  uint32_t n) {
    if (shift.records != n)
        shift = {n, CrcShiftFactor(n * item_record::kRecordSize)};
    return RecordsCrc(*s.items, Crc16(s.link.crcTable, header + 1, kHeaderSize - 1), start,
                      start + n, shift.factor);
}

// The batch size as the script gave it (its whole part): as a number when it
// fits the message's 32 bits, else in digits.
void RefuseBatchSize(const Session& s, const tVariant& arg) {
    int64_t given = 0;
    ReadWholeNumber(arg, given);
    if (given >= INT32_MIN && given <= INT32_MAX) {
        Report(s, onBadBatchSize, static_cast<int>(given));
        return;
    }
    WCHAR_T digits[24];
    WCHAR_T* p = digits + 23;
    *p = 0;
    uint64_t size = given < 0 ? 0 - static_cast<uint64_t>(given) : static_cast<uint64_t>(given);
    do *--p = static_cast<WCHAR_T>(u'0' + size % 10);
    while (size /= 10);
    if (given < 0) *--p = u'-';
    ReportText(s, onBadBatchSizeText, p);
}

}  // namespace

bool SendItemTable(Session& s, tVariant* result, tVariant* args) {
    const uint32_t count = s.items->count;
    uint16_t batchSize = 0;
    uint32_t first = 0, last = 0;
    if (!Arg16(s, result, args, 0, batchSize) || !Arg32(s, result, args, 1, first) ||
        !Arg32(s, result, args, 2, last))
        return false;
    const UploadRange range = RangeOfUpload(count, batchSize, first, last);
    if (!range.valid) return false;
    if (range.perFrame == 0 && range.Records() > 0) {
        RefuseBatchSize(s, args[0]);
        SetScaleResult(result, resultWrongArgument);
        return false;
    }
    if (Ended(ConnectToScale(s.link), result)) return false;

    // The frame that holds a record that cannot be sent is not sent.
    const uint32_t stop = FirstUnsendable(*s.items, range.start, range.end);
    uint8_t header[kHeaderSize];
    RecordsShift shift = {0, 0};
    for (uint32_t start = range.start; start < range.end;) {
        const uint32_t n = range.perFrame < range.end - start ? range.perFrame : range.end - start;
        if (stop < start + n) {
            // The frames before it were answered; a close in doubt is a failure.
            Ended(CloseConnection(s.link), result);
            return false;
        }
        WriteFrameHeader(header, kItemRecordsFrame, static_cast<uint16_t>(n));
        if (Ended(SendGatheredFrame(s.link, header, s.items->wire[start],
                                    n * item_record::kRecordSize,
                                    FrameCrc(s, shift, header, start, n)),
                  result))
            return false;
        start += n;
    }
    if (Ended(CloseConnection(s.link), result)) return false;
    SetScaleResult(result, resultOk);
    return true;
}
