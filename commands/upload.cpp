// The item table upload: a range of the table in frames of up to batchSize
// records, stop-and-wait, over one connection and one reused buffer.
#include <string.h>

#include <memory>
#include <new>

#include "addin/addin.h"
#include "addin/tables.h"
#include "link/link.h"

namespace {

// The 16-bit frame size and length fields hold at most 655 records.
const uint32_t kMaxRecordsPerFrame = (kMaxFrameSize - kEnvelopeSize) / item_record::kRecordSize;
const uint32_t kStartLimit = 2000;

}  // namespace

bool SendItemTable(CAddInNative& c, tVariant* result, tVariant* args) {
    const uint16_t batchSize = Low16(args[0]);
    uint32_t start = static_cast<uint32_t>(args[1].lVal) - 1u;
    if (start > kStartLimit) start = 0;
    uint32_t last = static_cast<uint32_t>(args[2].lVal);
    // 0 means the whole table; a negative or too large end names records
    // that do not exist.
    if (last == 0 || last > c.m_itemCount) last = c.m_itemCount;
    if (start > last) return false;
    if (batchSize == 0 && start < last) {
        Report(c, msgBadBatchSize, static_cast<int>(args[0].lVal));
        SetScaleResult(result, resultWrongArgument);
        return false;
    }
    if (!ConnectToScale(c, result)) return false;

    const uint32_t perFrame = batchSize < kMaxRecordsPerFrame ? batchSize : kMaxRecordsPerFrame;
    if (start < last) {
        const uint32_t most = perFrame < last - start ? perFrame : last - start;
        std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[FrameSize(kItemRecordsFrame, most)]);
        if (!buffer) {
            CloseConnection(c);
            SetScaleResult(result, resultExchangeFailed);
            return false;
        }
        uint8_t* frame = buffer.get();
        while (start < last) {
            const uint32_t n = perFrame < last - start ? perFrame : last - start;
            const uint32_t size = FrameSize(kItemRecordsFrame, n);
            WriteFrameHeader(frame, kItemRecordsFrame, static_cast<uint16_t>(n));
            // Records were built when their items were added; the frame's CRC
            // is the header's, extended record by record.
            uint16_t crc = Crc16(c, frame + 1, kHeaderSize - 1);
            uint8_t* rec = frame + kHeaderSize;
            for (uint32_t k = 0; k < n; ++k, rec += item_record::kRecordSize) {
                const ItemRecord& item = *c.m_items[start + k];
                if (!item.wireReady) {
                    CloseConnection(c);
                    return false;
                }
                memcpy(rec, item.wire, item_record::kRecordSize);
                crc = CrcAppendRecord(c, crc, item.wireCrc);
            }
            if (!SendFrameWithCrc(c, frame, result, static_cast<uint16_t>(size), crc)) return false;
            start += n;
        }
    }
    CloseConnection(c);
    SetScaleResult(result, resultOk);
    return true;
}
