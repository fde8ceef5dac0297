// The item table upload: a range of the table in frames of up to batchSize
// records, stop-and-wait, over one connection. A frame is its header, the
// records as they stand back to back in the table, and the CRC.
#include "commands/commands.h"
#include "commands/layouts.h"
#include "commands/upload_range.h"
#include "platform/variant.h"

namespace {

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
        int64_t given = 0;
        ReadWholeNumber(args[0], given);
        Report(s, onBadBatchSize, static_cast<int>(static_cast<uint32_t>(given)));
        SetScaleResult(result, resultWrongArgument);
        return false;
    }
    if (Ended(ConnectToScale(s.link), result)) return false;

    uint8_t header[kHeaderSize];
    for (uint32_t start = range.start; start < range.end;) {
        const uint32_t n = range.perFrame < range.end - start ? range.perFrame : range.end - start;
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
