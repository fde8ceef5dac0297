// The item table upload: a range of the table in frames of up to batchSize
// records, stop-and-wait, over one connection. A frame is its header, the
// records as they stand back to back in the table, and the CRC.
#include "commands/commands.h"
#include "commands/layouts.h"
#include "platform/variant.h"

namespace {

const uint32_t kStartLimit = kItemSlots;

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
        int64_t given = 0;
        ReadWholeNumber(args[0], given);
        Report(s, onBadBatchSize, static_cast<int>(static_cast<uint32_t>(given)));
        SetScaleResult(result, resultWrongArgument);
        return false;
    }
    if (Ended(ConnectToScale(s.link), result)) return false;

    const uint32_t perFrame = batchSize < kMaxRecordsPerFrame ? batchSize : kMaxRecordsPerFrame;
    // The frame that holds a record that cannot be sent is not sent.
    const uint32_t stop = FirstUnsendable(*s.items, start, last);
    uint8_t header[kHeaderSize];
    RecordsShift shift = {0, 0};
    while (start < last) {
        const uint32_t n = perFrame < last - start ? perFrame : last - start;
        if (stop < start + n) {
            CloseConnection(s.link);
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
    CloseConnection(s.link);
    SetScaleResult(result, resultOk);
    return true;
}
