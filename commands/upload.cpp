// The item table upload: a range of the table in frames of up to batchSize
// records, stop-and-wait, over one connection. A frame is its header, the
// records as they stand back to back in the table, and the CRC.
#include "commands/commands.h"
#include "commands/layouts.h"
#include "platform/variant.h"

namespace {

const uint32_t kStartLimit = kItemSlots;

// The header of the frame of records [start, start + n) and the frame's CRC;
// false when one of the records cannot be sent.
bool FrameOf(const Session& s, uint8_t* header, uint32_t start, uint32_t n, uint16_t* crc) {
    const ItemTable& t = *s.items;
    WriteFrameHeader(header, kItemRecordsFrame, static_cast<uint16_t>(n));
    // The frame's CRC is the header's, extended record by record.
    uint16_t c = Crc16(s.link.crcTable, header + 1, kHeaderSize - 1);
    for (uint32_t k = start; k < start + n; ++k) {
        if (!t.wireReady[k]) return false;
        c = CrcAppendBlock(*s.recordCrcSkip, c, t.wireCrc[k]);
    }
    *crc = c;
    return true;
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
    uint32_t start = first - 1u;
    if (start > kStartLimit) start = 0;
    // 0 means the whole table; a negative or too large end names records
    // that do not exist.
    if (last == 0 || last > count) last = count;
    if (start > last) return false;
    if (batchSize == 0 && start < last) {
        RefuseBatchSize(s, args[0]);
        SetScaleResult(result, resultWrongArgument);
        return false;
    }
    if (Ended(ConnectToScale(s.link), result)) return false;

    const uint32_t perFrame = batchSize < kMaxRecordsPerFrame ? batchSize : kMaxRecordsPerFrame;
    uint8_t header[kHeaderSize];
    while (start < last) {
        const uint32_t n = perFrame < last - start ? perFrame : last - start;
        uint16_t crc = 0;
        if (!FrameOf(s, header, start, n, &crc)) {
            CloseConnection(s.link);
            return false;
        }
        if (Ended(SendGatheredFrame(s.link, header, s.items->wire[start],
                                    n * item_record::kRecordSize, crc),
                  result))
            return false;
        start += n;
    }
    CloseConnection(s.link);
    SetScaleResult(result, resultOk);
    return true;
}
